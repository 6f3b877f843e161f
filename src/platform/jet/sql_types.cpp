// Typing of the dialect's expressions (see sql_types.h): each node of an
// expression's tree (sql_parse.h) gets its type from its kids' types by one
// rule per operator and function. It never throws: what it cannot read is
// Unknown, and the caller decides.
#include "platform/jet/sql_types.h"

#include <QSet>
#include <algorithm>

namespace jet::sql {

// Bool counts as a number here, so a Yes/No operand goes through the number rules of sumType and
// productType; Date, Text, Null, Mixed and Unknown are not numbers.
bool isNumeric(Ty t)
{
    switch (t) {
    case Ty::Bool: case Ty::Byte: case Ty::Integer: case Ty::Long: case Ty::Single: case Ty::Double: case Ty::Currency:
        return true;
    default: return false;
    }
}

// Single, Double and Currency are not whole. This is the test behind wholeWidens and behind
// sqliteWhole's answer for a column.
bool isWhole(Ty t) { return t == Ty::Bool || t == Ty::Byte || t == Ty::Integer || t == Ty::Long; }

// Text and Memo fields both read as Text, and any field type not listed is Unknown; typeOf's 0 for
// an unknown or ambiguous column lands there too.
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

// Null, Unknown and Mixed give 0, which addDerivedTables takes as "no column". Text maps to
// dbMemo, not dbText.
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
    // Non-numbers get -1. Currency ranks above Double, so Currency with Double is Currency.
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
    // Equal ranks keep a, so Bool with Integer gives Bool, which is then turned into Integer. Byte
    // with Bool gives Integer, and Long with Currency gives Currency.
    if ((a == Ty::Single && b == Ty::Long) || (a == Ty::Long && b == Ty::Single))
        return Ty::Double;
    const Ty w = precision(a) >= precision(b) ? a : b;
    return w == Ty::Bool ? Ty::Integer : w;
}

/// A sum or product of whole numbers that runs past the Long range is a
/// Double, value by value: its column holds Doubles.
Ty wholeWidens(Ty t) { return isWhole(t) ? Ty::Double : t; }

} // namespace

// The order of the tests decides the result: Null wins even over Unknown. After the Date and Text
// cases, both sides are numbers by the time the last line runs. Examples: Date - Date is a Double,
// Date + 1 is a Date, Text - Text is a Double, and Integer + Integer is a Double through
// wholeWidens.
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

// Null comes first; then any non-number pair, such as Text * Date, gives Double unless a side is
// Unknown or Mixed. Byte * Integer is Integer before widening, so the result is Double.
Ty productType(Ty a, Ty b)
{
    if (a == Ty::Null || b == Ty::Null)
        return Ty::Null;
    if (!isNumeric(a) || !isNumeric(b))
        return a == Ty::Unknown || b == Ty::Unknown || a == Ty::Mixed || b == Ty::Mixed ? Ty::Unknown : Ty::Double;
    return wholeWidens(widerNumber(a, b));
}

// Combines the two types a value may take (IIf's branches, Nz's value and default). Null yields
// the other side, and equal types stay as they are, so Bool with Bool is Bool. Numbers widen
// without wholeWidens, so Integer with Long is Long. Date with Text is Mixed.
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

// Only an all-digit text is whole, so "1.5", "1E3" and an empty text are Double. "40000" passes
// 32767 and gives Long. A text too long for toLongLong fails ok and is also Double.
Ty numberLiteral(const QString& s)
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

/// \ and Mod: a Long, Null through.
Ty wholeResult(Ty a, Ty b)
{
    // Besides Null, the operand types are not looked at.
    if (a == Ty::Null || b == Ty::Null)
        return Ty::Null;
    return Ty::Long;
}

