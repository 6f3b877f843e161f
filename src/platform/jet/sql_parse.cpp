// The statement's tokens and the questions about their places that every
// pass of the translator asks (see sql_parse.h).
#include "platform/jet/sql_parse.h"

#include "platform/jet/error.h"
#include "platform/jet/value.h"

#include <QSet>

namespace jet::sql {

[[noreturn]] void fail(const QString& what, const QString& sql)
{
    throw JetError(errSyntax, what + QStringLiteral(" in statement: ") + sql.simplified());
}

// Splits the statement into tokens in one left-to-right pass, and each token keeps its start
// offset in s. Whitespace only separates tokens. Any character outside the cases below makes the
// statement fail, as does a bracket, quote or # that is never closed.
Toks tokenize(const QString& s)
{
    Toks out;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const int start = i;
        if (c == QLatin1Char('[')) {
            // A bracketed name runs to the first ] after it, so a name cannot contain ] and
            // brackets do not nest. The token's text drops the brackets: [Order Date] gives the
            // Name "Order Date".
            const int close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                fail(QStringLiteral("Missing ] in name"), s);
            out.push_back({T::Name, s.mid(i + 1, close - i - 1), start});
            i = close + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Both ' and " open a text literal. Inside it, the opening character written twice
            // stands for one ('it''s' gives it's), and the other quote character is kept as
            // written.
            QString v;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == c) {
                    // A doubled quote character is taken as one character and does not end the
                    // literal.
                    if (i + 1 < n && s[i + 1] == c) {
                        v += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                v += s[i++];
            }
            if (!closed)
                fail(QStringLiteral("Missing closing quote"), s);
            out.push_back({T::Str, v, start});
        } else if (c == QLatin1Char('#')) {
            // A date between # marks becomes a Date token whose text is the stored form from
            // dateLiteralToStored, not the text as written.
            const int close = s.indexOf(QLatin1Char('#'), i + 1);
            if (close < 0)
                fail(QStringLiteral("Missing # after date"), s);
            const QString stored = dateLiteralToStored(s.mid(i + 1, close - i - 1));
            // An empty stored form counts as an invalid date, and the message quotes the literal
            // with its # marks.
            if (stored.isEmpty())
                fail(QStringLiteral("Invalid date '") + s.mid(i, close - i + 1) + QLatin1Char('\''), s);
            out.push_back({T::Date, stored, start});
            i = close + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit()
                                   && (out.empty() || (out.back().t != T::Name && out.back().t != T::Word
                                                       && out.back().t != T::RParen)))) {
            // A '.' followed by a digit starts a number only when the token before it cannot be
            // followed by a qualifier. After a name, a word or ')', the '.' is read as a Dot, so
            // a.1 stays alias, Dot, 1 and is not a followed by the number .1. Digits and dots are
            // then taken together as they come.
            while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            // The exponent is taken only when digits follow e, with an optional sign in between.
            // So 2E+5 is one Num. In 2Ex, i stays at the E, which gives Num "2" and then Word
            // "Ex".
            if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                int j = i + 1;
                if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
                    ++j;
                if (j < n && s[j].isDigit()) {
                    i = j;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
            }
            out.push_back({T::Num, s.mid(start, i - start), start});
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // After the first character, a word may contain $, so LEFT$ and CHR$ are single words
            // that match functionMap's $ entries.
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_') || s[i] == QLatin1Char('$')))
                ++i;
            out.push_back({T::Word, s.mid(start, i - start), start});
        } else if (c == QLatin1Char('(')) {
            out.push_back({T::LParen, QStringLiteral("("), start});
            ++i;
        } else if (c == QLatin1Char(')')) {
            out.push_back({T::RParen, QStringLiteral(")"), start});
            ++i;
        } else if (c == QLatin1Char(',')) {
            out.push_back({T::Comma, QStringLiteral(","), start});
            ++i;
        } else if (c == QLatin1Char('.')) {
            out.push_back({T::Dot, QStringLiteral("."), start});
            ++i;
        } else if (c == QLatin1Char(';')) {
            out.push_back({T::Semi, QStringLiteral(";"), start});
            ++i;
        } else {
            // Two-character operators are tried first, so <> and <= become single tokens. No two
            // of these overlap, so at most one can match.
            static const char* two[] = {"<>", "<=", ">=", "!="};
            QString o(c);
            for (const char* t : two)
                if (s.mid(i, 2) == QLatin1String(t))
                    o = QLatin1String(t);
            // Any two-character match is an operator. A single character is an operator only when
            // it is one of these, so '!' alone is also accepted.
            if (QStringLiteral("=<>+-*/&\\^!%").contains(o[0]) || o.size() == 2) {
                out.push_back({T::Op, o, start});
                i += o.size();
            } else {
                fail(QStringLiteral("Unexpected character '") + c + QLatin1Char('\''), s);
            }
        }
    }
    return out;
}

