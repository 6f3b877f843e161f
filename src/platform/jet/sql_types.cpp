// Typing of the dialect's expressions (see sql_types.h). A small
// recursive-descent reading of the tokens by the dialect's precedence:
//   OR XOR EQV IMP < AND < NOT < comparisons, LIKE, IS, IN, BETWEEN < &
//   < + - < Mod < \ < * / < sign < ^
// It never throws: what it cannot read is Unknown, and the caller decides.
#include "platform/jet/sql_types.h"

#include <QSet>

namespace jet::sql {

bool isNumeric(Ty t)
{
    switch (t) {
    case Ty::Bool: case Ty::Byte: case Ty::Integer: case Ty::Long: case Ty::Single: case Ty::Double: case Ty::Currency:
        return true;
    default: return false;
    }
}

bool isWhole(Ty t) { return t == Ty::Bool || t == Ty::Byte || t == Ty::Integer || t == Ty::Long; }

Ty typeOfField(int fieldType)
{
    switch (fieldType) {
    case dbBoolean: return Ty::Bool;
    case dbByte: return Ty::Byte;
    case dbInteger: return Ty::Integer;
    case dbLong: return Ty::Long;
    case dbCurrency: return Ty::Currency;
    case dbSingle: return Ty::Single;
    case dbDouble: return Ty::Double;
    case dbDate: return Ty::Date;
    case dbText: case dbMemo: return Ty::Text;
    default: return Ty::Unknown;
    }
}

int fieldTypeOf(Ty t)
{
    switch (t) {
    case Ty::Bool: return dbInteger;   // a Yes/No expression's value is -1 or 0
    case Ty::Byte: return dbByte;
    case Ty::Integer: return dbInteger;
    case Ty::Long: return dbLong;
    case Ty::Currency: return dbCurrency;
    case Ty::Single: return dbSingle;
    case Ty::Double: return dbDouble;
    case Ty::Date: return dbDate;
    case Ty::Text: return dbMemo;
    default: return 0;
    }
}

namespace {

/// The place of a number type in the precision order (Yes/No counts as an Integer).
int precision(Ty t)
{
    switch (t) {
    case Ty::Byte: return 0;
    case Ty::Bool: case Ty::Integer: return 1;
    case Ty::Long: return 2;
    case Ty::Single: return 3;
    case Ty::Double: return 4;
    case Ty::Currency: return 5;
    default: return -1;
    }
}

/// The more precise of two number types; a Single with a Long is a Double.
Ty widerNumber(Ty a, Ty b)
{
    if ((a == Ty::Single && b == Ty::Long) || (a == Ty::Long && b == Ty::Single))
        return Ty::Double;
    const Ty w = precision(a) >= precision(b) ? a : b;
    return w == Ty::Bool ? Ty::Integer : w;
}

/// A sum or product of whole numbers that runs past the Long range is a
/// Double, value by value: its column holds Doubles.
Ty wholeWidens(Ty t) { return isWhole(t) ? Ty::Double : t; }

} // namespace

Ty sumType(Ty a, Ty b, bool plus)
{
    if (a == Ty::Null || b == Ty::Null)
        return Ty::Null;
    if (a == Ty::Unknown || b == Ty::Unknown || a == Ty::Mixed || b == Ty::Mixed)
        return Ty::Unknown;
    if (plus && a == Ty::Text && b == Ty::Text)
        return Ty::Text;
    if (a == Ty::Date && b == Ty::Date)
        return plus ? Ty::Date : Ty::Double;
    if ((a == Ty::Date && (isNumeric(b) || b == Ty::Text)) || (b == Ty::Date && (isNumeric(a) || a == Ty::Text)))
        return Ty::Date;
    if (a == Ty::Text || b == Ty::Text)
        return Ty::Double;   // text is read as a number
    return wholeWidens(widerNumber(a, b));
}

Ty productType(Ty a, Ty b)
{
    if (a == Ty::Null || b == Ty::Null)
        return Ty::Null;
    if (!isNumeric(a) || !isNumeric(b))
        return a == Ty::Unknown || b == Ty::Unknown || a == Ty::Mixed || b == Ty::Mixed ? Ty::Unknown : Ty::Double;
    return wholeWidens(widerNumber(a, b));
}

Ty eitherType(Ty a, Ty b)
{
    if (a == Ty::Null)
        return b;
    if (b == Ty::Null || a == b)
        return a;
    if (a == Ty::Unknown || b == Ty::Unknown)
        return Ty::Unknown;
    if (isNumeric(a) && isNumeric(b))
        return widerNumber(a, b);
    return Ty::Mixed;
}

namespace {

class Typer {
public:
    Typer(const Toks& v, size_t a, size_t b, const StatementColumns& cols) : v_(v), i_(a), end_(b), cols_(cols) {}

