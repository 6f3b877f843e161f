// Round and Format on decimal digits. A number is taken apart once into its
// shortest decimal digits and the place of the point; rounding and the
// placing of digits into a format's placeholders work on those digits, so no
// binary fraction shows through (0.285 at two decimals is 0.29 for Format,
// 0.28 for Round, as the typed number says).
#include "platform/jet/format.h"

#include "platform/jet/engine_text.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace jet {
namespace {

/// A number as its decimal digits: value = 0.digits x 10^point, digits
/// without leading or trailing zeros ("" for zero).
struct Decimal {
    bool negative = false;
    std::string digits;
    // Example: 12.5 is digits "125" with point 2; 0.05 is digits "5" with point -1.
    int point = 0;   // digits before the decimal point (may be < 0 or > digits.size())
};

// std::to_chars without a precision gives the shortest digits that read back as the same double,
// in scientific form: 0.285 comes out as "2.85e-01", so the digits are "285" and the point is -1 +
// 1 = 0.
Decimal decimalOf(double d)
{
    Decimal out;
    // -0.0 has its sign bit set but counts as not negative.
    out.negative = std::signbit(d) && d != 0;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(d), std::chars_format::scientific);
    const std::string s(text, written.ptr);
    const size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    const int exponent = std::stoi(s.substr(e + 1));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    out.digits = mantissa;
    // d.ddd x 10^x equals 0.dddd x 10^(x+1), hence the point one past the exponent.
    out.point = exponent + 1;
    while (!out.digits.empty() && out.digits.back() == '0')
        out.digits.pop_back();
    // Zero is written as "0e+00", whose digits strip to nothing; the point is reset so that zero
    // has one form.
    if (out.digits.empty())
        out.point = 0;
    return out;
}

/// A Currency amount's digits, every one of them.
Decimal decimalOf(Currency c)
{
    Decimal out;
    out.negative = c.units < 0;
    // The magnitude is taken in unsigned arithmetic, which holds the most negative count too.
    const std::uint64_t units = c.units < 0 ? 0 - static_cast<std::uint64_t>(c.units) : static_cast<std::uint64_t>(c.units);
    out.digits = std::to_string(units);
    // Four of the digits lie after the point: 12345 units is 1.2345, digits "12345" with point 1.
    out.point = static_cast<int>(out.digits.size()) - 4;
    const size_t lead = out.digits.find_first_not_of('0');
    // All zeros means the amount is zero.
    if (lead == std::string::npos)
        return Decimal{};
    out.digits.erase(0, lead);
    out.point -= static_cast<int>(lead);
    // Example: 500 units (0.05) is "500" with point -1, then "5" once the trailing zeros go.
    while (out.digits.back() == '0')
        out.digits.pop_back();
    return out;
}

// Reads the digits back through from_chars as "0.<digits>e<point>": digits "28" with point 0
// becomes "0.28e0", which is 0.28.
double doubleOf(const Decimal& d)
{
    if (d.digits.empty())
        return 0.0;
    const std::string s = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.point);
    double out = 0;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out;
}

// Even rounds an exact half to the even neighbour, as Round does; AwayFromZero rounds any 5 up in
// magnitude, as Format does.
enum class Half { Even, AwayFromZero };

