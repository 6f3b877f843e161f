// An expression read into a tree by the dialect's precedence, each node typed
// by the dialect's rules: the tree the translator's rewrites ask a value's
// type of.
#include "platform/jet/sql_types.h"

#include <gtest/gtest.h>

namespace {

using namespace jet::sql;

// Renders a tree as prefix text so a case can state the expected grouping in one string: operators
// as "(op kids)", calls as NAME[args], parentheses as {…} and an unread node as "?". For example,
// "a + b * c" shows as "(+ a (* b c))".
QString show(const Expr& e)
{
    QStringList kids;
    for (const Expr& k : e.kids)
        kids << show(k);
    const QString all = kids.join(QLatin1Char(' '));
    // Only the Like, IsNull, In and Between forms put this NOT in their text. A leading NOT on its
    // own is an operator node, as in "(NOT (= a b))".
    const QString no = e.negated ? QStringLiteral("NOT ") : QString();
    switch (e.k) {
    case Expr::K::Number: case Expr::K::Column: case Expr::K::Bool: return e.text;
    case Expr::K::Text: return QLatin1Char('\'') + e.text + QLatin1Char('\'');
    case Expr::K::Date: return QLatin1Char('#') + e.text + QLatin1Char('#');
    case Expr::K::Null: return QStringLiteral("Null");
    // Unary and Binary share one form, so a unary and a binary minus differ only in how many kids
    // they have: "(- 1)" against "(- a b)".
    case Expr::K::Unary: case Expr::K::Binary: return QLatin1Char('(') + e.op + QLatin1Char(' ') + all + QLatin1Char(')');
    case Expr::K::Like: return QLatin1Char('(') + no + QStringLiteral("LIKE ") + all + QLatin1Char(')');
    case Expr::K::IsNull: return QStringLiteral("(IS ") + no + QStringLiteral("NULL ") + all + QLatin1Char(')');
    case Expr::K::In: return QLatin1Char('(') + no + QStringLiteral("IN ") + all + QLatin1Char(')');
    case Expr::K::Between: return QLatin1Char('(') + no + QStringLiteral("BETWEEN ") + all + QLatin1Char(')');
    // Arguments are joined with ", ", so COUNT(*) shows as COUNT[*]. DISTINCT leaves no mark, so
    // COUNT(DISTINCT a) shows as COUNT[a].
    case Expr::K::Call: return e.op + QLatin1Char('[') + kids.join(QStringLiteral(", ")) + QLatin1Char(']');
    // Only the kids are shown, which per the cases is the select list without its alias or FROM:
    // "(SELECT MAX(d) AS m FROM t)" shows as "(SELECT MAX[d])".
    case Expr::K::Subquery: return QStringLiteral("(SELECT ") + kids.join(QStringLiteral(", ")) + QLatin1Char(')');
    case Expr::K::Paren: return QLatin1Char('{') + all + QLatin1Char('}');
    case Expr::K::Star: return QStringLiteral("*");
    case Expr::K::Fault: return QStringLiteral("?");
    }
    // Reached only when e.k holds a value that no case above names; the text is then empty.
    return {};
}

// Spells a Ty as the word the type cases expect, and gives "?" for a value the switch does not
// name.
const char* name(Ty t)
{
    switch (t) {
    case Ty::Unknown: return "Unknown";
    case Ty::Null: return "Null";
    case Ty::Bool: return "Bool";
    case Ty::Byte: return "Byte";
    case Ty::Integer: return "Integer";
    case Ty::Long: return "Long";
    case Ty::Single: return "Single";
    case Ty::Double: return "Double";
    case Ty::Currency: return "Currency";
    case Ty::Date: return "Date";
    case Ty::Text: return "Text";
    case Ty::Mixed: return "Mixed";
    }
    return "?";
}

// One table of seven one-letter columns, one per field type: d Date, s Text, m Memo, l Long, c
// Currency, n Double, b Byte. A name outside this table, such as x, types as Unknown.
StatementColumns columns()
{
    StatementColumns cols;
    cols.tables.push_back({{QStringLiteral("d"), jet::dbDate}, {QStringLiteral("s"), jet::dbText},
                           {QStringLiteral("m"), jet::dbMemo}, {QStringLiteral("l"), jet::dbLong},
                           {QStringLiteral("c"), jet::dbCurrency}, {QStringLiteral("n"), jet::dbDouble},
                           {QStringLiteral("b"), jet::dbByte}});
    return cols;
}

// Each expression is parsed over all of its tokens, and the shown tree must match exactly. "-2 ^
// 2" gives (- (^ 2 2)) because ^ binds more tightly than unary minus, while "2 ^ 3 ^ 2" groups
// from the left.
TEST(SqlTree, ReadsByTheDialectsPrecedence)
{
    const struct {
        const char* expression;
        const char* tree;
    } cases[] = {
        {"-2 ^ 2", "(- (^ 2 2))"},
        {"2 ^ 3 ^ 2", "(^ (^ 2 3) 2)"},
        {"2 ^ -1", "(^ 2 (- 1))"},
        {"a + b * c", "(+ a (* b c))"},
        {"a / b * c", "(* (/ a b) c)"},
        {"a * b \\ c", "(\\ (* a b) c)"},
        {"a \\ b Mod c", "(MOD (\\ a b) c)"},
        {"a Mod b + c", "(+ (MOD a b) c)"},
        {"a - b - c", "(- (- a b) c)"},
        {"a + b & c", "(& (+ a b) c)"},
        {"a & b = c", "(= (& a b) c)"},
        {"a != b", "(<> a b)"},
        {"NOT a = b AND c", "(AND (NOT (= a b)) c)"},
        {"a OR b AND c", "(OR a (AND b c))"},
        // Not, And, Or, Xor, Eqv, Imp: each binds more tightly than the next
        {"a XOR b OR c", "(XOR a (OR b c))"},
        {"a OR b XOR c", "(XOR (OR a b) c)"},
        {"a IMP b EQV c", "(IMP a (EQV b c))"},
        {"a EQV b XOR c AND d", "(EQV a (XOR b (AND c d)))"},
        {"a IMP b IMP c", "(IMP (IMP a b) c)"},
        {"x NOT BETWEEN 1 AND 2 AND y", "(AND (NOT BETWEEN x 1 2) y)"},
        {"x IN (1, 'a', #1/2/2003#)", "(IN x 1 'a' #2003-01-02 00:00:00#)"},
        {"x NOT IN (SELECT y FROM t)", "(NOT IN x (SELECT y))"},
        {"x NOT LIKE 'a*' OR x IS NOT NULL", "(OR (NOT LIKE x 'a*') (IS NOT NULL x))"},
        {"Left$(t.[s], 2) & (SELECT MAX(d) AS m FROM t)", "(& LEFT[s, 2] (SELECT MAX[d]))"},
        {"COUNT(*) + COUNT(DISTINCT a)", "(+ COUNT[*] COUNT[a])"},
        {"(a + b) * c", "(* {(+ a b)} c)"},
        {"Now()", "NOW[]"},
        {"True = -1", "(= TRUE (- 1))"},
        {"a +", "(+ a ?)"},   // the node that is not read says where
        {"a b", "?"},
    };
    for (const auto& c : cases) {
        // The range is half-open, [0, v.size()), so every token of the expression is read.
        const Toks v = tokenize(QString::fromLatin1(c.expression));
        EXPECT_EQ(show(parseExpression(v, 0, v.size())).toStdString(), c.tree) << c.expression;
    }
}

// The type of the whole expression over the same token range, with column names resolved through
// columns(). "l + l" is Double rather than Long, and a column outside the table gives Unknown.
TEST(SqlTree, EveryNodeHasTheTypeOfTheDialectsRule)
{
    const struct {
        const char* expression;
        const char* type;
    } cases[] = {
        {"d + 1", "Date"},
        {"1 + d", "Date"},
        {"d - d", "Double"},
        {"-d", "Date"},
        {"s + 1", "Double"},   // text is read as a number, never as a date
        {"s + s", "Text"},
        {"s & 1", "Text"},
        {"m + d", "Date"},
        {"l + l", "Double"},   // a Long sum past the Long range widens
        {"b + 1", "Double"},
        {"l * c", "Currency"},
        {"n + c", "Currency"},
        {"l \\ 2", "Long"},
        {"n Mod 2", "Long"},
        {"l / 2", "Double"},
        {"Null + 1", "Null"},
        {"(SELECT MAX(d) FROM t) + 1", "Date"},
        {"(SELECT d, s FROM t)", "Unknown"},
        {"IIf(l > 1, d, s)", "Mixed"},
        {"IIf(l > 1, l, n)", "Double"},
        {"Nz(c, 0)", "Currency"},
        {"CDec(l)", "Double"},
        {"CCur(s) + 1", "Currency"},
        {"Len(d)", "Long"},
        {"Abs(l)", "Double"},
        {"Format(d, 'yyyy')", "Text"},
        {"SUM(c)", "Currency"},
        {"SUM(l)", "Double"},
        {"d > 1 AND s LIKE 'a*'", "Bool"},
        {"qb_own(s)", "Unknown"},
        {"x + 1", "Unknown"},
    };
    const StatementColumns cols = columns();
    for (const auto& c : cases) {
        const Toks v = tokenize(QString::fromLatin1(c.expression));
        EXPECT_STREQ(name(typeOf(v, 0, v.size(), cols)), c.type) << c.expression;
    }
}

// Every node carries its type, not only the whole expression.
TEST(SqlTree, TheTypesReachEveryNode)
{
    // The root & has two kids. kids[1] is the * node, its kids[0] is the Paren over d + l, the +
    // node is under that, and the + node's kids[1] is l.
    const Toks v = tokenize(QStringLiteral("Left(s, 2) & (d + l) * 2"));
    const Expr e = typedExpression(v, 0, v.size(), columns());
    ASSERT_EQ(e.kids.size(), 2u);
    EXPECT_STREQ(name(e.ty), "Text");
    EXPECT_STREQ(name(e.kids[0].ty), "Text");
    EXPECT_STREQ(name(e.kids[1].ty), "Double");             // a date times a number
    EXPECT_STREQ(name(e.kids[1].kids[0].ty), "Date");       // (d + l)
    EXPECT_STREQ(name(e.kids[1].kids[0].kids[0].kids[1].ty), "Long");
    // a and b are token indices. The tokens run Left 0, ( 1, s 2, , 3, 2 4, ) 5, & 6, ( 7, d 8, +
    // 9, l 10, ) 11, * 12, so the Paren spans from "(" at 7 to 12, one past its ")".
    EXPECT_EQ(e.kids[1].kids[0].a, 7u);                     // the tokens it was read from
    EXPECT_EQ(e.kids[1].kids[0].b, 12u);
}

} // namespace
