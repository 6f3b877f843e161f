// The dialect's stand-in gives the dialect's value or refuses, never another
// value: a function the dialect does not have is undefined (SQLite's own
// functions of the same name never answer), Round rounds half to even,
// Format gives the dialect's text or refuses the format, a comparison used as
// a value is -1 or 0, a date compared with a number compares its serial, and
// a time of day alone reads as its time on every road that makes text of it.
#include "engine_fixture.h"

#include "platform/jet/connection.h"
#include "platform/jet/format.h"
#include "platform/jet/recordset.h"
#include "platform/jet/translator.h"

#include <QString>

namespace {

const char* const kMismatch = "error: Data type mismatch in criteria expression.";
const char* const kInvalidCall = "error: Invalid procedure call or argument.";
const char* const kBitwise = "error: AND, OR and NOT of numbers or text are not supported; compare the values instead.";

class DialectValues : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        db.execute(QStringLiteral("CREATE TABLE t (k LONG, dt DATETIME, tm DATETIME, noon DATETIME, n DOUBLE, l LONG, "
                                  "big DOUBLE, lg LONG, txt TEXT(50), word TEXT(50), m MEMO, flag YESNO)"));
        db.execute(QStringLiteral("INSERT INTO t VALUES (1, #1/2/2003#, #0:00:00#, #12:00:00#, 7.5, 7, 40000, 40000, "
                                  "\"12.5\", \"abc\", \"memo\", False)"),
                   jet::dbFailOnError);
    }


    struct Case {
        const char* expression;
        const char* value;   ///< the engine's text, "<null>", or "error: " and the description
    };
    void check(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(eval(QString::fromUtf8(c.expression)).toStdString(), c.value) << c.expression;
    }

    /// A query and the rows it gives (as rows() shows them).
    struct RowsCase {
        const char* sql;
        QStringList rows;
    };
    void checkRows(std::initializer_list<RowsCase> cases)
    {
        for (const RowsCase& c : cases)
            EXPECT_EQ(rows(QString::fromUtf8(c.sql)), c.rows) << c.sql;
    }
};

TEST_F(DialectValues, FunctionsTheDialectDoesNotHaveAreUndefined)
{
    check({
        // SQLite has these; the dialect does not know them by these names
        {"replace(word, \"a\", \"x\")", "error: Undefined function 'replace' in expression."},
        {"Substr(word, 1, 1)", "error: Undefined function 'Substr' in expression."},
        {"printf(\"%d\", l)", "error: Undefined function 'printf' in expression."},
        {"upper(word)", "error: Undefined function 'upper' in expression."},
        {"typeof(l)", "error: Undefined function 'typeof' in expression."},
        {"IIF(l > 1, julianday(dt), 0)", "error: Undefined function 'julianday' in expression."},
        // nor these at all
        {"Year(dt)", "error: Undefined function 'Year' in expression."},
        {"NoSuch(1)", "error: Undefined function 'NoSuch' in expression."},
        // the dialect's own still answer, and so do the functions the translation writes
        {"Left(word, 2) & Right(word, 1)", "abc"},
        {"UCase(Mid(word, 2))", "BC"},
        {"UCase$(Left$(word, 1)) & Trim$(\"  x \")", "Ax"},
        {"Len(dt + 1)", "8"},
        {"l IN (1, 7)", "-1"},
    });
    // WHERE, UPDATE and a find criterion refuse them too, and change nothing.
    EXPECT_EQ(run(QStringLiteral("UPDATE t SET word = upper(word)")).toStdString(),
              "error: Undefined function 'upper' in expression.");
    EXPECT_EQ(eval(QStringLiteral("word")), QStringLiteral("abc"));
    EXPECT_EQ(run(QStringLiteral("DELETE FROM t WHERE length(word) = 3")).toStdString(),
              "error: Undefined function 'length' in expression.");
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("1"));
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM t"), jet::dbOpenDynaset);
    try {
        rs->findFirst(QStringLiteral("lower(word) = \"abc\""));
        ADD_FAILURE() << "the find ran";
    } catch (const jet::JetError& e) {
        EXPECT_EQ(e.description().toStdString(), "Undefined function 'lower' in expression.");
    }
}

TEST_F(DialectValues, RoundIsHalfToEvenOnTheDecimalDigits)
{
    check({
        {"Round(2.5)", "2"},          {"Round(3.5)", "4"},           {"Round(-2.5)", "-2"},
        {"Round(0.5)", "0"},          {"Round(1.5)", "2"},           {"Round(2.45, 1)", "2.4"},
        {"Round(2.55, 1)", "2.6"},    {"Round(2.675, 2)", "2.68"},   {"Round(0.125, 2)", "0.12"},
        {"Round(0.135, 2)", "0.14"},  {"Round(1234.5678, 2)", "1234.57"}, {"Round(99.95, 1)", "100"},
        {"Round(2.4999)", "2"},       {"Round(n)", "8"},             {"Round(n, 5)", "7.5"},
        {"Round(l)", "7"},            {"Round(txt)", "12"},          {"Round(\"2.5\")", "2"},
        {"Round(Null)", "<null>"},    {"Round(l, -1)", kInvalidCall}, {"Round(word)", kMismatch},
        {"Round(dt)", kMismatch},     {"Round(n, Null)", "error: Invalid use of Null"},
    });
    // The same rule outside SQL.
    EXPECT_EQ(jet::roundHalfEven(0.285, 2), 0.28);
    EXPECT_EQ(jet::roundHalfEven(-0.0001, 2), 0.0);
    EXPECT_EQ(jet::roundHalfEven(1e300, 2), 1e300);
}

