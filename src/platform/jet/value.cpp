// Value conversions and the date serial arithmetic. The serial counts days from
// 1899-12-30; before that day the integer part is negative while the fraction
// still counts forward from midnight, as the engine stores it.
#include "platform/jet/value.h"

#include <QStringDecoder>

#include "platform/jet/error.h"

#include <QLocale>

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <cmath>
#include <vector>

namespace jet {

namespace {

// Days from civil, proleptic Gregorian (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Jan and Feb are counted as the last months of the previous year, so a year runs March to
    // February and any leap day falls at its very end.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days each, so years before zero land in a
    // negative era instead of truncating toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1: m=3 gives 0 and m=1 gives (153*10+2)/5 = 306, plus
    // d-1.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifted so that 1970-01-01 is day 0; callers only use differences from kEpoch, so that
    // origin cancels out.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: takes the day count from 1970-01-01 and fills the proleptic Gregorian
// year, month and day.
void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year of the era (0..399), with the leap days of each 4, 100 and 400 year cycle taken out of
    // the count.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the next civil year, because the internal year starts in March.
    y = static_cast<int>(yy + (m <= 2));
}

// Day number of the serial's origin; for any date, daysFromCivil minus this is the integer part of
// its serial.
const std::int64_t kEpoch = daysFromCivil(1899, 12, 30);

// m must be 1..12 because it indexes dm directly; February gets 29 under the Gregorian leap rule.
int daysInMonth(int y, int m)
{
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return dm[m - 1];
}

} // namespace

// Accepts years 100..9999 only, a day that exists in its month, and times up to 23:59:59.999.
bool validDate(const DateParts& p)
{
    if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12)
        return false;
    if (p.day < 1 || p.day > daysInMonth(p.year, p.month))
        return false;
    return p.hour >= 0 && p.hour < 24 && p.minute >= 0 && p.minute < 60 && p.second >= 0 && p.second < 60
        && p.millisecond >= 0 && p.millisecond < 1000;
}

// The time is added as a fraction of 86400000 ms. Before the origin it is subtracted instead, so
// 1899-12-29 12:00 gives days -1 and fraction 0.5, which makes serial -1.5.
DateTime toDateTime(const DateParts& p)
{
    const std::int64_t days = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpoch;
    const double frac = ((p.hour * 3600 + p.minute * 60 + p.second) * 1000 + p.millisecond) / 86400000.0;
    // Negative serials keep the time as a positive fraction "behind" the day.
    return DateTime{days >= 0 ? days + frac : days - frac};
}

DateParts toParts(DateTime d, bool milliseconds)
{
    double ip = 0;
    double frac = std::modf(d.serial, &ip);
    std::int64_t days = static_cast<std::int64_t>(ip);
    frac = std::fabs(frac);
    // Without milliseconds the time is rounded to whole seconds, so 23:59:59.6 comes out as the
    // next midnight.
    const std::int64_t perSecond = milliseconds ? 1000 : 1;
    const std::int64_t perDay = 86400 * perSecond;
    std::int64_t units = static_cast<std::int64_t>(std::llround(frac * static_cast<double>(perDay)));
    // A fraction that rounds up to a full day wraps to midnight and carries one day in the
    // direction of the serial's sign.
    if (units >= perDay) {
        units -= perDay;
        days += d.serial >= 0 ? 1 : -1;
    }
    DateParts p;
    civilFromDays(days + kEpoch, p.year, p.month, p.day);
    const std::int64_t secs = units / perSecond;
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    p.millisecond = static_cast<int>(units % perSecond);
    return p;
}

// The 3e6 bound is checked first so that toParts never has to cast a huge or infinite serial; the
// year window is the same one validDate enforces.
bool dateInRange(DateTime d)
{
    if (!std::isfinite(d.serial) || std::fabs(d.serial) > 3.0e6)
        return false;
    const DateParts p = toParts(d);
    return p.year >= 100 && p.year <= 9999;
}

// A high surrogate directly followed by a low one is a pair and is skipped together; any other
// unit in D800..DFFF counts as lone.
bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        if (u <= 0xDBFF && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// Writes 'yyyy-mm-dd hh:mm:ss', adding '.mmm' only when the milliseconds are not zero, so a
// whole-second value keeps the shorter form.
QString storedDate(DateTime d)
{
    const DateParts p = toParts(d, true);
    if (p.millisecond == 0)
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute, p.second,
                             p.millisecond);
}