// Functions with the engine's meaning, written as jet_* in SQLite.
const QHash<QString, QString>& functionMap()
{
    // The keys are upper case, and every lookup upper-cases the word first. The dialect functions
    // map to jet_*. IIF and the aggregates map to SQLite's own names. CHR and CHR$ go to the same
    // function.
    static const QHash<QString, QString> m = {
        {QStringLiteral("LEN"), QStringLiteral("jet_len")},
        {QStringLiteral("LEFT"), QStringLiteral("jet_left")},
        {QStringLiteral("RIGHT"), QStringLiteral("jet_right")},
        {QStringLiteral("MID"), QStringLiteral("jet_mid")},
        {QStringLiteral("UCASE"), QStringLiteral("jet_ucase")},
        {QStringLiteral("LCASE"), QStringLiteral("jet_lcase")},
        {QStringLiteral("TRIM"), QStringLiteral("jet_trim")},
        {QStringLiteral("LTRIM"), QStringLiteral("jet_ltrim")},
        {QStringLiteral("RTRIM"), QStringLiteral("jet_rtrim")},
        {QStringLiteral("INSTR"), QStringLiteral("jet_instr")},
        {QStringLiteral("CSTR"), QStringLiteral("jet_cstr")},
        {QStringLiteral("CLNG"), QStringLiteral("jet_clng")},
        {QStringLiteral("CINT"), QStringLiteral("jet_cint")},
        {QStringLiteral("CDBL"), QStringLiteral("jet_cdbl")},
        {QStringLiteral("CBOOL"), QStringLiteral("jet_cbool")},
        {QStringLiteral("CBYTE"), QStringLiteral("jet_cbyte")},
        {QStringLiteral("CCUR"), QStringLiteral("jet_ccur")},
        {QStringLiteral("CSNG"), QStringLiteral("jet_csng")},
        {QStringLiteral("CDEC"), QStringLiteral("jet_cdec")},
        {QStringLiteral("CVAR"), QStringLiteral("jet_cvar")},
        {QStringLiteral("CDATE"), QStringLiteral("jet_cdate")},
        {QStringLiteral("VAL"), QStringLiteral("jet_val")},
        {QStringLiteral("ISNULL"), QStringLiteral("jet_isnull")},
        {QStringLiteral("NZ"), QStringLiteral("jet_nz")},
        {QStringLiteral("ASC"), QStringLiteral("jet_asc")},
        {QStringLiteral("CHR"), QStringLiteral("jet_chr")},
        {QStringLiteral("CHR$"), QStringLiteral("jet_chr")},
        // The $ forms of the text functions, which give text as the plain ones do.
        {QStringLiteral("LEFT$"), QStringLiteral("jet_left")},
        {QStringLiteral("RIGHT$"), QStringLiteral("jet_right")},
        {QStringLiteral("MID$"), QStringLiteral("jet_mid")},
        {QStringLiteral("UCASE$"), QStringLiteral("jet_ucase")},
        {QStringLiteral("LCASE$"), QStringLiteral("jet_lcase")},
        {QStringLiteral("TRIM$"), QStringLiteral("jet_trim")},
        {QStringLiteral("LTRIM$"), QStringLiteral("jet_ltrim")},
        {QStringLiteral("RTRIM$"), QStringLiteral("jet_rtrim")},
        {QStringLiteral("SPACE$"), QStringLiteral("jet_space")},
        {QStringLiteral("SPACE"), QStringLiteral("jet_space")},
        {QStringLiteral("NOW"), QStringLiteral("jet_now")},
        {QStringLiteral("DATE"), QStringLiteral("jet_date")},
        {QStringLiteral("ROUND"), QStringLiteral("jet_round")},
        {QStringLiteral("FORMAT"), QStringLiteral("jet_format")},
        {QStringLiteral("FIRST"), QStringLiteral("jet_first")},
        {QStringLiteral("LAST"), QStringLiteral("jet_last")},
        {QStringLiteral("IIF"), QStringLiteral("iif")},
        {QStringLiteral("ABS"), QStringLiteral("jet_abs")},
        {QStringLiteral("COUNT"), QStringLiteral("count")},
        {QStringLiteral("MIN"), QStringLiteral("min")},
        {QStringLiteral("MAX"), QStringLiteral("max")},
        {QStringLiteral("SUM"), QStringLiteral("sum")},
        {QStringLiteral("AVG"), QStringLiteral("avg")},
    };
    return m;
}