TEST_F(DialectValues, FormatGivesTheDialectsTextOrRefusesTheFormat)
{
    check({
        // numbers, custom
        {"Format(1234.5, \"0.00\")", "1234.50"},
        {"Format(1234.5, \"#,##0.00\")", "1,234.50"},
        {"Format(1234567.891, \"#,##0.00\")", "1,234,567.89"},
        {"Format(0.5, \"#.00\")", ".50"},
        {"Format(0.5, \"0.##\")", "0.5"},
        {"Format(1, \"#.##\")", "1."},
        {"Format(2.5, \"0\")", "3"},
        {"Format(2.675, \"0.00\")", "2.68"},
        {"Format(7, \"000\")", "007"},
        {"Format(123456789, \"000-00-0000\")", "123-45-6789"},
        {"Format(-1234.5, \"0.0\")", "-1234.5"},
        {"Format(-5, \"$0\")", "-$5"},
        {"Format(-5, \"0;(0)\")", "(5)"},
        {"Format(0, \"0;-0;\"\"none\"\"\")", "none"},
        {"Format(0.1234, \"0.0%\")", "12.3%"},
        {"Format(n, \"0.000\")", "7.500"},
        {"Format(txt, \"0.00\")", "12.50"},
        {"Format(word, \"0.00\")", "abc"},
        {"Format(Null, \"0.00\")", "<null>"},
        {"Format(1234.5)", "1234.5"},
        // numbers, named
        {"Format(1234.5, \"General Number\")", "1234.5"},
        {"Format(1234.5, \"Fixed\")", "1234.50"},
        {"Format(1234.5, \"Standard\")", "1,234.50"},
        {"Format(0.25, \"Percent\")", "25.00%"},
        {"Format(0, \"Percent\")", "0.00%"},
        {"Format(5, \"Yes/No\")", "Yes"},
        {"Format(0, \"True/False\")", "False"},
        {"Format(flag, \"On/Off\")", "Off"},
        // dates, custom
        {"Format(#1/5/2000#, \"yyyy-mm-dd\")", "2000-01-05"},
        {"Format(#1/5/2000 13:04:05#, \"hh:mm:ss\")", "13:04:05"},
        {"Format(#1/5/2000 13:04:05#, \"dddd, mmmm d, yyyy h:nn AM/PM\")", "Wednesday, January 5, 2000 1:04 PM"},
        {"Format(#1/5/2000 01:04:05#, \"ddd d mmm yy h:nn am/pm\")", "Wed 5 Jan 00 1:04 am"},
        {"Format(#1/5/2000 13:04:05#, \"h a/p\")", "1 p"},
        {"Format(dt, \"m/d/yyyy\")", "1/2/2003"},
        {"Format(36530, \"mm/dd/yyyy\")", "01/05/2000"},
        {"Format(\"1/5/2000\", \"d-mmm-yyyy\")", "5-Jan-2000"},
        {"Format(dt, \"\\Y\\e\\a\\r yyyy\")", "Year 2003"},
        // dates, named
        {"Format(#1/5/2000#, \"Long Date\")", "Wednesday, January 5, 2000"},
        {"Format(#1/5/2000#, \"Medium Date\")", "05-Jan-00"},
        {"Format(#1/5/2000#, \"Short Date\")", "1/5/2000"},
        {"Format(#13:04:05#, \"Long Time\")", "1:04:05 PM"},
        {"Format(#13:04:05#, \"Medium Time\")", "01:04 PM"},
        {"Format(#13:04:05#, \"Short Time\")", "13:04"},
        {"Format(tm, \"General Date\")", "12:00:00 AM"},
        {"Format(#1/5/2000 13:04:05#, \"General Date\")", "1/5/2000 1:04:05 PM"},
        // refused: what this engine does not build, and text that would read back as a date
        {"Format(1234, \"#,\")", "error: Format text '#,': scaling by thousands is not supported."},
        {"Format(1234.5, \"Euro\")", "error: The format 'Euro' is not supported."},
        {"Format(dt, \"www\")", "error: Format text 'www': 'www' is not supported in a date format."},
        {"Format(dt, \"yyy\")", "error: Format text 'yyy': 'yyy' is not supported in a date format."},
        {"Format(l, Null)", "error: Invalid use of Null"},
    });
    // Written into text, Format's text is stored as it is.
    EXPECT_EQ(run(QStringLiteral("UPDATE t SET word = Format(#1/5/2000#, \"yyyy-mm-dd\")")), QString());
    EXPECT_EQ(eval(QStringLiteral("word")), QStringLiteral("2000-01-05"));
    EXPECT_EQ(run(QStringLiteral("UPDATE t SET m = Format(1234.5, \"0.00\")")), QString());
    EXPECT_EQ(eval(QStringLiteral("m")), QStringLiteral("1234.50"));
}

// The calendar's own parts: w the weekday (Sunday is 1), ww the week of the
// year (weeks start on Sunday, the first holds January 1), q the quarter, y
// the day of the year; c the date and the time as the engine shows them,
// ddddd dddddd ttttt the short date, the long date and the time.
TEST_F(DialectValues, FormatGivesTheCalendarsParts)
{
    check({
        {"Format(dt, \"w ww q y\")", "5 1 1 2"},                     // Thursday
        {"Format(#1/1/2005#, \"w ww q y\")", "7 1 1 1"},             // a Saturday: the first week is one day
        {"Format(#1/2/2005#, \"w ww q y\")", "1 2 1 2"},             // and Sunday starts the second
        {"Format(#12/31/2003#, \"w ww q y\")", "4 53 4 365"},
        {"Format(#12/31/2004#, \"w ww q y\")", "6 53 4 366"},        // a leap year
        {"Format(#4/1/2003#, \"q\")", "2"},
        {"Format(#9/30/2003#, \"q\")", "3"},
        {"Format(#1/1/1850 6:00#, \"w ww y\")", "3 1 1"},           // before the serial's day 0
        {"Format(#1/1/100#, \"w y\")", "6 1"},
        {"Format(tm, \"w ww y\")", "7 52 364"},                     // a time alone falls on 12/30/1899
        {"Format(dt, \"c\")", "1/2/2003"},
        {"Format(#13:04:05#, \"c\")", "1:04:05 PM"},
        {"Format(#1/5/2000 13:04:05#, \"c\")", "1/5/2000 1:04:05 PM"},
        {"Format(#1/5/2000 13:04:05#, \"ddddd\")", "1/5/2000"},
        {"Format(#1/5/2000 13:04:05#, \"dddddd\")", "Wednesday, January 5, 2000"},
        {"Format(#1/5/2000 13:04:05#, \"ttttt\")", "1:04:05 PM"},
        {"Format(dt, \"\"\"Q\"\"q yyyy\")", "Q1 2003"},
    });
}

// Text in the stored date shape is the text Format made, not a date: Format
// gives it as it gives any other text.
TEST(DialectFormat, GivesTheStoredDateShapeAsText)
{
    const struct {
        jet::Value value;
        const char* text;
    } cases[] = {
        {jet::Value(jet::toDateTime({2003, 1, 2, 0, 0, 0})), "2003-01-02 00:00:00"},
        {jet::Value(jet::toDateTime({2000, 1, 5, 13, 4, 5})), "2000-01-05 13:04:05"},
        {jet::Value(37623.0), "2003-01-02 00:00:00"},
        {jet::Value("1/2/2003"), "2003-01-02 00:00:00"},
    };
    for (const auto& c : cases) {
        const jet::Formatted f = jet::formatValue(c.value, QStringLiteral("yyyy-mm-dd hh:nn:ss"));
        EXPECT_EQ(f.refusal.toStdString(), "") << c.text;
        EXPECT_EQ(f.text.value_or(QString()).toStdString(), c.text);
    }
}

