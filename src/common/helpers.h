// The file and database helpers that the windows and the tools' runs share:
// a file's existence, SQL text between double quotes, a date as the SQL's
// # literal holds it, a table's existence and its drop. None of them shows
// anything or keeps any state.
#pragma once

#include "platform/jet/value.h"

#include <QString>

namespace jet {
class Database;
}

namespace general {

/// True when path names an existing file (not a folder); never throws.
bool FileExists(const QString& path);

/// Text with every double quote doubled, ready to stand between double quotes in SQL.
QString Double_Quotes(const QString& text);

/// The date and time as "mm/dd/yyyy hh:nn:ss" whatever the locale, and
/// ".fff" after it for a time with milliseconds: what stands between the #s
/// of the SQL's date literal.
QString usDateTime(jet::DateTime d);

/// Whether db holds a table named exactly name (case-sensitive).
bool TableExists(jet::Database& db, const QString& name);

/// Drops the table when it exists. True on any failure, false when dropped or absent.
bool DropTable(jet::Database& db, const QString& name);

} // namespace general
