// Writing the statement's expressions as SQLite's (see sql_emit.h). The
// tokens are kept with their kind, so a "*" inside a quoted literal or a
// bracketed name is never mistaken for an operator, and a rewrite works on
// whole operands; where the SQL written depends on a value's type, the
// rewrite asks the typed tree (sql_types.h).
#include "platform/jet/sql_emit.h"

#include "platform/jet/error.h"
#include "platform/jet/schema.h"
#include "platform/jet/sql_types.h"
#include "platform/jet/value.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

namespace jet::sql {
namespace {

/// Wraps v[a, b) as fn(v[a, b)).
void wrapCall(Toks& v, size_t a, size_t b, const char* fn)
{
    const int pos = v[a].pos;
    v.insert(v.begin() + static_cast<long>(b), Tok{T::RParen, QStringLiteral(")"), pos});
    v.insert(v.begin() + static_cast<long>(a),
             {Tok{T::Word, QString::fromLatin1(fn), pos}, Tok{T::LParen, QStringLiteral("("), pos}});
}

/// The comma-separated spans of v[from, to) at depth 0, up to the first
/// depth-0 token that ends the list (stop): the last span ends there.
template <class Stop>
std::vector<std::pair<size_t, size_t>> depthZeroItems(const Toks& v, size_t from, size_t to, Stop stop)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = from;
    int depth = 0;
    size_t k = from;
    for (; k < to; ++k) {
        if (v[k].t == T::LParen) {
            ++depth;
        } else if (v[k].t == T::RParen) {
            --depth;
        } else if (depth == 0 && v[k].t == T::Comma) {
            out.emplace_back(start, k);
            start = k + 1;
        } else if (depth == 0 && stop(v[k])) {
            break;
        }
    }
    out.emplace_back(start, k);
    return out;
}

/// The depth-0 argument spans of the call (or list) whose "(" is at open.
std::vector<std::pair<size_t, size_t>> callArguments(const Toks& v, size_t open)
{
    const size_t close = pastClose(v, open);
    if (close > v.size() || close < open + 2 || v[close - 1].t != T::RParen)
        return {};
    auto out = depthZeroItems(v, open + 1, close - 1, [](const Tok&) { return false; });
    if (out.back().first == out.back().second)
        out.pop_back();   // an empty last argument, "f()" or "f(a,)", is no span
    return out;
}

/// v[k] is IN before a list of values (not a subquery).
bool isInList(const Toks& v, size_t k)
{
    return v[k].is("IN") && k + 1 < v.size() && v[k + 1].t == T::LParen && !(k + 2 < v.size() && v[k + 2].is("SELECT"));
}

/// Where the operator at k starts with its NOT (x NOT IN, x NOT LIKE).
size_t withNot(const Toks& v, size_t k) { return k > 0 && v[k - 1].is("NOT") ? k - 1 : k; }

QString clauseOf(const Toks& v, size_t k);

/// The = at k, whose left side starts at la, writes a value (SET x = value):
/// no comparison.
bool isAssignment(const Toks& v, size_t k, size_t la)
{
    return v[k].op("=") && la > 0 && (v[la - 1].is("SET") || v[la - 1].t == T::Comma)
           && clauseOf(v, la) == QLatin1String("SET");
}

} // namespace

// a & b & c -> jet_concat(a, b, c): the operands of & reach, at the same
// parenthesis depth, to the nearest comparison, logical word, comma or clause.
void rewriteConcat(Toks& v)
{
    for (size_t k = 0; k < v.size(); ++k) {
        if (!v[k].op("&"))
            continue;
        // find the left end of the first operand
        long i = static_cast<long>(k) - 1;
        int depth = 0;
        for (; i >= 0; --i) {
            if (v[i].t == T::RParen) {
                ++depth;
                continue;
            }
            if (v[i].t == T::LParen) {
                if (depth == 0)
                    break;
                --depth;
                continue;
            }
            if (depth == 0 && isBoundary(v, static_cast<size_t>(i)))
                break;
        }
        const size_t begin = static_cast<size_t>(i + 1);
        // walk right over the chain, splitting at & of this depth
        std::vector<Toks> operands(1);
        for (size_t j = begin; j < k; ++j)
            operands.back().push_back(v[j]);
        size_t j = k;
        depth = 0;
        for (; j < v.size(); ++j) {
            const Tok& t = v[j];
            if (t.t == T::LParen)
                ++depth;
            else if (t.t == T::RParen) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && t.op("&")) {
                operands.emplace_back();
                continue;
            } else if (depth == 0 && isBoundary(v, j)) {
                break;
            }
            operands.back().push_back(t);
        }
        Toks repl;
        repl.push_back({T::Word, QStringLiteral("jet_concat"), v[k].pos});
        repl.push_back({T::LParen, QStringLiteral("("), v[k].pos});
        for (size_t o = 0; o < operands.size(); ++o) {
            if (o)
                repl.push_back({T::Comma, QStringLiteral(","), v[k].pos});
            if (operands[o].empty())
                throw JetError(errSyntax, QStringLiteral("Syntax error (missing operand) in query expression."));
            repl.push_back({T::LParen, QStringLiteral("("), v[k].pos});
            repl.insert(repl.end(), operands[o].begin(), operands[o].end());
            repl.push_back({T::RParen, QStringLiteral(")"), v[k].pos});
        }
        repl.push_back({T::RParen, QStringLiteral(")"), v[k].pos});
        v.erase(v.begin() + static_cast<long>(begin), v.begin() + static_cast<long>(j));
        v.insert(v.begin() + static_cast<long>(begin), repl.begin(), repl.end());
        k = begin;   // rescan from the rewritten chain (inner & are inside parentheses)
    }
}

namespace {

// Whole-number division binds less tightly than "*" and "/" and more tightly
// than MOD, "+" and "-"; its operands reach over "*", "/", "^" and signs.
bool bindsWithinDivision(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    return t.op("*") || t.op("/") || t.op("^");
}

/// A "+" or "-" at i that is a sign rather than an operator.
bool isSign(const Toks& v, size_t i)
{
    if (!v[i].op("+") && !v[i].op("-"))
        return false;
    if (i == 0)
        return true;
    const Tok& p = v[i - 1];
    return p.t == T::Op || p.t == T::LParen || p.t == T::Comma || p.is("MOD") || isBoundaryWord(p);
}

/// The tokens at parenthesis depth 0 that end an operand of "\".
bool endsDivisionOperand(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Op)
        return !bindsWithinDivision(v, i) && !isSign(v, i);
    return t.is("MOD") || isBoundary(v, i);
}

using OperandStop = bool (*)(const Toks&, size_t);

// The operand that ends just before v[k] starts here: at the same parenthesis
// depth, after the nearest token that stops it (by default a comparison,
// logical word, comma or clause).
size_t operandStart(const Toks& v, size_t k, OperandStop stops = isBoundary)
{
    long i = static_cast<long>(k) - 1;
    int depth = 0;
    for (; i >= 0; --i) {
        if (v[i].t == T::RParen) {
            ++depth;
        } else if (v[i].t == T::LParen) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && stops(v, static_cast<size_t>(i))) {
            break;
        }
    }
    return static_cast<size_t>(i + 1);
}

/// One past the end of the operand that starts just after v[k].
size_t operandEnd(const Toks& v, size_t k, OperandStop stops = isBoundary)
{
    size_t j = k + 1;
    int depth = 0;
    for (; j < v.size(); ++j) {
        if (v[j].t == T::LParen) {
            ++depth;
        } else if (v[j].t == T::RParen) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && stops(v, j)) {
            break;
        }
    }
    return j;
}

/// v[k] is a comparison with an operand on each side, v[la, k) and
/// v[k + 1, rb); an = that writes a value (SET x = value) is none.
bool comparedOperands(const Toks& v, size_t k, size_t& la, size_t& rb)
{
    if (!isComparison(v[k]))
        return false;
    la = operandStart(v, k);
    rb = operandEnd(v, k);
    return la < k && rb > k + 1 && !isAssignment(v, k, la);
}

/// Replaces the operands v[begin, k) and v[k + 1, j) of the operator at k
/// by the call fn((left), (right)), or fn((left), (right), kinds) with kinds
/// given (see operandKinds).
void callInPlace(Toks& v, size_t begin, size_t k, size_t j, const QString& fn, int kinds = -1)
{
    const int pos = v[k].pos;
    Toks repl;
    repl.push_back({T::Word, fn, pos});
    repl.push_back({T::LParen, QStringLiteral("("), pos});
    repl.push_back({T::LParen, QStringLiteral("("), pos});
    repl.insert(repl.end(), v.begin() + static_cast<long>(begin), v.begin() + static_cast<long>(k));
    repl.push_back({T::RParen, QStringLiteral(")"), pos});
    repl.push_back({T::Comma, QStringLiteral(","), pos});
    repl.push_back({T::LParen, QStringLiteral("("), pos});
    repl.insert(repl.end(), v.begin() + static_cast<long>(k + 1), v.begin() + static_cast<long>(j));
    repl.push_back({T::RParen, QStringLiteral(")"), pos});
    if (kinds >= 0) {
        repl.push_back({T::Comma, QStringLiteral(","), pos});
        repl.push_back({T::Num, QString::number(kinds), pos});
    }
    repl.push_back({T::RParen, QStringLiteral(")"), pos});
    v.erase(v.begin() + static_cast<long>(begin), v.begin() + static_cast<long>(j));
    v.insert(v.begin() + static_cast<long>(begin), repl.begin(), repl.end());
}

/// Each operator isOperator finds becomes fn((left), (right)), its operands
/// reaching as far as stops lets them; a chain a op b op c goes on from the
/// rewritten call.
void operatorsAsCalls(Toks& v, bool (*isOperator)(const Tok&), OperandStop stops, const char* fn)
{
    for (size_t k = 0; k < v.size(); ++k) {
        if (!isOperator(v[k]))
            continue;
        const size_t begin = operandStart(v, k, stops);
        const size_t j = operandEnd(v, k, stops);
        if (begin == k || j == k + 1)
            throw JetError(errSyntax, QStringLiteral("Syntax error (missing operand) in query expression."));
        callInPlace(v, begin, k, j, QString::fromLatin1(fn));
        k = begin;
    }
}

} // namespace

// a ^ b -> jet_pow((a), (b)): the dialect's power, which binds more tightly
// than a sign (-2 ^ 2 is -4) and goes from the left (2 ^ 3 ^ 2 is 64). Its
// left operand is the one term before it, its right one a term with its signs.
void rewritePower(Toks& v)
{
    /// One past the term that starts at i: a literal, a name (a.b), a call, a group.
    auto termEnd = [&](size_t i) -> size_t {
        if (i >= v.size())
            return i;
        if (v[i].t == T::LParen)
            return pastClose(v, i);
        if (v[i].t == T::Word && i + 1 < v.size() && v[i + 1].t == T::LParen)
            return pastClose(v, i + 1);
        size_t j = i;
        while (j + 2 < v.size() && v[j + 1].t == T::Dot)
            j += 2;
        return j + 1;
    };
    for (size_t k = 0; k < v.size(); ++k) {
        if (!v[k].op("^"))
            continue;
        if (k == 0)
            throw JetError(errSyntax, QStringLiteral("Syntax error (missing operand) in query expression."));
        // the term before: back over a group and the call's name, or over a name chain
        size_t a = k - 1;
        if (v[a].t == T::RParen) {
            int depth = 0;
            for (;; --a) {
                if (v[a].t == T::RParen)
                    ++depth;
                else if (v[a].t == T::LParen && --depth == 0)
                    break;
                if (a == 0)
                    throw JetError(errSyntax, QStringLiteral("Syntax error (missing operand) in query expression."));
            }
            if (a > 0 && v[a - 1].t == T::Word && !isBoundaryWord(v[a - 1]))
                --a;
        } else {
            while (a >= 2 && v[a - 1].t == T::Dot)
                a -= 2;
        }
        size_t b = k + 1;
        while (b < v.size() && (v[b].op("-") || v[b].op("+")))
            ++b;
        const size_t e = termEnd(b);
        if (b >= v.size() || e <= b || e > v.size())
            throw JetError(errSyntax, QStringLiteral("Syntax error (missing operand) in query expression."));
        callInPlace(v, a, k, e, QStringLiteral("jet_pow"));
        k = a;
    }
}