// Only the dialect's own functions are known: a call of any other name is
// refused as the engine refuses it, before SQLite could answer it with a
// function of its own that happens to share the name (round, format,
// replace, ...). Runs on the statement as written, so the functions the
// translator itself writes are never in question; the program's own run
// functions (qb_*, see ScopedFunction) pass.
void refuseUnknownFunctions(const Toks& v)
{
    // Words that SQL writes before a parenthesis without calling anything: EXISTS, ANY, SOME and
    // ALL before a subquery, MOD and IMP as operators before a parenthesized operand, VALUES
    // before a row.
    static const QSet<QString> notCalls = {
        QStringLiteral("EXISTS"), QStringLiteral("ANY"), QStringLiteral("SOME"), QStringLiteral("ALL"),
        QStringLiteral("MOD"),    QStringLiteral("VALUES"), QStringLiteral("IMP"), QStringLiteral("DISTINCTROW"),
    };
    // Stops one token short of the end because every check looks at the token after i.
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const Tok& t = v[i];
        if (t.t != T::Word || v[i + 1].t != T::LParen)
            continue;
        const QString up = t.text.toUpper();
        // Known names are tested first, so LEFT( and RIGHT(, which are also boundary words, pass
        // here as calls.
        if (functionMap().contains(up) || up.startsWith(QLatin1String("QB_")))
            continue;   // the dialect's, or one a run of the program registers for its statement
        if (isBoundaryWord(t) || notCalls.contains(up))
            continue;   // IN (...), AND (...), EXISTS (...): no call
        // Skips a word after a Dot, and a table name after INTO, FROM, JOIN, UPDATE or TABLE, when
        // a parenthesis follows it (for example a column list).
        if (i > 0 && (v[i - 1].t == T::Dot || v[i - 1].is("INTO") || v[i - 1].is("FROM") || v[i - 1].is("JOIN")
                      || v[i - 1].is("UPDATE") || v[i - 1].is("TABLE")))
            continue;   // INSERT INTO t (columns), a table name
        // The message quotes the function name as the statement wrote it.
        throw JetError(errUndefinedFunction, QStringLiteral("Undefined function '%1' in expression.").arg(t.text));
    }
}

bool isBoundaryWord(const Tok& t)
{
    // Only Word tokens count, because the test checks the kind first. A bracketed [And] is a Name
    // and never ends an operand.
    static const QSet<QString> words = {
        QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("LIKE"),
        QStringLiteral("IS"), QStringLiteral("IN"), QStringLiteral("BETWEEN"), QStringLiteral("AS"),
        QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("SET"), QStringLiteral("ON"),
        QStringLiteral("THEN"), QStringLiteral("ELSE"), QStringLiteral("WHEN"), QStringLiteral("END"),
        QStringLiteral("CASE"), QStringLiteral("SELECT"), QStringLiteral("ORDER"), QStringLiteral("GROUP"),
        QStringLiteral("HAVING"), QStringLiteral("BY"), QStringLiteral("ASC"), QStringLiteral("DESC"),
        QStringLiteral("INTO"), QStringLiteral("VALUES"), QStringLiteral("JOIN"), QStringLiteral("INNER"),
        QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("UNION"), QStringLiteral("DISTINCT"),
        QStringLiteral("TOP"), QStringLiteral("XOR"), QStringLiteral("EQV"),
    };
    return t.t == T::Word && words.contains(t.text.toUpper());
}

