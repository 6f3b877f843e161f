/*
 * Tests the conversions between engine values and their text. A date is a serial day count from
 * 12/30/1899, with the time of day as its fraction. Each date has a stored text form that sorts as
 * text and reads back exactly, a displayed form that rounds to whole seconds, and a typed form
 * that `readDateText` reads or refuses. `Value` gives its own text and rounding, and `scanNumber`
 * reads number text in a chosen comma shape.
 */
#include "platform/jet/value.h"

#include <gtest/gtest.h>

using namespace jet;

TEST(DateSerial, KnownDaysAndTimes)
{
    // Before 12/30/1899 the fraction counts away from zero too. 12/29/1899 is day -1 and 6 AM is a
    // quarter day, so the serial is -1.25, not -0.75.
    struct Case { DateParts parts; double serial; const char* display; };
    // 1/1/1900 is serial 2 because 12/30/1899 is 0 and 12/31/1899 is 1; year 100 lies 657434 days
    // before the start.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0, "12:00:00 AM"},   // midnight alone is a time, not a date
        {{1900, 1, 1, 0, 0, 0}, 2.0, "1/1/1900"},
        {{2020, 1, 5, 15, 4, 5}, 43835.0 + (15 * 3600 + 4 * 60 + 5) / 86400.0, "1/5/2020 3:04:05 PM"},
        {{1899, 12, 30, 0, 0, 1}, 1 / 86400.0, "12:00:01 AM"},
        {{1899, 12, 29, 6, 0, 0}, -1.25, "12/29/1899 6:00:00 AM"},
        {{9999, 12, 31, 23, 59, 59}, 2958465.0 + 86399 / 86400.0, "12/31/9999 11:59:59 PM"},
        {{100, 1, 1, 0, 0, 0}, -657434.0, "1/1/100"},
    };
    for (const Case& c : cases) {
        const DateTime d = toDateTime(c.parts);
        EXPECT_NEAR(d.serial, c.serial, 1e-9) << c.display;
        EXPECT_EQ(displayDate(d).toStdString(), c.display);
        // Only the year and the second are compared after the round trip back to parts.
        const DateParts back = toParts(d);
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.second, c.parts.second);
        // Exact equality, so the stored text must carry enough of the time to give back the very
        // same double.
        EXPECT_EQ(parseStoredDate(storedDate(d))->serial, d.serial);
    }
}

TEST(DateSerial, StoredFormSortsAsText)
{
    const QString a = storedDate(toDateTime({1899, 12, 29, 23, 0, 0}));
    const QString b = storedDate(toDateTime({1900, 1, 1, 0, 0, 0}));
    const QString c = storedDate(toDateTime({2001, 10, 2, 8, 0, 0}));
    // The order holds across the start day, where the serials turn negative, so stored text can be
    // sorted or compared as plain strings.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // An impossible day such as February 30 is refused, not carried over into March.
    EXPECT_FALSE(parseStoredDate(QStringLiteral("2001-02-30 00:00:00")));
    // A stored form needs its time part; the date alone does not look stored.
    EXPECT_FALSE(looksStoredDate(QStringLiteral("2001-02-03")));
}

TEST(ValueText, EngineTextForms)
{
    EXPECT_EQ(Value(3.5).toString(), QStringLiteral("3.5"));
    // Whole numbers lose their ".0", and 0.1 + 0.2 shows as 0.3, so the text uses fewer digits
    // than an exact round trip would.
    EXPECT_EQ(Value(2.0).toString(), QStringLiteral("2"));
    EXPECT_EQ(Value(0.1 + 0.2).toString(), QStringLiteral("0.3"));
    EXPECT_EQ(Value(true).toString(), QStringLiteral("True"));
    EXPECT_TRUE(Value().toString().isEmpty());
    // An empty value and an empty string give the same text but are different values.
    EXPECT_NE(Value(), Value(QString()));
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(Value(2.5).toLong(), 2);
    EXPECT_EQ(Value(3.5).toLong(), 4);
}