// Checks only the shape: '-' at 4 and 7, a blank at 10, ':' at 13 and 16, '.' at 19, and a digit
// everywhere else. Whether the date is real is left to the caller.
bool looksStoredDate(const QString& s)
{
    if (!storedDateLength(s.size()))
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool sep = i == 4 || i == 7 || i == 10 || i == 13 || i == 16 || i == 19;
        if (sep) {
            const char want = (i == 4 || i == 7) ? '-' : i == 10 ? ' ' : i == 19 ? '.' : ':';
            if (c != QLatin1Char(want))
                return false;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

std::optional<DateTime> parseStoredDate(const QString& s)
{
    if (!looksStoredDate(s))
        return std::nullopt;
    // Reads n digits starting at `at`; looksStoredDate has already guaranteed that each one is
    // 0..9.
    auto number = [&s](int at, int n) {
        int v = 0;
        for (int i = at; i < at + n; ++i)
            v = v * 10 + (s[i].unicode() - u'0');
        return v;
    };
    DateParts p;
    p.year = number(0, 4);
    p.month = number(5, 2);
    p.day = number(8, 2);
    p.hour = number(11, 2);
    p.minute = number(14, 2);
    p.second = number(17, 2);
    // Only the 23-character form has a millisecond field, at positions 20..22.
    p.millisecond = s.size() == 23 ? number(20, 3) : 0;
    // Catches well-shaped dates that do not exist, such as "2023-02-30 00:00:00".
    if (!validDate(p))
        return std::nullopt;
    return toDateTime(p);
}

// True when the serial's date part is day 0, for example 0.75, which is 1899-12-30 18:00.
bool isTimeOfDay(DateTime d)
{
    const DateParts p = toParts(d);
    return p.year == 1899 && p.month == 12 && p.day == 30;
}

// The date is written as m/d/yyyy and the time on a 12-hour clock. Serial 0.75 gives only "6:00:00
// PM", and a whole-day serial gives only its date.
QString displayDate(DateTime d)
{
    const DateParts p = toParts(d);
    // Midnight of day 0 (serial 0) is "12:00:00 AM", never the date 12/30/1899.
    const bool hasDate = !isTimeOfDay(d);
    const bool hasTime = p.hour || p.minute || p.second || !hasDate;
    QString out;
    if (hasDate)
        out = QString::asprintf("%d/%d/%d", p.month, p.day, p.year);
    if (hasTime) {
        // Hours 0 and 12 both show as 12, and AM or PM tells them apart.
        const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::asprintf("%d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
    }
    return out;
}

namespace {

// One piece of a typed date: a run of digits, a run of letters, or one
// separator character (a run of blanks counts as one blank).
struct DatePiece {
    // Digits and Letters are runs, while Sep is one punctuation character or a whole run of blanks
    // stored as ' '.
    enum Kind { Digits, Letters, Sep } kind;
    QStringView text;
    QChar sep;
    int value = 0;   // Digits: the number, capped so it cannot overflow
};

// Any character other than ASCII digits, letters, blanks, tabs and / - , : . rejects the whole
// text. For example, "Jan 5, 2000" splits into Letters, Sep ' ', Digits 5, Sep ',', Sep ' ',
// Digits 2000.
bool splitDatePieces(QStringView s, std::vector<DatePiece>& out)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        const qsizetype start = i;
        if (c >= u'0' && c <= u'9') {
            int v = 0;
            while (i < n && s[i] >= u'0' && s[i] <= u'9') {
                // The cap of 1000000 keeps a long run of digits from overflowing int; such a value
                // later fails the range checks anyway.
                v = std::min(v * 10 + (s[i].unicode() - u'0'), 1000000);
                ++i;
            }
            out.push_back({DatePiece::Digits, s.sliced(start, i - start), QChar(), v});
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            while (i < n && ((s[i] >= u'a' && s[i] <= u'z') || (s[i] >= u'A' && s[i] <= u'Z')))
                ++i;
            out.push_back({DatePiece::Letters, s.sliced(start, i - start), QChar(), 0});
        } else if (c == u' ' || c == u'\t') {
            while (i < n && (s[i] == u' ' || s[i] == u'\t'))
                ++i;
            out.push_back({DatePiece::Sep, s.sliced(start, i - start), QChar(u' '), 0});
        } else if (c == u'/' || c == u'-' || c == u',' || c == u':' || c == u'.') {
            ++i;
            out.push_back({DatePiece::Sep, s.sliced(start, 1), c, 0});
        } else {
            return false;
        }
    }
    return true;
}

/// The month of an English month name or its first three letters (and
/// "Sept"), 0 for any other word.
int monthOfName(QStringView w)
{
    static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    // Words of fewer than three letters never match, so "Ma" is not May; "Sep" matches through the
    // three-letter check.
    if (w.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const QLatin1StringView full(names[m]);
        if (w.compare(full, Qt::CaseInsensitive) == 0 || w.compare(full.first(3), Qt::CaseInsensitive) == 0)
            return m + 1;
    }
    return w.compare(QLatin1StringView("sept"), Qt::CaseInsensitive) == 0 ? 9 : 0;
}

bool isDigits(const DatePiece& p, qsizetype minLen, qsizetype maxLen)
{
    return p.kind == DatePiece::Digits && p.text.size() >= minLen && p.text.size() <= maxLen;
}

bool isSep(const DatePiece& p, char c) { return p.kind == DatePiece::Sep && p.sep == QLatin1Char(c); }

/// A year as written: one or two digits in the window 1930 to 2029.
int yearOf(const DatePiece& p) { return p.text.size() <= 2 ? (p.value < 30 ? 2000 + p.value : 1900 + p.value) : p.value; }

/// The time among the pieces: [first, last) is what it takes, hour, minute
/// and second are filled. False when the pieces hold no time or a broken one.
bool findTime(const std::vector<DatePiece>& v, size_t& first, size_t& last, DateParts& p)
{
    // Uses the first ':' only. When there is no colon, the last letter word that is not a month
    // name is taken as the AM/PM marker after an hour.
    const size_t n = v.size();
    size_t colon = n;
    for (size_t i = 0; i < n; ++i)
        if (isSep(v[i], ':')) {
            colon = i;
            break;
        }
    size_t end = 0;
    if (colon < n) {
        // Hour and minute must each be 1 or 2 digits sitting right beside the colon.
        if (colon == 0 || colon + 1 >= n || !isDigits(v[colon - 1], 1, 2) || !isDigits(v[colon + 1], 1, 2))
            return false;
        first = colon - 1;
        p.hour = v[first].value;
        p.minute = v[colon + 1].value;
        end = colon + 2;
        if (end < n && isSep(v[end], ':')) {
            if (end + 1 >= n || !isDigits(v[end + 1], 1, 2))
                return false;
            p.second = v[end + 1].value;
            end += 2;
            // A fraction of the second, kept to the millisecond.
            if (end < n && isSep(v[end], '.')) {
                if (end + 1 >= n || !isDigits(v[end + 1], 1, 3))
                    return false;
                // A fraction of the second is scaled to milliseconds by its length: ".5" gives
                // 500, ".05" gives 50, ".005" gives 5.
                p.millisecond = v[end + 1].value * (v[end + 1].text.size() == 1 ? 100 : v[end + 1].text.size() == 2 ? 10 : 1);
                end += 2;
            }
        }
    } else {
        // "10 PM": an hour with AM or PM only.
        size_t w = n;
        for (size_t i = 0; i < n; ++i)
            if (v[i].kind == DatePiece::Letters && monthOfName(v[i].text) == 0)
                w = i;
        // Returning true without touching first and last means there is no time, and they keep the
        // caller's "none" value.
        if (w == n)
            return true;   // no time at all
        size_t h = w;
        if (h > 0 && isSep(v[h - 1], ' '))
            --h;
        if (h == 0 || !isDigits(v[h - 1], 1, 2))
            return false;
        first = h - 1;
        p.hour = v[first].value;
        end = first + 1;
    }
    // The hour must either begin the text or follow a blank, so a date's digits cannot be read as
    // an hour.
    if (first > 0 && !isSep(v[first - 1], ' '))
        return false;   // "2003-10:30": the hour must stand apart
    // AM or PM, with or without a blank before it.
    size_t k = end;
    if (k < n && isSep(v[k], ' '))
        ++k;
    if (k < n && v[k].kind == DatePiece::Letters) {
        const QStringView w = v[k].text;
        const bool am = w.compare(QLatin1StringView("AM"), Qt::CaseInsensitive) == 0;
        const bool pm = w.compare(QLatin1StringView("PM"), Qt::CaseInsensitive) == 0;
        if (am || pm) {
            // With AM or PM the hour must be 0..12. 12 AM becomes 0, 12 PM stays 12, and 1 PM
            // becomes 13.
            if (p.hour > 12)
                return false;
            p.hour = p.hour % 12 + (pm ? 12 : 0);
            end = k + 1;
        }
    }
    // Only a blank may follow the time, so "10:30x" is rejected.
    if (end < n && !isSep(v[end], ' '))
        return false;
    last = end;
    // The minute and second ranges are checked here, after the AM/PM adjustment has been made to
    // the hour.
    return p.minute < 60 && p.second < 60 && p.hour < 24;
}

/// The date of the pieces [a, b) (no blanks at either end).
bool readDatePart(const std::vector<DatePiece>& v, size_t a, size_t b, DateParts& p)
{
    // The words and numbers, and what stands between each two of them.
    std::vector<const DatePiece*> items;
    // gaps[k] holds the non-blank separators between item k and item k+1; a gap made only of
    // blanks stays as an empty string.
    std::vector<QString> gaps;
    for (size_t i = a; i < b; ++i) {
        if (v[i].kind == DatePiece::Sep) {
            // A separator before the first item is rejected.
            if (items.empty())
                return false;
            if (gaps.size() < items.size())
                gaps.emplace_back();
            if (v[i].sep != QLatin1Char(' '))
                gaps.back() += v[i].sep;
            continue;
        }
        // Two items with no separator between them fail, such as Digits followed directly by
        // Letters in "5Jan".
        if (!items.empty() && gaps.size() != items.size())
            return false;   // two items with nothing between them
        items.push_back(&v[i]);
    }
    // Exactly three items and two gaps are required, so a trailing separator (which would make a
    // third gap) or a missing part fails.
    if (items.size() != 3 || gaps.size() != 2)
        return false;
    const DatePiece &x = *items[0], &y = *items[1], &z = *items[2];
    if (x.kind == DatePiece::Digits && y.kind == DatePiece::Digits && z.kind == DatePiece::Digits) {
        // m/d/y or y-m-d: one separator, the same twice.
        if (gaps[0] != gaps[1] || (gaps[0] != QLatin1String("/") && gaps[0] != QLatin1String("-")))
            return false;
        // A leading 4-digit number means year-month-day order; otherwise the order is
        // month/day/year.
        if (isDigits(x, 4, 4)) {
            if (!isDigits(y, 1, 2) || !isDigits(z, 1, 2))
                return false;
            p.year = x.value;
            p.month = y.value;
            p.day = z.value;
            return true;
        }
        if (!isDigits(x, 1, 2) || !isDigits(y, 1, 2) || !isDigits(z, 1, 4))
            return false;
        p.month = x.value;
        p.day = y.value;
        p.year = yearOf(z);
        return true;
    }
    // With the month's name: "Jan 5 2000", "Jan 5, 2000", "5-Jan-2000".
    auto gapOk = [](const QString& g) {
        // Named-month gaps may be a blank, ',' , '-' or '/', and the two gaps may differ. ", "
        // collects into ",".
        return g.isEmpty() || g == QLatin1String(",") || g == QLatin1String("-") || g == QLatin1String("/");
    };
    if (!gapOk(gaps[0]) || !gapOk(gaps[1]))
        return false;
    const DatePiece* month = nullptr;
    const DatePiece* day = nullptr;
    // The month name may come first ("Jan 5") or second ("5-Jan"). The year is always last and has
    // 2 or 4 digits. Whether the day fits the month is left to validDate.
    if (x.kind == DatePiece::Letters && y.kind == DatePiece::Digits) {
        month = &x;
        day = &y;
    } else if (x.kind == DatePiece::Digits && y.kind == DatePiece::Letters) {
        day = &x;
        month = &y;
    } else {
        return false;
    }
    p.month = monthOfName(month->text);
    if (p.month == 0 || !isDigits(*day, 1, 2) || !(isDigits(z, 4, 4) || isDigits(z, 2, 2)))
        return false;
    p.day = day->value;
    p.year = yearOf(z);
    return true;
}

} // namespace

// Reads typed date and time text. A time with no date keeps the date fields' DateParts defaults; a
// date with no time has no time set.
std::optional<DateTime> readDateText(QStringView text)
{
    const QStringView s = text.trimmed();
    // An empty text, or one longer than 64 characters after trimming, is refused before it is
    // split.
    if (s.isEmpty() || s.size() > 64)
        return std::nullopt;
    std::vector<DatePiece> v;
    v.reserve(16);
    if (!splitDatePieces(s, v))
        return std::nullopt;
    DateParts p;
    // v.size() stands for "no time found"; findTime only moves these when it finds one.
    size_t tFirst = v.size(), tLast = v.size();
    if (!findTime(v, tFirst, tLast, p))
        return std::nullopt;
    // The date stands before the time or after it, apart by a blank.
    size_t a = 0, b = v.size();
    if (tFirst < v.size()) {
        // A date before the time ends one piece short of it, skipping the blank; in that case the
        // time must run to the end. In "1/5/2000 3:04 PM" the date is the pieces before "3".
        if (tFirst > 0) {
            b = tFirst - 1;   // before the blank
            if (tLast < v.size())
                return std::nullopt;
        } else {
            // When the time comes first, the date starts after the blank that follows it. If the
            // time runs to the end, a equals b and there is no date.
            a = tLast < v.size() ? tLast + 1 : tLast;
        }
    }
    const bool hasTime = tFirst < v.size();
    if (a < b) {
        DateParts d;
        if (!readDatePart(v, a, b, d))
            return std::nullopt;
        p.year = d.year;
        p.month = d.month;
        p.day = d.day;
    } else if (!hasTime) {
        return std::nullopt;
    }
    if (!validDate(p))
        return std::nullopt;
    return toDateTime(p);
}

namespace {

// Lets scanNumberIn read UTF-16 and byte text through a single template; bytes are read as
// unsigned so that high bytes are never taken as digits or signs.
char16_t unitAt(QStringView t, qsizetype k) { return t[k].unicode(); }
char16_t unitAt(std::string_view t, qsizetype k) { return static_cast<unsigned char>(t[size_t(k)]); }

// Validates a number against the comma rules in shape and produces a plain decimal form: '-'?,
// digits, ('.' digits)?, ('e' sign? digits)?. A '+' is dropped and commas are removed.
template <class View>
std::optional<NumberText> scanNumberIn(View text, unsigned shape)
{
    const qsizetype size = static_cast<qsizetype>(text.size());
    auto blank = [&](qsizetype k) {
        const char16_t c = unitAt(text, k);
        // With kBlanksOnly only ' ' is trimmed; otherwise any Unicode space at either end is
        // trimmed.
        return c == u' ' || (!(shape & kBlanksOnly) && QChar::isSpace(c));
    };
    qsizetype i = 0, n = size;
    while (i < n && blank(i))
        ++i;
    while (n > i && blank(n - 1))
        --n;
    // Empty text after trimming, or text longer than 400 characters, is refused.
    if (n == i || n - i > 400)
        return std::nullopt;
    auto digit = [&](qsizetype k) { return k < n && unitAt(text, k) >= u'0' && unitAt(text, k) <= u'9'; };
    NumberText out;
    std::string& a = out.decimal;
    a.reserve(static_cast<size_t>(n - i));
    if (unitAt(text, i) == u'+' || unitAt(text, i) == u'-') {
        if (unitAt(text, i) == u'-')
            a.push_back('-');
        ++i;
    }
    int digits = 0;
    auto take = [&](qsizetype k) {
        const char c = static_cast<char>(unitAt(text, k));
        a.push_back(c);
        // Leading zeros do not count as significant, even after the point: "0.050" has 2
        // significant digits out of 4 digits.
        if (c != '0' || out.significantDigits > 0)
            ++out.significantDigits;
        ++digits;
    };
    // The whole digits, with the commas the shape allows.
    const qsizetype wholeStart = i;
    int group = 0;
    bool grouped = false;
    while (digit(i) || (i < n && unitAt(text, i) == u',' && (shape & (kAnyCommas | kThousandGroups)))) {
        if (unitAt(text, i) == u',') {
            // Thousand groups: the first group is 1..3 digits and every later group exactly 3,
            // with no leading or doubled comma. "1,234,567" passes; "12,34" and "1234,567" fail.
            if ((shape & kThousandGroups) && (group == 0 || (grouped && group != 3) || (!grouped && group > 3)))
                return std::nullopt;
            grouped = true;
            group = 0;
        } else {
            take(i);
            ++group;
        }
        ++i;
    }
    if ((shape & kThousandGroups) && grouped && group != 3)
        return std::nullopt;
    // Set only when there are more whole digits than one, so "05" is true while "0" and "0.5" are
    // false.
    out.leadingZero = digits > 1 && unitAt(text, wholeStart) == u'0';
    if (i < n && unitAt(text, i) == u'.') {
        a.push_back('.');
        ++i;
        while (digit(i))
            take(i++);
    }
    // A number needs at least one digit, whole or fractional, so ".5" is read but "." and "-" are
    // not.
    if (digits == 0)
        return std::nullopt;
    if (a.back() == '.')
        a.pop_back();   // "5." reads as 5
    if (i < n && (unitAt(text, i) == u'e' || unitAt(text, i) == u'E')) {
        a.push_back('e');
        ++i;
        if (i < n && (unitAt(text, i) == u'+' || unitAt(text, i) == u'-'))
            a.push_back(static_cast<char>(unitAt(text, i++)));
        // An 'e' must be followed by digits, so "1e" and "1e+" fail.
        if (!digit(i))
            return std::nullopt;
        while (digit(i))
            a.push_back(static_cast<char>(unitAt(text, i++)));
    }
    // Anything left over that is not part of the number, such as a second point or a letter,
    // rejects the whole text.
    if (i != n)
        return std::nullopt;
    return out;
}

} // namespace

NumberRead doubleOfNumber(const NumberText& number, double& out)
{
    const std::string& a = number.decimal;
    const auto res = std::from_chars(a.data(), a.data() + a.size(), out);
    // An overflow whose exponent is negative is an underflow and reads as 0, for example "1e-400";
    // any other overflow is TooLarge.
    if (res.ec == std::errc::result_out_of_range) {
        const size_t e = a.find('e');
        if (e != std::string::npos && e + 1 < a.size() && a[e + 1] == '-') {
            out = 0;   // too small to hold: zero
            return NumberRead::Number;
        }
        return NumberRead::TooLarge;
    }
    if (res.ec != std::errc() || !std::isfinite(out))
        return NumberRead::NotNumber;
    return NumberRead::Number;
}

// Converts decimal text into a count of ten-thousandths exactly, with no double involved, rounding
// the fifth decimal half to even.
std::optional<Currency> currencyOfDecimal(std::string_view text)
{
    const auto scanned = scanNumberIn(text, kPlainNumber);
    if (!scanned)
        return std::nullopt;
    // The scanned form: '-'?, digits, ('.' digits)?, ('e' sign? digits)?.
    const std::string& t = scanned->decimal;
    size_t i = 0;
    const size_t n = t.size();
    // t is never empty here, because a successful scan always holds at least one digit.
    const bool negative = t[0] == '-';
    if (negative)
        ++i;
    std::string digits;
    long fraction = 0;
    bool point = false;
    for (; i < n && t[i] != 'e'; ++i) {
        if (t[i] == '.') {
            point = true;
            continue;
        }
        // Leading zeros are dropped from digits, but after the point they still count as decimal
        // places: "0.05" gives digits "5" and fraction 2.
        if (digits.empty() && t[i] == '0') {
            if (point)
                ++fraction;   // a leading zero after the point still counts
            continue;
        }
        digits.push_back(t[i]);
        if (point)
            ++fraction;
    }
    long exponent = 0;
    if (i < n) {
        ++i;
        bool negExp = false;
        if (t[i] == '+' || t[i] == '-')
            negExp = t[i++] == '-';
        for (; i < n; ++i)
            exponent = std::min(exponent * 10 + (t[i] - '0'), 100000L);
        if (negExp)
            exponent = -exponent;
    }
    // value = digits * 10^(exponent - fraction); units of 1/10000 = digits * 10^shift
    const long shift = exponent - fraction + 4;
    using Big = __int128;
    const Big limit = static_cast<Big>(kCurrencyMaxUnits);
    Big units = 0;
    if (digits.empty()) {
        units = 0;
    } else if (shift >= 0) {
        // More than 19 digits cannot fit an int64 count, so the test rejects them before any
        // multiplying.
        if (static_cast<long>(digits.size()) + shift > 19)
            return std::nullopt;
        for (char c : digits)
            units = units * 10 + (c - '0');
        for (long k = 0; k < shift; ++k)
            units *= 10;
    } else {
        const size_t drop = static_cast<size_t>(-shift);
        const size_t keep = drop >= digits.size() ? 0 : digits.size() - drop;
        if (keep > 19)
            return std::nullopt;
        for (size_t k = 0; k < keep; ++k)
            units = units * 10 + (digits[k] - '0');
        // When drop exceeds the digit count, the value is below 0.00001 and stays 0. Otherwise
        // "0.00015" gives digits "15": 1 is kept and 5 is dropped, and because 1 is odd it rounds
        // up to 2 units.
        if (drop <= digits.size()) {
            // Half to even on the first digit dropped and the rest after it.
            const char first = digits[keep];
            const bool restNonZero = digits.find_first_not_of('0', keep + 1) != std::string::npos;
            if (first > '5' || (first == '5' && (restNonZero || (units % 2) == 1)))
                ++units;
        }
    }
    // A negative count may go one step further than the positive limit.
    if (units > limit + (negative ? 1 : 0))
        return std::nullopt;
    return Currency{static_cast<std::int64_t>(negative ? -units : units)};
}

std::optional<Currency> currencyOf(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    char text[64];
    // to_chars gives the shortest text that reads back as d, so 0.1 becomes exactly 1000 units and
    // not a binary-noise value.
    const auto written = std::to_chars(text, text + sizeof text, d);
    if (written.ec != std::errc())
        return std::nullopt;
    return currencyOfDecimal(std::string_view(text, static_cast<size_t>(written.ptr - text)));
}

namespace {

/// "-12.3400" for -123400: the whole digits and all four decimals.
int currencyDigits(Currency c, char (&text)[32])
{
    // Subtracting in unsigned arithmetic gives the magnitude even for the most negative int64,
    // which has no positive counterpart.
    const std::uint64_t mag = c.units < 0 ? 0 - static_cast<std::uint64_t>(c.units) : static_cast<std::uint64_t>(c.units);
    return std::snprintf(text, sizeof text, "%s%llu.%04llu", c.units < 0 ? "-" : "",
                         static_cast<unsigned long long>(mag / 10000), static_cast<unsigned long long>(mag % 10000));
}

std::optional<Currency> currencyOfBig(__int128 units)
{
    // Sums, differences and products are worked out in __int128, so they can be checked against
    // the range before they are narrowed.
    if (units > kCurrencyMaxUnits || units < kCurrencyMinUnits)
        return std::nullopt;
    return Currency{static_cast<std::int64_t>(units)};
}

} // namespace

double currencyDouble(Currency c)
{
    // 9999999999999999 ten-thousandths is 999999999999.9999: the count as a
    // double divided by 10000 would round twice and give 1E+12.
    char text[32];
    const int len = currencyDigits(c, text);
    double out = 0;
    // Parsing the decimal text rounds only once, to the nearest double.
    std::from_chars(text, text + len, out);
    return out;
}

QString currencyText(Currency c)
{
    char text[32];
    int len = currencyDigits(c, text);
    // Trailing zeros and then a bare point are trimmed: 123400 gives "12.34", 10000 gives "1", and
    // 0 gives "0".
    while (text[len - 1] == '0')
        --len;
    if (text[len - 1] == '.')
        --len;
    return QString::fromLatin1(text, len);
}

std::optional<Currency> currencySum(Currency a, Currency b)
{
    return currencyOfBig(static_cast<__int128>(a.units) + b.units);
}

std::optional<Currency> currencyDifference(Currency a, Currency b)
{
    return currencyOfBig(static_cast<__int128>(a.units) - b.units);
}

std::optional<Currency> currencyProduct(Currency a, Currency b)
{
    // The product of two counts is in hundred-millionths: back to four
    // decimals, half to even.
    const __int128 p = static_cast<__int128>(a.units) * b.units;
    // C++ division truncates toward zero, so the rounding step moves away from zero by the
    // product's sign. 15000 * 1 = 15000 gives q=1 and r=5000; that is a tie with q odd, so the
    // result is 2.
    __int128 q = p / 10000;
    const __int128 r = p % 10000;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > 10000 || (twice == 10000 && (q % 2) != 0))
        q += p < 0 ? -1 : 1;
    return currencyOfBig(q);
}

