/*
 * Joins the SELECT over tblData from its parts, each followed by a space, leaving out INTO, WHERE
 * or ORDER BY when its text is empty.
 */
#include "common/list_query.h"

namespace general {

QString listQuery(const QString& what, const QString& filter, const QString& sortOrder, const QString& into)
{
    QString s = QStringLiteral("SELECT ") + what + QLatin1Char(' ');
    if (!into.isEmpty())
        s += QStringLiteral("INTO ") + into + QLatin1Char(' ');
    s += QStringLiteral("FROM tblData ");
    if (!filter.isEmpty())
        s += QStringLiteral("WHERE ") + filter + QLatin1Char(' ');
    // For example, what "COUNT(*)" with no filter and no sort gives "SELECT COUNT(*) FROM tblData
    // ", ending in a space.
    if (!sortOrder.isEmpty())
        s += QStringLiteral("ORDER BY ") + sortOrder;
    return s;
}

} // namespace general