// A negative number that rounds to zero keeps its sign where one section
// serves every number; a negative section shows its own.
TEST_F(DialectValues, FormatKeepsTheSignOfANegativeNumberRoundedToZero)
{
    check({
        {"Format(-0.4, \"0\")", "-0"},
        {"Format(-0.001, \"0.00\")", "-0.00"},
        {"Format(-0.004, \"#,##0.00\")", "-0.00"},
        {"Format(-0.001, \"0.00;(0.00)\")", "(0.00)"},
        {"Format(-0.6, \"0\")", "-1"},
        {"Format(0.001, \"0.00\")", "0.00"},
    });
}

// Scientific formats: one digit before the point, the exponent's sign
// always after E+ and e+, only when negative after E- and e-, and at least
// as many exponent digits as the format's 0s.
TEST_F(DialectValues, FormatGivesScientificNumbers)
{
    check({
        {"Format(1e6, \"0.00E+00\")", "1.00E+06"},
        {"Format(1234.5, \"Scientific\")", "1.23E+03"},
        {"Format(-1234.5, \"0.0E+00\")", "-1.2E+03"},
        {"Format(0.00012345, \"0.00E-00\")", "1.23E-04"},
        {"Format(12345, \"0.0E-0\")", "1.2E4"},
        {"Format(12345, \"0.0e+000\")", "1.2e+004"},
        {"Format(1.25, \"0.0E+0\")", "1.3E+0"},
        {"Format(9.996, \"0.00E+00\")", "1.00E+01"},
        {"Format(0, \"0.00E+00\")", "0.00E+00"},
        {"Format(1.5e20, \"0.00E+00\")", "1.50E+20"},
        {"Format(5, \"0E+0\")", "5E+0"},
        {"Format(1234.5, \"#.##E+0\")", "1.23E+3"},
        {"Format(1234.5, \"0.00E+00 \"\"units\"\"\")", "1.23E+03 units"},
        {"Format(1234.5, \"00.0E+00\")",
         "error: Format text '00.0E+00': a scientific format takes one digit before the decimal point, without "
         "thousands or percent."},
        {"Format(1234.5, \"0.0E00\")", "error: Format text '0.0E00': 'E' must be followed by + or -."},
        {"Format(1234.5, \"0.0E+#\")", "error: Format text '0.0E+#': the exponent needs its digits as 0."},
        {"Format(1234.5, \"0.0E+0.0\")", "error: Format text '0.0E+0.0': '.' after the exponent is not supported."},
    });
}

// Currency in the engine's US English form: a dollar sign, thousands, two
// decimals, and a negative amount in parentheses.
TEST_F(DialectValues, FormatGivesCurrency)
{
    check({
        {"Format(5, \"Currency\")", "$5.00"},
        {"Format(1234567.891, \"Currency\")", "$1,234,567.89"},
        {"Format(-1234.5, \"Currency\")", "($1,234.50)"},
        {"Format(0.005, \"Currency\")", "$0.01"},
        {"Format(0, \"currency\")", "$0.00"},
        {"Format(txt, \"Currency\")", "$12.50"},
    });
    // An amount keeps every digit, beyond what a double holds.
    const jet::Value amount(jet::Currency{123456789012345678});
    EXPECT_EQ(jet::formatValue(amount, QStringLiteral("0.0000")).text, QStringLiteral("12345678901234.5678"));
    EXPECT_EQ(jet::formatValue(amount, QStringLiteral("General Number")).text, QStringLiteral("12345678901234.5678"));
    EXPECT_EQ(jet::formatValue(jet::Value(jet::Currency{-1}), QStringLiteral("0.0000")).text, QStringLiteral("-0.0001"));
    EXPECT_EQ(jet::formatValue(jet::Value(jet::Currency{0}), QStringLiteral("0.00;-0.00;\"nil\"")).text,
              QStringLiteral("nil"));
}

// Character placeholders take the value's text: @ a character or a blank, &
// a character or nothing, filled from the right (from the left after !);
// characters beyond the placeholders come before the first one.
TEST_F(DialectValues, FormatPlacesCharacters)
{
    check({
        {"Format(5, \"@\")", "5"},
        {"Format(txt, \"@@@@@@\")", "  12.5"},
        {"Format(txt, \"&&&&&&\")", "12.5"},
        {"Format(txt, \"!@@@@@@\")", "12.5  "},
        {"Format(word, \">@@@@\")", " ABC"},
        {"Format(\"ABC\", \"<&&\")", "abc"},
        {"Format(word, \"(@)\")", "(abc)"},
        {"Format(123456789, \"@@@-@@-@@@@\")", "123-45-6789"},
        {"Format(1234567890, \"@@@-@@-@@@@\")", "1234-56-7890"},
        {"Format(12345, \"@@@-@@-@@@@\")", "   - 1-2345"},
        {"Format(dt, \"@\")", "1/2/2003"},
        {"Format(word, \"!@@\")",
         "error: Format text '!@@': more characters than placeholders filled from the left are not supported."},
        {"Format(word, \"@;\"\"none\"\"\")",
         "error: Format text '@;\"none\"': sections are not supported in a text format."},
        {"Format(word, \"<@>\")", "error: Format text '<@>' asks for both capitals and small letters."},
        {"Format(Null, \"@\")", "<null>"},
    });
}

TEST_F(DialectValues, AComparisonUsedAsAValueIsMinusOneOrZero)
{
    check({
        {"(1=1) * 5", "-5"},
        {"(1=2) * 5", "0"},
        {"1 < 2", "-1"},
        {"n > 5", "-1"},
        {"n > 100", "0"},
        {"(n > 5) + (l > 5)", "-2"},
        {"word LIKE \"a*\"", "-1"},
        {"word NOT LIKE \"a*\"", "0"},
        {"n IS NULL", "0"},
        {"n IS NOT NULL", "-1"},
        {"n BETWEEN 7 AND 8", "-1"},
        {"l IN (1, 7)", "-1"},
        {"l NOT IN (1, 7)", "0"},
        {"n > 5 AND l < 5", "0"},
        {"n > 5 OR l < 5", "-1"},
        {"NOT (n > 5)", "0"},
        {"(n > 5) = True", "-1"},
        {"(n > 5) = -1", "-1"},
        {"Abs(n > 5)", "1"},
        {"IIF(n > 5, \"big\", \"small\")", "big"},
        {"IIF((n > 5) = True, \"big\", \"small\")", "big"},
        {"Nz(n > 5, 0)", "-1"},
        {"(SELECT COUNT(*) FROM t AS u WHERE u.l = 7) > 0", "-1"},
        // Yes/No values combine as conditions do; numbers would combine bit by bit: refused
        {"NOT flag", "-1"},
        {"flag OR n > 5", "-1"},
        {"IsNull(n) OR True", "-1"},
        {"5 AND 3", kBitwise},
        {"NOT l", kBitwise},
        {"n > 5 AND l", kBitwise},
        {"word OR flag", kBitwise},
    });
    EXPECT_EQ(run(QStringLiteral("DELETE FROM t WHERE l AND n > 5")).toStdString(), kBitwise);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("1"));
    // A comparison as a condition keeps selecting; compared with True it selects the same rows.
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM t WHERE (n > 5) = True")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM t WHERE (n > 100) = False")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM t WHERE n > 5 AND NOT (l > 7) AND l BETWEEN 1 AND 9")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM t WHERE (n > 5) = False")), QStringList());
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM t WHERE k IN (SELECT k FROM t WHERE (l = 7) = True)")),
              QStringList{QStringLiteral("1")});
    // Written by SET, a comparison is a Yes or -1.
    EXPECT_EQ(run(QStringLiteral("UPDATE t SET flag = (n > 5), lg = (n > 5), big = (n > 5) * 2")), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT flag, lg, big FROM t")), QStringList{QStringLiteral("True|-1|-2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM t WHERE flag = (l = 7)")), QStringList{QStringLiteral("1")});
    // In a find criterion too.
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM t"), jet::dbOpenDynaset);
    rs->findFirst(QStringLiteral("(n > 5) = True"));
    EXPECT_FALSE(rs->noMatch());
}