// a \ b -> jet_idiv((a), (b)): the engine rounds both operands to whole
// numbers and cuts the quotient towards zero, where SQLite's "/" would keep a
// fraction of real operands and mix up the precedence of "*" and "/".
void rewriteWholeDivision(Toks& v)
{
    operatorsAsCalls(v, [](const Tok& t) { return t.op("\\"); }, endsDivisionOperand, "jet_idiv");
}

namespace {

/// The tokens at parenthesis depth 0 that end the divisor of "/": it reaches
/// over "^" and signs only.
bool endsDivisor(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Op)
        return !t.op("^") && !isSign(v, i);
    return t.is("MOD") || isBoundary(v, i);
}

} // namespace

// a / b -> jet_div((a), (b)): the engine's quotient is a double, and a
// division by zero is an error where SQLite's gives Null. The dividend
// reaches back over "*" and "/" (they bind alike, from the left), the
// divisor only over "^" and signs.
void rewriteDivision(Toks& v)
{
    for (size_t k = 0; k < v.size(); ++k) {
        if (!v[k].op("/"))
            continue;
        size_t begin = operandStart(v, k, endsDivisionOperand);
        if (begin > 0 && begin < k && v[begin - 1].is("TOP") && v[begin].t == T::Num)
            ++begin;   // SELECT TOP n a / b: the count is not part of the dividend
        const size_t j = operandEnd(v, k, endsDivisor);
        if (begin == k || j == k + 1)
            throw JetError(errSyntax, QStringLiteral("Syntax error (missing operand) in query expression."));
        callInPlace(v, begin, k, j, QStringLiteral("jet_div"));
        k = begin;   // a chain a / b / c goes on from the rewritten call
    }
}

namespace {

// ---- arithmetic ---------------------------------------------------------------

/// v[a, b) is sure to give a whole number SQLite computes as the dialect
/// does (sqliteWhole).
bool surelyWhole(const Toks& v, size_t a, size_t b, const StatementColumns& cols)
{
    return a < b && sqliteWhole(typedExpression(v, a, b, cols));
}

/// v[i] is the operator op between two operands (not a sign, not the * of
/// SELECT * or COUNT(*)).
bool isBinary(const Toks& v, size_t i, const char* op)
{
    if (i == 0 || !v[i].op(op) || isSign(v, i) || i + 1 >= v.size())
        return false;
    const Tok& p = v[i - 1];
    const bool leftEnds = p.t == T::Num || p.t == T::Str || p.t == T::Date || p.t == T::Name || p.t == T::RParen
                          || (p.t == T::Word && !isBoundaryWord(p));
    const Tok& n = v[i + 1];
    const bool rightStarts = n.t != T::Comma && n.t != T::RParen && n.t != T::Semi && n.t != T::Dot
                             && !(isBoundaryWord(n) && !n.is("NOT"));
    return leftEnds && rightStarts;
}

/// The operands of Mod reach over "*", "^" and signs (the divisions are calls by now).
bool endsModOperand(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Op)
        return !t.op("*") && !t.op("^") && !isSign(v, i);
    return t.is("MOD") || isBoundary(v, i);
}

// a Mod b -> jet_mod((a), (b)): the engine rounds both operands half to even
// and stops at a zero divisor, where SQLite's "%" cuts them and gives Null.
void rewriteMod(Toks& v)
{
    operatorsAsCalls(v, [](const Tok& t) { return t.is("MOD"); }, endsModOperand, "jet_mod");
}

/// The left operand of "*" reaches back over the products before it.
bool endsProductLeft(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Op)
        return !t.op("*") && !t.op("^") && !isSign(v, i);
    return isBoundary(v, i);
}

/// The right operand of "*" reaches over "^" and signs only.
bool endsProductRight(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Op)
        return !t.op("^") && !isSign(v, i);
    return isBoundary(v, i);
}

/// The left operand of "+" or "-" reaches back over everything before it
/// down to a comparison or a clause.
bool endsSumLeft(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Op)
        return !t.op("+") && !t.op("-") && !t.op("*") && !t.op("^");
    return isBoundary(v, i);
}

/// The right operand of "+" or "-" reaches over "*", "^" and signs.
bool endsSumRight(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Op)
        return !t.op("*") && !t.op("^") && !isSign(v, i);
    return isBoundary(v, i);
}

/// The third argument of jet_add, jet_sub and jet_mul: which of the two
/// operands has the type Date (1 the left, 2 the right). The function reads
/// the stored form of a date only in an operand the translation says is a
/// date: text is read as a number whatever its shape.
int operandKinds(Ty left, Ty right) { return (left == Ty::Date ? 1 : 0) | (right == Ty::Date ? 2 : 0); }

/// Rewrites each binary op (one of ops) whose operands are not both sure to
/// be numbers into a call of the function that gives the engine's value.
void rewriteArithmetic(Toks& v, const StatementColumns& cols, std::initializer_list<std::pair<const char*, const char*>> ops,
                       OperandStop leftStop, OperandStop rightStop)
{
    for (size_t k = 0; k < v.size(); ++k) {
        const char* fn = nullptr;
        for (const auto& [op, name] : ops)
            if (isBinary(v, k, op))
                fn = name;
        if (!fn)
            continue;
        size_t begin = operandStart(v, k, leftStop);
        if (begin > 0 && begin < k && v[begin - 1].is("TOP") && v[begin].t == T::Num)
            ++begin;   // SELECT TOP n a - b: the count is not part of the operand
        const size_t j = operandEnd(v, k, rightStop);
        if (begin == k || j == k + 1)
            throw JetError(errSyntax, QStringLiteral("Syntax error (missing operand) in query expression."));
        const Expr left = typedExpression(v, begin, k, cols), right = typedExpression(v, k + 1, j, cols);
        if (sqliteWhole(left) && sqliteWhole(right))
            continue;   // whole numbers: SQLite's own arithmetic gives the same
        const int kinds = operandKinds(left.ty, right.ty);
        callInPlace(v, begin, k, j, QString::fromLatin1(fn), kinds);
        k = begin;
    }
}

// The engine's arithmetic where SQLite's differs: a date plus or minus a
// number is a date, a date minus a date the days between them, text plus
// text joins them, text that is no number is a type mismatch, and a result
// beyond the double range an overflow (SQLite would read the year out of a
// stored date, or give 0 or Inf). Sums and products of whole numbers stay
// SQLite's.
/// The operand of a sign reaches over "^" only.
bool endsNegated(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Op)
        return !t.op("^");
    return t.is("MOD") || isBoundary(v, i);
}

// -x -> jet_sub((0), (x)) where x may be other than a whole number: the
// negative of a date is a date, of text that is no number a type mismatch.
void rewriteNegation(Toks& v, const StatementColumns& cols)
{
    for (size_t k = 0; k + 1 < v.size(); ++k) {
        if (!v[k].op("-") || !isSign(v, k) || v[k + 1].t == T::Op)
            continue;
        const size_t j = operandEnd(v, k, endsNegated);
        if (j == k + 1 || (j == k + 2 && v[k + 1].t == T::Num) || surelyWhole(v, k + 1, j, cols))
            continue;
        const int kinds = operandKinds(Ty::Integer, typeOf(v, k + 1, j, cols));
        v.insert(v.begin() + static_cast<long>(k), Tok{T::Num, QStringLiteral("0"), v[k].pos});
        callInPlace(v, k, k + 1, j + 1, QStringLiteral("jet_sub"), kinds);
    }
}

// SUM and AVG of dates would add up the stored texts' years: the form is
// not built and is refused with the dialect's words, for every argument
// whose type is Date (a Date column, date arithmetic, ...).
void refuseDateSums(const Toks& v, const StatementColumns& cols)
{
    for (size_t k = 0; k + 3 < v.size(); ++k) {
        if (!(v[k].is("SUM") || v[k].is("AVG")) || v[k + 1].t != T::LParen)
            continue;
        const size_t e = pastClose(v, k + 1);
        size_t a = k + 2;
        if (a < e && v[a].is("DISTINCT"))
            ++a;
        if (e >= a + 2 && typeOf(v, a, e - 1, cols) == Ty::Date)
            throw JetError(errTypeMismatch, QStringLiteral("Data type mismatch in criteria expression."));
    }
}

} // namespace

void rewriteOperators(Toks& v, const StatementColumns& cols)
{
    refuseDateSums(v, cols);
    rewriteNegation(v, cols);
    rewriteMod(v);
    rewriteArithmetic(v, cols, {{"*", "jet_mul"}}, endsProductLeft, endsProductRight);
    rewriteArithmetic(v, cols, {{"+", "jet_add"}, {"-", "jet_sub"}}, endsSumLeft, endsSumRight);
}

namespace {

/// v[a, b) gives text (or Null) as it is: by its type, or a function of the
/// program's own (which give text), or jet_store of such a value.
bool givesText(const Toks& v, size_t a, size_t b, const StatementColumns& cols)
{
    const Ty t = typeOf(v, a, b, cols);
    if (t == Ty::Text || t == Ty::Null)
        return true;
    if (a + 1 < b && v[a].t == T::Word && v[a + 1].t == T::LParen) {
        const size_t e = pastClose(v, a + 1);
        const QString up = v[a].text.toUpper();
        if (up == QLatin1String("JET_STORE"))   // jet_store(x) COLLATE JETCI of an INSERT ... SELECT
            return (e == b || (e + 2 == b && v[e].is("COLLATE"))) && givesText(v, a + 2, e - 1, cols);
        return e == b && !functionMap().contains(up) && !up.startsWith(QLatin1String("JET_"));
    }
    return false;
}

/// Field types whose values a write converts (every type but text and the
/// binary ones, which take what they are given).
bool convertsOnWrite(int type)
{
    switch (type) {
    case dbBoolean: case dbByte: case dbInteger: case dbLong: case dbCurrency:
    case dbSingle: case dbDouble: case dbDate:
        return true;
    default: return false;
    }
}

} // namespace

/// The tokens of jet_put((expression), type) around v[a, b); a date written
/// into a text column goes as the engine's text of it, into a number or
/// Yes/No column as its serial (into a Currency column it stays a date,
/// which the column refuses).
void wrapPut(Toks& v, size_t a, size_t b, int type, const StatementColumns& cols)
{
    if (typeOf(v, a, b, cols) == Ty::Date) {
        const bool text = type == dbText || type == dbMemo;
        const bool number = type == dbBoolean || type == dbByte || type == dbInteger || type == dbLong
                            || type == dbSingle || type == dbDouble;
        if (text || number) {
            wrapCall(v, a, b, text ? "jet_dtext" : "jet_serial");
            b += 3;
        }
    }
    const int pos = a < v.size() ? v[a].pos : 0;
    v.insert(v.begin() + static_cast<long>(b),
             {Tok{T::RParen, QStringLiteral(")"), pos}, Tok{T::Comma, QStringLiteral(","), pos},
              Tok{T::Num, QString::number(type), pos}, Tok{T::RParen, QStringLiteral(")"), pos}});
    v.insert(v.begin() + static_cast<long>(a), {Tok{T::Word, QStringLiteral("jet_put"), pos},
                                                Tok{T::LParen, QStringLiteral("("), pos},
                                                Tok{T::LParen, QStringLiteral("("), pos}});
}

/// A value written into a column of the type passes through jet_put: into
/// every type the engine converts, and into text where the value may be a
/// number or a date (which take the engine's text of them).
bool needsPut(int type, const Toks& v, size_t a, size_t b, const StatementColumns& cols)
{
    if (convertsOnWrite(type))
        return true;
    return (type == dbText || type == dbMemo) && !givesText(v, a, b, cols);
}