bool isComparison(const Tok& t)
{
    // != is accepted here as well, and Reader::comparison turns it into <>.
    return t.t == T::Op && (t.text == QLatin1String("=") || t.text == QLatin1String("<>") || t.text == QLatin1String("<")
                            || t.text == QLatin1String(">") || t.text == QLatin1String("<=")
                            || t.text == QLatin1String(">=") || t.text == QLatin1String("!="));
}

// Tells whether the token at i ends the operand being scanned: a comma, a semicolon, a comparison,
// or a boundary word that does not start a function call.
bool isBoundary(const Toks& v, size_t i)
{
    const Tok& t = v[i];
    if (t.t == T::Comma || t.t == T::Semi || isComparison(t))
        return true;
    if (isBoundaryWord(t)) {
        // LEFT( and RIGHT( are functions, not joins.
        if (i + 1 < v.size() && v[i + 1].t == T::LParen && functionMap().contains(t.text.toUpper()))
            return false;
        return true;
    }
    return false;
}

/// One past the parenthesis that closes the one at v[open] (v.size() when none does).
size_t pastClose(const Toks& v, size_t open)
{
    // v[open] must be '('. Depth counts from that parenthesis, so for ( a ( b ) ) starting at 0
    // the result is 6. If the parentheses never close, the result is v.size().
    int depth = 0;
    for (size_t i = open; i < v.size(); ++i) {
        if (v[i].t == T::LParen)
            ++depth;
        else if (v[i].t == T::RParen && --depth == 0)
            return i + 1;
    }
    return v.size();
}

/// v[a, b) is a column reference: name or alias.name.
bool isColumnRef(const Toks& v, size_t a, size_t b)
{
    // A reference is name, name.name, name.name.name and so on, so it always has an odd number of
    // tokens. An empty range or an even count fails before the scan.
    if (a >= b || (b - a) % 2 == 0)
        return false;
    for (size_t i = a; i < b; ++i) {
        // Odd offsets must be Dots. Even offsets must be Names, or Words other than the literals
        // TRUE, FALSE, YES, NO and NULL.
        if ((i - a) % 2 == 1) {
            if (v[i].t != T::Dot)
                return false;
        } else if (v[i].t == T::Word) {
            if (v[i].is("TRUE") || v[i].is("FALSE") || v[i].is("YES") || v[i].is("NO") || v[i].is("NULL"))
                return false;
        } else if (v[i].t != T::Name) {
            return false;
        }
    }
    return true;
}

StatementColumns statementColumns(const Toks& v, const ColumnsOf& columnsOf, const ExternalColumnsOf& externalColumnsOf)
{
    StatementColumns s;
    QSet<QString> seen;
    // Only the token right after each FROM, JOIN, UPDATE or INTO is examined. In FROM a, b the
    // columns of a are gathered and b is skipped.
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        if (!(v[i].is("FROM") || v[i].is("JOIN") || v[i].is("UPDATE") || v[i].is("INTO")))
            continue;
        const Tok& t = v[i + 1];
        // Another database's table is written as a bracketed spec, a Dot and the table name, and
        // its columns are keyed by externalKey. This case is never used after INTO.
        if (externalColumnsOf && !v[i].is("INTO") && t.t == T::Name && isExternalSpec(t.text) && i + 3 < v.size()
            && v[i + 2].t == T::Dot && (v[i + 3].t == T::Name || v[i + 3].t == T::Word)) {
            ColumnList cols = externalColumnsOf(t.text, v[i + 3].text);
            if (!cols.empty())
                s.add(std::move(cols), StatementColumns::externalKey(t.text, v[i + 3].text));
            continue;
        }
        if (!columnsOf)
            continue;
        if ((t.t != T::Name && t.t != T::Word) || t.is("SELECT") || (t.t == T::Name && isExternalSpec(t.text)))
            continue;
        // Any other qualified name ([other database].[table]) is skipped, because columnsOf looks
        // up only local tables.
        if (i + 2 < v.size() && v[i + 2].t == T::Dot)
            continue;   // [other database].[table]
        // Case-insensitive deduplication: a table named twice, as in a self-join, is added once.
        const QString key = t.text.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        ColumnList cols = columnsOf(t.text);
        // Tables that yield no columns are left out, so table() finds nothing for them.
        if (!cols.empty())
            s.add(std::move(cols), StatementColumns::tableKey(t.text));
    }
    return s;
}