TEST_F(DialectValues, ADateComparedWithANumberComparesItsSerial)
{
    // 1/1/2000 is 36526, 1/2/2003 37623; big and lg hold 40000 (7/6/2009).
    check({
        {"#1/1/2000# = 36526", "-1"},
        {"36526 = #1/1/2000#", "-1"},
        {"36528 < #1/2/2000#", "0"},
        {"#1/2/2000# > 36526.5", "-1"},
        {"#1/1/2000# + 1 = 36527", "-1"},
        {"#1/1/2000# - 36526 = 0", "-1"},
        {"dt = 37623", "-1"},
        {"dt > 37623.5", "0"},
        {"37622 < dt", "-1"},
        {"dt < 3000000", "-1"},
        {"dt > -700000", "-1"},
        {"CDATE(37623) = 37623", "-1"},
        {"CDATE(\"1/2/2003\") = 37623", "-1"},
        {"Date() > 36526", "-1"},
        {"Now() > 36526", "-1"},
        {"dt + 1 = 37624", "-1"},
        {"big > #1/1/2000#", "-1"},
        {"lg > #1/1/2000#", "-1"},
        {"#1/1/2000# < big", "-1"},
        {"lg = #7/6/2009#", "-1"},
        {"l < #1/1/1900#", "0"},
        {"dt < big", "-1"},
        {"lg > dt", "-1"},
        {"tm = 0", "-1"},
        {"noon = 0.5", "-1"},
        {"lg BETWEEN #1/1/2000# AND #1/1/2010#", "-1"},
        {"l BETWEEN #1/1/2000# AND #1/1/2010#", "0"},
        {"dt BETWEEN 37000 AND 38000", "-1"},
        {"dt BETWEEN 38000 AND 39000", "0"},
    });
    for (const char* where : {"big > #1/1/2000#", "lg > #1/1/2000#", "#1/1/2000# < lg", "lg >= #7/6/2009#",
                              "dt = 37623", "dt >= 37623 AND dt < 37624", "dt + 1 = 37624", "lg > dt",
                              "lg BETWEEN #1/1/2000# AND #1/1/2010#", "dt BETWEEN 37000 AND 38000"}) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + QLatin1String(where)), QStringLiteral("1")) << where;
    }
    // A find criterion compares the same way.
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM t"), jet::dbOpenDynaset);
    for (const char* criterion : {"dt = 37623", "lg > #1/1/2000#", "tm = 0", "dt + 1 = 37624"}) {
        rs->findFirst(QLatin1String(criterion));
        EXPECT_FALSE(rs->noMatch()) << criterion;
    }
    rs->close();
    EXPECT_EQ(run(QStringLiteral("DELETE FROM t WHERE lg < #1/1/2000#")), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("1"));
    EXPECT_EQ(run(QStringLiteral("UPDATE t SET word = \"late\" WHERE big > #1/1/2000#")), QString());
    EXPECT_EQ(eval(QStringLiteral("word")), QStringLiteral("late"));
}

// A comparison that stands as a condition stays SQLite's own, so an index on
// its column still finds the rows; only a comparison used as a value is
// turned into -1 or 0.
TEST_F(DialectValues, ConditionsOnAnIndexedColumnStillUseItsIndex)
{
    db.execute(QStringLiteral("CREATE TABLE big (id LONG, code TEXT(20), d DATETIME, amt CURRENCY, n DOUBLE, "
                              "CONSTRAINT pk PRIMARY KEY (id))"));
    db.execute(QStringLiteral("CREATE INDEX code_ix ON big (code)"));
    db.execute(QStringLiteral("CREATE INDEX d_ix ON big (d)"));
    db.execute(QStringLiteral("CREATE INDEX amt_ix ON big (amt)"));
    db.execute(QStringLiteral("CREATE INDEX n_ix ON big (n)"));
    const struct {
        const char* where;
        const char* index;   ///< the index the plan names, as SQLite names it
    } cases[] = {
        {"code = \"A1\"", "code_ix"},
        {"code = \"A1\" AND id > 3", ""},
        {"(code = \"A1\") OR (code = \"B2\")", "code_ix"},
        {"d > #1/1/2000#", "d_ix"},
        {"d = 37623", "d_ix"},
        {"id = 5", "PRIMARY KEY"},
        {"id > 5 AND (d > #1/1/2000#) = True", "PRIMARY KEY"},
        // every column type against a literal, as the filters write them
        {"d < 37623.5", "d_ix"},
        {"amt = 12345678901234.5678", "amt_ix"},
        {"amt > -0.0001", "amt_ix"},
        {"n = 0.1", "n_ix"},
        {"code LIKE \"A*\" AND code = \"a1\"", "code_ix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const jet::Translated t = jet::translate(QStringLiteral("SELECT id FROM big WHERE ") + QLatin1String(c.where),
                                                 [&](const QString& table) { return db.connection().columns(
                                                                                    db.connection().tableName(table)); });
        jet::Stmt plan(&db.connection(), QStringLiteral("EXPLAIN QUERY PLAN ") + t.sql);
        QString detail;
        while (plan.step())
            detail += plan.value(3, jet::dbText).toString() + QLatin1Char('\n');
        EXPECT_TRUE(detail.contains(QStringLiteral("USING"))) << detail.toStdString() << t.sql.toStdString();
        EXPECT_FALSE(detail.startsWith(QStringLiteral("SCAN"))) << detail.toStdString() << t.sql.toStdString();
        if (*c.index) {
            EXPECT_TRUE(detail.contains(QLatin1String(c.index))) << detail.toStdString() << t.sql.toStdString();
        }
    }
}