namespace {

/// v[a, b) is one literal that case cannot change: a number or a text without letters.
bool caseBlindLiteral(const Toks& v, size_t a, size_t b)
{
    if (b != a + 1)
        return false;
    if (v[a].t == T::Num)
        return true;
    if (v[a].t != T::Str)
        return false;
    return std::none_of(v[a].text.begin(), v[a].text.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

// The engine compares text without case everywhere. SQLite does so here only
// when an operand is a column (its JETCI collation then applies); a comparison
// of two expressions, IIF(ISNULL(x),"",x)="Ann" or CSTR(a)=CSTR(b), would fall
// back to binary. Such comparisons get the collation written out. Numbers
// ignore a collation; comparisons with a column keep theirs, so its index still
// serves.
void collateComparisons(Toks& v, const StatementColumns& cols)
{
    for (size_t k = 0; k < v.size(); ++k) {
        if (v[k].is("IN") || v[k].is("BETWEEN")) {
            // x IN (...) and x BETWEEN a AND b compare by x's collation: an
            // expression that may be text gets the engine's.
            const size_t at = withNot(v, k);
            const size_t la = operandStart(v, at);
            if (la == at || isColumnRef(v, la, at))
                continue;
            const Ty t = typeOf(v, la, at, cols);
            if (isNumeric(t) || t == Ty::Date || t == Ty::Null)
                continue;
            const int pos = v[k].pos;
            v.insert(v.begin() + static_cast<long>(at),
                     {Tok{T::RParen, QStringLiteral(")"), pos}, Tok{T::Word, QStringLiteral("COLLATE"), pos},
                      Tok{T::Word, QStringLiteral("JETCI"), pos}});
            v.insert(v.begin() + static_cast<long>(la), Tok{T::LParen, QStringLiteral("("), pos});
            k += 4;
            continue;
        }
        if (!isComparison(v[k]))
            continue;
        const size_t la = operandStart(v, k);
        const size_t ra = k + 1;
        size_t rb = operandEnd(v, k);
        if (la == k || ra == rb || isColumnRef(v, la, k) || isColumnRef(v, ra, rb))
            continue;
        const bool equality = v[k].text == QLatin1String("=") || v[k].text == QLatin1String("<>")
                              || v[k].text == QLatin1String("!=");
        if (caseBlindLiteral(v, la, k) || caseBlindLiteral(v, ra, rb)) {
            if (equality || v[la].t == T::Num || v[ra].t == T::Num)
                continue;
        }
        const int pos = v[k].pos;
        if (rb - ra > 1) {
            v.insert(v.begin() + static_cast<long>(rb), Tok{T::RParen, QStringLiteral(")"), pos});
            v.insert(v.begin() + static_cast<long>(ra), Tok{T::LParen, QStringLiteral("("), pos});
            rb += 2;
        }
        v.insert(v.begin() + static_cast<long>(rb),
                 {Tok{T::Word, QStringLiteral("COLLATE"), pos}, Tok{T::Word, QStringLiteral("JETCI"), pos}});
        k = rb + 1;
    }
}

namespace {

/// v[a, b) is a number: a whole-number expression or a number literal with its sign.
bool numberOperand(const Toks& v, size_t a, size_t b, const StatementColumns& cols)
{
    if (b == a + 1 && v[a].t == T::Num)
        return true;
    if (b == a + 2 && (v[a].op("-") || v[a].op("+")) && v[a + 1].t == T::Num)
        return true;
    return surelyWhole(v, a, b, cols) && !(b == a + 1 && v[a].is("NULL"));
}

/// v[a, b) is a number literal with its sign; its value in d.
bool numberLiteral(const Toks& v, size_t a, size_t b, double& d)
{
    size_t i = a;
    bool negative = false;
    if (b == a + 2 && (v[a].op("-") || v[a].op("+"))) {
        negative = v[a].op("-");
        ++i;
    }
    if (b != i + 1 || v[i].t != T::Num)
        return false;
    bool ok = false;
    d = v[i].text.toDouble(&ok);
    if (negative)
        d = -d;
    return ok;
}

} // namespace

// A date compared with a number compares its serial with the number, as the
// engine compares them (SQLite would compare the stored text with the
// number, and a number is always less than text). The date side is an
// expression whose type is Date (a date literal, a Date column, date
// arithmetic, Date(), Now(), CDATE); the number side a number literal, a
// whole-number expression or a number column. A Date column against a number
// literal within the date range compares with the date of that serial,
// [dt] > jet_cdate((37623)), so that an index on the column still serves;
// every other pair compares jet_serial(date side) with the number. The
// operands of BETWEEN count as compared with its test value.
void datesComparedWithNumbers(Toks& v, const StatementColumns& cols)
{
    auto isDateColumn = [&](size_t a, size_t b) {
        return isColumnRef(v, a, b) && cols.typeOf(v[b - 1].text) == dbDate;
    };
    // An expression whose type is Date.
    auto mayGiveDate = [&](size_t a, size_t b) { return typeOf(v, a, b, cols) == Ty::Date; };
    auto isNumber = [&](size_t a, size_t b) {
        if (a >= b)
            return false;
        if (numberOperand(v, a, b, cols))
            return true;
        const Ty t = typeOf(v, a, b, cols);
        return t != Ty::Bool && isNumeric(t);
    };
    /// Rewrites the date side [a, b) compared with the number side [na, nb);
    /// the number of tokens added.
    auto rewrite = [&](size_t a, size_t b, size_t na, size_t nb, int pos, bool byDate = true) -> size_t {
        double n = 0;
        // (by the date only from serial 0 on: below it a day's time of day
        // runs the other way from its serial, -1.25 is after -1)
        if (byDate && isDateColumn(a, b) && numberLiteral(v, na, nb, n) && n >= 0 && dateInRange(DateTime{n})) {
            v.insert(v.begin() + static_cast<long>(nb), {Tok{T::RParen, QStringLiteral(")"), pos}, Tok{T::RParen, QStringLiteral(")"), pos}});
            v.insert(v.begin() + static_cast<long>(na), {Tok{T::Word, QStringLiteral("jet_cdate"), pos}, Tok{T::LParen, QStringLiteral("("), pos},
                                                         Tok{T::LParen, QStringLiteral("("), pos}});
            return 5;
        }
        v.insert(v.begin() + static_cast<long>(b), {Tok{T::RParen, QStringLiteral(")"), pos}});
        v.insert(v.begin() + static_cast<long>(a),
                 {Tok{T::Word, QStringLiteral("jet_serial"), pos}, Tok{T::LParen, QStringLiteral("("), pos}});
        return 3;
    };
    for (size_t k = 0; k < v.size(); ++k) {
        if (isInList(v, k)) {
            // x IN (a, b): a list of =, each item against x.
            const size_t at = withNot(v, k);
            const size_t la = operandStart(v, at);
            if (la == at)
                continue;
            const auto items = callArguments(v, k + 1);
            const bool xDate = mayGiveDate(la, at), xNumber = isNumber(la, at);
            bool allNumbers = !items.empty();
            for (const auto& [a, b] : items)
                allNumbers = allNumbers && isNumber(a, b) && !mayGiveDate(a, b);
            const int pos = v[k].pos;
            if (xNumber && !xDate) {
                for (auto it = items.rbegin(); it != items.rend(); ++it)
                    if (mayGiveDate(it->first, it->second))
                        wrapCall(v, it->first, it->second, "jet_serial");
            } else if (xDate && allNumbers) {
                rewrite(la, at, la, la, pos, false);
                k += 3;
            }
            continue;
        }
        if (v[k].is("BETWEEN")) {
            // x BETWEEN lo AND hi: each bound against x, and x against each bound.
            const size_t la = operandStart(v, k);
            size_t and1 = operandEnd(v, k);
            if (la == k || and1 >= v.size() || !v[and1].is("AND"))
                continue;
            const size_t hb = operandEnd(v, and1);
            const bool xDate = mayGiveDate(la, k), xNumber = isNumber(la, k);
            const bool loDate = mayGiveDate(k + 1, and1), loNumber = isNumber(k + 1, and1);
            const bool hiDate = mayGiveDate(and1 + 1, hb), hiNumber = isNumber(and1 + 1, hb);
            const int pos = v[k].pos;
            if (xNumber && (loDate || hiDate)) {
                if (hiDate)
                    rewrite(and1 + 1, hb, la, k, pos, false);
                if (loDate)
                    rewrite(k + 1, and1, la, k, pos, false);
            } else if (xDate && loNumber && hiNumber) {
                // Every side to serials: the bounds are numbers, the test value its serial.
                rewrite(la, k, la, la, pos, false);
                k += 3;
            }
            continue;
        }
        size_t la = 0, rb = 0;
        if (!comparedOperands(v, k, la, rb))
            continue;
        const int pos = v[k].pos;
        if (mayGiveDate(la, k) && isNumber(k + 1, rb) && !mayGiveDate(k + 1, rb)) {
            k += rewrite(la, k, k + 1, rb, pos);
        } else if (mayGiveDate(k + 1, rb) && isNumber(la, k) && !mayGiveDate(la, k)) {
            if (rewrite(k + 1, rb, la, k, pos) == 5)
                k += 5;   // the number on the left was wrapped
        }
    }
}

namespace {

// ---- comparisons as values ----------------------------------------------------
//
// The dialect's True is -1: a comparison, LIKE, IS, IN, BETWEEN or a
// combination of them by AND, OR and NOT that stands where a value is wanted
// (a select item, an operand of arithmetic or of another comparison, a
// function's argument, a value written by SET or VALUES) is written
// (-(condition)), -1 or 0 where SQLite gives 1 or 0. A condition that stands
// as a condition (WHERE, ON, HAVING, and each side of their AND and OR) is
// left as SQLite's own comparison, so an index on its column still serves.

bool isLogicalWord(const Tok& t)
{
    return t.is("AND") || t.is("OR") || t.is("NOT") || t.is("XOR") || t.is("EQV") || t.is("IMP");
}

bool isPredicate(const Tok& t)
{
    return isComparison(t) || t.is("LIKE") || t.is("IS") || t.is("IN") || t.is("BETWEEN");
}

/// A token that makes an expression a condition: a predicate or a logical word.
bool isCondition(const Tok& t) { return isPredicate(t) || isLogicalWord(t); }

struct Span {
    size_t a, b;
};

class ConditionValues {
public:
    ConditionValues(const Toks& v, const StatementColumns& cols) : v_(v), cols_(cols) {}

    /// The spans of condition values, outermost and innermost alike.
    std::vector<Span> statement()
    {
        walkStatement(0, v_.size());
        return wraps_;
    }
    std::vector<Span> condition()
    {
        expr(0, v_.size(), true);
        return wraps_;
    }

private:
    const Toks& v_;
    const StatementColumns& cols_;
    std::vector<Span> wraps_;

    /// [a, b) may be a Yes/No value: a condition, True, False, Null, a Yes/No
    /// column (or one of a type not known here), or a function that may give
    /// one. The engine's AND, OR and NOT of numbers work bit by bit (5 AND 3
    /// is 1), which SQLite's do not: such an operand is refused.
    bool mayBeYesNo(size_t a, size_t b) const
    {
        if (a >= b)
            return true;
        if (v_[a].t == T::LParen && closeOf(a, b) == b) {
            if (anyOutside(a + 1, b - 1, isCondition))
                return true;
            return mayBeYesNo(a + 1, b - 1);
        }
        if (b == a + 1 && (v_[a].is("TRUE") || v_[a].is("FALSE") || v_[a].is("YES") || v_[a].is("NO") || v_[a].is("NULL")))
            return true;
        if (isColumnRef(v_, a, b)) {
            const int type = cols_.typeOf(v_[b - 1].text);
            return type == 0 || type == dbBoolean;
        }
        if (v_[a].t == T::Word && a + 1 < b && v_[a + 1].t == T::LParen && pastClose(v_, a + 1) == b) {
            static const QSet<QString> maybe = {
                QStringLiteral("ISNULL"), QStringLiteral("CBOOL"), QStringLiteral("IIF"), QStringLiteral("NZ"),
                QStringLiteral("CVAR"),   QStringLiteral("FIRST"), QStringLiteral("LAST"), QStringLiteral("MIN"),
                QStringLiteral("MAX"),
            };
            return maybe.contains(v_[a].text.toUpper());
        }
        return false;
    }

    /// One past the parenthesis closing the one at i (limited to b).
    size_t closeOf(size_t i, size_t b) const { return std::min(pastClose(v_, i), b); }

    /// Whether a token of [a, b) outside its parentheses passes test.
    template <class Test>
    bool anyOutside(size_t a, size_t b, Test test) const
    {
        for (size_t i = a; i < b; ++i) {
            if (v_[i].t == T::LParen)
                i = closeOf(i, b) - 1;
            else if (test(v_[i]))
                return true;
        }
        return false;
    }

    /// The depth-0 comma-separated parts of [a, b).
    std::vector<Span> commaParts(size_t a, size_t b) const
    {
        std::vector<Span> out;
        size_t start = a;
        for (size_t i = a; i < b; ++i) {
            if (v_[i].t == T::LParen) {
                i = closeOf(i, b) - 1;
            } else if (v_[i].t == T::Comma) {
                out.push_back({start, i});
                start = i + 1;
            }
        }
        out.push_back({start, b});
        return out;
    }

    enum class Mode { Other, List, Condition, Set, Values, Terms };

    bool startsClause(size_t i) const
    {
        const Tok& t = v_[i];
        if ((t.is("LEFT") || t.is("RIGHT")) && i + 1 < v_.size() && v_[i + 1].t == T::LParen)
            return false;   // the functions
        return t.is("SELECT") || t.is("FROM") || t.is("WHERE") || t.is("HAVING") || t.is("ON") || t.is("JOIN")
               || t.is("INNER") || t.is("LEFT") || t.is("RIGHT") || t.is("OUTER") || t.is("GROUP") || t.is("ORDER")
               || t.is("SET") || t.is("VALUES") || t.is("INTO") || t.is("UNION") || t.is("UPDATE") || t.is("DELETE")
               || t.is("INSERT");
    }

    void walkStatement(size_t a, size_t b)
    {
        Mode mode = Mode::Other;
        size_t start = a;
        for (size_t i = a; i <= b; ++i) {
            if (i < b && v_[i].t == T::LParen) {
                i = closeOf(i, b) - 1;
                continue;
            }
            if (i < b && !startsClause(i))
                continue;
            segment(mode, start, i);
            if (i == b)
                break;
            const Tok& t = v_[i];
            start = i + 1;
            if (t.is("SELECT")) {
                mode = Mode::List;
                while (start < b && (v_[start].is("DISTINCT") || v_[start].is("DISTINCTROW") || v_[start].is("ALL")))
                    ++start;
                if (start + 1 < b && v_[start].is("TOP"))
                    start += 2;
                if (start < b && v_[start].is("PERCENT"))
                    ++start;
            } else if (t.is("WHERE") || t.is("HAVING") || t.is("ON")) {
                mode = Mode::Condition;
            } else if (t.is("GROUP") || t.is("ORDER")) {
                mode = Mode::Terms;
                if (start < b && v_[start].is("BY"))
                    ++start;
            } else if (t.is("SET")) {
                mode = Mode::Set;
            } else if (t.is("VALUES")) {
                mode = Mode::Values;
            } else {
                mode = Mode::Other;
            }
            i = start - 1;
        }
    }

    void segment(Mode mode, size_t a, size_t b)
    {
        if (a >= b)
            return;
        switch (mode) {
        case Mode::List:
        case Mode::Terms:
            for (Span p : commaParts(a, b)) {
                // item AS name, term ASC / DESC
                for (size_t i = p.a; i < p.b; ++i) {
                    if (v_[i].t == T::LParen)
                        i = closeOf(i, p.b) - 1;
                    else if (v_[i].is("AS") || v_[i].is("ASC") || v_[i].is("DESC"))
                        p.b = i;
                }
                expr(p.a, p.b, false);
            }
            break;
        case Mode::Condition: expr(a, b, true); break;
        case Mode::Set:
            for (const Span& p : commaParts(a, b))
                for (size_t i = p.a; i < p.b; ++i)
                    if (v_[i].op("=")) {
                        expr(i + 1, p.b, false);
                        break;
                    }
            break;
        case Mode::Values:
            for (size_t i = a; i < b; ++i)
                if (v_[i].t == T::LParen) {
                    const size_t e = closeOf(i, b);
                    for (const Span& p : commaParts(i + 1, e - 1))
                        expr(p.a, p.b, false);
                    i = e - 1;
                }
            break;
        case Mode::Other:
            // Table names, joined tables in parentheses, subqueries.
            for (size_t i = a; i < b; ++i)
                if (v_[i].t == T::LParen) {
                    const size_t e = closeOf(i, b);
                    walkStatement(i + 1, e - 1);
                    i = e - 1;
                }
            break;
        }
    }

    /// The expression [a, b), standing as a condition or as a value.
    void expr(size_t a, size_t b, bool asCondition)
    {
        if (a >= b)
            return;
        if (v_[a].is("SELECT")) {
            walkStatement(a, b);
            return;
        }
        if (v_[a].t == T::LParen && closeOf(a, b) == b) {
            expr(a + 1, b - 1, asCondition);
            return;
        }
        if (!anyOutside(a, b, isCondition)) {
            nested(a, b);
            return;
        }
        if (!asCondition)
            wraps_.push_back({a, b});
        // The sides of AND, OR, XOR, EQV and IMP, each without its leading NOTs
        // (the AND of BETWEEN x AND y belongs to BETWEEN).
        size_t start = a;
        bool between = false;
        for (size_t i = a; i <= b; ++i) {
            if (i < b && v_[i].t == T::LParen) {
                i = closeOf(i, b) - 1;
                continue;
            }
            if (i < b && v_[i].is("BETWEEN")) {
                between = true;
                continue;
            }
            if (i < b && v_[i].is("AND") && between) {
                between = false;
                continue;
            }
            const bool joins = i < b && isLogicalWord(v_[i]) && !v_[i].is("NOT");
            if (i < b && !joins)
                continue;
            size_t pa = start;
            while (pa < i && v_[pa].is("NOT"))
                ++pa;
            if (!anyOutside(pa, i, isPredicate) && !mayBeYesNo(pa, i))
                throw JetError(errTypeMismatch, QStringLiteral("AND, OR and NOT of numbers or text are not supported; "
                                                               "compare the values instead."));
            side(pa, i);
            start = i + 1;
        }
    }

    /// One side of the logical words: a predicate, whose operands are values,
    /// or a condition of its own.
    void side(size_t a, size_t b)
    {
        if (a >= b)
            return;
        if (!anyOutside(a, b, isPredicate)) {
            expr(a, b, true);
            return;
        }
        size_t start = a;
        for (size_t i = a; i <= b; ++i) {
            if (i < b && v_[i].t == T::LParen) {
                i = closeOf(i, b) - 1;
                continue;
            }
            if (i < b && !isPredicate(v_[i]) && !v_[i].is("AND") && !v_[i].is("NOT"))
                continue;
            expr(start, i, false);
            start = i + 1;
        }
    }

    /// The parentheses inside an expression without logic of its own: the
    /// arguments of calls (IIF's first one a condition), subqueries, groups.
    void nested(size_t a, size_t b)
    {
        for (size_t i = a; i < b; ++i) {
            if (v_[i].t != T::LParen)
                continue;
            const size_t e = closeOf(i, b);
            if (i > a && v_[i - 1].t == T::Word && !isBoundaryWord(v_[i - 1])) {
                const bool iif = v_[i - 1].is("IIF");
                bool first = true;
                for (const Span& p : commaParts(i + 1, e - 1)) {
                    expr(p.a, p.b, iif && first);
                    first = false;
                }
            } else {
                expr(i + 1, e - 1, false);
            }
            i = e - 1;
        }
    }
};

/// Writes each span of spans as (-(span)).
void wrapSpans(Toks& v, std::vector<Span> spans)
{
    // Insertion points from the last back, so the earlier ones stay valid; at
    // one point the closing tokens of an inner span go before the opening
    // ones of a following span.
    struct Insert {
        size_t at;
        bool open;
    };
    std::vector<Insert> points;
    for (const Span& s : spans) {
        points.push_back({s.a, true});
        points.push_back({s.b, false});
    }
    std::stable_sort(points.begin(), points.end(), [](const Insert& x, const Insert& y) {
        if (x.at != y.at)
            return x.at > y.at;
        return x.open && !y.open;   // at the same place: the opening inserted first ends up after
    });
    for (const Insert& p : points) {
        const int pos = p.at < v.size() ? v[p.at].pos : (v.empty() ? 0 : v.back().pos);
        if (p.open)
            v.insert(v.begin() + static_cast<long>(p.at), {Tok{T::LParen, QStringLiteral("("), pos}, Tok{T::Op, QStringLiteral("-"), pos},
                                                           Tok{T::LParen, QStringLiteral("("), pos}});
        else
            v.insert(v.begin() + static_cast<long>(p.at), {Tok{T::RParen, QStringLiteral(")"), pos}, Tok{T::RParen, QStringLiteral(")"), pos}});
    }
}

QString quoteStr(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

QString Emitter::render(const Toks& v) const
{
    QString out;
    struct Level {
        int depth;
        QString limit;
    };
    std::vector<Level> selects;
    int depth = 0;
    // ORDER BY / GROUP BY term tracking
    int termDepth = -1;
    int termLen = 0;
    bool termInt = false;
    auto closeTerm = [&]() {
        if (termDepth >= 0 && termLen > 0 && !termInt)
            out += QLatin1String(" COLLATE JETCI");
        termLen = 0;
        termInt = false;
    };
    auto closeSelects = [&](int d) {
        while (!selects.empty() && selects.back().depth >= d) {
            if (termDepth >= selects.back().depth) {
                closeTerm();
                termDepth = -1;
            }
            if (!selects.back().limit.isEmpty())
                out += QLatin1String(" LIMIT ") + selects.back().limit;
            selects.pop_back();
        }
    };
    auto put = [&](const QString& s) {
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('(')) && !out.endsWith(QLatin1Char('.'))
            && s != QLatin1String(")") && s != QLatin1String(",") && s != QLatin1String("."))
            out += QLatin1Char(' ');
        out += s;
    };
    for (size_t i = 0; i < v.size(); ++i) {
        const Tok& t = v[i];
        const bool inTerm = termDepth >= 0 && depth == termDepth;
        if (inTerm) {
            if (t.t == T::Comma) {
                closeTerm();
                put(QStringLiteral(","));
                continue;
            }
            if (t.is("ASC") || t.is("DESC")) {
                closeTerm();
                put(t.text.toUpper());
                termInt = true;   // nothing more to add until the next comma
                termLen = 0;
                continue;
            }
            if (t.is("HAVING") || t.is("ORDER") || t.is("UNION") || t.is("LIMIT")) {
                closeTerm();
                termDepth = -1;
            }
        }
        if (termDepth >= 0 && depth == termDepth && t.t != T::Comma) {
            termInt = termLen == 0 && t.t == T::Num && !(i + 1 < v.size() && v[i + 1].t != T::Comma
                                                         && !v[i + 1].is("ASC") && !v[i + 1].is("DESC")
                                                         && v[i + 1].t != T::RParen);
            ++termLen;
        }
        switch (t.t) {
        case T::LParen:
            ++depth;
            if (i > 0 && v[i - 1].t == T::Word && !isBoundaryWord(v[i - 1]))
                out += QLatin1Char('(');   // a function call: name(args)
            else if (i > 0 && v[i - 1].t == T::Word && functionMap().contains(v[i - 1].text.toUpper()))
                out += QLatin1Char('(');
            else
                put(QStringLiteral("("));
            break;
        case T::RParen:
            if (termDepth >= 0 && depth == termDepth) {
                closeTerm();
                termDepth = -1;
            }
            closeSelects(depth);
            --depth;
            put(QStringLiteral(")"));
            break;
        case T::Comma: put(QStringLiteral(",")); break;
        case T::Dot: out += QLatin1Char('.'); break;
        case T::Semi: fail(QStringLiteral("Characters found after end of SQL statement"), sql);
        case T::Str: put(quoteStr(t.text)); break;
        case T::Date: put(quoteStr(t.text)); break;
        case T::Num: put(t.text); break;
        case T::Op:
            if (t.text == QLatin1String("!="))
                put(QStringLiteral("<>"));
            else if (t.text == QLatin1String("/"))
                put(QStringLiteral("* 1.0 /"));   // the engine's "/" keeps the fraction of whole numbers
            else if (t.text == QLatin1String("&"))
                fail(QStringLiteral("Misplaced &"), sql);
            else
                put(t.text);
            break;
        case T::Name: {
            // [specifier].[table]: a table of another database
            if (externals && isExternalSpec(t.text) && i + 2 < v.size() && v[i + 1].t == T::Dot
                && (v[i + 2].t == T::Name || v[i + 2].t == T::Word)) {
                ExternalRef r;
                r.spec = t.text;
                r.name = v[i + 2].text;
                r.placeholder = QStringLiteral("qb_ext_%1").arg(externals->size() + 1);
                externals->push_back(r);
                put(quoteName(r.placeholder));
                i += 2;
            } else {
                put(quoteName(t.text));
            }
            break;
        }
        case T::Word: {
            const QString up = t.text.toUpper();
            const bool call = i + 1 < v.size() && v[i + 1].t == T::LParen;
            const bool qualified = i > 0 && v[i - 1].t == T::Dot;
            if (qualified) {
                put(quoteName(t.text));
                break;
            }
            if (call && functionMap().contains(up)) {
                put(functionMap().value(up));
                break;
            }
            if (call && t.text == QLatin1String("jet_concat")) {
                put(t.text);
                break;
            }
            if (up == QLatin1String("TRUE") || up == QLatin1String("YES") ) {
                put(QStringLiteral("-1"));
                break;
            }
            if (up == QLatin1String("FALSE") || up == QLatin1String("NO")) {
                put(QStringLiteral("0"));
                break;
            }
            if (up == QLatin1String("SELECT")) {
                put(QStringLiteral("SELECT"));
                Level lv{depth, QString()};
                size_t j = i + 1;
                if (j < v.size() && (v[j].is("DISTINCT") || v[j].is("DISTINCTROW"))) {
                    put(QStringLiteral("DISTINCT"));
                    ++j;
                } else if (j < v.size() && v[j].is("ALL")) {
                    ++j;
                }
                if (j < v.size() && v[j].is("TOP")) {
                    if (j + 1 >= v.size() || v[j + 1].t != T::Num)
                        fail(QStringLiteral("TOP needs a number"), sql);
                    lv.limit = v[j + 1].text;
                    j += 2;
                    if (j < v.size() && v[j].is("PERCENT"))
                        fail(QStringLiteral("TOP n PERCENT is not supported"), sql);
                }
                selects.push_back(lv);
                i = j - 1;
                break;
            }
            if ((up == QLatin1String("ORDER") || up == QLatin1String("GROUP")) && i + 1 < v.size()
                && v[i + 1].is("BY")) {
                put(up + QLatin1String(" BY"));
                ++i;
                termDepth = depth;
                termLen = 0;
                termInt = false;
                break;
            }
            if (up == QLatin1String("AS") && i + 1 < v.size() && v[i + 1].t == T::Word) {
                put(QStringLiteral("AS"));
                put(quoteName(v[i + 1].text));
                ++i;
                break;
            }
            if (up == QLatin1String("MOD")) {
                put(QStringLiteral("%"));
                break;
            }
            if (up == QLatin1String("DISTINCTROW")) {
                put(QStringLiteral("DISTINCT"));
                break;
            }
            if (up == QLatin1String("ISNULL") && !call)
                fail(QStringLiteral("ISNULL needs an argument"), sql);
            put(t.text);
            break;
        }
        }
    }
    if (termDepth >= 0 && depth == termDepth)
        closeTerm();
    closeSelects(0);
    return out;
}

namespace {

// ---- text of dates ---------------------------------------------------------------
//
// (and the other places where a value's type decides how it is taken: the
// date of Abs, text as IIf's condition)
//
// Text is text: a Text or Memo value is never read as a date, whatever its
// shape. A value whose type is Date and that stands where text is taken (an
// argument of a text function, an operand of &, the value tested by LIKE, a
// value written into a text column) becomes the engine's text of the date
// through jet_dtext; the stored form never reaches the text functions.

bool takesText(const Tok& fn)
{
    static const QSet<QString> names = {
        QStringLiteral("LEN"),   QStringLiteral("LEFT"),  QStringLiteral("RIGHT"), QStringLiteral("MID"),
        QStringLiteral("UCASE"), QStringLiteral("LCASE"), QStringLiteral("TRIM"),  QStringLiteral("LTRIM"),
        QStringLiteral("RTRIM"), QStringLiteral("INSTR"), QStringLiteral("CSTR"),  QStringLiteral("ASC"),
        QStringLiteral("VAL"),   QStringLiteral("JET_CONCAT"),
    };
    if (fn.t != T::Word)
        return false;
    QString up = fn.text.toUpper();
    if (up.endsWith(QLatin1Char('$')))
        up.chop(1);
    return names.contains(up);
}

/// Functions (and the calls the translator writes for operators) that take
/// numbers: a Date among their arguments goes as its serial.
bool takesNumber(const Tok& fn)
{
    static const QSet<QString> names = {
        QStringLiteral("JET_DIV"), QStringLiteral("JET_IDIV"), QStringLiteral("JET_POW"), QStringLiteral("CDBL"),
        QStringLiteral("CLNG"),    QStringLiteral("CINT"),     QStringLiteral("CSNG"),    QStringLiteral("CBYTE"),
        QStringLiteral("CBOOL"),   QStringLiteral("CCUR"),     QStringLiteral("CDEC"),
    };
    return fn.t == T::Word && names.contains(fn.text.toUpper());
}

} // namespace

void dateTexts(Toks& v, const StatementColumns& cols)
{
    for (size_t k = v.size(); k-- > 0;) {
        if (k + 1 < v.size() && v[k + 1].t == T::LParen && takesNumber(v[k])) {
            // A date where a number is taken is its serial; text in a date's
            // shape is text, read as a number or refused.
            const auto args = callArguments(v, k + 1);
            for (auto it = args.rbegin(); it != args.rend(); ++it)
                if (typeOf(v, it->first, it->second, cols) == Ty::Date)
                    wrapCall(v, it->first, it->second, "jet_serial");
        } else if (v[k].is("MOD")) {
            const size_t a = operandStart(v, k, endsModOperand);
            const size_t j = operandEnd(v, k, endsModOperand);
            if (j > k + 1 && typeOf(v, k + 1, j, cols) == Ty::Date)
                wrapCall(v, k + 1, j, "jet_serial");
            if (a < k && typeOf(v, a, k, cols) == Ty::Date) {
                wrapCall(v, a, k, "jet_serial");
                k += 3;   // on to the operand's own tokens, now after jet_serial(
            }
        } else if (k + 1 < v.size() && v[k + 1].t == T::LParen && v[k].is("FORMAT")) {
            // Format of a date formats the date; of text, the text as it is.
            const auto args = callArguments(v, k + 1);
            if (!args.empty() && typeOf(v, args[0].first, args[0].second, cols) == Ty::Date)
                v[k].text = QStringLiteral("jet_format_date");
        } else if (k + 1 < v.size() && v[k + 1].t == T::LParen && takesText(v[k])) {
            const auto args = callArguments(v, k + 1);
            for (auto it = args.rbegin(); it != args.rend(); ++it)
                if (typeOf(v, it->first, it->second, cols) == Ty::Date)
                    wrapCall(v, it->first, it->second, "jet_dtext");
        } else if (k + 1 < v.size() && v[k + 1].t == T::LParen && v[k].is("IIF")) {
            // Text as IIf's condition is read as a Yes/No value ("1", "True";
            // other text is a type mismatch), Null as No.
            const auto args = callArguments(v, k + 1);
            if (args.size() == 3 && typeOf(v, args[0].first, args[0].second, cols) == Ty::Text) {
                const auto [a, b] = args[0];
                const int pos = v[a].pos;
                v.insert(v.begin() + static_cast<long>(b),
                         {Tok{T::Comma, QStringLiteral(","), pos}, Tok{T::Str, QStringLiteral("False"), pos},
                          Tok{T::RParen, QStringLiteral(")"), pos}, Tok{T::RParen, QStringLiteral(")"), pos}});
                v.insert(v.begin() + static_cast<long>(a),
                         {Tok{T::Word, QStringLiteral("CBOOL"), pos}, Tok{T::LParen, QStringLiteral("("), pos},
                          Tok{T::Word, QStringLiteral("NZ"), pos}, Tok{T::LParen, QStringLiteral("("), pos}});
            }
        } else if (k + 1 < v.size() && v[k + 1].t == T::LParen && v[k].is("ABS")) {
            // Abs of a date is the date of its serial's absolute value.
            const auto args = callArguments(v, k + 1);
            if (args.size() == 1 && typeOf(v, args[0].first, args[0].second, cols) == Ty::Date) {
                wrapCall(v, args[0].first, args[0].second, "jet_serial");
                wrapCall(v, k, pastClose(v, k + 1), "jet_cdate");
            }
        } else if (v[k].is("LIKE")) {
            const size_t at = withNot(v, k);
            const size_t a = operandStart(v, at);
            if (a < at && typeOf(v, a, at, cols) == Ty::Date)
                wrapCall(v, a, at, "jet_dtext");
        }
    }
}

namespace {

// ---- comparisons by type ---------------------------------------------------------

} // namespace

// Text compared with a number is a type mismatch, as the engine has it (SQLite
// would answer: every number is less than every text). Decided by the two
// sides' types; a side whose type is not known here is left to the values.
void refuseTypeMismatches(const Toks& v, const StatementColumns& cols)
{
    auto clash = [&](size_t a, size_t b, size_t c, size_t d) {
        const Ty x = typeOf(v, a, b, cols), y = typeOf(v, c, d, cols);
        auto number = [](Ty t) { return isNumeric(t) && t != Ty::Bool; };
        if ((number(x) && y == Ty::Text) || (x == Ty::Text && number(y)))
            throw JetError(errTypeMismatch, QStringLiteral("Data type mismatch in criteria expression."));
    };
    for (size_t k = 0; k < v.size(); ++k) {
        if (isInList(v, k)) {
            const size_t at = withNot(v, k);
            const size_t la = operandStart(v, at);
            if (la < at)
                for (const auto& [a, b] : callArguments(v, k + 1))
                    clash(la, at, a, b);
        } else if (size_t la = 0, rb = 0; comparedOperands(v, k, la, rb)) {
            clash(la, k, k + 1, rb);
        }
    }
}

namespace {

// ---- XOR, EQV and IMP ----------------------------------------------------------------

/// The tokens that end an expression that holds a logical word: a comma, a
/// clause (the logical words, the comparisons and the operators belong to it).
bool endsLogicExpression(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Comma || t.t == T::Semi)
        return true;
    return isBoundaryWord(t) && !isLogicalWord(t) && !t.is("LIKE") && !t.is("IS") && !t.is("IN")
           && !t.is("BETWEEN");
}

bool isLogicWord(const Expr& e)
{
    return e.k == Expr::K::Binary
           && (e.op.compare(QLatin1String("XOR"), Qt::CaseInsensitive) == 0
               || e.op.compare(QLatin1String("EQV"), Qt::CaseInsensitive) == 0
               || e.op.compare(QLatin1String("IMP"), Qt::CaseInsensitive) == 0);
}

/// The tokens of the tree e as SQLite reads them: a XOR b -> ((a) <> (b)),
/// a EQV b -> ((a) = (b)), a IMP b -> ((NOT (a)) OR (b)), each side a
/// condition; every other node as written, around its kids written so.
Toks logicWordsWritten(const Toks& v, const Expr& e)
{
    Toks out;
    if (isLogicWord(e)) {
        const int pos = v[e.kids[0].b].pos;
        const Tok open{T::LParen, QStringLiteral("("), pos}, close{T::RParen, QStringLiteral(")"), pos};
        const bool imp = e.op.compare(QLatin1String("IMP"), Qt::CaseInsensitive) == 0;
        out = {open, open};
        if (imp)
            out.insert(out.end(), {Tok{T::Word, QStringLiteral("NOT"), pos}, open});
        const Toks left = logicWordsWritten(v, e.kids[0]);
        out.insert(out.end(), left.begin(), left.end());
        out.push_back(close);
        if (imp)
            out.insert(out.end(), {close, Tok{T::Word, QStringLiteral("OR"), pos}});
        else
            out.push_back(Tok{T::Op, e.op.compare(QLatin1String("XOR"), Qt::CaseInsensitive) == 0 ? QStringLiteral("<>")
                                                                                               : QStringLiteral("="),
                              pos});
        out.push_back(open);
        const Toks right = logicWordsWritten(v, e.kids[1]);
        out.insert(out.end(), right.begin(), right.end());
        out.insert(out.end(), {close, close});
        return out;
    }
    size_t at = e.a;
    for (const Expr& kid : e.kids) {
        out.insert(out.end(), v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(kid.a));
        const Toks written = logicWordsWritten(v, kid);
        out.insert(out.end(), written.begin(), written.end());
        at = kid.b;
    }
    out.insert(out.end(), v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(e.b));
    return out;
}

} // namespace

// SQLite has no XOR, EQV or IMP: the expression that holds one is read into
// its tree, whose operators' order decides the operands, and written again.
void rewriteLogicWords(Toks& v)
{
    for (size_t k = 0; k < v.size(); ++k) {
        if (!(v[k].is("XOR") || v[k].is("EQV") || v[k].is("IMP")))
            continue;
        const size_t a = operandStart(v, k, endsLogicExpression);
        const size_t b = operandEnd(v, k, endsLogicExpression);
        const Expr e = parseExpression(v, a, b);
        if (a == k || b == k + 1 || !e.whole())
            throw JetError(errSyntax, QStringLiteral("Syntax error (missing operand) in query expression."));
        const Toks written = logicWordsWritten(v, e);
        v.erase(v.begin() + static_cast<long>(a), v.begin() + static_cast<long>(b));
        v.insert(v.begin() + static_cast<long>(a), written.begin(), written.end());
        k = a;
    }
}

namespace {

// ---- types of a query's columns ---------------------------------------------------

} // namespace

/// The items of the select list of the SELECT at v[sel], as [begin, end) ranges.
std::vector<std::pair<size_t, size_t>> selectItems(const Toks& v, size_t sel)
{
    size_t j = sel + 1;
    if (j < v.size() && (v[j].is("DISTINCT") || v[j].is("DISTINCTROW") || v[j].is("ALL")))
        ++j;
    if (j + 1 < v.size() && v[j].is("TOP"))
        j += 2;
    return depthZeroItems(v, j, v.size(), [](const Tok& t) { return t.is("FROM") || t.is("INTO"); });
}

namespace {

/// The items of the SELECT at sel, each without its AS name.
std::vector<std::pair<size_t, size_t>> itemsWithoutNames(const Toks& v, size_t sel)
{
    auto items = selectItems(v, sel);
    for (auto& [a, b] : items)
        for (size_t j = a; j < b; ++j)
            if (v[j].is("AS")) {
                b = j;
                break;
            }
    return items;
}

/// The spans of the items of the outermost select list (each without its
/// AS name), a * or x.* left out; empty when the statement is no SELECT.
std::vector<std::pair<size_t, size_t>> outerSelectItems(const Toks& v)
{
    if (v.empty() || !v[0].is("SELECT"))
        return {};
    std::vector<std::pair<size_t, size_t>> items;
    for (const auto& [a, b] : itemsWithoutNames(v, 0)) {
        if (!(b > a && v[b - 1].op("*") && (b - 1 == a || v[b - 2].t == T::Dot)))
            items.emplace_back(a, b);   // a * stands for columns, not for an expression
    }
    return items;
}

} // namespace

namespace {

/// The spans of the Date values of IIf and Nz calls whose value is Mixed,
/// from e down through such calls.
void mixedDates(const Expr& e, std::vector<std::pair<size_t, size_t>>& out)
{
    if (e.k == Expr::K::Paren) {
        mixedDates(e.kids[0], out);
        return;
    }
    if (e.k != Expr::K::Call || e.ty != Ty::Mixed)
        return;
    size_t first = 0, last = 0;
    if (e.op == QLatin1String("IIF") && e.kids.size() == 3) {
        first = 1;
        last = 2;
    } else if (e.op == QLatin1String("NZ") && e.kids.size() == 2) {
        last = 1;
    } else {
        return;
    }
    for (size_t i = first; i <= last; ++i) {
        if (e.kids[i].ty == Ty::Date)
            out.emplace_back(e.kids[i].a, e.kids[i].b);
        else
            mixedDates(e.kids[i], out);
    }
}

} // namespace

void derivedAmountsAsCounts(Toks& v, StatementColumns& cols)
{
    if (!cols.derivedCounts)
        return;
    const std::vector<size_t> tables = derivedTables(v);
    for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
        const std::vector<SelectItem> items = selectListAt(v, *t + 1);
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (it->b <= it->a || it->name.isEmpty() || typeOf(v, it->a, it->b, cols) != Ty::Currency)
                continue;
            if (!isColumnRef(v, it->a, it->b)) {
                wrapCall(v, it->a, it->b, "jet_units");
                cols.undeclaredCounts << it->name;
            } else if (cols.undeclaredCounts.contains(v[it->b - 1].text, Qt::CaseInsensitive)) {
                cols.undeclaredCounts << it->name;   // passes on a count of a subquery inside it
            }
        }
    }
}