void StatementColumns::add(ColumnList columns, const QString& key)
{
    // tables and keys are pushed together, so index i in one always matches index i in the other.
    tables.push_back(std::move(columns));
    keys.push_back(key);
}

const ColumnList* StatementColumns::table(const QString& key) const
{
    // An empty key never matches, even if a stored key is empty.
    for (size_t i = 0; i < tables.size() && i < keys.size(); ++i)
        if (!key.isEmpty() && keys[i] == key)
            return &tables[i];
    return nullptr;
}

int StatementColumns::typeOf(const QString& column) const
{
    // Searches every table case-insensitively. One type wherever the column appears gives that
    // type. Two different types, or no match at all, give 0. For example, ID as Long in two tables
    // gives Long, but Long in one and Text in the other gives 0.
    int found = 0;
    for (const ColumnList& t : tables)
        for (const ColumnInfo& c : t)
            if (c.name.compare(column, Qt::CaseInsensitive) == 0) {
                if (found && found != c.type)
                    return 0;
                found = c.type;
            }
    return found;
}

} // namespace jet::sql

namespace jet::sql {

// A node is whole only if neither it nor any node below it, at any depth, is a Fault.
bool Expr::whole() const
{
    if (k == K::Fault)
        return false;
    for (const Expr& e : kids)
        if (!e.whole())
            return false;
    return true;
}

namespace {

// A recursive-descent reading of the tokens by the dialect's precedence:
//   Imp < Eqv < Xor < Or < And < Not < comparisons, LIKE, IS, IN, BETWEEN < &
//   < + - < Mod < \ < * / < sign < ^
// A sign binds less tightly than ^ (-2 ^ 2 is -4) and ^ goes from the left.
class Reader {
public:
    // Reads only v[a, b). i_ is the cursor and end_ the limit, and no token outside the range is
    // ever read.
    Reader(const Toks& v, size_t a, size_t b) : v_(v), i_(a), end_(b) {}

    Expr whole()
    {
        const size_t a = i_;
        Expr e = logic();
        // Tokens left over after the loosest level make the whole range a Fault from a.
        if (i_ != end_)
            return fault(a);
        return e;
    }

private:
    const Toks& v_;
    size_t i_, end_;

    bool more() const { return i_ < end_; }
    const Tok& at() const { return v_[i_]; }
    bool word(const char* w) const { return more() && at().is(w); }
    bool op(const char* o) const { return more() && at().op(o); }

    // A fault covers everything from a to end_ and moves the cursor to end_, so every enclosing
    // loop sees no more tokens and stops.
    Expr fault(size_t a)
    {
        Expr e;
        e.k = Expr::K::Fault;
        e.a = a;
        e.b = end_;
        i_ = end_;
        return e;
    }
    static Expr node(Expr::K k, size_t a, size_t b, QString op = {})
    {
        Expr e;
        e.k = k;
        e.a = a;
        e.b = b;
        e.op = std::move(op);
        return e;
    }
    Expr binary(Expr l, const QString& o, Expr r)
    {
        // A binary node spans from the start of its left operand to the end of its right operand.
        Expr e = node(Expr::K::Binary, l.a, r.b, o);
        e.kids.push_back(std::move(l));
        e.kids.push_back(std::move(r));
        return e;
    }