// A time of day alone (a value on 12/30/1899, the day the serial counts
// from) is its time wherever it becomes text; a date without a time stays
// its date, and a date with a time is both.
TEST_F(DialectValues, ATimeOfDayAloneIsItsTimeWhereverItBecomesText)
{
    check({
        {"tm", "12:00:00 AM"},
        {"noon", "12:00:00 PM"},
        {"CSTR(tm)", "12:00:00 AM"},
        {"CSTR(noon)", "12:00:00 PM"},
        {"tm & \"\"", "12:00:00 AM"},
        {"\"at \" & noon", "at 12:00:00 PM"},
        {"CSTR(#0:00:01#)", "12:00:01 AM"},
        {"CSTR(#1/5/2000#)", "1/5/2000"},
        {"CSTR(#1/5/2000 13:30:00#)", "1/5/2000 1:30:00 PM"},
        {"CSTR(#12/30/1899#)", "12:00:00 AM"},
        {"LEN(tm)", "11"},
        {"CDATE(CSTR(tm)) = tm", "-1"},
    });
    for (const char* column : {"word", "m"}) {
        SCOPED_TRACE(column);
        for (const auto& [value, text] : {std::pair{"tm", "12:00:00 AM"}, std::pair{"noon", "12:00:00 PM"},
                                          std::pair{"#0:00:00#", "12:00:00 AM"}, std::pair{"dt", "1/2/2003"}}) {
            EXPECT_EQ(run(QStringLiteral("UPDATE t SET %1 = %2").arg(QLatin1String(column), QLatin1String(value))), QString());
            EXPECT_EQ(eval(QLatin1String(column)).toStdString(), text) << value;
        }
    }
    EXPECT_EQ(run(QStringLiteral("INSERT INTO t (k, word) VALUES (2, #0:00:00#)")), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT word FROM t WHERE k = 2")), QStringList{QStringLiteral("12:00:00 AM")});
}

} // namespace

// UCase and LCase map one character to one, as Format's ">" and "<" do: a
// character whose capital is two characters stays as it is, so no text
// changes its length.
TEST_F(DialectValues, UCaseAndLCaseMapOneCharacterToOne)
{
    check({
        {"UCase(\"straße\")", "STRAßE"},
        {"Len(UCase(\"straße\"))", "6"},
        {"UCase(\"\xEF\xAC\x81" "eld\")", "\xEF\xAC\x81" "ELD"},   // the fi ligature has no one-character capital
        {"LCase(\"ÄÖÜ\")", "äöü"},
        {"UCase(\"ǆ\")", "Ǆ"},
        {"UCase(12)", "12"},
        {"UCase(Null)", "<null>"},
        {"Format(\"straße\", \">\")", "STRAßE"},
        {"Format(\"ABC\", \"<\")", "abc"},
        {"Format(word, \">\")", "ABC"},
        {"Format(12.5, \">\")", "12.5"},
        {"Format(dt, \">\")", "1/2/2003"},
        {"Format(Null, \">\")", "<null>"},
    });
}

// A double's text has 15 significant digits whatever its size: the E form
// from 1E+15 up and below 1E-04, the plain decimal between.
TEST_F(DialectValues, ADoublesTextHasFifteenSignificantDigits)
{
    check({
        {"CDbl(\"123456789012.1234\")", "123456789012.123"},
        {"CDbl(\"999999999999.9999\")", "1000000000000"},
        {"CDbl(\"123456789012345.6\")", "123456789012346"},
        {"CDbl(\"12345678901.2345\")", "12345678901.2345"},
        {"1e15", "1E+15"},
        {"1e15 + 0.3", "1E+15"},
        {"999999999999999.9", "1E+15"},
        {"1.5e20", "1.5E+20"},
        {"0.0001", "0.0001"},
        {"0.00001", "1E-05"},
        {"-0.000012345", "-1.2345E-05"},
        {"1/3", "0.333333333333333"},
        {"2/3", "0.666666666666667"},
        {"1.7976931348623157e308", "1.79769313486232E+308"},
        {"4.9e-324", "4.94065645841247E-324"},
        {"-0", "0"},
        {"CStr(1e20 / 3)", "3.33333333333333E+19"},
    });
}

// Val reads the number at the start of a text: blanks, tabs and line feeds
// anywhere dropped, "&H" and "&O" read, an exponent read, and it stops at the
// first character that is no part of a number.
TEST_F(DialectValues, ValReadsTheNumberAtTheStartOfTheText)
{
    check({
        {"Val(\"12abc\")", "12"},
        {"Val(\"  12 34\")", "1234"},
        {"Val(\" 1615 198th Street N.E.\")", "1615198"},
        {"Val(Chr(9) & \"7\")", "7"},
        {"Val(Chr(10) & \"7\")", "7"},
        {"Val(\"1.2.3\")", "1.2"},
        {"Val(\"2.5E-3x\")", "0.0025"},
        {"Val(\"1e3\")", "1000"},
        {"Val(\"1d2\")", "100"},
        {"Val(\"1e\")", "1"},
        {"Val(\"-5\")", "-5"},
        {"Val(\"+.5\")", "0.5"},
        {"Val(\"- 5\")", "-5"},
        {"Val(\".\")", "0"},
        {"Val(\"abc\")", "0"},
        {"Val(\"\")", "0"},
        {"Val(\"&H10\")", "16"},
        {"Val(\"&hff\")", "255"},
        {"Val(\"&HFFFF\")", "-1"},
        {"Val(\"&H10000\")", "65536"},
        {"Val(\"&HFFFFFFFF\")", "-1"},
        {"Val(\"&O17\")", "15"},
        {"Val(\"&O177777\")", "-1"},
        {"Val(\"&H1G\")", "1"},
        {"Val(\"1e999\")", "error: Overflow"},
        {"Val(\"&H100000000\")", "error: Overflow"},
        {"Val(dt)", "1"},
        {"Val(Null)", "error: Invalid use of Null"},
    });
}

// Chr and Asc count in Windows-1252, the system's code page; a code outside
// it, or a character it has no code for, is refused.
TEST_F(DialectValues, ChrAndAscCountInTheSystemsCodePage)
{
    check({
        {"Chr(65)", "A"},
        {"Chr(128)", "€"},
        {"Chr(150)", "–"},
        {"Chr(255)", "ÿ"},
        {"Chr(65.5)", "B"},
        {"Chr(66.5)", "B"},
        {"Len(Chr(0))", "1"},
        {"Asc(\"€\")", "128"},
        {"Asc(\"–x\")", "150"},
        {"Asc(\"A\")", "65"},
        {"Asc(Chr(156))", "156"},
        {"Chr(256)", kInvalidCall},
        {"Chr(-1)", kInvalidCall},
        {"Chr(55296)", kInvalidCall},
        {"Chr(8364)", kInvalidCall},
        {"Asc(\"Ā\")", kInvalidCall},
        {"Asc(\"\")", kInvalidCall},
        {"Chr(Null)", "error: Invalid use of Null"},
        {"Chr(\"x\")", kMismatch},
    });
    // Nothing that is not a whole character is ever stored.
    EXPECT_EQ(run(QStringLiteral("UPDATE t SET word = Chr(55296)")).toStdString(),
              "error: Invalid procedure call or argument.");
    EXPECT_EQ(eval(QStringLiteral("word")), QStringLiteral("abc"));
}

