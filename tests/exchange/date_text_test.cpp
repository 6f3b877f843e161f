/*
 * Checks that exchange::parseDateTime reads a date, a time alone, or a date followed by a time
 * under a DateSettings built from an order text and two delimiter texts, and gives no value for
 * anything else. Each case compares the parsed result with the expected Want through show(), which
 * turns both into jet::storedDate text, so a mismatch prints two readable dates and a refused text
 * reads "not a date" on both sides. The tables trace year widening, every order text, days a month
 * lacks, optional seconds and millisecond fractions, times alone on 1899-12-30, and delimiter
 * texts that are empty or longer than one character.
 */
#include "exchange/date_text.h"

#include <gtest/gtest.h>

using namespace exchange;

namespace {

// Expected calendar and clock parts of one case; a zero year stands for "no date expected", as
// kNotADate does.
struct Want { int y, m, d, hh, mm, ss; };
const Want kNotADate{0, 0, 0, 0, 0, 0};

// An empty optional turns into the same "not a date" text that show(Want) gives for kNotADate, so
// a refusal and an expected refusal compare equal as plain strings.
std::string show(const std::optional<jet::DateTime>& d)
{
    return d ? jet::storedDate(*d).toStdString() : std::string("not a date");
}

std::string show(const Want& w)
{
    // Only the year is looked at, so any Want with year zero means no date, whatever its other
    // parts hold.
    if (w.y == 0)
        return "not a date";
    // The expected parts go through jet::toDateTime and storedDate, the same path the parsed value
    // takes, so both sides are formatted alike.
    return jet::storedDate(jet::toDateTime({w.y, w.m, w.d, w.hh, w.mm, w.ss})).toStdString();
}

} // namespace

TEST(DateText, TextsAndOrders)
{
    struct Case { const char* text; const char* order; Want want; };
    // Year widening as traced below: one or two digits become 2000 plus the value up to 29 ("29" →
    // 2029, "0" → 2000) and 1900 plus it from 30 on ("30" → 1930); "0123" stays year 123, while
    // "0005" and five digits are refused. "1/2/5" under DMY gives day 1, month 2, 2005.
    const Case cases[] = {
        {"12/31/1999", "MDY", {1999, 12, 31, 0, 0, 0}},
        {"12/31/1999", "DMY", kNotADate},
        {"1/2/5", "DMY", {2005, 2, 1, 0, 0, 0}},
        {"01/02/05", "DMY", {2005, 2, 1, 0, 0, 0}},
        {"01/02/29", "DMY", {2029, 2, 1, 0, 0, 0}},
        {"01/02/30", "DMY", {1930, 2, 1, 0, 0, 0}},
        {"01/02/99", "DMY", {1999, 2, 1, 0, 0, 0}},
        {"01/02/0", "DMY", {2000, 2, 1, 0, 0, 0}},
        {"01/02/0005", "DMY", kNotADate},
        {"01/02/0123", "DMY", {123, 2, 1, 0, 0, 0}},
        {"01/02/12345", "DMY", kNotADate},
        // every order puts the parts in its own place
        {"2/2003/1", "MYD", {2003, 2, 1, 0, 0, 0}},
        {"1/2003/2", "DYM", {2003, 2, 1, 0, 0, 0}},
        {"2003/2/1", "YMD", {2003, 2, 1, 0, 0, 0}},
        {"2003/1/2", "YDM", {2003, 2, 1, 0, 0, 0}},
        {"2/1/2003", "XYZ", kNotADate},
        // a day the month lacks is no date (never carried into March)
        {"31/02/2003", "DMY", kNotADate},
        {"29/02/2001", "DMY", kNotADate},
        {"29/02/2000", "DMY", {2000, 2, 29, 0, 0, 0}},
        {"31/04/2003", "DMY", kNotADate},
        {"0/1/2003", "DMY", kNotADate},
        {"1/13/2003", "DMY", kNotADate},
        {"001/1/2003", "DMY", kNotADate},
        // with times
        {"01/02/2003 10:20", "DMY", {2003, 2, 1, 10, 20, 0}},
        {"01/02/2003 10:20:30", "DMY", {2003, 2, 1, 10, 20, 30}},
        {"01/02/2003  7:05", "DMY", {2003, 2, 1, 7, 5, 0}},
        {"01/02/2003 word", "DMY", kNotADate},
        {"01/02/2003 ", "DMY", kNotADate},
        {"01/02/2003 10:20 PM", "DMY", kNotADate},
        {"01/02/2003 10:20:30:40", "DMY", kNotADate},
        {"01/02/2003T10:20", "DMY", kNotADate},
        // a time alone falls on the zero date
        {"10:20", "MDY", {1899, 12, 30, 10, 20, 0}},
        {"7:5:3", "MDY", {1899, 12, 30, 7, 5, 3}},
        {"0:00", "MDY", {1899, 12, 30, 0, 0, 0}},
        {"23:59:59", "MDY", {1899, 12, 30, 23, 59, 59}},
        {" 10:20", "MDY", {1899, 12, 30, 10, 20, 0}},
        {"10:20", "XYZ", {1899, 12, 30, 10, 20, 0}},
        {"24:00", "MDY", kNotADate},
        {"10:60", "MDY", kNotADate},
        {"10:20:60", "MDY", kNotADate},
        {"10:", "MDY", kNotADate},
        {"10:2x", "MDY", kNotADate},
        {"10:20 PM", "MDY", kNotADate},
        // words ahead of a time are not thrown away as if they were not there
        {"Room 10:20", "MDY", kNotADate},
        {"1/2 10:20", "MDY", kNotADate},
        // neither a date nor a time
        {"", "MDY", kNotADate},
        {"abc", "MDY", kNotADate},
        {"12", "MDY", kNotADate},
        {"1/2", "MDY", kNotADate},
        {"+1/2/2003", "MDY", kNotADate},
        {"1/ 2/2003", "MDY", kNotADate},
        {"１/2/2003", "MDY", kNotADate}, // full-width digit
    };
    // A new DateSettings per case, because the order text changes from case to case while the
    // delimiters stay "/" and ":".
    for (const Case& c : cases) {
        const DateSettings s = DateSettings::fromTexts(QString::fromUtf8(c.order), QStringLiteral("/"), QStringLiteral(":"));
        // The text and the order are streamed into the failure message, so a failing row names
        // itself.
        EXPECT_EQ(show(parseDateTime(QString::fromUtf8(c.text), s)), show(c.want)) << c.text << " " << c.order;
    }
}