/// Rounds to `decimals` digits after the point.
void roundDecimal(Decimal& d, int decimals, Half half)
{
    // keep counts the digits that survive, point + decimals. Nothing changes when every digit
    // already fits. A negative count means the number is below a tenth of the last kept place, too
    // small to round up, so it becomes zero: 0.004 at one decimal gives 0.
    const long keepLong = static_cast<long>(d.point) + decimals;
    if (keepLong >= static_cast<long>(d.digits.size()))
        return;
    if (keepLong < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    const size_t keep = static_cast<size_t>(keepLong);
    const char first = d.digits[keep];
    const bool restNonZero = d.digits.find_first_not_of('0', keep + 1) != std::string::npos;
    std::string kept = d.digits.substr(0, keep);
    // The last kept digit's parity decides an exact half under Even; with no digit kept, it counts
    // as even.
    const bool lastOdd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
    // Example at two decimals with digits "285" and point 0: keep is 2, first is '5' with nothing
    // after it, and kept is "28", which is even. Even therefore gives 0.28 and AwayFromZero gives
    // 0.29.
    const bool up = half == Half::AwayFromZero ? first >= '5'
                                               : (first > '5' || (first == '5' && (restNonZero || lastOdd)));
    if (up) {
        // Carries through trailing nines, so "199" rounded up becomes "200". When all digits are
        // nines or none is kept, a new 1 goes in front and the point moves right: 0.5 at no
        // decimals under AwayFromZero becomes "1" with point 1.
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9') {
            kept[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++kept[static_cast<size_t>(i)];
        } else {
            kept.insert(kept.begin(), '1');
            ++d.point;
        }
    }
    // Trailing zeros left by a carry are dropped, keeping the form without trailing zeros.
    while (!kept.empty() && kept.back() == '0')
        kept.pop_back();
    d.digits = kept;
    // A result of zero has no sign and point 0.
    if (d.digits.empty()) {
        d.point = 0;
        d.negative = false;
    }
}

/// The digits before the point ("" for none) and after it (all of them).
std::string integerDigits(const Decimal& d)
{
    // Example: digits "12" with point 4 gives "1200"; a point of 0 or less gives no integer
    // digits.
    if (d.point <= 0)
        return std::string();
    std::string s = d.digits.substr(0, std::min<size_t>(d.digits.size(), static_cast<size_t>(d.point)));
    s.append(static_cast<size_t>(d.point) - s.size(), '0');
    return s;
}

// Example: digits "5" with point -1 gives "05"; digits "125" with point 1 gives "25".
std::string fractionDigits(const Decimal& d)
{
    if (d.point >= static_cast<int>(d.digits.size()))
        return std::string();
    if (d.point >= 0)
        return d.digits.substr(static_cast<size_t>(d.point));
    return std::string(static_cast<size_t>(-d.point), '0') + d.digits;
}

Formatted refuse(const QString& why)
{
    Formatted f;
    f.refusal = why;
    return f;
}

Formatted textOf(const QString& s)
{
    Formatted f;
    f.text = s;
    return f;
}

// ---- format tokens -----------------------------------------------------------

/// One piece of a format section: a literal text or a format letter run.
struct Piece {
    bool literal = false;
    QString text;   // literal: the text; else the run as written ("0", "#", ".", ",", "%", "mm", "AM/PM", ...)
};

/// Splits a format at ";" outside quotes and after no backslash.
QStringList sections(const QString& f)
{
    // Starts with one empty section, so a format with no ';' gives one section and "0;" gives two,
    // the second empty.
    QStringList out{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        // The quote itself stays in the section for pieces to read, and while quoted, a backslash
        // or ';' is plain text.
        if (c == u'"')
            quoted = !quoted;
        // A backslash is copied together with the character after it, so an escaped ';' stays in
        // its section.
        if (!quoted && c == u'\\' && i + 1 < f.size()) {
            out.back() += c;
            out.back() += f[++i];
            continue;
        }
        if (!quoted && c == u';') {
            out << QString();
            continue;
        }
        out.back() += c;
    }
    return out;
}

/// The pieces of one section; false with why when it holds an unclosed quote.
bool pieces(const QString& s, std::vector<Piece>& out, QString& why)
{
    // Adjacent literal texts merge into one piece.
    auto lit = [&](const QString& t) {
        if (!out.empty() && out.back().literal)
            out.back().text += t;
        else
            out.push_back({true, t});
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            // A quoted run becomes one literal without its quotes.
            const qsizetype close = s.indexOf(u'"', i + 1);
            if (close < 0) {
                why = QStringLiteral("Format text '%1' has a quote that is not closed.").arg(s);
                return false;
            }
            lit(s.mid(i + 1, close - i - 1));
            i = close;
        } else if (c == u'\\') {
            // A trailing backslash with nothing after it adds nothing.
            if (i + 1 < s.size())
                lit(QString(s[++i]));
        } else if (s.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            // AM/PM and A/P are checked before letter runs, so each stays one piece with its
            // slash; the loop's step moves past the rest.
            out.push_back({false, s.mid(i, 5)});
            i += 4;
        } else if (s.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            out.push_back({false, s.mid(i, 3)});
            i += 2;
        } else if (c.isLetter()) {
            // A run of one letter: "yyyy", "mm", "E".
            qsizetype j = i;
            // The run ignores case, so "Yyyy" is one piece, kept as written.
            while (j < s.size() && s[j].toLower() == c.toLower())
                ++j;
            out.push_back({false, s.mid(i, j - i)});
            i = j - 1;
        } else if (c == u'0' || c == u'#' || c == u'.' || c == u',' || c == u'%' || c == u'@' || c == u'&'
                   || c == u'<' || c == u'>' || c == u'!' || c == u'/' || c == u':' || c == u'*' || c == u'_') {
            // Each of these symbols is a piece of its own, even when repeated.
            out.push_back({false, QString(c)});
        } else {
            lit(QString(c));   // - + $ ( ) blanks and other characters show as they are
        }
    }
    return true;
}