/// A call's type by the function's signature, from its arguments' types.
/// The translator's own jet_* functions are typed as the dialect's function
/// or operator they stand for.
Ty callType(const QString& name, const std::vector<Expr>& kids)
{
    // The name is reduced before matching: a leading JET_ and a trailing _X are dropped, so
    // JET_ADD_X is matched as ADD. Names outside every list end as Unknown.
    std::vector<Ty> args;
    for (const Expr& k : kids)
        args.push_back(k.ty);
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
    // A text function of a Null first argument is Null, except CONCAT and the FORMAT forms, which
    // always give Text. So LEFT(Null, 2) is Null, but FORMAT(Null) is Text.
    if (text.contains(base) || base == QLatin1String("CONCAT") || base == QLatin1String("DTEXT")
        || base == QLatin1String("TEXT") || base == QLatin1String("EXACTTEXT") || base == QLatin1String("FORMAT_DATE"))
        return first == Ty::Null && base != QLatin1String("CONCAT") && !base.startsWith(QLatin1String("FORMAT")) ? Ty::Null : Ty::Text;
    // Only the one-argument form passes Null through; INSTR with two arguments is a Long even when
    // the first is Null.
    if (base == QLatin1String("LEN") || base == QLatin1String("INSTR"))
        return args.size() == 1 && first == Ty::Null ? Ty::Null : Ty::Long;
    if (base == QLatin1String("ASC") || base == QLatin1String("CLNG") || base == QLatin1String("IDIV")
        || base == QLatin1String("MOD") || base == QLatin1String("COUNT"))
        return Ty::Long;
    if (base == QLatin1String("CINT"))
        return Ty::Integer;
    if (base == QLatin1String("CBYTE"))
        return Ty::Byte;
    if (base == QLatin1String("CDBL") || base == QLatin1String("CDEC") || base == QLatin1String("VAL") || base == QLatin1String("DIV")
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
    // CVar takes its argument's type unchanged, Null and Unknown included.
    if (base == QLatin1String("CVAR"))
        return first;
    // Any argument count other than three is Unknown; the condition's type does not matter.
    if (base == QLatin1String("IIF"))
        return args.size() == 3 ? eitherType(args[1], args[2]) : Ty::Unknown;
    // With one argument, Nz keeps that argument's type, even Null.
    if (base == QLatin1String("NZ"))
        return args.size() == 2 ? eitherType(first, args[1]) : first;
    // jet_add(a, b, kinds) and the others the translator writes for the operators
    if (base == QLatin1String("ADD") || base == QLatin1String("SUB"))
        return args.size() >= 2 ? sumType(args[0], args[1], base == QLatin1String("ADD")) : Ty::Unknown;
    if (base == QLatin1String("MUL"))
        return args.size() >= 2 ? productType(args[0], args[1]) : Ty::Unknown;
    // Text becomes Double and whole types become Double through wholeWidens. Null, Date and
    // Currency pass through unchanged.
    if (base == QLatin1String("ABS"))   // Abs of the lowest Long is past the Long range
        return first == Ty::Text ? Ty::Double : wholeWidens(first);
    // Rounding keeps the argument's type, with Yes/No read as an Integer and text read as a
    // Double.
    if (base == QLatin1String("ROUND"))
        return first == Ty::Text ? Ty::Double : first == Ty::Bool ? Ty::Integer : first;
    // A sum of whole or Single values is a Double; Currency, Double and the other types pass
    // through.
    if (base == QLatin1String("SUM"))
        return isWhole(first) || first == Ty::Single ? Ty::Double : first;
    if (base == QLatin1String("MIN") || base == QLatin1String("MAX") || base == QLatin1String("FIRST")
        || base == QLatin1String("LAST"))
        return args.size() == 1 ? first : Ty::Unknown;
    return Ty::Unknown;
}

} // namespace