// Lengths, starts and counts are rounded half to even, as every whole-number
// argument is, never cut.
TEST_F(DialectValues, LengthAndStartArgumentsRoundHalfToEven)
{
    check({
        {"Left(\"abc\", 1.5)", "ab"},
        {"Left(\"abc\", 2.5)", "ab"},
        {"Left(\"abcd\", 2.6)", "abc"},
        {"Right(\"abc\", 1.5)", "bc"},
        {"Right(\"abc\", 0.5)", ""},
        {"Mid(\"abcdef\", 2.5, 1)", "b"},
        {"Mid(\"abcdef\", 3.5, 1.5)", "de"},
        {"Mid(\"abcdef\", 1.6)", "bcdef"},
        {"InStr(1.5, \"abab\", \"a\")", "3"},
        {"InStr(2.5, \"abab\", \"a\")", "3"},
        {"Len(Space(2.5))", "2"},
        {"Len(Space(3.5))", "4"},
        {"Left(\"abc\", \"2\")", "ab"},
        {"Left(\"abc\", -1)", kInvalidCall},
        {"Left(\"abc\", -0.5)", ""},
        {"Mid(\"abc\", 0.5)", kInvalidCall},
        {"InStr(0.4, \"abc\", \"a\")", kInvalidCall},
        {"Left(\"abc\", \"x\")", kMismatch},
        {"Right(\"abc\", \"x\")", kMismatch},
        {"Mid(\"abc\", Null)", "error: Invalid use of Null"},
        {"InStr(Null, \"abc\", \"a\")", "error: Invalid use of Null"},
        {"Left(Null, 1)", "<null>"},
        {"Left(\"abc\", 3e9)", "error: Overflow"},
    });
}