std::optional<Currency> currencyOfWhole(std::int64_t n)
{
    // The multiply is done in __int128, so a large n is caught by the range check instead of
    // overflowing.
    return currencyOfBig(static_cast<__int128>(n) * 10000);
}

QByteArray currencyBlob(Currency c)
{
    QByteArray b(9, Qt::Uninitialized);
    b[0] = 'C';
    // Flipping the sign bit and writing the bytes big-endian makes byte-by-byte order match
    // numeric order: -1 becomes 7F..FF and 0 becomes 80..00, behind the 'C' tag.
    const std::uint64_t u = static_cast<std::uint64_t>(c.units) ^ (std::uint64_t(1) << 63);
    for (int i = 0; i < 8; ++i)
        b[1 + i] = static_cast<char>((u >> (56 - 8 * i)) & 0xff);
    return b;
}

std::optional<Currency> currencyOfBlob(const void* p, int n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    // Only a 9-byte blob tagged 'C' is taken; anything else is not a Currency blob.
    if (n != 9 || !b || b[0] != 'C')
        return std::nullopt;
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | b[1 + i];
    return Currency{static_cast<std::int64_t>(u ^ (std::uint64_t(1) << 63))};
}

int compareCurrency(Currency c, double d)
{
    // A NaN sorts below every Currency, so the Currency compares greater.
    if (std::isnan(d))
        return 1;
    // An int64 count of ten-thousandths stays below 1e15 in amount, so any double beyond ±1e16
    // lies outside the whole range.
    if (d >= 1e16)
        return -1;
    if (d <= -1e16)
        return 1;
    // The double's shortest decimal, scaled to ten-thousandths without
    // rounding: compared as two exact numbers.
    char text[512];   // the longest fixed form of a double is some 330 characters
    // The fixed form gives the double's shortest decimal with no exponent, so its digits can be
    // read into an exact count directly.
    const auto written = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed);
    if (written.ec != std::errc())
        return c.units < 0 ? -1 : 1;
    const std::string_view t(text, static_cast<size_t>(written.ptr - text));
    const size_t point = t.find('.');
    const std::string_view whole = t.substr(0, point);
    const std::string_view frac = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    bool negative = false;
    __int128 w = 0;
    for (char ch : whole) {
        if (ch == '-')
            negative = true;
        else
            w = w * 10 + (ch - '0');
    }
    __int128 units = w * 10000;
    __int128 scale = 1000;
    for (size_t k = 0; k < frac.size() && k < 4; ++k, scale /= 10)
        units += (frac[k] - '0') * scale;
    // beyond marks nonzero digits past the fourth decimal: for 1.23456, units is 12345 and beyond
    // is true, so a count of 12345 compares as smaller.
    const bool beyond = frac.size() > 4 && frac.substr(4).find_first_not_of('0') != std::string_view::npos;
    // |d| = units + beyond (a fraction of a ten-thousandth more)
    const __int128 mine = c.units;
    if (!negative) {
        if (mine < units) return -1;
        if (mine > units) return 1;
        return beyond ? -1 : 0;
    }
    // For a negative d the extra digits make it more negative. For -1.23456 the value lies below
    // -12345 units, so a count of -12345 compares as greater.
    const __int128 neg = -units;
    if (mine < neg) return -1;
    if (mine > neg) return 1;
    return beyond ? 1 : 0;
}