void mixedResultsAsText(Toks& v, const StatementColumns& cols)
{
    std::vector<std::pair<size_t, size_t>> spans;
    for (const auto& [a, b] : outerSelectItems(v))
        if (b > a)
            mixedDates(typedExpression(v, a, b, cols), spans);
    std::sort(spans.begin(), spans.end());
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        wrapCall(v, it->first, it->second, "jet_dtext");
}

namespace {

/// A source of a FROM clause and the field types of the columns SQLite's *
/// gives for it, in order.
struct Source {
    QString alias;
    std::vector<int> types;
};

/// The name after a source (AS x, or x), "" without one; i past it.
QString aliasAt(const Toks& v, size_t& i, size_t b)
{
    if (i < b && v[i].is("AS"))
        ++i;
    if (i < b && (v[i].t == T::Name || (v[i].t == T::Word && !isBoundaryWord(v[i]) && !v[i].is("OUTER"))))
        return v[i++].text;
    return {};
}

/// The sources of the FROM clause v[a, b) in the order SQLite's * takes
/// their columns; false where one is not known here (then no column is typed
/// by this: a wrong count would type the wrong columns).
bool fromSources(const Toks& v, size_t a, size_t b, const StatementColumns& cols, std::vector<Source>& out)
{
    size_t i = a;
    while (i < b) {
        const Tok& t = v[i];
        // (a RIGHT JOIN stays as written where the select list has a *)
        if (t.t == T::Comma || t.is("INNER") || t.is("LEFT") || t.is("RIGHT") || t.is("OUTER") || t.is("JOIN")) {
            ++i;
        } else if (t.is("ON")) {
            for (++i; i < b && !(v[i].t == T::Comma || v[i].is("INNER") || v[i].is("LEFT") || v[i].is("RIGHT")
                                 || v[i].is("JOIN"));)
                i = v[i].t == T::LParen ? pastClose(v, i) : i + 1;
        } else if (t.t == T::LParen) {
            const size_t close = pastClose(v, i);
            if (close > b)
                return false;
            if (v[i + 1].is("SELECT")) {
                Source s;
                for (const SelectItem& item : selectListAt(v, i + 1)) {
                    if (item.b <= item.a || v[item.b - 1].op("*"))
                        return false;
                    s.types.push_back(fieldTypeOf(typeOf(v, item.a, item.b, cols)));
                }
                i = close;
                s.alias = aliasAt(v, i, b);
                out.push_back(std::move(s));
            } else {
                if (!fromSources(v, i + 1, close - 1, cols, out))
                    return false;
                i = close;
            }
        } else if (t.t == T::Name || t.t == T::Word) {
            const ColumnList* table = nullptr;
            Source s;
            if (t.t == T::Name && isExternalSpec(t.text) && i + 2 < b && v[i + 1].t == T::Dot) {
                table = cols.table(StatementColumns::externalKey(t.text, v[i + 2].text));
                s.alias = v[i + 2].text;
                i += 3;
            } else {
                table = cols.table(StatementColumns::tableKey(t.text));
                s.alias = t.text;
                ++i;
            }
            if (!table)
                return false;
            for (const ColumnInfo& c : *table)
                s.types.push_back(c.type);
            const QString alias = aliasAt(v, i, b);
            if (!alias.isEmpty())
                s.alias = alias;
            out.push_back(std::move(s));
        } else {
            return false;
        }
    }
    return true;
}

/// The first w outside parentheses; SIZE_MAX when none.
size_t outerWord(const Toks& v, const char* w)
{
    for (size_t i = 0; i < v.size(); i = v[i].t == T::LParen ? pastClose(v, i) : i + 1)
        if (v[i].is(w))
            return i;
    return SIZE_MAX;
}

/// The type of a select item's value as its result column holds it.
int resultType(const Toks& v, size_t a, size_t b, const StatementColumns& cols)
{
    const Ty t = b > a ? typeOf(v, a, b, cols) : Ty::Unknown;
    return t == Ty::Mixed ? dbMemo : fieldTypeOf(t);   // values of kinds that differ are text (mixedResultsAsText)
}

} // namespace