bool isDigitPlaceholder(const Piece& p) { return !p.literal && (p.text == u'0' || p.text == u'#'); }

// ---- numbers -----------------------------------------------------------------

Formatted formatNumber(Decimal d, const QString& format)
{
    // Up to three sections: the first for positive numbers and by default, the second for negative
    // ones, the third for zero; a fourth is refused.
    const QStringList secs = sections(format);
    if (secs.size() > 3)
        return refuse(QStringLiteral("Format text '%1': a section for Null is not supported.").arg(format));
    QString section = secs[0];
    bool sign = d.negative;
    // A non-empty negative section replaces the first and shows no minus of its own: "0;(0)" shows
    // -5 as "(5)".
    if (d.negative && secs.size() >= 2 && !secs[1].isEmpty()) {
        section = secs[1];
        sign = false;   // the negative section shows its own signs
    } else if (d.digits.empty() && secs.size() >= 3 && !secs[2].isEmpty()) {
        // The zero section is chosen for a number whose digits are empty, that is, zero as taken
        // apart, not one that only rounds to zero.
        section = secs[2];
    }
    std::vector<Piece> ps;
    QString why;
    if (!pieces(section, ps, why))
        return refuse(why);

    // A scientific format: E+ E- e+ e- and the exponent's "0"s end the
    // number's own placeholders; only literals follow them.
    size_t end = ps.size();
    // The first E piece, in either case, ends the mantissa; end stays at ps.size() when there is
    // none.
    for (size_t i = 0; i < ps.size(); ++i)
        if (!ps[i].literal && ps[i].text.compare(QLatin1String("e"), Qt::CaseInsensitive) == 0) {
            end = i;
            break;
        }
    const bool scientific = end < ps.size();
    size_t expDigits = 0;
    QString expSign;
    if (scientific) {
        // The sign must be a literal piece of its own right after the E; a literal joined with
        // more text, such as "+ " followed by a blank, fails the test below.
        if (end + 1 < ps.size() && ps[end + 1].literal)
            expSign = ps[end + 1].text;
        if (expSign != u'+' && expSign != u'-')
            return refuse(QStringLiteral("Format text '%1': '%2' must be followed by + or -.").arg(format, ps[end].text));
        size_t i = end + 2;
        // The exponent's digits are the run of "0" pieces after the sign; only literals may follow
        // them.
        while (i < ps.size() && !ps[i].literal && ps[i].text == u'0') {
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return refuse(QStringLiteral("Format text '%1': the exponent needs its digits as 0.").arg(format));
        for (; i < ps.size(); ++i)
            if (!ps[i].literal)
                return refuse(QStringLiteral("Format text '%1': '%2' after the exponent is not supported.")
                                  .arg(format, ps[i].text));
    }

    // Parts: the integer part runs to the first ".", the fraction after it.
    size_t pointAt = end;
    int percents = 0;
    // Only the first "." is the point; a later one is refused below.
    for (size_t i = 0; i < end; ++i) {
        const Piece& p = ps[i];
        if (p.literal)
            continue;
        if (p.text == u'.' && pointAt == end) {
            pointAt = i;
        } else if (p.text == u'%') {
            ++percents;
        } else if (!isDigitPlaceholder(p) && p.text != u',') {
            return refuse(QStringLiteral("Format text '%1': '%2' is not supported in a number format.")
                              .arg(format, p.text));
        }
    }
    // After the point, only digit placeholders, percent and literals may appear.
    if (pointAt < end)
        for (size_t i = pointAt + 1; i < end; ++i)
            if (!ps[i].literal && (ps[i].text == u'.' || ps[i].text == u','))
                return refuse(QStringLiteral("Format text '%1': '%2' after the decimal point is not supported.")
                                  .arg(format, ps[i].text));

    // Integer placeholders; a "," between two of them groups thousands.
    std::vector<size_t> intPlaces;
    bool grouping = false;
    // A "," needs a placeholder both before it and after it within the integer part; a "," at the
    // end, which would scale, or at the start is refused.
    for (size_t i = 0; i < pointAt; ++i) {
        if (isDigitPlaceholder(ps[i])) {
            intPlaces.push_back(i);
        } else if (!ps[i].literal && ps[i].text == u',') {
            bool after = false;
            for (size_t j = i + 1; j < pointAt; ++j)
                after = after || isDigitPlaceholder(ps[j]);
            if (intPlaces.empty() || !after)
                return refuse(QStringLiteral("Format text '%1': scaling by thousands is not supported.").arg(format));
            grouping = true;
        }
    }
    // With grouping, all the integer digits are written at the first placeholder in one go, so
    // literal text between the first and last placeholders is refused.
    if (grouping)
        for (size_t i = intPlaces.front(); i < intPlaces.back(); ++i)
            if (ps[i].literal)
                return refuse(QStringLiteral("Format text '%1': text between grouped digits is not supported.").arg(format));
    // Scientific takes exactly one integer placeholder, since the mantissa always has one digit
    // before its point.
    if (scientific && (intPlaces.size() != 1 || grouping || percents > 0))
        return refuse(QStringLiteral("Format text '%1': a scientific format takes one digit before the decimal point, "
                                     "without thousands or percent.")
                          .arg(format));
    std::vector<size_t> fracPlaces;
    int fracZeros = 0;   // the fraction shows at least this many digits
    // fracZeros is the position of the last "0" among the fraction placeholders: "0.0#" shows at
    // least one fraction digit and at most two.
    for (size_t i = pointAt + 1; i < end; ++i)
        if (isDigitPlaceholder(ps[i])) {
            fracPlaces.push_back(i);
            if (ps[i].text == u'0')
                fracZeros = static_cast<int>(fracPlaces.size());
        }

    // Moving the point two places for each % multiplies by 100 without touching the digits; zero
    // stays at point 0.
    if (!d.digits.empty())
        d.point += 2 * percents;   // each % shows the number times 100
    // The sign was already settled in sign when the section was chosen.
    d.negative = false;
    int exponent = 0;
    if (scientific && !d.digits.empty()) {
        // Example: 12345, digits "12345" with point 5, becomes 1.2345 with exponent 4.
        exponent = d.point - 1;   // one digit before the point
        d.point = 1;
    }
    // Rounds half away from zero, to as many decimals as there are fraction placeholders.
    roundDecimal(d, static_cast<int>(fracPlaces.size()), Half::AwayFromZero);
    if (scientific && d.point == 2) {   // 9.995 rounded up to 10.00 is 1.00 and one more
        ++exponent;
        d.point = 1;
    }
    // A negative number that rounds to zero keeps its sign: -0.001 as 0.00 is "-0.00".

    std::string whole = integerDigits(d);
    // intZeros counts placeholders from the first "0" to the end: "#00" pads to two digits, while
    // "#" shows nothing for a zero integer part, so 0.5 with "#.0" is ".5".
    int intZeros = 0;   // placeholders from the first "0" on
    for (size_t k = 0; k < intPlaces.size(); ++k)
        if (ps[intPlaces[k]].text == u'0') {
            intZeros = static_cast<int>(intPlaces.size() - k);
            break;
        }
    if (static_cast<int>(whole.size()) < intZeros)
        whole.insert(0, static_cast<size_t>(intZeros) - whole.size(), '0');
    std::string frac = fractionDigits(d);
    if (static_cast<int>(frac.size()) < fracZeros)
        frac.append(static_cast<size_t>(fracZeros) - frac.size(), '0');

    QString out;
    // The minus goes at the very front, before any literal of the section.
    if (sign)
        out += u'-';
    const size_t places = intPlaces.size();
    for (size_t i = 0; i < ps.size(); ++i) {
        const Piece& p = ps[i];
        // At the E: the letter as written, then a sign (always for E+, only when negative for E-),
        // then the exponent padded with zeros to the count of its "0"s; 12345 with "0.00E+00"
        // gives "1.23E+04".
        if (i == end) {
            const QString digits = QString::number(std::abs(exponent));
            out += p.text;
            if (exponent < 0 || expSign == u'+')
                out += exponent < 0 ? u'-' : u'+';
            out += QString(std::max<qsizetype>(0, static_cast<qsizetype>(expDigits) - digits.size()), u'0') + digits;
            // Lands on the last exponent digit piece, and the loop's step moves past it.
            i += 1 + expDigits;
            continue;
        }
        if (p.literal) {
            out += p.text;
            continue;
        }
        if (i < pointAt && isDigitPlaceholder(p)) {
            // j is this placeholder's index among the integer placeholders.
            const size_t j = static_cast<size_t>(std::find(intPlaces.begin(), intPlaces.end(), i) - intPlaces.begin());
            if (grouping) {
                if (j == 0) {
                    std::string g;
                    for (size_t k = 0; k < whole.size(); ++k) {
                        // A comma goes before each group of three counted from the right, so
                        // "1234567" becomes "1,234,567"; the placeholders after the first add
                        // nothing.
                        if (k > 0 && (whole.size() - k) % 3 == 0)
                            g += ',';
                        g += whole[k];
                    }
                    out += QString::fromLatin1(g.data(), static_cast<qsizetype>(g.size()));
                }
                continue;
            }
            // Right-aligned: placeholder j takes the digit `places - 1 - j`
            // from the right; the first one takes every digit beyond them.
            const size_t fromRight = places - 1 - j;
            // Example with "00": whole "123" gives "12" at the first placeholder and "3" at the
            // second; whole "05", padded by intZeros, gives "0" and "5".
            if (j == 0 && whole.size() > places)
                out += QString::fromLatin1(whole.data(), static_cast<qsizetype>(whole.size() - places + 1));
            else if (fromRight < whole.size())
                out += QChar::fromLatin1(whole[whole.size() - 1 - fromRight]);
        } else if (p.text == u'.') {
            // Only the first "." reaches here, since any later one was refused.
            out += u'.';
        } else if (p.text == u'%') {
            out += u'%';
        } else if (i > pointAt && isDigitPlaceholder(p)) {
            // Fraction placeholder k takes frac[k]; beyond the digits, a "#" shows nothing.
            const size_t k = static_cast<size_t>(std::find(fracPlaces.begin(), fracPlaces.end(), i) - fracPlaces.begin());
            if (k < frac.size())
                out += QChar::fromLatin1(frac[k]);
        }
    }
    return textOf(out);
}

// ---- dates -------------------------------------------------------------------

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
// Indexed by weekday, 0 for Sunday.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

Formatted formatDate(DateTime dt, const QString& format)
{
    // A date outside dateInRange is refused with "Overflow".
    if (!dateInRange(dt))
        return refuse(QStringLiteral("Overflow"));
    std::vector<Piece> ps;
    QString why;
    // A date format has a single section, so any ';' outside quotes is refused.
    if (sections(format).size() > 1)
        return refuse(QStringLiteral("Format text '%1': sections are not supported in a date format.").arg(format));
    if (!pieces(format, ps, why))
        return refuse(why);
    const DateParts p = toParts(dt);
    bool twelve = false;
    // Any AM/PM or A/P piece switches every hour in the format to the 12-hour clock.
    for (const Piece& x : ps)
        twelve = twelve || (!x.literal && (x.text.size() == 5 || x.text.size() == 3) && x.text.contains(u'/'));
    // Day of the week: 30 December 1899 was a Saturday.
    const long long days = static_cast<long long>(std::floor(toDateTime({p.year, p.month, p.day, 0, 0, 0}).serial));
    // Serial 0 is a Saturday, so (days + 6) mod 7 gives 0 for Sunday and 6 for Saturday; the
    // second mod keeps negative serials in range: serial -1 gives 5, Friday.
    const int weekday = static_cast<int>(((days + 6) % 7 + 7) % 7);
    const long long jan1 = static_cast<long long>(std::floor(toDateTime({p.year, 1, 1, 0, 0, 0}).serial));
    // Day of the year counted from 1: the day's serial less that of January 1, plus one.
    const int dayOfYear = static_cast<int>(days - jan1) + 1;
    const int jan1Weekday = static_cast<int>(((jan1 + 6) % 7 + 7) % 7);
    QString out;
    // afterHour marks that the last date piece was an hour, so a following m or mm means minutes;
    // separators and literals leave it set, so "h:mm" shows minutes.
    bool afterHour = false;
    for (const Piece& x : ps) {
        if (x.literal) {
            out += x.text;
            continue;
        }
        const QString t = x.text;
        const QString l = t.toLower();
        const int n = static_cast<int>(t.size());
        if (l == QLatin1String("/") || l == QLatin1String(":") || l == QLatin1String(".") || l == QLatin1String(",")) {
            out += t;
            continue;
        }
        // m or mm right after an hour is minutes; mmm and longer runs are always months.
        if (l[0] == u'm' && afterHour && n <= 2) {
            out += n == 1 ? QString::number(p.minute) : QString::asprintf("%02d", p.minute);
            afterHour = false;
            continue;
        }
        afterHour = false;
        if (l == QLatin1String("d"))
            out += QString::number(p.day);
        else if (l == QLatin1String("dd"))
            out += QString::asprintf("%02d", p.day);
        else if (l == QLatin1String("ddd"))
            out += QLatin1String(kDays[weekday]).left(3);
        else if (l == QLatin1String("dddd"))
            out += QLatin1String(kDays[weekday]);
        else if (l == QLatin1String("m"))
            out += QString::number(p.month);
        else if (l == QLatin1String("mm"))
            out += QString::asprintf("%02d", p.month);
        else if (l == QLatin1String("mmm"))
            out += QLatin1String(kMonths[p.month - 1]).left(3);
        else if (l == QLatin1String("mmmm"))
            out += QLatin1String(kMonths[p.month - 1]);
        // The short date, the long date and the time as the engine shows them.
        else if (l == QLatin1String("ddddd"))
            out += *formatDate(dt, QStringLiteral("m/d/yyyy")).text;
        else if (l == QLatin1String("dddddd"))
            out += *formatDate(dt, QStringLiteral("dddd, mmmm d, yyyy")).text;
        else if (l == QLatin1String("ttttt"))
            out += *formatDate(dt, QStringLiteral("h:nn:ss AM/PM")).text;
        else if (l == QLatin1String("c"))
            out += displayDate(dt);
        else if (l == QLatin1String("w"))
            out += QString::number(weekday + 1);   // Sunday is 1
        else if (l == QLatin1String("ww"))
            // Weeks start on Sunday; the first week holds January 1.
            out += QString::number((dayOfYear - 1 + jan1Weekday) / 7 + 1);
        else if (l == QLatin1String("q"))
            out += QString::number((p.month - 1) / 3 + 1);
        else if (l == QLatin1String("y"))
            out += QString::number(dayOfYear);
        else if (l == QLatin1String("yy"))
            out += QString::asprintf("%02d", p.year % 100);
        else if (l == QLatin1String("yyyy"))
            out += QString::number(p.year);
        else if (l == QLatin1String("h") || l == QLatin1String("hh")) {
            // On the 12-hour clock, hours 0 and 12 show as 12 and 13 shows as 1.
            const int h = twelve ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
            out += n == 1 ? QString::number(h) : QString::asprintf("%02d", h);
            // Lets an m or mm that follows read as minutes.
            afterHour = true;
        } else if (l == QLatin1String("n") || l == QLatin1String("nn"))
            out += n == 1 ? QString::number(p.minute) : QString::asprintf("%02d", p.minute);
        else if (l == QLatin1String("s") || l == QLatin1String("ss"))
            out += n == 1 ? QString::number(p.second) : QString::asprintf("%02d", p.second);
        else if (l == QLatin1String("am/pm") || l == QLatin1String("a/p")) {
            // The case of the format's own letters: AM/PM, am/pm, A/P, a/p.
            const bool pm = p.hour >= 12;
            QString mark = n == 5 ? QString(pm ? QStringLiteral("PM") : QStringLiteral("AM"))
                                  : QString(pm ? QStringLiteral("P") : QStringLiteral("A"));
            // The case follows the letter that is shown: with "AM/pm", a morning shows "AM" and an
            // afternoon "pm".
            if (t[pm ? (n == 5 ? 3 : 2) : 0].isLower())
                mark = mark.toLower();
            out += mark;
        } else
            return refuse(QStringLiteral("Format text '%1': '%2' is not supported in a date format.").arg(format, t));
    }
    return textOf(out);
}

// ---- text --------------------------------------------------------------------

/// True when the format places characters: it has @ or &, and besides them
/// only < > ! and literals.
bool isTextFormat(const QString& format)
{
    // A format with an unclosed quote is not a text format.
    std::vector<Piece> ps;
    QString why;
    if (!pieces(format, ps, why))
        return false;
    bool place = false;
    for (const Piece& p : ps) {
        if (p.literal)
            continue;
        if (p.text == u'@' || p.text == u'&')
            place = true;
        else if (p.text != u'<' && p.text != u'>' && p.text != u'!')
            return false;
    }
    return place;
}

/// The value's text placed into @ (a character, else a blank) and & (a
/// character, else nothing), from the right; with ! from the left. Characters
/// beyond the placeholders show before the first one. < and > give small
/// letters and capitals.
Formatted formatText(QString text, const QString& format)
{
    if (sections(format).size() > 1)
        return refuse(QStringLiteral("Format text '%1': sections are not supported in a text format.").arg(format));
    std::vector<Piece> ps;
    QString why;
    if (!pieces(format, ps, why))
        return refuse(why);
    bool fromLeft = false;
    bool upper = false;
    bool lower = false;
    qsizetype places = 0;
    for (const Piece& p : ps) {
        if (p.literal)
            continue;
        fromLeft = fromLeft || p.text == u'!';
        upper = upper || p.text == u'>';
        lower = lower || p.text == u'<';
        // places counts the @ and & placeholders together.
        places += p.text == u'@' || p.text == u'&';
    }
    if (upper && lower)
        return refuse(QStringLiteral("Format text '%1' asks for both capitals and small letters.").arg(format));
    // From the left, a text longer than its placeholders is refused; from the right, the extra
    // characters show before the first placeholder.
    if (fromLeft && text.size() > places)
        return refuse(QStringLiteral("Format text '%1': more characters than placeholders filled from the left "
                                     "are not supported.")
                          .arg(format));
    // The case mapping keeps the text's length, so the placeholder positions still hold.
    if (upper)
        text = upperText(text);
    if (lower)
        text = lowerText(text);
    // Placeholder k (from 0) takes the character at k + shift; a shift below
    // zero leaves the first placeholders without one.
    const qsizetype shift = fromLeft ? 0 : text.size() - places;
    QString out;
    qsizetype k = 0;
    for (const Piece& p : ps) {
        if (p.literal) {
            out += p.text;
            continue;
        }
        if (p.text != u'@' && p.text != u'&')
            continue;
        // Example: "&&" with "abcd" has shift 2, so "ab" goes before the first placeholder, then
        // "c" and "d"; "@@@@" with "ab" has shift -2, so two blanks come before "ab".
        if (k == 0 && shift > 0)
            out += text.left(shift);
        const qsizetype at = k + shift;
        // An @ with no character shows a blank; an & shows nothing.
        if (at >= 0 && at < text.size())
            out += text[at];
        else if (p.text == u'@')
            out += u' ';
        ++k;
    }
    return textOf(out);
}

/// A format whose letters are date parts (no digit placeholders).
bool isDateFormat(const QString& format)
{
    // Any digit placeholder or % makes a number format and any letter run makes a date format; a
    // format with neither is not a date format.
    std::vector<Piece> ps;
    QString why;
    if (!pieces(format, ps, why))
        return false;
    bool date = false;
    for (const Piece& p : ps) {
        if (p.literal)
            continue;
        if (isDigitPlaceholder(p) || p.text == u'%')
            return false;
        if (p.text[0].isLetter())
            date = true;
    }
    return date;
}

// A named format: format gives its format text, or nullptr for the ones formatValue handles by
// name; date sends the value down the date path.
struct Named {
    const char* name;
    const char* format;   // nullptr: handled by name
    bool date;
};

// Looked up by name, ignoring case.
const Named kNamed[] = {
    {"General Number", nullptr, false},
    {"Fixed", "0.00", false},
    {"Standard", "#,##0.00", false},
    {"Percent", "0.00%", false},
    {"Currency", "$#,##0.00;($#,##0.00)", false},   // the engine's US English currency
    {"Scientific", "0.00E+00", false},
    {"Yes/No", nullptr, false},
    {"True/False", nullptr, false},
    {"On/Off", nullptr, false},
    {"General Date", nullptr, true},
    {"Long Date", "dddd, mmmm d, yyyy", true},
    {"Medium Date", "dd-mmm-yy", true},
    {"Short Date", "m/d/yyyy", true},
    {"Long Time", "h:nn:ss AM/PM", true},
    {"Medium Time", "hh:nn AM/PM", true},
    {"Short Time", "hh:nn", true},
};

} // namespace

