// Sound-alike codes, the Filter and Find dialogs' conditions and the Replace
// dialog's text rule. Kept apart from the dialogs so they can be tested as tables.
#include "workbench/gridsearch.h"

#include "common/helpers.h"
#include "platform/jet/engine_text.h"
#include "platform/jet/types.h"
#include "platform/jet/value.h"

#include <algorithm>

namespace workbench {

namespace {

// The type code the numeric branch of filterCondition accepts besides the jet::db types.
constexpr int kDecimal = 20;   // DAO's Decimal type code

// Maps an upper-case letter to its Soundex digit; every other character, vowels included, gives
// '0', which Soundex never writes but which still resets the previous code.
QChar soundCode(QChar c)
{
    switch (c.unicode()) {
    case 'B': case 'F': case 'P': case 'V':
        return QLatin1Char('1');
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
        return QLatin1Char('2');
    case 'D': case 'T':
        return QLatin1Char('3');
    case 'L':
        return QLatin1Char('4');
    case 'M': case 'N':
        return QLatin1Char('5');
    case 'R':
        return QLatin1Char('6');
    default:
        return QLatin1Char('0');
    }
}

/// True when the text holds one of LIKE's wildcards, so that it is a pattern
/// rather than a value.
bool isPattern(const QString& t)
{
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c == u'*' || c == u'?' || c == u'#' || c == u'['; });
}

using general::usDateTime;

QString bracket(const QString& field) { return QLatin1Char('[') + field + QLatin1Char(']'); }

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

QString Soundex(const QString& word)
{
    const QString w = jet::upperText(word);   // UCase's case: "ß" stays one letter
    QString result = w.left(1);
    QChar previous;
    // The loop ends only when the code has four characters; past the end of the word it pads with
    // '0', so an empty word gives "0000".
    for (qsizetype i = 0; result.size() < 4; ++i) {
        if (i >= w.size()) {
            result += QLatin1Char('0');
            continue;
        }
        // The first letter's digit is kept as previous, so a following letter with the same digit
        // is dropped: "Robert" gives R, skips O, then B, R, T: "R163".
        const QChar code = soundCode(w.at(i));
        if (code != previous && code != QLatin1Char('0') && i != 0)
            result += code;
        previous = code;
    }
    return result;
}

// Each condition ends in a space; an empty condition with a message means nothing is applied.
FilterCondition filterCondition(const QString& field, int daoType, const QString& text)
{
    const QString f = bracket(field);
    auto condition = [](QString c) { return FilterCondition{std::move(c), QString()}; };
    auto refusal = [&text](const char* what) {
        return FilterCondition{QString(), QStringLiteral("\"%1\" is not %2.").arg(text, QLatin1String(what))};
    };
    auto like = [&f, &condition](const QString& pattern) {
        return condition(f + QStringLiteral(" LIKE ") + quoted(general::Double_Quotes(pattern)) + QLatin1Char(' '));
    };
    switch (daoType) {
    case jet::dbBoolean: case jet::dbByte: case jet::dbInteger: case jet::dbLong:
    case jet::dbCurrency: case jet::dbSingle: case jet::dbDouble: case kDecimal: {
        if (text.isEmpty())
            return condition(f + QStringLiteral(" IS NULL "));
        // The number goes in as its decimal text, never through a double, so
        // that an amount keeps every digit: "1,000.5" is 1000.5.
        if (const auto number = jet::scanNumber(text, jet::kAnyCommas)) {
            double d = 0;
            // A number too large to read as a double is refused rather than sent on.
            if (jet::doubleOfNumber(*number, d) != jet::NumberRead::Number)
                return refusal("a number the column can hold");
            return condition(f + QLatin1Char('=') + QString::fromLatin1(number->decimal) + QLatin1Char(' '));
        }
        if (daoType == jet::dbBoolean) {
            if (const auto yes = jet::readYesNoWord(text))
                return condition(f + (*yes ? QStringLiteral("=True ") : QStringLiteral("=False ")));
        }
        // Wildcard text on a number or date column is matched as text through LIKE rather than
        // refused.
        if (isPattern(text))
            return like(text);
        return refusal(daoType == jet::dbBoolean ? "Yes or No" : "a number");
    }
    case jet::dbDate: {
        if (text.isEmpty())
            return condition(f + QStringLiteral(" IS NULL "));
        if (const auto d = jet::readDateText(text))
            return condition(f + QStringLiteral("=#") + usDateTime(*d) + QStringLiteral("# "));
        if (isPattern(text))
            return like(text);
        return refusal("a date");
    }
    case jet::dbText: case jet::dbMemo:
        if (text.isEmpty())
            return condition(f + QStringLiteral(" IS NULL OR ") + f + QStringLiteral("=\"\" "));
        return like(text);
    default:
        return FilterCondition{QString(), QStringLiteral("Unknown data type.")};
    }
}

QString findCondition(FindMode mode, const QString& field, const QString& text)
{
    const QString t = general::Double_Quotes(text);
    QString pattern;
    switch (mode) {
    case FindMode::Exact: pattern = t; break;
    // Only the text goes through Double_Quotes; the added * wildcards are not, so AnyPart on "ann"
    // makes the pattern *ann* plus whatever the text held.
    case FindMode::AnyPart: pattern = QLatin1Char('*') + t + QLatin1Char('*'); break;
    case FindMode::StartOf: pattern = t + QLatin1Char('*'); break;
    }
    return bracket(field) + QStringLiteral(" LIKE ") + quoted(pattern) + QLatin1Char(' ');
}

QString replaceIgnoringCase(const QString& text, const QString& find, const QString& replacement)
{
    // An empty find would make QString::replace insert the replacement between every character, so
    // the text is returned unchanged instead.
    if (find.isEmpty())
        return text;
    QString out = text;
    // Case is ignored only in matching: "Abc abc" with find "ABC" and replacement "x" becomes "x
    // x".
    out.replace(find, replacement, Qt::CaseInsensitive);
    return out;
}

} // namespace workbench