// Every form a date or time is typed in: what it reads as (stored form), or
// refused. A time alone falls on 12/30/1899, the day the serial counts from.
TEST(DateText, TypedFormsReadAsTheirDateOrAreRefused)
{
    // Two-digit years fall in two centuries: 03 reads as 2003 and 30 as 1930. Years outside 100 to
    // 9999 are refused even when written with four digits, as 0099 is.
    const struct {
        const char* typed;
        const char* stored;   // nullptr: refused
    } cases[] = {
        {"1/2/2003", "2003-01-02 00:00:00"},
        {"01/02/03", "2003-01-02 00:00:00"},
        {"1/2/30", "1930-01-02 00:00:00"},
        {"1-2-2003", "2003-01-02 00:00:00"},
        {"2003-01-02", "2003-01-02 00:00:00"},
        {"2003/1/2", "2003-01-02 00:00:00"},
        {"1/2/2003 10:30:00 PM", "2003-01-02 22:30:00"},
        {"1/2/2003 22:30", "2003-01-02 22:30:00"},
        {"1/2/2003 10:30PM", "2003-01-02 22:30:00"},
        {"  1/2/2003   10:30 pm ", "2003-01-02 22:30:00"},
        {"10:30:00 PM", "1899-12-30 22:30:00"},
        {"10:30 PM", "1899-12-30 22:30:00"},
        {"10 PM", "1899-12-30 22:00:00"},
        {"12:00:00 AM", "1899-12-30 00:00:00"},
        {"12:15 PM", "1899-12-30 12:15:00"},
        {"0:15 AM", "1899-12-30 00:15:00"},
        {"22:30:05", "1899-12-30 22:30:05"},
        {"7:5:3", "1899-12-30 07:05:03"},
        {"10:30 PM 1/2/2003", "2003-01-02 22:30:00"},
        {"Jan 5 2000", "2000-01-05 00:00:00"},
        {"Jan 5, 2000", "2000-01-05 00:00:00"},
        {"January 5, 2000 1:02:03 AM", "2000-01-05 01:02:03"},
        {"5-Jan-2000", "2000-01-05 00:00:00"},
        {"5-jan-00", "2000-01-05 00:00:00"},
        {"5 Sept 2000", "2000-09-05 00:00:00"},
        {"Dec 31 9999 11:59:59 PM", "9999-12-31 23:59:59"},
        {"2/29/2000", "2000-02-29 00:00:00"},
        {"2/29/2001", nullptr},
        {"13/1/2003", nullptr},
        {"1/2", nullptr},
        {"1/2-2003", nullptr},
        {"1/2/2003 25:00", nullptr},
        {"13:00 PM", nullptr},
        {"10:60", nullptr},
        {"10:30:60", nullptr},
        {"10:30 XM", nullptr},
        {"Foo 5 2000", nullptr},
        {"Jan 5", nullptr},
        {"Jan 5 2000 PM", nullptr},
        {"1/1/10000", nullptr},
        {"1/1/0099", nullptr},
        {"70000", nullptr},
        {"Yes", nullptr},
        {"", nullptr},
        {"2003-01-02T10:00", nullptr},
    };
    for (const auto& c : cases) {
        const auto d = readDateText(QString::fromLatin1(c.typed));
        if (!c.stored) {
            // A refused case that was read anyway reports the stored form it took.
            EXPECT_FALSE(d) << c.typed << " read as " << (d ? storedDate(*d).toStdString() : "");
            continue;
        }
        // ASSERT ends the test here, since the next line dereferences the result.
        ASSERT_TRUE(d) << c.typed;
        EXPECT_EQ(storedDate(*d).toStdString(), c.stored) << c.typed;
    }
}

// What the engine shows of a date reads back as the same value, for dates,
// times alone, midnight, the first and last days and days before 1899.
TEST(DateText, EveryDisplayedDateReadsBackUnchanged)
{
    // 2029 and 1930 sit at the two ends of the two-digit year range; the display writes four
    // digits, so they still read back.
    const DateParts parts[] = {
        {2003, 1, 2, 0, 0, 0},     {2003, 1, 2, 22, 30, 0},  {1899, 12, 30, 22, 30, 0}, {1899, 12, 30, 0, 0, 1},
        {1899, 12, 30, 12, 0, 0},  {1899, 12, 30, 0, 0, 0},  {1899, 12, 29, 6, 0, 0},   {1800, 6, 15, 23, 59, 59},
        {100, 1, 1, 0, 0, 0},      {9999, 12, 31, 23, 59, 59}, {2029, 12, 31, 0, 0, 0},  {1930, 1, 1, 12, 0, 0},
    };
    for (const DateParts& p : parts) {
        const DateTime d = toDateTime(p);
        const QString shown = displayDate(d);
        const auto back = readDateText(shown);
        ASSERT_TRUE(back) << shown.toStdString();
        EXPECT_EQ(back->serial, d.serial) << shown.toStdString();
    }
}