    /// The operators of each level of left-associative binary operators,
    /// from the loosest: IMP; EQV; XOR; OR; AND; (NOT and the comparisons are
    /// read between AND and the next); &; + -; Mod; \; * /.
    static const std::vector<std::vector<const char*>>& levels()
    {
        // Index 0 is the loosest level. kAndLevel and kConcatLevel below must stay the indices of
        // "AND" and "&".
        static const std::vector<std::vector<const char*>> l = {
            {"IMP"}, {"EQV"}, {"XOR"}, {"OR"}, {"AND"}, {"&"}, {"+", "-"}, {"MOD"}, {"\\"}, {"*", "/"},
        };
        return l;
    }
    static constexpr size_t kAndLevel = 4;
    static constexpr size_t kConcatLevel = 5;
    /// The operator of the level at i_ (a word in upper case), "" for none.
    QString operatorAt(size_t level) const
    {
        // Operators that start with a letter (IMP, MOD, ...) must be Word tokens, compared by
        // is(). The symbols are compared by op().
        for (const char* o : levels()[level])
            if ((QChar::isLetter(static_cast<char32_t>(o[0])) && word(o)) || op(o))
                return QString::fromLatin1(o);
        return {};
    }
    /// An operand of the level's operators: the next level, NOT after AND,
    /// the signs after * and /.
    Expr operand(size_t level)
    {
        // An operand of AND goes through negation() and comparison(), which re-enter at the &
        // level. This is how NOT and the comparisons sit between AND and &. The operands of * and
        // / are signs.
        if (level == kAndLevel)
            return negation();
        if (level + 1 == levels().size())
            return sign();
        return chain(level + 1);
    }
    Expr chain(size_t level)
    {
        Expr t = operand(level);
        // Left-associative: a - b - c reads as (a - b) - c.
        for (QString o = operatorAt(level); !o.isEmpty(); o = operatorAt(level)) {
            ++i_;
            t = binary(std::move(t), o, operand(level));
        }
        return t;
    }
    Expr logic() { return chain(0); }
    Expr concat() { return chain(kConcatLevel); }
    Expr negation()
    {
        // NOT binds more loosely than a comparison and can nest: NOT a = b is NOT (a = b), and NOT
        // NOT x holds two Unary nodes.
        if (word("NOT")) {
            const size_t a = i_++;
            Expr inner = negation();
            Expr e = node(Expr::K::Unary, a, inner.b, QStringLiteral("NOT"));
            e.kids.push_back(std::move(inner));
            return e;
        }
        return comparison();
    }
    Expr comparison()
    {
        Expr t = concat();
        for (;;) {
            // A fault below has already moved the cursor to the end, so nothing more is read.
            if (t.k == Expr::K::Fault)
                return t;
            if (more() && isComparison(at())) {
                QString o = at().text;
                if (o == QLatin1String("!="))
                    o = QStringLiteral("<>");
                ++i_;
                // Comparisons chain from the left: a = b = c reads as (a = b) = c.
                t = binary(std::move(t), o, concat());
                continue;
            }
            const size_t a = t.a;
            bool negated = false;
            // NOT is taken here only before LIKE, IN or BETWEEN, and then marks the node as
            // negated.
            if (word("NOT") && i_ + 1 < end_ && (v_[i_ + 1].is("LIKE") || v_[i_ + 1].is("IN") || v_[i_ + 1].is("BETWEEN"))) {
                ++i_;
                negated = true;
            }
            Expr e;
            if (word("LIKE")) {
                ++i_;
                Expr pattern = concat();
                e = node(Expr::K::Like, a, pattern.b);
                e.kids.push_back(std::move(t));
                e.kids.push_back(std::move(pattern));
            } else if (word("IS")) {
                ++i_;
                if (word("NOT")) {
                    ++i_;
                    negated = true;
                }
                // Only IS NULL and IS NOT NULL are read, so IS TRUE is a fault.
                if (!word("NULL"))
                    return fault(a);
                ++i_;
                e = node(Expr::K::IsNull, a, i_);
                e.kids.push_back(std::move(t));
            } else if (word("IN")) {
                ++i_;
                if (!more() || at().t != T::LParen)
                    return fault(a);
                const size_t close = pastClose(v_, i_);
                // The parenthesis after IN must close inside this reader's range.
                if (close > end_ || close < i_ + 2)
                    return fault(a);
                e = node(Expr::K::In, a, close);
                e.kids.push_back(std::move(t));
                // IN (SELECT ...) gets a single Subquery kid. A list gets one kid per item, and an
                // empty IN () gets one Fault item.
                if (v_[i_ + 1].is("SELECT")) {
                    e.kids.push_back(subquery(i_, close));
                } else {
                    for (auto& item : items(i_ + 1, close - 1))
                        e.kids.push_back(std::move(item));
                }
                i_ = close;
            } else if (word("BETWEEN")) {
                ++i_;
                // Both bounds are read at the & level, so the AND between them is not taken as a
                // logical AND: a BETWEEN 1 AND 5.
                Expr lo = concat();
                if (!word("AND"))
                    return fault(a);
                ++i_;
                Expr hi = concat();
                e = node(Expr::K::Between, a, hi.b);
                e.kids.push_back(std::move(t));
                e.kids.push_back(std::move(lo));
                e.kids.push_back(std::move(hi));
            } else {
                return t;
            }
            e.negated = negated;
            t = std::move(e);
        }
    }
    /// Signs, then a power (the operand of * and /), or a term alone (the
    /// right operand of ^: 2 ^ -1, and ^ goes from the left, so 2 ^ 3 ^ 2 is
    /// (2 ^ 3) ^ 2). A sign binds less tightly than ^: -2 ^ 2 is -(2 ^ 2).
    Expr sign(bool power = true)
    {
        // Signs nest (- - x) and pass power through. For -2 ^ 2, the inner call reads 2 ^ 2, which
        // gives -(2 ^ 2) = -4.
        if (op("-") || op("+")) {
            const size_t a = i_;
            const QString o = at().text;
            ++i_;
            Expr inner = sign(power);
            Expr e = node(Expr::K::Unary, a, inner.b, o);
            e.kids.push_back(std::move(inner));
            return e;
        }
        Expr t = term();
        // The right operand of ^ is read with power false, so it takes signs and one term but no
        // ^. The next ^ is taken by this loop, which makes 2 ^ 3 ^ 2 equal to (2 ^ 3) ^ 2 = 64,
        // and 2 ^ -1 is accepted.
        while (power && op("^")) {
            ++i_;
            t = binary(std::move(t), QStringLiteral("^"), sign(false));
        }
        return t;
    }
    Expr term()
    {
        Expr t = primary();
        if (word("COLLATE")) {   // a collation changes no value
            // COLLATE and the collation name after it are skipped, capped at end_, and the node's
            // end is extended over them.
            i_ = std::min(i_ + 2, end_);
            t.b = i_;
        }
        return t;
    }