/// The field type of each column of the outermost select's result (0 where
/// the type is not known here): each item's type, a * or x.* the types of
/// its sources' columns; empty where the columns a * gives are not known.
std::vector<int> selectItemTypes(const Toks& v, const StatementColumns& cols)
{
    if (v.empty() || !v[0].is("SELECT"))
        return {};
    const std::vector<SelectItem> items = selectListAt(v, 0);
    const bool star = std::any_of(items.begin(), items.end(), [&](const SelectItem& it) {
        return it.b > it.a && v[it.b - 1].op("*");
    });
    std::vector<Source> sources;
    if (star) {
        const size_t from = outerWord(v, "FROM");
        if (from == SIZE_MAX || outerWord(v, "UNION") != SIZE_MAX)
            return {};
        size_t end = from + 1;
        while (end < v.size() && !(v[end].is("WHERE") || v[end].is("GROUP") || v[end].is("ORDER") || v[end].is("HAVING")))
            end = v[end].t == T::LParen ? pastClose(v, end) : end + 1;
        if (!fromSources(v, from + 1, end, cols, sources))
            return {};
    }
    std::vector<int> out;
    for (const SelectItem& item : items) {
        if (item.b > item.a && v[item.b - 1].op("*")) {
            const bool all = item.b == item.a + 1;
            bool found = all;
            for (const Source& s : sources)
                if (all || (item.b == item.a + 3 && s.alias.compare(v[item.a].text, Qt::CaseInsensitive) == 0)) {
                    out.insert(out.end(), s.types.begin(), s.types.end());
                    found = true;
                }
            if (!found)
                return {};
        } else {
            out.push_back(resultType(v, item.a, item.b, cols));
        }
    }
    return out;
}