// Order stays DMY here and only the delimiters change: a date written with "/" is refused under
// "-", so the delimiter must match exactly.
TEST(DateText, OtherDelimiters)
{
    struct Case { const char* text; const char* dateDelim; const char* timeDelim; Want want; };
    const Case cases[] = {
        {"31-12-1999 23.15", "-", ".", {1999, 12, 31, 23, 15, 0}},
        {"12/31/1999", "-", ":", kNotADate},
        // delimiters left empty find nothing
        {"12/31/1999", "", ":", kNotADate},
        {"10:20", "/", "", kNotADate},
    };
    for (const Case& c : cases) {
        // The delimiter texts go in as given, including empty ones, so fromTexts decides what an
        // empty or long text becomes.
        const DateSettings s = DateSettings::fromTexts(QStringLiteral("DMY"), QString::fromUtf8(c.dateDelim),
                                                       QString::fromUtf8(c.timeDelim));
        EXPECT_EQ(show(parseDateTime(QString::fromUtf8(c.text), s)), show(c.want)) << c.text;
    }
}

// dateOrderFromText takes only upper-case order names ("mdy" gives nothing), and fromTexts keeps
// just the first character of a longer delimiter text ("-x" → '-') while an empty one leaves the
// delimiter unset.
TEST(DateText, OrderTexts)
{
    EXPECT_EQ(dateOrderFromText(u"YDM"), DateOrder::YDM);
    EXPECT_FALSE(dateOrderFromText(u"mdy"));
    const DateSettings s = DateSettings::fromTexts(QStringLiteral("MDY"), QStringLiteral("-x"), QString());
    EXPECT_EQ(s.dateDelimiter, QChar(u'-'));
    EXPECT_FALSE(s.timeDelimiter);
}

// Seconds with a fraction are kept to the millisecond.
TEST(DateText, FractionsOfASecondAreKept)
{
    const DateSettings s = DateSettings::fromTexts(QStringLiteral("MDY"), QStringLiteral("/"), QStringLiteral(":"));
    // One to three fraction digits become milliseconds (".5" → 500, ".25" → 250); four digits, a
    // point with no digits, or a fraction after minutes with no seconds are refused.
    const struct { const char* text; const char* stored; } cases[] = {
        {"1/2/2003 10:30:00.5", "2003-01-02 10:30:00.500"},
        {"1/2/2003 10:30:00.25", "2003-01-02 10:30:00.250"},
        {"10:30:59.999", "1899-12-30 10:30:59.999"},
        {"1/2/2003 10:30:00.1234", "not a date"},
        {"1/2/2003 10:30:00.", "not a date"},
        {"1/2/2003 10:30.5", "not a date"},
    };
    // Each result is compared with the stored text written out literally, not with a Want.
    for (const auto& c : cases)
        EXPECT_EQ(show(parseDateTime(QString::fromLatin1(c.text), s)), c.stored) << c.text;
}