    /// The comma-separated expressions of v[a, b), at depth 0.
    std::vector<Expr> items(size_t a, size_t b) const
    {
        std::vector<Expr> out;
        size_t start = a;
        // k runs up to b itself so that the last item is emitted when k == b. Parenthesized groups
        // are jumped over, so commas inside nested calls do not split items. An empty item, as in
        // (a,,b), becomes a Fault.
        for (size_t k = a; k <= b; ++k) {
            if (k < b && v_[k].t == T::LParen) {
                k = pastClose(v_, k) - 1;
                continue;
            }
            if (k == b || v_[k].t == T::Comma) {
                size_t s = start;
                bool distinct = false;
                // A leading DISTINCT, as in COUNT(DISTINCT x), is dropped from the item and kept
                // as its distinct flag.
                if (s < k && v_[s].is("DISTINCT")) {
                    ++s;
                    distinct = true;
                }
                Expr e = s < k ? Reader(v_, s, k).whole() : node(Expr::K::Fault, s, k);
                e.distinct = distinct;
                out.push_back(std::move(e));
                start = k + 1;
            }
        }
        return out;
    }

    /// The subquery in the parentheses v[open, close): its select list's
    /// items, each without its AS name.
    Expr subquery(size_t open, size_t close) const
    {
        Expr e = node(Expr::K::Subquery, open, close);
        const size_t b = close - 1;
        // open + 1 holds SELECT. DISTINCT, DISTINCTROW and ALL are skipped, then TOP and its
        // count. For (SELECT TOP 5 a AS x, b FROM t) the kids are a and b.
        size_t s = open + 2;
        while (s < b && (v_[s].is("DISTINCT") || v_[s].is("DISTINCTROW") || v_[s].is("ALL")))
            ++s;
        if (s + 1 < b && v_[s].is("TOP"))
            s += 2;
        size_t start = s, as = 0;
        for (size_t k = s; k <= b; ++k) {
            if (k < b && v_[k].t == T::LParen) {
                k = pastClose(v_, k) - 1;
                continue;
            }
            // The first AS outside parentheses ends the item's expression, and the alias after it
            // is not read.
            if (k < b && v_[k].is("AS") && !as)
                as = k;
            // The list ends at FROM, or at the closing parenthesis when there is no FROM. An empty
            // item becomes a Fault.
            if (k == b || v_[k].t == T::Comma || v_[k].is("FROM")) {
                const size_t end = as ? as : k;
                e.kids.push_back(end > start ? Reader(v_, start, end).whole() : node(Expr::K::Fault, start, end));
                if (k == b || v_[k].is("FROM"))
                    break;
                start = k + 1;
                as = 0;
            }
        }
        return e;
    }