// Works after the kids, so each rule reads types already set. It writes ty into every node, Fault
// nodes included, and returns the root's type. The kid lambda gives Unknown for a kid a node
// lacks, instead of reading past the vector.
Ty typeTree(Expr& e, const StatementColumns& cols)
{
    for (Expr& k : e.kids)
        typeTree(k, cols);
    const auto kid = [&](size_t i) { return i < e.kids.size() ? e.kids[i].ty : Ty::Unknown; };
    switch (e.k) {
    case Expr::K::Number: e.ty = numberLiteral(e.text); break;
    case Expr::K::Text: e.ty = Ty::Text; break;
    case Expr::K::Date: e.ty = Ty::Date; break;
    case Expr::K::Null: e.ty = Ty::Null; break;
    case Expr::K::Bool: e.ty = Ty::Bool; break;
    // typeOf answers 0 when no table or two disagreeing tables hold the name; typeOfField turns
    // that into Unknown.
    case Expr::K::Column: e.ty = typeOfField(cols.typeOf(e.text)); break;
    case Expr::K::Unary:
        if (e.op == QLatin1String("NOT"))
            e.ty = Ty::Bool;
        else   // a sign: text is read as a number, Yes/No is an Integer
            e.ty = kid(0) == Ty::Text ? Ty::Double : kid(0) == Ty::Bool ? Ty::Integer : kid(0);
        break;
    case Expr::K::Binary: {
        const Ty a = kid(0), b = kid(1);
        const QString& o = e.op;
        if (o == QLatin1String("+") || o == QLatin1String("-"))
            e.ty = sumType(a, b, o == QLatin1String("+"));
        else if (o == QLatin1String("*"))
            e.ty = productType(a, b);
        else if (o == QLatin1String("/") || o == QLatin1String("^"))
            e.ty = a == Ty::Null || b == Ty::Null ? Ty::Null : Ty::Double;
        else if (o == QLatin1String("\\") || o == QLatin1String("MOD"))
            e.ty = wholeResult(a, b);
        else if (o == QLatin1String("&"))
            e.ty = Ty::Text;
        else   // a comparison, AND, OR, XOR, EQV, IMP
            e.ty = Ty::Bool;
        break;
    }
    case Expr::K::Like: case Expr::K::IsNull: case Expr::K::In: case Expr::K::Between: e.ty = Ty::Bool; break;
    case Expr::K::Call: e.ty = callType(e.op, e.kids); break;
    // A subquery with a single select item takes that item's type; one with several items, or
    // none, is Unknown.
    case Expr::K::Subquery: e.ty = e.kids.size() == 1 ? kid(0) : Ty::Unknown; break;
    case Expr::K::Paren: e.ty = kid(0); break;
    case Expr::K::Star: case Expr::K::Fault: e.ty = Ty::Unknown; break;
    }
    return e.ty;
}

// Parsing never throws, so a form that cannot be read comes back as a Fault tree typed Unknown.
Expr typedExpression(const Toks& v, size_t a, size_t b, const StatementColumns& cols)
{
    Expr e = parseExpression(v, a, b);
    typeTree(e, cols);
    return e;
}

// Judged by the tree's shape, not by its Ty, except for columns, so typeTree must have run first.
// Calls are matched by op as written, without stripping JET_. A literal counts only if it is all
// digits and at most nine long, so "1.0" and "1000000000" are not whole.
bool sqliteWhole(const Expr& e)
{
    static const QSet<QString> wholeFunctions = {
        QStringLiteral("LEN"),    QStringLiteral("CLNG"),     QStringLiteral("CINT"),    QStringLiteral("CBYTE"),
        QStringLiteral("CBOOL"),  QStringLiteral("INSTR"),    QStringLiteral("ASC"),     QStringLiteral("COUNT"),
        QStringLiteral("ISNULL"), QStringLiteral("JET_IDIV"), QStringLiteral("JET_MOD"),
    };
    switch (e.k) {
    case Expr::K::Number:
        return e.text.size() < 10 && std::all_of(e.text.begin(), e.text.end(), [](QChar c) { return c.isDigit(); });
    case Expr::K::Bool: case Expr::K::Null: return true;
    case Expr::K::Column: return isWhole(e.ty);
    case Expr::K::Call: return wholeFunctions.contains(e.op);
    // Reads kids[0] without checking that it exists.
    case Expr::K::Paren: return sqliteWhole(e.kids[0]);
    // NOT is never whole; a sign is whole when its operand is.
    case Expr::K::Unary: return e.op != QLatin1String("NOT") && sqliteWhole(e.kids[0]);
    case Expr::K::Binary:
        // Only +, - and * of two whole sides stay whole; / and ^ fall to false.
        return (e.op == QLatin1String("+") || e.op == QLatin1String("-") || e.op == QLatin1String("*"))
               && sqliteWhole(e.kids[0]) && sqliteWhole(e.kids[1]);
    default: return false;
    }
}