double roundHalfEven(double d, int decimals)
{
    // Infinity and NaN come back unchanged.
    if (!std::isfinite(d))
        return d;
    Decimal x = decimalOf(d);
    const bool negative = x.negative;
    // Round works on the shortest digits with half to even: 0.285 at two decimals is 0.28, and 2.5
    // at none is 2.
    roundDecimal(x, decimals, Half::Even);
    // A result of zero is never negative, so -0.4 at no decimals gives 0, not -0.
    x.negative = negative && !x.digits.empty();
    return doubleOf(x);
}

Formatted formatValue(const Value& value, const QString& format)
{
    // Null gives a Formatted with nothing set, whatever the format.
    if (value.isNull()) {
        Formatted f;
        return f;
    }
    // The value as a number and as a date, where it reads as one.
    std::optional<double> number;
    std::optional<DateTime> date;
    switch (value.kind()) {
    // True counts as -1 and False as 0.
    case Kind::Bool: number = value.toBool() ? -1.0 : 0.0; break;
    case Kind::Long:
    case Kind::Double: number = value.toDouble(); break;
    case Kind::Date: date = value.toDate(); break;
    case Kind::Text: {
        const QString& t = *value.textPtr();
        // Text is read as a number first; only text that is not a number is tried as a date.
        number = readTypedNumber(t);
        if (!number)
            date = readDateText(t);
        break;
    }
    case Kind::Currency: number = value.toDouble(); break;   // formatted below from its own digits
    case Kind::Null: break;
    }
    // With an empty format, the result is the value's own text.
    if (format.isEmpty())
        return textOf(value.toString());

    const Named* named = nullptr;
    for (const Named& n : kNamed)
        if (format.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            named = &n;
    if (!named) {
        // Euro is refused by name.
        for (const char* no : {"Euro"})
            if (format.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
                return refuse(QStringLiteral("The format '%1' is not supported.").arg(format));
    }
    // ">" and "<" alone: the value's text in capitals or in small letters,
    // whatever the value (Format("abc", ">") is "ABC").
    if (!named && !format.isEmpty()
        && std::all_of(format.begin(), format.end(), [](QChar c) { return c == u'>' || c == u'<'; }))
        return textOf(format.back() == u'>' ? upperText(value.toString()) : lowerText(value.toString()));
    // Only an unnamed format can be a text format, and it takes the value's text whatever the
    // value's kind.
    if (!named && isTextFormat(format))
        return formatText(value.toString(), format);
    const bool dateFormat = named ? named->date : isDateFormat(format);
    // Text that is neither a number nor a date comes back as it is.
    if (!number && !date)
        return textOf(*value.textPtr());
    // On a date format, a number is taken as a day serial.
    if (dateFormat) {
        const DateTime dt = date ? *date : DateTime{*number};
        // General Date shows the engine's display form.
        if (named && !named->format)
            return textOf(displayDate(dt));
        return formatDate(dt, named ? QString::fromLatin1(named->format) : format);
    }
    // On a number format, a date is used as its serial.
    const double n = number ? *number : date->serial;
    if (named && !named->format) {
        const QString name = QString::fromLatin1(named->name);
        // General Number shows a Currency in its own text and any other number through numberText.
        if (name == QLatin1String("General Number"))
            return textOf(value.isCurrency() ? value.toString() : numberText(n));
        // Yes/No, True/False and On/Off test only whether the number is non-zero.
        const bool on = n != 0;
        if (name == QLatin1String("Yes/No"))
            return textOf(on ? QStringLiteral("Yes") : QStringLiteral("No"));
        if (name == QLatin1String("True/False"))
            return textOf(on ? QStringLiteral("True") : QStringLiteral("False"));
        return textOf(on ? QStringLiteral("On") : QStringLiteral("Off"));
    }
    // A Currency goes in as its exact units, so no binary fraction enters its digits.
    return formatNumber(value.isCurrency() ? decimalOf(value.currency()) : decimalOf(n),
                        named ? QString::fromLatin1(named->format) : format);
}

} // namespace jet