bool derivedAmountsCounted(const Toks& v, const StatementColumns& cols)
{
    if (v.empty() || !v[0].is("SELECT"))
        return false;
    for (const SelectItem& item : selectListAt(v, 0))
        if (item.b > item.a && v[item.b - 1].op("*"))
            return !selectItemTypes(v, cols).empty();
    return true;
}

namespace {

// ---- Currency -------------------------------------------------------------------
//
// A Currency column stores its amount as a count of ten-thousandths. A
// reference to one keeps the count where the count serves as it is: a select
// list's own column (the reader knows the column's type), ORDER BY and GROUP
// BY, IS NULL, and a comparison with a number literal, whose number is then
// written as a count itself ([c] = 0.1 -> "c" = 1000), exact and served by
// the column's index. SUM, MIN and MAX of the column add and pick the counts
// (SUM stops past 64 bits: an overflow). Anywhere else the count goes
// through jet_cur, which gives the amount as a double, or jet_cur_x where the
// value is an operand of arithmetic, of CStr, of &, of CCur or the value
// written into a column: there the amount goes on with every digit, and
// the arithmetic and CCur around it are the "_x" twins that pass it on the
// same way.

bool anyCurrency(const StatementColumns& cols)
{
    for (const ColumnList& t : cols.tables)
        for (const ColumnInfo& c : t)
            if (c.type == dbCurrency)
                return true;
    return false;
}

/// A number literal's text times 10000, exactly, as a decimal literal.
QString unitsLiteral(const QString& num)
{
    QString digits;
    int point = -1;
    int i = 0;
    for (; i < num.size() && (num[i].isDigit() || num[i] == QLatin1Char('.')); ++i) {
        if (num[i] == QLatin1Char('.'))
            point = static_cast<int>(digits.size());
        else
            digits += num[i];
    }
    if (point < 0)
        point = static_cast<int>(digits.size());
    long exponent = 0;
    if (i < num.size()) {
        bool ok = false;
        exponent = num.mid(i + 1).toLong(&ok);
        if (!ok || exponent > 400 || exponent < -400)
            return QString();
    }
    const long at = point + exponent + 4;   // the point's place in digits
    QString out;
    if (at <= 0)
        out = QLatin1String("0.") + QString(static_cast<int>(-at), QLatin1Char('0')) + digits;
    else if (at >= digits.size())
        out = digits + QString(static_cast<int>(at - digits.size()), QLatin1Char('0'));
    else
        out = digits.left(static_cast<int>(at)) + QLatin1Char('.') + digits.mid(static_cast<int>(at));
    while (out.size() > 1 && out[0] == QLatin1Char('0') && out[1] != QLatin1Char('.'))
        out.remove(0, 1);
    return out;
}

/// v[a, b) is a number literal, with or without a sign: the index of the Num.
std::optional<size_t> literalAt(const Toks& v, size_t a, size_t b)
{
    if (b == a + 1 && v[a].t == T::Num)
        return a;
    if (b == a + 2 && (v[a].op("-") || v[a].op("+")) && v[a + 1].t == T::Num)
        return a + 1;
    return std::nullopt;
}

/// The clause word that v[k] stands in at its depth (SELECT for a select
/// list, BY for ORDER BY and GROUP BY, SET, WHERE, ...), "" inside parentheses
/// that are not a subquery's.
QString clauseOf(const Toks& v, size_t k)
{
    int depth = 0;
    for (long i = static_cast<long>(k) - 1; i >= 0; --i) {
        const Tok& t = v[size_t(i)];
        if (t.t == T::RParen) {
            ++depth;
        } else if (t.t == T::LParen) {
            if (depth == 0)
                return QString();
            --depth;
        } else if (depth == 0 && t.t == T::Word) {
            for (const char* w : {"SELECT", "BY", "SET", "WHERE", "FROM", "HAVING", "ON", "VALUES", "INTO", "JOIN"})
                if (t.is(w))
                    return QString::fromLatin1(w);
        }
    }
    return QString();
}

/// The function whose whole argument v[a, b) is (its name token), when the
/// tokens around it are "name(" or "," before and "," or ")" after.
std::optional<size_t> callOf(const Toks& v, size_t a, size_t b)
{
    if (a == 0 || b >= v.size() || (v[b].t != T::Comma && v[b].t != T::RParen))
        return std::nullopt;
    long i = static_cast<long>(a) - 1;
    int depth = 0;
    for (; i >= 0; --i) {
        if (v[size_t(i)].t == T::RParen)
            ++depth;
        else if (v[size_t(i)].t == T::LParen && depth-- == 0)
            break;
        else if (depth == 0 && v[size_t(i)].t != T::Comma && size_t(i) == a - 1)
            return std::nullopt;   // something other than "(" or "," just before
    }
    if (i <= 0 || v[size_t(i) - 1].t != T::Word)
        return std::nullopt;
    return size_t(i) - 1;
}

bool keepsEveryDigit(const Tok& fn)
{
    if (fn.text.startsWith(QLatin1String("qb_"), Qt::CaseInsensitive))
        return true;   // the program's own functions take the amount's digits
    for (const char* w : {"jet_add", "jet_sub", "jet_mul", "jet_add_x", "jet_sub_x", "jet_mul_x", "jet_put",
                          "jet_concat", "jet_store", "jet_exacttext", "CSTR", "CCUR", "jet_ccur_x", "jet_amount",
                          "jet_units", "FORMAT", "ROUND"})
        if (fn.is(w))
            return true;
    // the text functions take the amount's text
    return takesText(fn);
}

/// Functions whose value is their argument's amount as it is (or its
/// negative): the amount is passed on whole where their own value is.
bool passesAmountOn(const Tok& fn)
{
    return fn.is("IIF") || fn.is("NZ") || fn.is("ABS") || fn.is("jet_abs") || fn.is("jet_abs_x");
}

/// The value v[a, b) (its parentheses taken off) is passed on whole where
/// every digit of an amount is kept: an argument of such a function, an
/// UPDATE's new value, or an INSERT's.
bool exactPlace(const Toks& v, size_t a, size_t b)
{
    while (a > 0 && b < v.size() && v[a - 1].t == T::LParen && v[b].t == T::RParen
           && !(a >= 2 && v[a - 2].t == T::Word && !isBoundaryWord(v[a - 2]))) {
        --a;
        ++b;
    }
    // the one item of a subquery used as a value: where the subquery's value goes
    if (a >= 2 && b < v.size() && v[b].is("FROM")) {
        size_t s = a - 1;
        if (v[s].is("DISTINCT") || v[s].is("ALL"))
            --s;
        if (v[s].is("SELECT") && s > 0 && v[s - 1].t == T::LParen)
            return exactPlace(v, s - 1, pastClose(v, s - 1));
    }
    if (const auto fn = callOf(v, a, b)) {
        if (passesAmountOn(v[*fn]))
            return exactPlace(v, *fn, pastClose(v, *fn + 1));
        return keepsEveryDigit(v[*fn]);
    }
    // x LIKE pattern: the pattern is matched against the amount's every digit.
    if (b < v.size() && (v[b].is("LIKE") || (v[b].is("NOT") && b + 1 < v.size() && v[b + 1].is("LIKE"))))
        return true;
    // SET x = value
    if (a >= 2 && v[a - 1].op("=") && clauseOf(v, a) == QLatin1String("SET")
        && (b == v.size() || v[b].t == T::Comma || v[b].is("WHERE")))
        return true;
    return false;
}

/// Compared with number literals: the literals become counts; false when
/// v[a, b) is compared with something else.
bool comparedWithCounts(Toks& v, size_t a, size_t b)
{
    if (b < v.size() && v[b].is("BETWEEN")) {
        size_t andAt = b + 1;
        for (int depth = 0; andAt < v.size() && !(depth == 0 && v[andAt].is("AND")); ++andAt) {
            if (v[andAt].t == T::LParen)
                ++depth;
            else if (v[andAt].t == T::RParen && --depth < 0)
                return false;
        }
        if (andAt == v.size())
            return false;
        const auto lo = literalAt(v, b + 1, andAt);
        const auto hi = literalAt(v, andAt + 1, operandEnd(v, andAt));
        if (!lo || !hi)
            return false;
        const QString l = unitsLiteral(v[*lo].text), h = unitsLiteral(v[*hi].text);
        if (l.isEmpty() || h.isEmpty())
            return false;
        v[*lo].text = l;
        v[*hi].text = h;
        return true;
    }
    std::optional<size_t> lit;
    if (b < v.size() && isComparison(v[b]))
        lit = literalAt(v, b + 1, operandEnd(v, b));
    else if (a > 0 && isComparison(v[a - 1]))
        lit = literalAt(v, operandStart(v, a - 1), a - 1);
    if (!lit)
        return false;
    const QString units = unitsLiteral(v[*lit].text);
    if (units.isEmpty())
        return false;
    v[*lit].text = units;
    return true;
}

// Two amounts, or an amount and a whole number or a number literal, compare
// exactly: each side goes as its count of ten-thousandths (jet_units; a
// literal written as a count), =, <, BETWEEN and IN alike. A Currency
// column's own count against literals is left to comparedWithCounts, so
// that the column's index still serves.
void exactComparisons(Toks& v, const StatementColumns& cols)
{
    auto amount = [&](size_t a, size_t b) { return typeOf(v, a, b, cols) == Ty::Currency; };
    auto fits = [&](size_t a, size_t b) {
        if (const auto lit = literalAt(v, a, b))
            return !unitsLiteral(v[*lit].text).isEmpty();
        const Ty t = typeOf(v, a, b, cols);
        return t == Ty::Currency || isWhole(t) || t == Ty::Null;
    };
    auto toUnits = [&](size_t a, size_t b) {
        if (const auto lit = literalAt(v, a, b))
            v[*lit].text = unitsLiteral(v[*lit].text);
        else
            wrapCall(v, a, b, "jet_units");
    };
    for (size_t k = v.size(); k-- > 0;) {
        if (isInList(v, k)) {
            const size_t at = withNot(v, k);
            const size_t la = operandStart(v, at);
            const auto items = callArguments(v, k + 1);
            if (la == at || items.empty() || !amount(la, at))
                continue;
            if (!std::all_of(items.begin(), items.end(), [&](const auto& i) { return fits(i.first, i.second); }))
                continue;
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                toUnits(it->first, it->second);
            toUnits(la, at);
        } else if (v[k].is("BETWEEN")) {
            const size_t la = operandStart(v, k);
            const size_t and1 = operandEnd(v, k);
            if (la == k || and1 >= v.size() || !v[and1].is("AND"))
                continue;
            const size_t hb = operandEnd(v, and1);
            if (!(amount(la, k) || amount(k + 1, and1) || amount(and1 + 1, hb)))
                continue;
            if (!fits(la, k) || !fits(k + 1, and1) || !fits(and1 + 1, hb))
                continue;
            if (isColumnRef(v, la, k) && literalAt(v, k + 1, and1) && literalAt(v, and1 + 1, hb))
                continue;
            toUnits(and1 + 1, hb);
            toUnits(k + 1, and1);
            toUnits(la, k);
        } else if (size_t la = 0, rb = 0; comparedOperands(v, k, la, rb)) {
            if (!((amount(la, k) && fits(k + 1, rb)) || (amount(k + 1, rb) && fits(la, k))))
                continue;
            if ((isColumnRef(v, la, k) && literalAt(v, k + 1, rb)) || (isColumnRef(v, k + 1, rb) && literalAt(v, la, k)))
                continue;
            toUnits(k + 1, rb);
            toUnits(la, k);
        }
    }
}

/// The arithmetic call at k with an amount among its operands: a number
/// literal among them is an amount too (the precision order makes the
/// result Currency), written as the exact CCur of its digits.
void amountLiterals(Toks& v, size_t k, const StatementColumns& cols)
{
    auto args = callArguments(v, k + 1);
    for (auto& [a, b] : args)
        while (b > a + 1 && v[a].t == T::LParen && pastClose(v, a) == b) {
            ++a;
            --b;
        }
    const bool amount = std::any_of(args.begin(), args.end(),
                                    [&](const auto& s) { return typeOf(v, s.first, s.second, cols) == Ty::Currency; });
    if (!amount)
        return;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        const auto lit = literalAt(v, it->first, it->second);
        if (!lit || std::all_of(v[*lit].text.begin(), v[*lit].text.end(), [](QChar c) { return c.isDigit(); }))
            continue;   // whole numbers are exact as they are
        Tok& t = v[*lit];
        t.t = T::Str;
        if (*lit > it->first && v[it->first].op("-"))
            t.text.prepend(QLatin1Char('-'));
        v.erase(v.begin() + static_cast<long>(it->first), v.begin() + static_cast<long>(*lit));
        wrapCall(v, it->first, it->first + 1, "jet_ccur_x");
    }
}