char* writeNumberText(double d, char* out)
{
    if (std::isnan(d))
        return std::copy_n("NaN", 3, out);
    if (std::isinf(d))
        return d > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
    // Both 0 and -0 are written as "0", so no minus sign appears on zero.
    if (d == 0) {
        *out = '0';   // -0 too
        return out + 1;
    }
    // printf's %g with 15 digits is the rule itself: 15 significant digits,
    // no trailing zeros, E form from 1E+15 up and below 1E-04, an exponent of
    // two digits at least.
    char* end = std::to_chars(out, out + kNumberTextRoom, d, std::chars_format::general, 15).ptr;
    std::replace(out, end, 'e', 'E');
    return end;
}

QString numberText(double d)
{
    char text[kNumberTextRoom];
    return QString::fromLatin1(text, writeNumberText(d, text) - text);
}

QString sqlNumber(double d)
{
    if (!std::isfinite(d))
        throw JetError(errTypeMismatch, QStringLiteral("Type mismatch"));
    // Integral values below 2^53 are written as integer literals: 3.0 gives "3". Other values get
    // their shortest round-trip form, and a non-finite value throws Type mismatch.
    if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
        return QString::number(static_cast<std::int64_t>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

std::optional<NumberText> scanNumber(QStringView text, unsigned shape) { return scanNumberIn(text, shape); }

std::optional<double> readTypedNumber(const QString& typed)
{
    double d = 0;
    if (readNumberText(typed, d) != NumberRead::Number)
        return std::nullopt;
    return d;
}

NumberRead readNumberText(const QString& text, double& out, unsigned shape)
{
    const auto scanned = scanNumber(text, shape);
    if (!scanned)
        return NumberRead::NotNumber;
    return doubleOfNumber(*scanned, out);
}

NumberRead readCurrencyText(QStringView text, Currency& out)
{
    // Commas anywhere in the whole part are accepted. A text that is a number but falls outside
    // Currency's range is reported as TooLarge.
    const auto scanned = scanNumber(text, kAnyCommas);
    if (!scanned)
        return NumberRead::NotNumber;
    const auto c = currencyOfDecimal(scanned->decimal);
    if (!c)
        return NumberRead::TooLarge;
    out = *c;
    return NumberRead::Number;
}

double singleValue(double d)
{
    // The value is narrowed to float and then reread from the float's shortest decimal, so 0.1
    // comes back as 0.1 and not as the float's full binary expansion.
    const float f = static_cast<float>(d);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, f);
    double out = f;
    if (written.ec == std::errc())
        std::from_chars(text, written.ptr, out);
    return out;
}

std::optional<bool> readYesNoWord(const QString& text)
{
    // Only the whole trimmed word counts, matched case-insensitively; any other text gives no
    // answer.
    const QString t = text.trimmed();
    for (const char* yes : {"True", "Yes", "On"})
        if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* no : {"False", "No", "Off"})
        if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
            return false;
    return std::nullopt;
}

