/*
 * Checks the shared helpers: Double_Quotes doubles every double quote and leaves other characters
 * alone, FileExists is false for a folder, a missing path and an empty path, TableExists matches
 * table names by exact case, DropTable reports success or failure, and Wait(0) returns without
 * running the event loop even once.
 */
#include "common/general.h"
#include "platform/ui/scripted.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace general;

TEST(General, DoubleQuotes)
{
    struct Case { const char* in; const char* out; };
    // Every quote is doubled, so two quotes become four, and an apostrophe stays single; the empty
    // string stays empty.
    const Case cases[] = {{"a\"b", "a\"\"b"}, {"", ""}, {"\"", "\"\""}, {"O'Neil", "O'Neil"}, {"\"\"x", "\"\"\"\"x"}};
    for (const Case& c : cases)
        EXPECT_EQ(Double_Quotes(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(General, FilesAndTables)
{
    QTemporaryDir dir;
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(FileExists(QString()));
    jet::Database db = jet::Database::open(dir.filePath(QStringLiteral("w.sys")), true);
    EXPECT_TRUE(FileExists(dir.filePath(QStringLiteral("w.sys"))));
    db.execute(QStringLiteral("CREATE TABLE tblDupes_Min (LumacorPrimK LONG, CONSTRAINT pk PRIMARY KEY (LumacorPrimK));"));
    EXPECT_TRUE(TableExists(db, QStringLiteral("tblDupes_Min")));
    EXPECT_FALSE(TableExists(db, QStringLiteral("TBLDUPES_MIN")));   // exact, case-sensitive
    EXPECT_FALSE(DropTable(db, QStringLiteral("tblNothing")));
    {
        auto rs = db.openRecordset(QStringLiteral("tblDupes_Min"));
        EXPECT_TRUE(DropTable(db, QStringLiteral("tblDupes_Min")));   // open elsewhere: failure, no message
    }
    // The table was dropped inside the block, so a second drop finds nothing and reports false.
    EXPECT_FALSE(DropTable(db, QStringLiteral("tblDupes_Min")));
    EXPECT_FALSE(TableExists(db, QStringLiteral("tblDupes_Min")));
}

TEST(General, WaitZeroReturnsAtOnce)
{
    // At once is without a single turn of the events, on a machine of any speed.
    ui::ScriptedHandler ui([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    int turns = 0;
    // Counts each time the handler is asked to process events, so zero proves that Wait(0) never
    // yielded.
    ui.onProcessEvents([&] { ++turns; });
    Wait(0);
    EXPECT_EQ(turns, 0);
}
