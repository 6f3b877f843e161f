// A workbook's sheets are listed (the chooser), then one of them is imported:
// the child that listed the workbook reads the sheet too, and the import
// still brings what the file holds when it runs, with the options it names.
#include "exchange/import_sources.h"
#include "platform/drivers/read_boundary.h"
#include "platform/drivers/xls_writer.h"
#include "platform/jet/database.h"
#include "platform/jet/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using jet::Value;

/// A workbook of one sheet "List": a header "Name" and 40 rows "<word> 01".
/// Two words of one length give files of one size.
void writeList(const QString& path, const char* word)
{
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= 40; ++i)
        rows.push_back({Value(QStringLiteral("%1 %2").arg(QLatin1String(word)).arg(i, 2, 10, QLatin1Char('0')))});
    ASSERT_TRUE(drivers::writeXls(path, drivers::XlsVersion::Biff8, QStringLiteral("List"),
                                  {{QStringLiteral("Name"), jet::dbText, 255, 0}}, rows));
}

/// The sheet as the import brings it: the first and last values of column 1
/// and the count of rows.
QString imported(jet::Database& db, const QString& path, const QString& sheet, const char* hdr)
{
    static int made = 0;
    const QString table = QStringLiteral("tblIn%1").arg(++made);
    db.execute(QStringLiteral("SELECT * INTO %1 FROM [Excel 8.0;HDR=%2;IMEX=1;Database=%3].[%4]")
                   .arg(table, QLatin1String(hdr), path, sheet),
               jet::dbFailOnError);
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM ") + table, jet::dbOpenSnapshot);
    QStringList values;
    for (; !rs->eof(); rs->moveNext())
        values << rs->value(0).toString();
    return QStringLiteral("%1..%2 (%3)").arg(values.value(0), values.value(values.size() - 1)).arg(values.size());
}

timespec changedAt(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

/// Puts a file's time of change back, as a rewrite within one tick of the
/// clock leaves it.
void setChangedAt(const QString& path, timespec t)
{
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

bool noChildLeft()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

struct Between {
    const char* name;
    /// What happens to the listed file (`path`; `other` is a second workbook
    /// of the same size, "Omega") before the import.
    std::function<void(const QString& path, const QString& other)> change;
    const char* hdr;
    const char* expected;
};

TEST(ExcelListingThenImport, TheImportBringsWhatTheFileHoldsWhenItRuns)
{
    const Between cases[] = {
        {"nothing", [](const QString&, const QString&) {}, "YES", "Alpha 01..Alpha 40 (40)"},
        {"the first row read as data", [](const QString&, const QString&) {}, "NO", "Name..Alpha 40 (41)"},
        {"rewritten in place within one tick",
         [](const QString& path, const QString& other) {
             const timespec was = changedAt(path);
             QFile from(other), to(path);
             ASSERT_TRUE(from.open(QIODevice::ReadOnly));
             ASSERT_TRUE(to.open(QIODevice::ReadWrite));   // the same file, not truncated
             const QByteArray bytes = from.readAll();
             ASSERT_EQ(to.size(), bytes.size());
             ASSERT_EQ(to.write(bytes), bytes.size());
             to.close();
             setChangedAt(path, was);
         },
         "YES", "Omega 01..Omega 40 (40)"},
        {"replaced by another file within one tick",
         [](const QString& path, const QString& other) {
             const timespec was = changedAt(path);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
             setChangedAt(path, was);
         },
         "YES", "Omega 01..Omega 40 (40)"},
        {"its folder replaced by another one",
         [](const QString& path, const QString& other) {
             const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
             ASSERT_EQ(::rename(folder.constData(), (folder + "-gone").constData()), 0);
             ASSERT_EQ(::rename(QFile::encodeName(QFileInfo(other).path()).constData(), folder.constData()), 0);
         },
         "YES", "Omega 01..Omega 40 (40)"},
        {"another workbook listed meanwhile",
         [](const QString&, const QString& other) {
             EXPECT_EQ(exchange::workbookCatalog(other), QStringList{QStringLiteral("List$")});
         },
         "YES", "Alpha 01..Alpha 40 (40)"},
    };
    for (const Between& c : cases) {
        QTemporaryDir dir;
        // Each in a folder of its own, of one name.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
        const QString path = dir.filePath(QStringLiteral("a/list.xls")), other = dir.filePath(QStringLiteral("b/list.xls"));
        writeList(path, "Alpha");
        writeList(other, "Omega");
        ASSERT_EQ(QFile(path).size(), QFile(other).size());
        jet::Database db = jet::Database::open(dir.filePath(QStringLiteral("w.sys")), true);

        const QStringList sheets = exchange::workbookCatalog(path);
        ASSERT_EQ(sheets, QStringList{QStringLiteral("List$")}) << c.name;
        c.change(path, other);
        EXPECT_EQ(imported(db, path, sheets.front(), c.hdr).toStdString(), c.expected) << c.name;
        drivers::endKeptReader();   // as the chooser does when its reads are over
        EXPECT_TRUE(noChildLeft()) << c.name;
    }
}

// A sheet the listing's child cannot find or read is refused as a read of
// its own refuses it.
TEST(ExcelListingThenImport, AnUnknownSheetIsRefusedAsEver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xls"));
    writeList(path, "Alpha");
    jet::Database db = jet::Database::open(dir.filePath(QStringLiteral("w.sys")), true);
    QString fresh, afterListing;
    try {
        imported(db, path, QStringLiteral("Nope$"), "YES");
    } catch (const jet::JetError& e) {
        fresh = e.description();
    }
    exchange::workbookCatalog(path);
    try {
        imported(db, path, QStringLiteral("Nope$"), "YES");
    } catch (const jet::JetError& e) {
        afterListing = e.description();
    }
    EXPECT_TRUE(fresh.contains(QStringLiteral("could not find the object 'Nope$'"))) << fresh.toStdString();
    EXPECT_EQ(afterListing, fresh);
    // The listed sheet still comes in after the refusal.
    exchange::workbookCatalog(path);
    EXPECT_EQ(imported(db, path, QStringLiteral("List$"), "YES").toStdString(), "Alpha 01..Alpha 40 (40)");
    drivers::endKeptReader();
    EXPECT_TRUE(noChildLeft());
}

} // namespace