    Ty whole()
    {
        const Ty t = logic();
        return i_ == end_ ? t : Ty::Unknown;
    }

private:
    const Toks& v_;
    size_t i_, end_;
    const StatementColumns& cols_;

    bool more() const { return i_ < end_; }
    const Tok& at() const { return v_[i_]; }
    bool word(const char* w) const { return more() && at().is(w); }
    bool op(const char* o) const { return more() && at().op(o); }

    Ty logic()
    {
        Ty t = conjunction();
        while (word("OR") || word("XOR") || word("EQV") || word("IMP")) {
            ++i_;
            conjunction();
            t = Ty::Bool;
        }
        return t;
    }
    Ty conjunction()
    {
        Ty t = negation();
        while (word("AND")) {
            ++i_;
            negation();
            t = Ty::Bool;
        }
        return t;
    }
    Ty negation()
    {
        if (word("NOT")) {
            ++i_;
            negation();
            return Ty::Bool;
        }
        return comparison();
    }
    Ty comparison()
    {
        Ty t = concat();
        for (;;) {
            if (more() && isComparison(at())) {
                ++i_;
                concat();
                t = Ty::Bool;
                continue;
            }
            if (word("NOT") && i_ + 1 < end_ && (v_[i_ + 1].is("LIKE") || v_[i_ + 1].is("IN") || v_[i_ + 1].is("BETWEEN")))
                ++i_;
            if (word("LIKE")) {
                ++i_;
                concat();
                t = Ty::Bool;
            } else if (word("IS")) {
                ++i_;
                if (word("NOT"))
                    ++i_;
                if (!word("NULL"))
                    return fault();
                ++i_;
                t = Ty::Bool;
            } else if (word("IN")) {
                ++i_;
                if (!more() || at().t != T::LParen)
                    return fault();
                i_ = std::min(pastClose(v_, i_), end_);
                t = Ty::Bool;
            } else if (word("BETWEEN")) {
                ++i_;
                concat();
                if (!word("AND"))
                    return fault();
                ++i_;
                concat();
                t = Ty::Bool;
            } else {
                return t;
            }
        }
    }
    Ty concat()
    {
        Ty t = sum();
        while (op("&")) {
            ++i_;
            sum();
            t = Ty::Text;
        }
        return t;
    }
    Ty sum()
    {
        Ty t = modulo();
        while (op("+") || op("-")) {
            const bool plus = at().op("+");
            ++i_;
            t = sumType(t, modulo(), plus);
        }
        return t;
    }
    Ty modulo()
    {
        Ty t = wholeDivision();
        while (word("MOD")) {
            ++i_;
            t = wholeResult(t, wholeDivision());
        }
        return t;
    }
    Ty wholeDivision()
    {
        Ty t = product();
        while (op("\\")) {
            ++i_;
            t = wholeResult(t, product());
        }
        return t;
    }
    static Ty wholeResult(Ty a, Ty b)
    {
        if (a == Ty::Null || b == Ty::Null)
            return Ty::Null;
        return Ty::Long;
    }
    Ty product()
    {
        Ty t = sign();
        while (op("*") || op("/")) {
            const bool times = at().op("*");
            ++i_;
            const Ty r = sign();
            if (times)
                t = productType(t, r);
            else
                t = t == Ty::Null || r == Ty::Null ? Ty::Null : Ty::Double;
        }
        return t;
    }
    Ty sign()
    {
        if (op("-") || op("+")) {
            ++i_;
            const Ty t = sign();
            if (t == Ty::Text)
                return Ty::Double;
            return t == Ty::Bool ? Ty::Integer : t;
        }
        return power();
    }
    Ty power()
    {
        Ty t = primary();
        if (word("COLLATE"))   // a collation changes no type
            i_ = std::min(i_ + 2, end_);
        while (op("^")) {
            ++i_;
            const Ty r = sign();
            t = t == Ty::Null || r == Ty::Null ? Ty::Null : Ty::Double;
        }
        return t;
    }