    Expr primary()
    {
        const size_t a = i_;
        if (!more())
            return fault(a);
        const Tok& t = at();
        switch (t.t) {
        // A literal is one token. Its text is the token's text, which for a Date is the stored
        // form produced by tokenize.
        case T::Str: ++i_; return withText(node(Expr::K::Text, a, i_), t.text);
        case T::Date: ++i_; return withText(node(Expr::K::Date, a, i_), t.text);
        case T::Num: ++i_; return withText(node(Expr::K::Number, a, i_), t.text);
        case T::LParen: {
            const size_t close = pastClose(v_, i_);
            // A parenthesized expression must close inside the range. Its contents are read by a
            // new Reader over the inner tokens only.
            if (close > end_ || close < i_ + 2)
                return fault(a);
            i_ = close;
            // A parenthesis that starts with SELECT becomes a Subquery node instead of Paren.
            if (v_[a + 1].is("SELECT"))
                return subquery(a, close);
            Expr e = node(Expr::K::Paren, a, close);
            e.kids.push_back(Reader(v_, a + 1, close - 1).whole());
            return e;
        }
        case T::Op:
            // A bare * (as in COUNT(*)) is a Star. Any other operator cannot start an operand.
            if (t.op("*")) {
                ++i_;
                return node(Expr::K::Star, a, i_);
            }
            return fault(a);
        case T::Name: case T::Word: break;
        default: return fault(a);
        }
        if (t.is("NULL")) {
            ++i_;
            return node(Expr::K::Null, a, i_);
        }
        if (t.is("TRUE") || t.is("FALSE") || t.is("YES") || t.is("NO")) {
            ++i_;
            // The Bool's text is upper-cased, so Yes and YES give the same node.
            return withText(node(Expr::K::Bool, a, i_), t.text.toUpper());
        }
        // Only a Word followed by '(' is a call. A bracketed Name before '(' is read as a column.
        if (t.t == T::Word && i_ + 1 < end_ && v_[i_ + 1].t == T::LParen)
            return call();
        // A boundary word cannot start an operand, so a missing operand, as in a = AND b, becomes
        // a fault here.
        if (t.t == T::Word && isBoundaryWord(t))
            return fault(a);
        // name or alias.name (or alias.*)
        size_t j = i_;
        // Follows alias.name chains and ends on a trailing *. The Column's text is the last part:
        // t.[Order Date] gives "Order Date" over three tokens.
        while (j + 2 < end_ && v_[j + 1].t == T::Dot && (v_[j + 2].t == T::Name || v_[j + 2].t == T::Word || v_[j + 2].op("*")))
            j += 2;
        i_ = j + 1;
        if (v_[j].op("*"))
            return node(Expr::K::Star, a, i_);
        return withText(node(Expr::K::Column, a, i_), v_[j].text);
    }

    static Expr withText(Expr e, const QString& text)
    {
        e.text = text;
        return e;
    }

    Expr call()
    {
        const size_t a = i_;
        QString name = at().text.toUpper();
        // A trailing $ is dropped, so LEFT$ gives a Call whose op is LEFT, the same as the plain
        // form. The name is kept in upper case.
        if (name.endsWith(QLatin1Char('$')))
            name.chop(1);
        const size_t close = pastClose(v_, i_ + 1);
        if (close > end_)
            return fault(a);
        Expr e = node(Expr::K::Call, a, close, name);
        // name ( ) takes three tokens, so close == i_ + 3 leaves the call with no kids instead of
        // one Fault item.
        if (close > i_ + 3)   // not name()
            e.kids = items(i_ + 2, close - 1);
        i_ = close;
        return e;
    }
};

} // namespace

Expr parseExpression(const Toks& v, size_t a, size_t b)
{
    // An empty or out-of-bounds range is not read. Only its bounds are recorded on a default Expr.
    if (a >= b || b > v.size()) {
        Expr e;
        e.a = a;
        e.b = b;
        return e;
    }
    return Reader(v, a, b).whole();
}

} // namespace jet::sql
