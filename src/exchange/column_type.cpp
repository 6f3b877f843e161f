// Type words, value tests and stored values of the text import's columns.
// Numbers are read by the engine's reader of number text rather than the
// locale's, so that a file reads the same on every machine, strict about
// thousands separators: "1,23" is text, not the number 123.
#include "exchange/column_type.h"

#include "exchange/text_lines.h"
#include "platform/jet/value.h"

namespace exchange {
namespace {

/// A file's number: blanks around it, commas only between groups of three
/// whole digits, read by the engine's one reader of number text.
std::optional<jet::NumberText> readNumber(QStringView text, double& value)
{
    auto scanned = jet::scanNumber(text, jet::kThousandGroups | jet::kBlanksOnly);
    if (!scanned || jet::doubleOfNumber(*scanned, value) != jet::NumberRead::Number)
        return std::nullopt;
    return scanned;
}

} // namespace

QString typeWord(ColumnType type)
{
    switch (type) {
    case ColumnType::DateTime: return QStringLiteral("Date/Time");
    case ColumnType::Number: return QStringLiteral("Number");
    case ColumnType::Text: return QStringLiteral("Text (255)");
    case ColumnType::Memo: return QStringLiteral("Memo");
    }
    return QString();
}

std::optional<ColumnType> typeFromWord(QStringView word)
{
    for (ColumnType t : {ColumnType::DateTime, ColumnType::Number, ColumnType::Text, ColumnType::Memo})
        if (word == typeWord(t))
            return t;
    return std::nullopt;
}

QString sqlTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::DateTime: return QStringLiteral("DATETIME");
    case ColumnType::Number: return QStringLiteral("DOUBLE");
    case ColumnType::Text: return QStringLiteral("TEXT (255)");
    case ColumnType::Memo: return QStringLiteral("LONGTEXT");
    }
    return QString();
}

std::optional<double> parseNumber(QStringView text)
{
    double value = 0;
    if (!readNumber(text, value))
        return std::nullopt;
    return value;
}

bool fitsNumber(QStringView text)
{
    double value = 0;
    const auto shape = readNumber(text, value);
    return shape && !shape->leadingZero && shape->significantDigits <= 15;
}

bool fitsType(ColumnType type, QStringView value, const DateSettings& dates)
{
    switch (type) {
    case ColumnType::DateTime: return parseDateTime(value, dates).has_value();
    case ColumnType::Number: return fitsNumber(value);
    case ColumnType::Text: return value.size() <= kTextColumnLength;
    case ColumnType::Memo: return true;
    }
    return false;
}

ColumnType lowerToFit(ColumnType type, QStringView value, const DateSettings& dates)
{
    if (value.isEmpty())
        return type;
    while (type != ColumnType::Memo && !fitsType(type, value, dates))
        type = static_cast<ColumnType>(static_cast<int>(type) + 1);
    return type;
}

jet::Value storedValue(ColumnType type, QStringView value, const DateSettings& dates)
{
    if (value.isEmpty())
        return jet::Value();
    switch (type) {
    case ColumnType::DateTime:
        if (const auto d = parseDateTime(value, dates))
            return jet::Value(*d);
        return jet::Value();
    case ColumnType::Number:
        if (fitsNumber(value))
            return jet::Value(*parseNumber(value));
        return jet::Value();
    case ColumnType::Text: {
        qsizetype len = std::min(value.size(), kTextColumnLength);
        // Never leave half of a surrogate pair at the cut.
        if (len < value.size() && value[len - 1].isHighSurrogate())
            --len;
        return jet::Value(value.first(len).toString());
    }
    case ColumnType::Memo:
        return jet::Value(value.toString());
    }
    return jet::Value();
}

QString createTableStatement(const QString& table, const QStringList& names,
                             const std::vector<ColumnType>& types)
{
    if (names.isEmpty() || types.size() != static_cast<size_t>(names.size()))
        return QString();
    QString sql = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (");
    for (qsizetype i = 0; i < names.size(); ++i) {
        sql += QStringLiteral(" [") + names[i] + QStringLiteral("]  ")
               + sqlTypeName(types[static_cast<size_t>(i)]) + QLatin1Char(',');
    }
    sql.chop(1);
    sql += QStringLiteral(");");
    return sql;
}

} // namespace exchange
