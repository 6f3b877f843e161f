// Completeness counts for the Statistics page. Each measured column costs one
// COUNT(*) statement on the engine; no record is walked in C++, so a million
// rows cost what the engine's scan costs, once per column.
#include "duplicates/statistics.h"

#include "platform/jet/error.h"
#include "platform/jet/recordset.h"
#include "platform/jet/types.h"

#include <QLocale>
#include <cfenv>
#include <cmath>

namespace stats {
namespace {

// Four groups decide which condition text a column gets; Other means neither countCondition nor
// filterCondition has one for it.
enum class Family { YesNo, Value, Text, Other };

// Maps an engine type code to its group. Any code not listed falls to Other, so both condition
// functions return nullopt for it and computeStatistics stops with kUnknownType.
Family familyOf(int type)
{
    switch (type) {
    case jet::dbBoolean: return Family::YesNo;
    case 2: case 3: case 4: case 5: case 6: case 7: case jet::dbDate: case 20: return Family::Value;
    case jet::dbText: case jet::dbMemo: return Family::Text;
    default: return Family::Other;
    }
}

using jet::describe;

/// Rounds to 4 decimals, an exact half going to the even digit.
double round4(double x)
{
    // nearbyint rounds by the active mode, so the mode is set to nearest, where an exact half goes
    // to the even neighbour: a scaled value of 2.5 becomes 2 and 3.5 becomes 4. The caller's mode
    // is restored before returning.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(x * 10000.0) / 10000.0;
    std::fesetround(saved);
    return r;
}

} // namespace

// Yes/No columns count completed as = Yes and incomplete as = No, so a Null Yes/No value is in
// neither count. Value columns test Null alone, and text columns also treat "" as incomplete.
std::optional<QString> countCondition(const Column& col, bool completed)
{
    const QString c = col.name;
    switch (familyOf(col.type)) {
    case Family::YesNo:
        return completed ? QStringLiteral("((([%1])= Yes ))").arg(c) : QStringLiteral("((([%1])= No ))").arg(c);
    case Family::Value:
        return completed ? QStringLiteral("((([%1]) IS NOT NULL))").arg(c) : QStringLiteral("((([%1]) IS NULL))").arg(c);
    case Family::Text:
        // The incomplete text form joins its two tests with a bare OR, so it stays correct only as
        // the whole WHERE clause, which is how computeStatistics uses it.
        return completed ? QStringLiteral("[%1]<> \"\" AND [%1] IS NOT NULL ").arg(c)
                         : QStringLiteral("[%1]= \"\" OR [%1] IS NULL ").arg(c);
    case Family::Other: break;
    }
    return std::nullopt;
}

std::optional<QString> filterCondition(const Column& col, bool completed)
{
    const QString c = col.name;
    switch (familyOf(col.type)) {
    case Family::YesNo:
    case Family::Value:
        return completed ? QStringLiteral("[%1] IS NOT NULL ").arg(c) : QStringLiteral("[%1] IS NULL ").arg(c);
    case Family::Text:
        return completed ? QStringLiteral("[%1] IS NOT NULL AND [%1]<>\"\" ").arg(c)
                         : QStringLiteral("[%1] IS NULL OR [%1]=\"\" ").arg(c);
    case Family::Other: break;
    }
    return std::nullopt;
}

Result computeStatistics(jet::Database& db, const std::vector<Column>& columns, bool completed,
                         common::Progress& progress)
{
    Result r;
    try {
        {
            // The record count comes first because every score divides by it; a snapshot with no
            // row is read as 0.
            auto rs = db.openRecordset(QStringLiteral("SELECT Count(*) AS Count FROM tblData"), jet::dbOpenSnapshot);
            r.records = rs->eof() ? 0 : rs->value(0).toLong();
        }
        // Returning here leaves columns empty, total 0 and ok false.
        if (r.records == 0) {
            r.error = QStringLiteral("No current record.");
            return r;
        }
        double sum = 0;
        // start gets the number of columns before the first step, and step gets how many are done
        // so far.
        progress.start(qint64(columns.size()));
        for (const Column& c : columns) {
            const std::optional<QString> where = countCondition(c, completed);
            // Columns counted before the unknown one stay in r.columns; ok stays false.
            if (!where) {
                r.error = QString::fromLatin1(kUnknownType);
                return r;
            }
            auto rs = db.openRecordset(QStringLiteral("SELECT Count(*) AS Count FROM tblData WHERE ") + *where,
                                       jet::dbOpenSnapshot);
            ColumnScore s;
            s.name = c.name;
            s.count = rs->eof() ? 0 : rs->value(QStringLiteral("Count")).toLong();
            // Example: 750 of 1000 records gives 0.75 * 100 = 75.0.
            s.score = double(s.count) / double(r.records) * 100.0;
            sum += s.score;
            r.columns.push_back(s);
            progress.step(qint64(r.columns.size()));
        }
        // The mean is over the requested columns. Example: scores 75 and 50 sum to 125, 125 / 2 =
        // 62.5, and round4 keeps 62.5. With no columns the loop never runs and the total is 0.
        r.total = columns.empty() ? 0.0 : round4(sum / double(columns.size()));
        r.ok = true;
    } catch (const std::exception& e) {
        // An engine error becomes text; ok stays false and columns finished before it are kept.
        r.error = describe(e);
    }
    return r;
}

QString scoreText(double score)
{
    // A default QLocale follows the application's default locale, so the decimal separator does
    // too; without grouping, 1234.5 reads "1234.50 %".
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(score, 'f', 2) + QStringLiteral(" %");
}

QString totalScoreText(double total)
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // With 'g' and 15 significant digits, trailing zeros go: 62.5 shows as "62.5" and 75 as "75".
    return QStringLiteral("Total Score = ") + loc.toString(total, 'g', 15) + QStringLiteral("%");
}

} // namespace stats