// v[sel] is the SELECT; DISTINCT-like words and a two-token TOP n are skipped. Items split at
// commas outside parentheses and end at a ")", FROM, INTO or the end of v. Example: "SELECT TOP 5
// a, Sum(x) AS t FROM" gives the items a (named a) and Sum(x) (named t).
std::vector<SelectItem> selectListAt(const Toks& v, size_t sel)
{
    std::vector<SelectItem> out;
    size_t j = sel + 1;
    while (j < v.size() && (v[j].is("DISTINCT") || v[j].is("DISTINCTROW") || v[j].is("ALL")))
        ++j;
    if (j + 1 < v.size() && v[j].is("TOP"))
        j += 2;
    size_t start = j, as = 0;
    // Running to v.size() lets the end case close the last item one past the final token.
    for (size_t k = j; k <= v.size(); ++k) {
        const bool end = k == v.size() || v[k].t == T::RParen || v[k].is("FROM") || v[k].is("INTO");
        if (!end && v[k].t == T::LParen) {
            // The loop's ++k then lands just past the ")". When no ")" closes it, k reaches
            // v.size() and the list ends.
            k = pastClose(v, k) - 1;
            continue;
        }
        // A value of 0 means no AS; index 0 cannot hold the AS because j is at least sel + 1. Only
        // an item's first AS counts.
        if (!end && v[k].is("AS") && !as)
            as = k;
        if (end || v[k].t == T::Comma) {
            SelectItem item;
            item.a = start;
            item.b = as ? as : k;
            // A name after AS needs a token before the comma or end. Otherwise a column reference
            // names the item by its last token, so t.a is named a. Any other item is left unnamed.
            if (as && as + 1 < k)
                item.name = v[as + 1].text;
            else if (isColumnRef(v, item.a, item.b))
                item.name = v[item.b - 1].text;
            out.push_back(item);
            if (end)
                break;
            start = k + 1;
            as = 0;
        }
    }
    return out;
}

// Starts at 1 so v[i - 1] exists. It returns the positions of the "(" of each (SELECT ...) that
// stands as a table.
std::vector<size_t> derivedTables(const Toks& v)
{
    std::vector<size_t> out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i].t != T::LParen || !v[i + 1].is("SELECT"))
            continue;
        // A table of FROM or JOIN: after FROM, JOIN, or a comma of a FROM list.
        bool table = v[i - 1].is("FROM") || v[i - 1].is("JOIN");
        if (v[i - 1].t == T::Comma) {
            int depth = 0;
            // Walks back at the comma's depth to the nearest FROM, SELECT, WHERE or SET, and only
            // FROM makes a table. An unmatched "(" on the way means the comma sits inside a call
            // or list, so table stays false. Example: "FROM a, (SELECT" is a table, but "SELECT x,
            // (SELECT" is not.
            for (size_t k = i - 1; k-- > 0;) {
                if (v[k].t == T::RParen)
                    ++depth;
                else if (v[k].t == T::LParen && depth-- == 0)
                    break;
                if (depth == 0 && (v[k].is("FROM") || v[k].is("SELECT") || v[k].is("WHERE") || v[k].is("SET"))) {
                    table = v[k].is("FROM");
                    break;
                }
            }
        }
        if (table)
            out.push_back(i);
    }
    return out;
}

void addDerivedTables(const Toks& v, StatementColumns& cols)
{
    const bool counted = cols.derivedCounts;
    // the innermost first: a subquery's items may name the columns of one inside it
    const std::vector<size_t> tables = derivedTables(v);
    // An inner subquery opens after the one holding it, so walking the positions backwards adds
    // its columns before the outer list is typed.
    for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
        const size_t i = *t;
        ColumnList columns;
        // Items with no name or an empty span give no column.
        for (const SelectItem& item : selectListAt(v, i + 1)) {
            if (item.name.isEmpty() || item.b <= item.a)
                continue;
            ColumnInfo c;
            c.name = item.name;
            c.type = fieldTypeOf(typeOf(v, item.a, item.b, cols));
            // A computed Currency item becomes Double unless derivedCounts is set; a plain column
            // reference keeps Currency.
            if (c.type == dbCurrency && !counted && !isColumnRef(v, item.a, item.b))
                c.type = dbDouble;   // an amount as the double it is here
            // Type 0 means Null, Unknown or Mixed, and such items give no column. A subquery with
            // no typed column adds no table, and the tables added here carry no key.
            if (c.type != 0)
                columns.push_back(c);
        }
        if (!columns.empty())
            cols.add(std::move(columns));
    }
}

Ty typeOf(const Toks& v, size_t a, size_t b, const StatementColumns& cols)
{
    // An empty or out-of-range span is Unknown. Only the root's kind is checked, so a Fault deeper
    // in the tree still lets the root's type through.
    if (a >= b || b > v.size())
        return Ty::Unknown;
    const Expr e = typedExpression(v, a, b, cols);
    return e.k == Expr::K::Fault ? Ty::Unknown : e.ty;
}

} // namespace jet::sql