namespace {

// Text is text on every road, whatever its shape: a text that looks like a
// stored date keeps its characters in the text functions, & and LIKE, and is
// no number when written into a number column; a date written there is its
// serial.
TEST_F(DialectValues, TextShapedLikeAStoredDateIsText)
{
    ASSERT_EQ(run(QStringLiteral("UPDATE t SET word = '2003-01-02 00:00:00', m = '2004-05-06 07:08:09'")), QString());
    check({
        {"word & \"\"", "2003-01-02 00:00:00"},
        {"UCase(m)", "2004-05-06 07:08:09"},
        {"Len(word)", "19"},
        {"Mid(word, 6, 5)", "01-02"},
        {"InStr(m, \"-05-\")", "5"},
        {"word LIKE \"2003-*\"", "-1"},
        {"m LIKE \"5/6/2004*\"", "0"},
        // a date where text is taken is its text
        {"dt & \"\"", "1/2/2003"},
        {"dt LIKE \"1/2/*\"", "-1"},
    });
    EXPECT_TRUE(run(QStringLiteral("UPDATE t SET n = word")).startsWith(QLatin1String("error: ")));
    ASSERT_EQ(run(QStringLiteral("UPDATE t SET n = dt, l = dt")), QString());
    EXPECT_EQ(eval(QStringLiteral("n")), QStringLiteral("37623"));
    EXPECT_EQ(eval(QStringLiteral("l")), QStringLiteral("37623"));
}

// A query's result column has its expression's type, whatever its first row
// holds: after a Null first row the numbers, amounts and dates keep their own
// text, and a table made by SELECT ... INTO keeps the types.
TEST_F(DialectValues, AResultColumnHasItsExpressionsType)
{
    db.execute(QStringLiteral("CREATE TABLE r (k LONG, n DOUBLE, c CURRENCY, d DATETIME)"));
    db.execute(QStringLiteral("INSERT INTO r (k, n, c, d) VALUES (1, Null, Null, Null)"), jet::dbFailOnError);
    db.execute(QStringLiteral("INSERT INTO r (k, n, c, d) VALUES (2, 1000, '12345678901234.5678', #1/2/2003 13:00#)"),
               jet::dbFailOnError);
    EXPECT_EQ(rows(QStringLiteral("SELECT n * 2, c + 0, d + 1, k * 1000000000, n > 5 FROM r ORDER BY k")),
              (QStringList{QStringLiteral("<null>|<null>|<null>|1000000000|<null>"),
                           QStringLiteral("2000|12345678901234.5678|1/3/2003 1:00:00 PM|2000000000|-1")}));
    ASSERT_EQ(run(QStringLiteral("SELECT k, n * 2 AS q, c + 0 AS a, d + 1 AS e INTO r2 FROM r ORDER BY k")), QString());
    const jet::TableDef def = db.tableDef(QStringLiteral("r2"));
    ASSERT_EQ(def.fields.size(), 4u);
    EXPECT_EQ(def.fields[1].type, jet::dbDouble);
    EXPECT_EQ(def.fields[2].type, jet::dbCurrency);
    EXPECT_EQ(def.fields[3].type, jet::dbDate);
    EXPECT_EQ(rows(QStringLiteral("SELECT q, a, e FROM r2 WHERE k = 2")),
              QStringList{QStringLiteral("2000|12345678901234.5678|1/3/2003 1:00:00 PM")});
}

// A column of a subquery has its expression's type too: a derived table's
// columns in the outer query, its columns under SELECT *, and a subquery that
// stands as a value. After a Null first row the dates are dates and the
// amounts amounts, in the rows read and in a table SELECT ... INTO makes.
TEST_F(DialectValues, AColumnOfASubqueryHasItsExpressionsType)
{
    db.execute(QStringLiteral("CREATE TABLE r (k LONG, n DOUBLE, c CURRENCY, d DATETIME)"));
    db.execute(QStringLiteral("INSERT INTO r (k, n, c, d) VALUES (1, Null, Null, Null)"), jet::dbFailOnError);
    db.execute(QStringLiteral("INSERT INTO r (k, n, c, d) VALUES (2, 1000, '2.5', #1/2/2003 13:00#)"),
               jet::dbFailOnError);
    checkRows({
        {"SELECT e + 1 AS f FROM (SELECT k, d + 1 AS e FROM r) AS x ORDER BY k",
         {QStringLiteral("<null>"), QStringLiteral("1/4/2003 1:00:00 PM")}},
        {"SELECT e, a FROM (SELECT k, d + 1 AS e, c + 0 AS a FROM r) AS x ORDER BY k",
         {QStringLiteral("<null>|<null>"), QStringLiteral("1/3/2003 1:00:00 PM|2.5")}},
        {"SELECT * FROM (SELECT k, d + 1 AS e, n * 2 AS q FROM r) AS x ORDER BY k",
         {QStringLiteral("1|<null>|<null>"), QStringLiteral("2|1/3/2003 1:00:00 PM|2000")}},
        {"SELECT k, (SELECT MAX(d) FROM r) + 1 AS e FROM r ORDER BY k",
         {QStringLiteral("1|1/3/2003 1:00:00 PM"), QStringLiteral("2|1/3/2003 1:00:00 PM")}},
    });
    ASSERT_EQ(run(QStringLiteral("SELECT e, a INTO r3 FROM (SELECT k, d + 1 AS e, c + 0 AS a FROM r) AS x ORDER BY k")),
              QString());
    const jet::TableDef def = db.tableDef(QStringLiteral("r3"));
    ASSERT_EQ(def.fields.size(), 2u);
    EXPECT_EQ(def.fields[0].type, jet::dbDate);
    EXPECT_EQ(def.fields[1].type, jet::dbCurrency);
}

// Text is text in a result column too: a text value in a date's stored form
// keeps its text whatever column it comes through. A column whose values
// differ in kind by row (IIf of a date and a text) holds each row's value as
// its text; a * over a join with a subquery types the subquery's columns.
TEST_F(DialectValues, AResultColumnNeverTakesTextForADate)
{
    db.execute(QStringLiteral("CREATE TABLE q (k LONG, s TEXT(50), d DATETIME)"));
    db.execute(QStringLiteral("INSERT INTO q (k, s, d) VALUES (1, '2003-01-02 00:00:00', #1/2/2003#)"), jet::dbFailOnError);
    db.execute(QStringLiteral("INSERT INTO q (k, s, d) VALUES (2, 'xyz', #1/3/2003#)"), jet::dbFailOnError);
    checkRows({
        {"SELECT IIf(k = 1, d, s) AS v FROM q ORDER BY k", {QStringLiteral("1/2/2003"), QStringLiteral("xyz")}},
        {"SELECT IIf(k = 2, d, s) AS v FROM q ORDER BY k",
         {QStringLiteral("2003-01-02 00:00:00"), QStringLiteral("1/3/2003")}},
        {"SELECT * FROM (SELECT k, d + 1 AS e, Trim(s) AS t FROM q) AS x INNER JOIN q ON x.k = q.k ORDER BY x.k",
         {QStringLiteral("1|1/3/2003|2003-01-02 00:00:00|1|2003-01-02 00:00:00|1/2/2003"),
          QStringLiteral("2|1/4/2003|xyz|2|xyz|1/3/2003")}},
        {"SELECT x.*, q.s FROM (SELECT k, d + 1 AS e FROM q) AS x, q WHERE x.k = q.k ORDER BY x.k",
         {QStringLiteral("1|1/3/2003|2003-01-02 00:00:00"), QStringLiteral("2|1/4/2003|xyz")}},
    });
}

// An amount that a subquery in FROM computes keeps every digit in the outer
// query: read, compared, added to, summed and stored by SELECT ... INTO.
TEST_F(DialectValues, AnAmountOfASubqueryKeepsEveryDigit)
{
    db.execute(QStringLiteral("CREATE TABLE m (k LONG, c CURRENCY)"));
    db.execute(QStringLiteral("INSERT INTO m (k, c) VALUES (1, '12345678901234.5678')"), jet::dbFailOnError);
    const struct {
        const char* sql;
        const char* value;
    } cases[] = {
        {"SELECT a FROM (SELECT c * 2 AS a FROM m)", "24691357802469.1356"},
        {"SELECT a + 1 AS b FROM (SELECT c + 0 AS a FROM m)", "12345678901235.5678"},
        {"SELECT a + 1 AS b FROM (SELECT c AS a FROM m)", "12345678901235.5678"},
        {"SELECT x.a AS z FROM (SELECT k, c + 0 AS a FROM m) AS x WHERE a = 12345678901234.5678", "12345678901234.5678"},
        {"SELECT a FROM (SELECT c AS a FROM m) WHERE a = 12345678901234.5678", "12345678901234.5678"},
        {"SELECT SUM(a) AS t FROM (SELECT c + 0 AS a FROM m)", "12345678901234.5678"},
        {"SELECT CStr(a) AS t FROM (SELECT MAX(c) AS a FROM m)", "12345678901234.5678"},
        // a subquery in a subquery
        {"SELECT b FROM (SELECT a AS b FROM (SELECT c + 0 AS a FROM m) AS y) AS z", "12345678901234.5678"},
        {"SELECT b + 1 AS e FROM (SELECT a * 2 AS b FROM (SELECT c + 0 AS a FROM m) AS y) AS z", "24691357802470.1356"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(QString::fromLatin1(c.sql)), QStringList{QString::fromLatin1(c.value)}) << c.sql;
    // under a * the subquery's amounts are compared as the amounts they are
    db.execute(QStringLiteral("CREATE TABLE n (k LONG, c CURRENCY)"));
    db.execute(QStringLiteral("INSERT INTO n (k, c) VALUES (2, 1.5)"), jet::dbFailOnError);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM (SELECT k, c + 0 AS a FROM n) AS x WHERE a = 1.5")),
              QStringList{QStringLiteral("2|1.5")});
    ASSERT_EQ(run(QStringLiteral("SELECT a INTO m2 FROM (SELECT c * 1 AS a FROM m)")), QString());
    EXPECT_EQ(db.tableDef(QStringLiteral("m2")).fields.at(0).type, jet::dbCurrency);
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM m2")), QStringList{QStringLiteral("12345678901234.5678")});
}

// Xor, Eqv and Imp as the dialect reads them: Not, And, Or, Xor, Eqv, Imp,
// each binding more tightly than the next; Null through as their tables say;
// as values (-1 and 0), as conditions and inside a function's argument.
TEST_F(DialectValues, XorEqvAndImpByTheirOrder)
{
    check({
        {"(1=1) XOR (1=2)", "-1"},
        {"(1=1) XOR (2=2)", "0"},
        {"l = 7 OR l = 8 XOR l = 7", "0"},     // (True Or False) Xor True
        {"l = 7 XOR l = 8 OR l = 7", "0"},     // True Xor (False Or True)
        {"l = 8 IMP l = 7 EQV l = 8", "-1"},   // False Imp (True Eqv False)
        {"NOT l = 7 XOR l = 7", "-1"},
        {"l = 7 AND l = 8 EQV l = 9", "-1"},
        {"Null XOR (1=1)", "<null>"},
        {"(1=2) IMP Null", "-1"},
        {"Null IMP (1=2)", "<null>"},
        {"(1=1) IMP Null", "<null>"},
        {"IIf(l = 7 XOR l = 8, 'y', 'n')", "y"},
    });
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM t WHERE l = 7 OR l = 8 XOR l = 7")), QStringList{});
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM t WHERE l = 8 IMP l = 7 EQV l = 8")), QStringList{QStringLiteral("1")});
}

// Under the outer select list's * an amount a subquery computes keeps every
// digit too: read through the recordset, compared, added to beside the *, and
// stored by SELECT * INTO; a table's own amount beside a * as well.
TEST_F(DialectValues, AnAmountOfASubqueryUnderAStarKeepsEveryDigit)
{
    db.execute(QStringLiteral("CREATE TABLE m (k LONG, c CURRENCY)"));
    db.execute(QStringLiteral("INSERT INTO m (k, c) VALUES (1, '92233720368547.5807')"), jet::dbFailOnError);
    db.execute(QStringLiteral("INSERT INTO m (k, c) VALUES (2, '-92233720368547.5808')"), jet::dbFailOnError);
    checkRows({
        {"SELECT * FROM (SELECT k, c + 0 AS a FROM m) AS x ORDER BY k",
         {QStringLiteral("1|92233720368547.5807"), QStringLiteral("2|-92233720368547.5808")}},
        {"SELECT x.* FROM (SELECT k, c * 1 AS a FROM m) AS x ORDER BY k",
         {QStringLiteral("1|92233720368547.5807"), QStringLiteral("2|-92233720368547.5808")}},
        {"SELECT *, a - 1 AS b FROM (SELECT k, c + 0 AS a FROM m) AS x WHERE k = 1",
         {QStringLiteral("1|92233720368547.5807|92233720368546.5807")}},
        {"SELECT * FROM (SELECT k, c + 0 AS a FROM m) AS x WHERE a = 92233720368547.5807",
         {QStringLiteral("1|92233720368547.5807")}},
        {"SELECT * FROM (SELECT k, c + 0 AS a FROM m) AS x WHERE a = 92233720368547.5806", {}},
        {"SELECT * FROM (SELECT b FROM (SELECT k, c * 1 AS b FROM m) AS y WHERE k = 2) AS z",
         {QStringLiteral("-92233720368547.5808")}},
        {"SELECT *, c - 1 AS d FROM m WHERE k = 1", {QStringLiteral("1|92233720368547.5807|92233720368546.5807")}},
    });
    ASSERT_EQ(run(QStringLiteral("SELECT * INTO m3 FROM (SELECT k, c + 0 AS a FROM m) AS x ORDER BY k")), QString());
    EXPECT_EQ(db.tableDef(QStringLiteral("m3")).fields.at(1).type, jet::dbCurrency);
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM m3")),
              (QStringList{QStringLiteral("92233720368547.5807"), QStringLiteral("-92233720368547.5808")}));
}