bool Value::toBool() const
{
    switch (kind()) {
    case Kind::Null: return false;
    case Kind::Bool: return std::get<bool>(v_);
    case Kind::Long: return std::get<std::int64_t>(v_) != 0;
    case Kind::Double: return std::get<double>(v_) != 0.0;
    case Kind::Date: return std::get<DateTime>(v_).serial != 0.0;
    case Kind::Currency: return std::get<Currency>(v_).units != 0;
    case Kind::Text: {
        const QString& s = std::get<QString>(v_);
        // Text is true when it is the word "true" in any case, or a number other than zero; any
        // other text, "Yes" included, is false.
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        double d = 0;
        return readNumberText(s, d) == NumberRead::Number && d != 0.0;
    }
    }
    return false;
}

std::int64_t Value::toLong() const
{
    switch (kind()) {
    // True converts to -1 and False to 0.
    case Kind::Bool: return std::get<bool>(v_) ? -1 : 0;
    case Kind::Long: return std::get<std::int64_t>(v_);
    // nearbyint follows the current rounding mode, which by default is half to even: 2.5 gives 2
    // and 3.5 gives 4.
    case Kind::Double: return static_cast<std::int64_t>(std::nearbyint(std::get<double>(v_)));
    case Kind::Currency: {
        // Half to even on the exact amount.
        const std::int64_t u = std::get<Currency>(v_).units;
        std::int64_t q = u / 10000;
        const std::int64_t r = u % 10000;
        const std::int64_t twice = (r < 0 ? -r : r) * 2;
        // 25000 units gives q=2 on a tie, which stays 2 because it is even; 35000 gives q=3, which
        // becomes 4.
        if (twice > 10000 || (twice == 10000 && (q % 2) != 0))
            q += u < 0 ? -1 : 1;
        return q;
    }
    case Kind::Date: return static_cast<std::int64_t>(std::nearbyint(std::get<DateTime>(v_).serial));
    case Kind::Text: {
        double d = 0;
        if (readNumberText(std::get<QString>(v_), d) != NumberRead::Number)
            return 0;
        return static_cast<std::int64_t>(std::nearbyint(d));
    }
    case Kind::Null: break;
    }
    return 0;
}