    Ty fault()
    {
        i_ = end_;
        return Ty::Unknown;
    }

    Ty primary()
    {
        if (!more())
            return fault();
        const Tok& t = at();
        switch (t.t) {
        case T::Str: ++i_; return Ty::Text;
        case T::Date: ++i_; return Ty::Date;
        case T::Num: ++i_; return numberLiteral(t.text);
        case T::LParen: {
            const size_t close = pastClose(v_, i_);
            if (close > end_ || close < i_ + 2)
                return fault();
            const Ty inner = v_[i_ + 1].is("SELECT") ? subquery(i_ + 1, close - 1) : Typer(v_, i_ + 1, close - 1, cols_).whole();
            i_ = close;
            return inner;
        }
        case T::Name: case T::Word: break;
        default: return fault();
        }
        if (t.is("NULL")) {
            ++i_;
            return Ty::Null;
        }
        if (t.is("TRUE") || t.is("FALSE") || t.is("YES") || t.is("NO")) {
            ++i_;
            return Ty::Bool;
        }
        if (t.t == T::Word && i_ + 1 < end_ && v_[i_ + 1].t == T::LParen)
            return call();
        if (t.t == T::Word && isBoundaryWord(t))
            return fault();
        // name or alias.name
        size_t j = i_;
        while (j + 2 < end_ && v_[j + 1].t == T::Dot && (v_[j + 2].t == T::Name || v_[j + 2].t == T::Word))
            j += 2;
        i_ = j + 1;
        return typeOfField(cols_.typeOf(v_[j].text));
    }

    /// A subquery v[a, b) (from its SELECT) used as a value: the type of its
    /// one item, Unknown for more.
    Ty subquery(size_t a, size_t b) const
    {
        size_t s = a + 1;
        while (s < b && (v_[s].is("DISTINCT") || v_[s].is("DISTINCTROW") || v_[s].is("ALL")))
            ++s;
        if (s + 1 < b && v_[s].is("TOP"))
            s += 2;
        size_t e = s;
        for (; e < b && !v_[e].is("FROM"); ++e) {
            if (v_[e].t == T::LParen)
                e = pastClose(v_, e) - 1;
            else if (v_[e].t == T::Comma || v_[e].is("AS"))
                break;
        }
        return e > s && e < b ? Typer(v_, s, e, cols_).whole() : Ty::Unknown;
    }

    static Ty numberLiteral(const QString& s)
    {
        bool whole = !s.isEmpty();
        for (QChar c : s)
            whole = whole && c.isDigit();
        if (!whole)
            return Ty::Double;
        bool ok = false;
        const qlonglong n = s.toLongLong(&ok);
        if (!ok)
            return Ty::Double;
        if (n <= 32767)
            return Ty::Integer;
        if (n <= 2147483647LL)
            return Ty::Long;
        return Ty::Double;
    }

    /// The arguments of the call at i_ (name, "("), each typed; i_ past ")".
    std::vector<Ty> arguments(std::vector<std::pair<size_t, size_t>>* spans = nullptr)
    {
        const size_t open = i_ + 1;
        const size_t close = pastClose(v_, open);
        std::vector<Ty> out;
        if (close > end_) {
            fault();
            return out;
        }
        size_t start = open + 1;
        int depth = 0;
        for (size_t k = open + 1; k < close; ++k) {
            const Tok& t = v_[k];
            if (t.t == T::LParen)
                ++depth;
            else if (t.t == T::RParen && depth > 0)
                --depth;
            if ((depth == 0 && t.t == T::Comma) || k + 1 == close) {
                if (k > start || t.t == T::Comma) {
                    size_t a = start;
                    if (a < k && v_[a].is("DISTINCT"))
                        ++a;
                    out.push_back(a < k ? Typer(v_, a, k, cols_).whole() : Ty::Unknown);
                    if (spans)
                        spans->emplace_back(a, k);
                }
                start = k + 1;
            }
        }
        i_ = close;
        return out;
    }