// A Currency column of a later SELECT of a UNION gives its amount, whatever
// the first SELECT's item there is; where the column cannot hold it, the
// statement is refused, never a count read as an amount.
TEST_F(DialectValues, AnAmountOfALaterSelectOfAUnionIsItsAmount)
{
    db.execute(QStringLiteral("CREATE TABLE m (k LONG, c CURRENCY)"));
    db.execute(QStringLiteral("INSERT INTO m (k, c) VALUES (1, '1.5')"), jet::dbFailOnError);
    checkRows({
        {"SELECT c + 0 AS a FROM m UNION ALL SELECT c FROM m", {QStringLiteral("1.5"), QStringLiteral("1.5")}},
        {"SELECT c FROM m UNION ALL SELECT c FROM m", {QStringLiteral("1.5"), QStringLiteral("1.5")}},
        {"SELECT CCur(2) AS a FROM m UNION ALL SELECT c FROM m UNION ALL SELECT c FROM m",
         {QStringLiteral("2"), QStringLiteral("1.5"), QStringLiteral("1.5")}},
    });
    for (const char* refused : {"SELECT k AS a FROM m UNION ALL SELECT c FROM m",
                                "SELECT * FROM (SELECT k, c + 0 AS a FROM m) AS x UNION ALL SELECT k, c FROM m"}) {
        try {
            const QStringList got = rows(QString::fromLatin1(refused));
            ADD_FAILURE() << refused << " gave " << got.join(QLatin1Char(',')).toStdString();
        } catch (const jet::JetError& e) {
            EXPECT_EQ(e.number(), jet::errTypeMismatch) << refused;
        }
    }
}

// Plans that read on after their first row (a subquery on the left of a RIGHT
// JOIN, the second SELECT of a UNION ALL) give every row when the result's
// types are learnt from it, as a recordset and as a new table.
TEST_F(DialectValues, AStatementReadOnAfterItsFirstRowGivesEveryRow)
{
    db.execute(QStringLiteral("CREATE TABLE u (id LONG, s TEXT(20), c CURRENCY)"));
    db.execute(QStringLiteral("CREATE TABLE v (id LONG, t TEXT(20))"));
    db.execute(QStringLiteral("INSERT INTO u (id, s, c) VALUES (1, 'x', 1.5)"), jet::dbFailOnError);
    db.execute(QStringLiteral("INSERT INTO u (id, s, c) VALUES (2, 'y', 2.25)"), jet::dbFailOnError);
    db.execute(QStringLiteral("INSERT INTO v (id, t) VALUES (1, 'p')"), jet::dbFailOnError);
    db.execute(QStringLiteral("INSERT INTO v (id, t) VALUES (3, 'q')"), jet::dbFailOnError);
    const RowsCase cases[] = {
        {"SELECT * FROM (SELECT id, c * 2 AS d FROM u) AS w RIGHT JOIN v ON w.id = v.id ORDER BY v.id",
         {QStringLiteral("1|3|1|p"), QStringLiteral("<null>|<null>|3|q")}},
        {"SELECT w.id, v.t & 'z' AS tz FROM (SELECT id FROM u) AS w RIGHT JOIN v ON w.id = v.id ORDER BY v.id",
         {QStringLiteral("1|pz"), QStringLiteral("<null>|qz")}},
        {"SELECT *, id + 1 AS n FROM u UNION ALL SELECT *, id + 2 FROM u",
         {QStringLiteral("1|x|1.5|2"), QStringLiteral("2|y|2.25|3"), QStringLiteral("1|x|1.5|3"),
          QStringLiteral("2|y|2.25|4")}},
        {"SELECT s, IIf(id = 1, Null, id) AS n FROM u UNION ALL SELECT t, id FROM v",
         {QStringLiteral("x|<null>"), QStringLiteral("y|2"), QStringLiteral("p|1"), QStringLiteral("q|3")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows(QString::fromLatin1(c.sql)), c.rows) << c.sql;
        const QString sql = QString::fromLatin1(c.sql);
        const qsizetype from = sql.indexOf(QLatin1String(" FROM "));
        ASSERT_EQ(run(sql.left(from) + QStringLiteral(" INTO copied") + sql.mid(from)), QString()) << c.sql;
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM copied")), c.rows) << c.sql;
        ASSERT_EQ(run(QStringLiteral("DROP TABLE copied")), QString());
    }
}

} // namespace
