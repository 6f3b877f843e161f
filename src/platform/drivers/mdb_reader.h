// Reading tables of Jet 3 (Access 97) and Jet 4 (Access 2000 to 2003) .mdb
// files. The engine reaches it through "[file].[table]" when the file's
// header says it is such a database (see isJetFile); an Access 2007 or later
// file is refused as such. Nothing here writes .mdb files.
//
// Liberal in structure, strict in values: a file is refused only where a
// value the import needs cannot be read whole from the structure that holds
// it, and then the reason says what and where (mdb_check.h).
#pragma once

#include "platform/jet/external.h"
#include "platform/jet/types.h"
#include "platform/jet/value.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace drivers {

/// True when the file starts with a Jet or ACE database header
/// ("Standard Jet DB" or "Standard ACE DB" at offset 4). The reader refuses
/// an ACE file (Access 2007 or later) saying so.
bool isJetFile(const QString& path);

/// The user tables of the database, in catalogue order (system tables left out).
/// Throws jet::JetError when the file cannot be read as a database. Read in
/// a child process (read_boundary.h), like readMdbTable.
QStringList mdbTables(const QString& path);

/// The rows of one table (its name compared without regard to case).
/// Throws jet::JetError when the file or the table cannot be read, and
/// "'path' is damaged and cannot be read: ..." when the table's pages, its
/// long values or its reader fail, or a row or value does not hold what the
/// table's definition lays out.
std::unique_ptr<RowReader> readMdbTable(const QString& path, const QString& table);

/// The same two in this process, without the child's limits: for the child
/// itself and for tests of the reader's own code.
QStringList mdbTablesInProcess(const QString& path);

/// After a table came in: "" or the note that it held fewer rows than its
/// definition counts ("Table 'T': its definition counts M rows; N were
/// read."), which is no damage where the rows Access marked deleted explain
/// the difference (the count is a statistic Access does not always keep up).
QString mdbRowCountNote(const QString& path, const QString& table);
std::unique_ptr<RowReader> readMdbTableInProcess(const QString& path, const QString& table);

/// Jet 4 text as stored: UTF-16, compressed when it starts with FF FE (then
/// one byte a character, a zero byte switching between one and two). An odd
/// byte at the end of the compressed form holds no character.
QString decodeJetBytes(const char* bytes, qsizetype size);

/// A stored GUID (16 bytes) as "{8E39276A-BCA8-4AC4-891E-49911D8438DD}".
QString jetGuidText(const unsigned char* bytes);

/// The engine's field type for a Jet column type code; dbText for codes it does not know.
int mdbFieldType(int jetColumnType);

/// A stored date (the raw 8-byte serial, days since 1899-12-30) as the engine's
/// value; Null for a serial outside the years 100 to 9999 or not a number.
jet::Value mdbDateValue(double serial);

} // namespace drivers