/// SUM, MIN and MAX of an expression whose type is Currency: of the counts
/// of its amounts (jet_units), exact, and the count taken back as an amount.
void amountAggregates(Toks& v, const StatementColumns& cols)
{
    for (size_t k = v.size(); k-- > 0;) {
        if (!(v[k].is("SUM") || v[k].is("MIN") || v[k].is("MAX")) || k + 1 >= v.size() || v[k + 1].t != T::LParen)
            continue;
        const size_t e = pastClose(v, k + 1);
        if (e > v.size() || v[e - 1].t != T::RParen || e < k + 4)
            continue;
        size_t a = k + 2;
        if (v[a].is("DISTINCT") || v[a].is("ALL"))
            continue;
        const size_t b = e - 1;
        if (isColumnRef(v, a, b) || typeOf(v, a, b, cols) != Ty::Currency)
            continue;
        wrapCall(v, a, b, "jet_units");
        wrapCall(v, k, e + 3, exactPlace(v, k, e + 3) ? "jet_cur_x" : "jet_cur");
    }
}

} // namespace

namespace {

/// The result columns of a UNION take their declared types from its first
/// SELECT: a later SELECT's Currency column gives its count, which the
/// reader takes as a count only where the first SELECT's item there is a
/// Currency column too; elsewhere the count goes as the amount it is.
void unionCounts(Toks& v, const StatementColumns& cols)
{
    if (v.empty() || !v[0].is("SELECT"))
        return;
    auto count = [&](size_t a, size_t b) { return isColumnRef(v, a, b) && cols.typeOf(v[b - 1].text) == dbCurrency; };
    std::vector<size_t> later;
    for (size_t i = 0; i < v.size(); i = v[i].t == T::LParen ? pastClose(v, i) : i + 1) {
        if (!v[i].is("UNION"))
            continue;
        const size_t sel = i + 1 < v.size() && v[i + 1].is("ALL") ? i + 2 : i + 1;
        if (sel < v.size() && v[sel].is("SELECT"))
            later.push_back(sel);
    }
    if (later.empty())
        return;
    const auto first = itemsWithoutNames(v, 0);
    for (auto s = later.rbegin(); s != later.rend(); ++s) {
        const auto items = itemsWithoutNames(v, *s);
        for (size_t i = items.size(); i-- > 0;) {
            const auto [a, b] = items[i];
            if (count(a, b) && !(i < first.size() && count(first[i].first, first[i].second)))
                wrapCall(v, a, b, "jet_cur_out");
        }
    }
}

} // namespace

