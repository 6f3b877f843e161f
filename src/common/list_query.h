// The one statement over the open list (tblData) that the grid's record
// source, the export and the export's row count are all built from, so the
// rows the grid shows, the rows exported and the rows counted cannot part.
#pragma once

#include <QString>

namespace general {

/// "SELECT " what " " ["INTO " into " "] "FROM tblData " ["WHERE " filter " "]
/// ["ORDER BY " sortOrder]: what is the column list ("[a], [b] ") or an
/// aggregate; an empty filter, sort or destination leaves its part out.
QString listQuery(const QString& what, const QString& filter, const QString& sortOrder = QString(),
                  const QString& into = QString());

} // namespace general