// A date keeps its time to the millisecond in its stored form, and is shown
// in whole seconds.
TEST(DateSerial, MillisecondsAreKeptAndShownInWholeSeconds)
{
    const struct {
        DateParts parts;
        const char* stored;
        const char* shown;
    } cases[] = {
        {{2003, 1, 2, 0, 0, 0, 864}, "2003-01-02 00:00:00.864", "1/2/2003 12:00:01 AM"},
        {{2003, 1, 2, 13, 0, 0, 250}, "2003-01-02 13:00:00.250", "1/2/2003 1:00:00 PM"},
        {{1899, 12, 30, 10, 30, 0, 1}, "1899-12-30 10:30:00.001", "10:30:00 AM"},
        {{1899, 12, 29, 6, 0, 0, 400}, "1899-12-29 06:00:00.400", "12/29/1899 6:00:00 AM"},
        {{1899, 12, 29, 6, 0, 0, 600}, "1899-12-29 06:00:00.600", "12/29/1899 6:00:01 AM"},
        {{2003, 1, 2, 13, 0, 0, 0}, "2003-01-02 13:00:00", "1/2/2003 1:00:00 PM"},
    };
    for (const auto& c : cases) {
        // Shown times round to the nearest second: 864 ms turns 12:00:00 into 12:00:01, and 600 ms
        // before the start day turns 6:00:00 into 6:00:01.
        const DateTime d = toDateTime(c.parts);
        EXPECT_EQ(storedDate(d).toStdString(), c.stored);
        EXPECT_EQ(displayDate(d).toStdString(), c.shown) << c.stored;
        const auto back = parseStoredDate(QString::fromLatin1(c.stored));
        ASSERT_TRUE(back) << c.stored;
        EXPECT_EQ(storedDate(*back).toStdString(), c.stored);
        // The stored text holds milliseconds only, so the serial it gives back may differ from the
        // original in the last bits.
        EXPECT_NEAR(back->serial, d.serial, 1e-12) << c.stored;
    }
    // Shown in whole seconds, the last millisecond of 9999 is a day past the
    // engine's dates, so no such date is kept.
    EXPECT_FALSE(dateInRange(toDateTime({9999, 12, 31, 23, 59, 59, 999})));
    // The serial 37623.00001 is 864 milliseconds past midnight.
    EXPECT_EQ(storedDate(DateTime{37623.00001}), QStringLiteral("2003-01-02 00:00:00.864"));
    // The fraction must be a dot followed by exactly three digits.
    for (const char* broken : {"2003-01-02 00:00:00.86", "2003-01-02 00:00:00,864", "2003-01-02 00:00:00.8640"})
        EXPECT_FALSE(parseStoredDate(QString::fromLatin1(broken))) << broken;
    // Typed fractions of one to three digits are padded to milliseconds: .25 is stored as .250. A
    // fraction needs the seconds before it.
    const struct { const char* typed; const char* stored; } typed[] = {
        {"1/2/2003 10:30:00.25", "2003-01-02 10:30:00.250"},
        {"10:30:05.5 PM", "1899-12-30 22:30:05.500"},
        {"10:30:05.125", "1899-12-30 10:30:05.125"},
        {"10:30:05.1234", nullptr},
        {"10:30.5", nullptr},
        {"10:30:05.", nullptr},
    };
    for (const auto& t : typed) {
        const auto d = readDateText(QString::fromLatin1(t.typed));
        EXPECT_EQ(d ? storedDate(*d).toStdString() : std::string("refused"), t.stored ? t.stored : "refused") << t.typed;
    }
}

// The one reader of a number's text, in each of its shapes.
TEST(NumberText, OneReaderWithAShapeForCommas)
{
    // Shapes are bit flags. `groups` joins thousand grouping with the rule that only blanks may
    // surround the number, so a tab is refused there but allowed in `plain`.
    constexpr unsigned plain = kPlainNumber, commas = kAnyCommas, groups = kThousandGroups | kBlanksOnly;
    const struct {
        const char* text;
        unsigned shape;
        // The decimal text is normalised: a leading plus and a bare trailing dot are dropped, and
        // the exponent letter is lowercased.
        const char* decimal;   // nullptr: no number of that shape
    } cases[] = {
        {" -12.5e3 ", plain, "-12.5e3"},
        {"+.5", plain, ".5"},
        {"5.", plain, "5"},
        {"1E+05", plain, "1e+05"},
        {"\t7\n", plain, "7"},
        {"1,000", plain, nullptr},
        {"1.2.3", plain, nullptr},
        {"1e", plain, nullptr},
        {".", plain, nullptr},
        {"&H10", plain, nullptr},
        {"inf", plain, nullptr},
        {"1,000.5", commas, "1000.5"},
        {"10,00", commas, "1000"},
        {"1.0,5", commas, nullptr},
        {"1,234,567", groups, "1234567"},
        {"1,23", groups, nullptr},
        {"1234,567", groups, nullptr},
        {",123", groups, nullptr},
        {"\t7", groups, nullptr},
        {" 7 ", groups, "7"},
    };
    for (const auto& c : cases) {
        const auto got = scanNumber(QString::fromLatin1(c.text), c.shape);
        // Under `commas`, commas may stand anywhere before the point ("10,00" gives 1000), but not
        // after it. Under `groups`, each group after the first must have three digits, and the
        // first must have one to three.
        EXPECT_EQ(got ? got->decimal : std::string("none"), c.decimal ? c.decimal : "none") << c.text;
    }
    // Without a shape argument the scan still marks a leading zero, such as that of "007".
    const auto zip = scanNumber(QStringLiteral("007"));
    ASSERT_TRUE(zip);
    EXPECT_TRUE(zip->leadingZero);
    // Zeros before the first non-zero digit do not count as significant, so 0.000123 has 3.
    EXPECT_EQ(scanNumber(QStringLiteral("0.000123"))->significantDigits, 3);
}