double Value::toDouble() const
{
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_) ? -1.0 : 0.0;
    case Kind::Long: return static_cast<double>(std::get<std::int64_t>(v_));
    case Kind::Double: return std::get<double>(v_);
    case Kind::Currency: return currencyDouble(std::get<Currency>(v_));
    case Kind::Date: return std::get<DateTime>(v_).serial;
    case Kind::Text: {
        double d = 0;
        return readNumberText(std::get<QString>(v_), d) == NumberRead::Number ? d : 0.0;
    }
    case Kind::Null: break;
    }
    return 0.0;
}

DateTime Value::toDate() const
{
    switch (kind()) {
    case Kind::Date: return std::get<DateTime>(v_);
    case Kind::Text: {
        if (auto d = parseStoredDate(std::get<QString>(v_)))
            return *d;
        return DateTime{toDouble()};
    }
    default: return DateTime{toDouble()};
    }
}

Currency Value::currency() const
{
    const Currency* c = std::get_if<Currency>(&v_);
    // Gives a zero Currency when the value does not hold a Currency, without any conversion.
    return c ? *c : Currency{};
}

QString Value::toString() const
{
    switch (kind()) {
    case Kind::Null: return QString();
    case Kind::Bool: return std::get<bool>(v_) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Long: return QString::number(std::get<std::int64_t>(v_));
    case Kind::Double: return numberText(std::get<double>(v_));
    // Currency shows without trailing zeros, and dates show in the m/d/yyyy 12-hour form of
    // displayDate.
    case Kind::Currency: return currencyText(std::get<Currency>(v_));
    case Kind::Date: return displayDate(std::get<DateTime>(v_));
    case Kind::Text: return std::get<QString>(v_);
    }
    return QString();
}

} // namespace jet