    Ty call()
    {
        QString name = at().text.toUpper();
        if (name.endsWith(QLatin1Char('$')))
            name.chop(1);
        const std::vector<Ty> args = arguments();
        const Ty first = args.empty() ? Ty::Unknown : args[0];
        static const QSet<QString> text = {
            QStringLiteral("LEFT"),  QStringLiteral("RIGHT"), QStringLiteral("MID"),   QStringLiteral("UCASE"),
            QStringLiteral("LCASE"), QStringLiteral("TRIM"),  QStringLiteral("LTRIM"), QStringLiteral("RTRIM"),
            QStringLiteral("CSTR"),  QStringLiteral("CHR"),   QStringLiteral("SPACE"), QStringLiteral("FORMAT"),
        };
        QString base = name;
        if (base.startsWith(QLatin1String("JET_")))
            base = base.mid(4);
        if (base.endsWith(QLatin1String("_X")))
            base.chop(2);
        if (text.contains(base) || base == QLatin1String("CONCAT") || base == QLatin1String("DTEXT")
            || base == QLatin1String("TEXT") || base == QLatin1String("EXACTTEXT"))
            return first == Ty::Null && base != QLatin1String("CONCAT") && base != QLatin1String("FORMAT") ? Ty::Null : Ty::Text;
        if (base == QLatin1String("LEN") || base == QLatin1String("INSTR"))
            return args.size() == 1 && first == Ty::Null ? Ty::Null : Ty::Long;
        if (base == QLatin1String("ASC") || base == QLatin1String("CLNG") || base == QLatin1String("IDIV")
            || base == QLatin1String("MOD") || base == QLatin1String("COUNT"))
            return Ty::Long;
        if (base == QLatin1String("CINT"))
            return Ty::Integer;
        if (base == QLatin1String("CBYTE"))
            return Ty::Byte;
        if (base == QLatin1String("CDBL") || base == QLatin1String("VAL") || base == QLatin1String("DIV")
            || base == QLatin1String("SERIAL") || base == QLatin1String("AVG") || base == QLatin1String("CURAVG")
            || base == QLatin1String("POW") || base == QLatin1String("UNITS"))
            return Ty::Double;
        if (base == QLatin1String("CSNG"))
            return Ty::Single;
        if (base == QLatin1String("CCUR") || base == QLatin1String("CUR") || base == QLatin1String("CUR_OUT")
            || base == QLatin1String("AMOUNT") || base == QLatin1String("ROUNDAMOUNT"))
            return Ty::Currency;
        if (base == QLatin1String("CDATE") || base == QLatin1String("NOW") || base == QLatin1String("DATE"))
            return Ty::Date;
        if (base == QLatin1String("CBOOL") || base == QLatin1String("ISNULL"))
            return Ty::Bool;
        if (base == QLatin1String("CVAR"))
            return first;
        if (base == QLatin1String("IIF"))
            return args.size() == 3 ? eitherType(args[1], args[2]) : Ty::Unknown;
        if (base == QLatin1String("NZ"))
            return args.size() == 2 ? eitherType(first, args[1]) : first;
        if (base == QLatin1String("ADD") || base == QLatin1String("SUB"))
            return args.size() == 2 ? sumType(args[0], args[1], base == QLatin1String("ADD")) : Ty::Unknown;
        if (base == QLatin1String("MUL"))
            return args.size() == 2 ? productType(args[0], args[1]) : Ty::Unknown;
        if (base == QLatin1String("ABS"))   // Abs of the lowest Long is past the Long range
            return first == Ty::Text ? Ty::Double : wholeWidens(first);
        if (base == QLatin1String("ROUND"))
            return first == Ty::Text ? Ty::Double : first == Ty::Bool ? Ty::Integer : first;
        if (base == QLatin1String("SUM"))
            return isWhole(first) || first == Ty::Single ? Ty::Double : first;
        if (base == QLatin1String("MIN") || base == QLatin1String("MAX") || base == QLatin1String("FIRST")
            || base == QLatin1String("LAST"))
            return args.size() == 1 ? first : Ty::Unknown;
        return Ty::Unknown;
    }
};

} // namespace

Ty typeOf(const Toks& v, size_t a, size_t b, const StatementColumns& cols)
{
    if (a >= b || b > v.size())
        return Ty::Unknown;
    return Typer(v, a, b, cols).whole();
}

} // namespace jet::sql
