// The shared file and database helpers. None of them shows anything to the user.
#include "common/helpers.h"

#include "platform/jet/database.h"
#include "platform/jet/error.h"
#include "platform/jet/value.h"

#include <QFileInfo>

namespace general {

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

QString Double_Quotes(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        out += c;
        if (c == QLatin1Char('"'))
            out += c;
    }
    return out;
}

QString usDateTime(jet::DateTime d)
{
    // The milliseconds a stored date may hold go into the literal, so that a
    // condition written from a value selects the rows that hold it.
    const jet::DateParts p = jet::toParts(d, true);
    QString text = QStringLiteral("%1/%2/%3 %4:%5:%6")
                       .arg(p.month, 2, 10, QLatin1Char('0'))
                       .arg(p.day, 2, 10, QLatin1Char('0'))
                       .arg(p.year, 4, 10, QLatin1Char('0'))
                       .arg(p.hour, 2, 10, QLatin1Char('0'))
                       .arg(p.minute, 2, 10, QLatin1Char('0'))
                       .arg(p.second, 2, 10, QLatin1Char('0'));
    if (p.millisecond != 0)
        text += QStringLiteral(".%1").arg(p.millisecond, 3, 10, QLatin1Char('0'));
    return text;
}

bool TableExists(jet::Database& db, const QString& name)
{
    bool found = false;
    for (const jet::TableDef& t : db.tableDefs())
        found = found || t.name == name;   // every definition is compared, as the engine's list is walked
    return found;
}

bool DropTable(jet::Database& db, const QString& name)
{
    try {
        if (TableExists(db, name))
            db.execute(QStringLiteral("DROP TABLE ") + name + QStringLiteral(";"), jet::dbFailOnError);
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace general