void currencyValues(Toks& v, const StatementColumns& cols, bool insert)
{
    if (!anyCurrency(cols))
        return;
    exactComparisons(v, cols);
    // A select item whose type is Currency gives its amount whole, as the
    // reader takes an amount (a column's own count and its SUM, MIN and MAX
    // have their own ways below).
    if (!insert) {
        const auto items = outerSelectItems(v);
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const auto [a, b] = *it;
            if (b <= a || isColumnRef(v, a, b) || typeOf(v, a, b, cols) != Ty::Currency)
                continue;
            if (b - a >= 4 && v[a + 1].t == T::LParen && pastClose(v, a + 1) == b && isColumnRef(v, a + 2, b - 1)
                && (v[a].is("SUM") || v[a].is("MIN") || v[a].is("MAX")))
                continue;
            wrapCall(v, a, b, "jet_amount");
        }
    }
    amountAggregates(v, cols);
    // A number literal written into a Currency column goes as its text, which
    // the conversion reads digit for digit (SQLite would read the literal
    // as a double first): SET c = 12345678901234.5678, and INSERT's values.
    auto literalAsText = [&](size_t a, size_t b) {
        if (const auto lit = literalAt(v, a, b)) {
            v[*lit].t = T::Str;
            if (*lit > a && v[a].op("-"))
                v[*lit].text.prepend(QLatin1Char('-'));
            v.erase(v.begin() + static_cast<long>(a), v.begin() + static_cast<long>(*lit));
        }
    };
    for (size_t k = v.size(); k-- > 0;) {
        if (insert && v[k].is("jet_put") && k + 3 < v.size() && v[k + 1].t == T::LParen && v[k + 2].t == T::LParen) {
            const size_t close = pastClose(v, k + 2);
            if (close + 2 < v.size() && v[close].t == T::Comma && v[close + 1].text == QString::number(dbCurrency)
                && v[close + 2].t == T::RParen)
                literalAsText(k + 3, close - 1);
        }
    }
    // The references, from the last back, so that the earlier stay in place.
    std::vector<std::pair<size_t, size_t>> refs;
    // INSERT INTO t (a, b): the columns written.
    const size_t listEnd = insert && v.size() > 3 && v[3].t == T::LParen ? pastClose(v, 3) : 0;
    for (size_t i = listEnd; i < v.size(); ++i) {
        auto nameTok = [&](size_t k) { return v[k].t == T::Name || v[k].t == T::Word; };
        if (!nameTok(i) || (i > 0 && v[i - 1].t == T::Dot))
            continue;
        size_t j = i + 1;
        while (j + 1 < v.size() && v[j].t == T::Dot && nameTok(j + 1))
            j += 2;
        const bool named = i > 0 && (v[i - 1].is("FROM") || v[i - 1].is("JOIN") || v[i - 1].is("UPDATE")
                                     || v[i - 1].is("INTO") || v[i - 1].is("AS") || v[i - 1].is("TABLE"));
        if (!named && (j >= v.size() || v[j].t != T::LParen) && isColumnRef(v, i, j)
            && cols.typeOf(v[j - 1].text) == dbCurrency)
            refs.emplace_back(i, j);
        i = j - 1;
    }
    for (auto r = refs.rbegin(); r != refs.rend(); ++r) {
        size_t a = r->first, b = r->second;
        // SET c = ...: the column written.
        if (b < v.size() && v[b].op("=") && a > 0 && (v[a - 1].is("SET") || v[a - 1].t == T::Comma)
            && clauseOf(v, a) == QLatin1String("SET")) {
            literalAsText(b + 1, operandEnd(v, b));
            continue;
        }
        const char* aggregate = nullptr;
        if (a >= 2 && b < v.size() && v[a - 1].t == T::LParen && v[b].t == T::RParen) {
            for (const char* w : {"SUM", "MIN", "MAX", "AVG", "FIRST", "LAST", "COUNT"})
                if (v[a - 2].is(w))
                    aggregate = w;
        }
        if (aggregate && QLatin1String(aggregate) == QLatin1String("COUNT"))
            continue;
        if (aggregate) {
            a -= 2;
            ++b;
        }
        if (b < v.size() && v[b].is("IS"))
            continue;   // IS NULL
        const bool avg = aggregate && QLatin1String(aggregate) == QLatin1String("AVG");
        if (!avg && comparedWithCounts(v, a, b))
            continue;
        const QString clause = clauseOf(v, a);
        if (!aggregate && !insert) {
            const bool ownItem = (v[a - 1].t == T::Comma || v[a - 1].is("SELECT") || v[a - 1].is("DISTINCT")
                                  || v[a - 1].is("DISTINCTROW") || v[a - 1].t == T::Num)
                                 && (b == v.size() || v[b].t == T::Comma || v[b].is("FROM") || v[b].is("AS")
                                     || v[b].is("INTO") || v[b].t == T::RParen || v[b].is("UNION"));
            if (clause == QLatin1String("SELECT") && ownItem) {
                // a count the reader cannot tell by a declared type: as the amount it knows
                const auto outer = outerSelectItems(v);
                if (cols.undeclaredCounts.contains(v[b - 1].text, Qt::CaseInsensitive)
                    && std::find(outer.begin(), outer.end(), std::make_pair(a, b)) != outer.end()) {
                    const Tok name = v[b - 1];
                    wrapCall(v, a, b, "jet_cur_out");
                    if (b + 3 >= v.size() || !v[b + 3].is("AS"))   // the column keeps its name
                        v.insert(v.begin() + static_cast<long>(b + 3),
                                 {Tok{T::Word, QStringLiteral("AS"), name.pos}, Tok{T::Name, name.text, name.pos}});
                }
                continue;
            }
            if (clause == QLatin1String("BY"))
                continue;
        }
        // The outermost select list's own SUM, MIN or MAX: an amount the
        // reader takes as one, every digit kept.
        const bool outerItem = aggregate && !insert && clause == QLatin1String("SELECT")
                               && (v[a - 1].t == T::Comma || v[a - 1].is("SELECT") || v[a - 1].is("DISTINCT")
                                   || v[a - 1].t == T::Num)
                               && (b == v.size() || v[b].t == T::Comma || v[b].is("FROM") || v[b].is("AS")
                                   || v[b].is("INTO"))
                               && std::count_if(v.begin(), v.begin() + static_cast<long>(a),
                                                [](const Tok& t) { return t.t == T::LParen; })
                                      == std::count_if(v.begin(), v.begin() + static_cast<long>(a),
                                                       [](const Tok& t) { return t.t == T::RParen; });
        if (avg)
            wrapCall(v, a, b, "jet_curavg");
        else if (outerItem)
            wrapCall(v, a, b, "jet_cur_out");
        else
            wrapCall(v, a, b, exactPlace(v, a, b) ? "jet_cur_x" : "jet_cur");
    }
    // Arithmetic and CCur whose value is passed on whole keep every digit too.
    for (size_t k = 0; k + 1 < v.size(); ++k) {
        if (v[k].t != T::Word || v[k + 1].t != T::LParen)
            continue;
        const bool arith = v[k].is("jet_add") || v[k].is("jet_sub") || v[k].is("jet_mul");
        if (v[k].is("ROUND")) {
            // Round of an amount rounds the amount's count, every digit kept.
            const auto args = callArguments(v, k + 1);
            if (!args.empty() && typeOf(v, args[0].first, args[0].second, cols) == Ty::Currency)
                v[k].text = exactPlace(v, k, pastClose(v, k + 1)) ? QStringLiteral("jet_roundamount_x")
                                                                  : QStringLiteral("jet_roundamount");
            continue;
        }
        if (!arith && !v[k].is("CCUR") && !v[k].is("ABS"))
            continue;
        if (!exactPlace(v, k, pastClose(v, k + 1)))
            continue;
        v[k].text = arith ? v[k].text.toLower() + QLatin1String("_x")
                          : v[k].is("ABS") ? QStringLiteral("jet_abs_x") : QStringLiteral("jet_ccur_x");
        if (arith)
            amountLiterals(v, k, cols);
    }
    if (!insert)
        unionCounts(v, cols);
}

void conditionValues(Toks& v, const StatementColumns& cols) { wrapSpans(v, ConditionValues(v, cols).statement()); }

void conditionValuesOfCondition(Toks& v, const StatementColumns& cols) { wrapSpans(v, ConditionValues(v, cols).condition()); }

} // namespace jet::sql
