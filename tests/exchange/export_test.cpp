// The export through the ui seam: every destination read back, the filter
// question, the overwrite question, cancelling, the remembered destination,
// the Excel row limits and the contact-manager refusals. An existing file
// survives every export that does not complete.
#include "exchange/export.h"

#include "export_fixture.h"

#include "app/mdimain.h"
#include "common/general.h"
#include "platform/jet/external.h"
#include "platform/jet/connection.h"
#include "platform/jet/database.h"
#include "platform/jet/error.h"
#include "platform/ui/scripted.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Asked whenever general::gstrFilter is not empty, before the destination dialog, so every test
// with a filter queues an answer to it first.
const QString kFilterQuestion =
    QStringLiteral("Your data is currently filtered. Are you sure you want to export filtered selection only?");
// Shown with vbExclamation when the rows to export exceed what the chosen Excel kind holds.
const QString kTooLarge = QStringLiteral("File too large, cannot export in Excel Format");
// The same field list goes to the fixture and to writeExport, so the dialog path and the direct
// path export the same columns in the same order.
const QString kFieldList = QStringLiteral("[Name], [City], [Amount], [Joined] ");

// A file that cannot be opened reads as "<missing>", so it never compares equal to expected
// content, not even to an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE in this void helper returns from the helper only; a failed open is recorded and the
// test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

/// Rows as "a|b|c" texts, Null as "~".
QStringList rowsOf(drivers::RowReader& r)
{
    QStringList out;
    std::vector<jet::Value> row;
    // next fills the same row vector on each call and returns false once the reader has no more
    // rows.
    while (r.next(row)) {
        QStringList cells;
        for (const jet::Value& v : row)
            cells << (v.isNull() ? QStringLiteral("~") : v.toString());
        // Cells are joined with '|' so each row compares as one string, e.g. the third sample row
        // reads "Ann|Paris|~|~".
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Column names in the order the reader gives them, compared against the exported field order.
QStringList columnNames(const drivers::RowReader& r)
{
    QStringList out;
    for (const jet::ColumnInfo& c : r.columns())
        out << c.name;
    return out;
}

// A four-column tblData (text, text, double, date) over the shared fixture, which supplies db,
// dir, ui and main to every test here.
class Export : public exporttest::ExportTest {
protected:
    Export()
        : ExportTest(QStringLiteral("[Name] TEXT(50), [City] TEXT(50), [Amount] DOUBLE, [Joined] DATETIME"), kFieldList)
    {
    }

    // Three rows that exercise quoting and escaping: a name with a comma and doubled quotes, a
    // name with markup and an ampersand, a negative amount, a date with a time, and a third row
    // whose Amount and Joined stay Null.
    void addSampleRows()
    {
        db.execute(QStringLiteral("INSERT INTO tblData ([Name], [City], [Amount], [Joined]) "
                                  "VALUES (\"Smith, \"\"JJ\"\"\", \"Paris\", 3.5, #1/5/1990#)"));
        db.execute(QStringLiteral("INSERT INTO tblData ([Name], [City], [Amount], [Joined]) "
                                  "VALUES (\"<b>Lee & Co</b>\", \"Lyon\", -12, #12/31/1979 13:30:00#)"));
        db.execute(QStringLiteral("INSERT INTO tblData ([Name], [City]) VALUES (\"Ann\", \"Paris\")"));
    }

    /// n rows keyed 1..n, through one prepared statement in one transaction.
    void addRows(int n)
    {
        jet::Connection& c = db.connection();
        // One transaction around all inserts, so tens of thousands of rows commit once instead of
        // once per row.
        c.exec(QStringLiteral("BEGIN"));
        jet::Stmt ins(&c, QStringLiteral("INSERT INTO tblData ([Name], [City]) VALUES (?, 'Town')"));
        // The single placeholder is bound at index 1, and reset after each step lets the prepared
        // statement run again with the next name.
        for (int i = 1; i <= n; ++i) {
            ins.bind(1, jet::Value(QStringLiteral("N%1").arg(i)));
            ins.step();
            ins.reset();
        }
        c.exec(QStringLiteral("COMMIT"));
    }

    // Every export in these tests lands in the fixture's "out" folder, which outFolder lists
    // afterwards.
    QString out(const char* name) const { return dir.filePath(QStringLiteral("out/") + QLatin1String(name)); }
    // The remembered destination file holds one quoted line ending in CR LF, e.g.
    // "\"Export=txt\"\r\n"; a missing file reads as "<missing>".
    QString settingsLine() const { return QString::fromLatin1(readAll(dir.filePath(QStringLiteral("Settings/export.txt")))); }
    /// What the destination folder holds: no hidden staging folder may stay behind.
    QStringList outFolder() const
    {
        // QDir::Hidden is included so a hidden entry left behind by an export shows up in the list
        // and fails the comparison.
        return QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

};

// ExportFileName splits at the last '/' and joins folder and file with "].[", so "/lists/out.txt"
// gives "/lists].[out.txt]"; with no folder the result starts with "].[". ExcelExport keeps only
// the "].[" and file part.
TEST(ExportPaths, SplitAtTheLastSlash)
{
    struct Case { const char* path; const char* fileName; const char* excel; };
    const Case cases[] = {
        {"/lists/out.txt", "/lists].[out.txt]", "].[out.txt]"},
        {"/lists/sub.dir/out", "/lists/sub.dir].[out]", "].[out]"},   // no extension: the whole last part
        {"/out.html", "].[out.html]", "].[out.html]"},
        {"out.xls", "].[out.xls]", "].[out.xls]"},
        {"/a b/c\\d.xls", "/a b].[c\\d.xls]", "].[c\\d.xls]"},        // a backslash is a letter here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exchange::ExportFileName(QString::fromLatin1(c.path)), QString::fromLatin1(c.fileName)) << c.path;
        EXPECT_EQ(exchange::ExcelExport(QString::fromLatin1(c.path)), QString::fromLatin1(c.excel)) << c.path;
    }
}

TEST_F(Export, TextFileIsWrittenByteForByteAndTheDialogIsSetUp)
{
    addSampleRows();
    const QString path = out("list.txt");
    ui.answerFile(path, exchange::ExportText);
    ui.answerMessage(ui::vbOK, QStringLiteral("Exported data to: ") + path);
    EXPECT_FALSE(main->ExportFile());

    // Exactly two things are shown: the destination dialog, then the closing information message.
    ASSERT_EQ(ui.shown().size(), 2);
    const ui::FileDialogRequest& r = ui.shown()[0].file;
    EXPECT_EQ(r.kind, ui::FileDialogKind::Save);
    EXPECT_EQ(r.title, QStringLiteral("Select Destination"));
    EXPECT_EQ(r.flags, ui::FileHideReadOnly);
    EXPECT_EQ(r.fileName, QString());
    EXPECT_EQ(r.filter, QStringLiteral("Access 97 (*.mdb)|*.mdb|Access 2000 (*.mdb)|*.mdb|Act! 6.0 (*.dbf)|*.dbf|"
                                       "Comma Delimited Text File (*.txt)|*.txt|Excel 5.0 Worksheet (*.xls)|*.xls|"
                                       "Excel 95  Worksheet (*.xls)|*.xls|Excel 97-2000 Worksheet (*.xls)|*.xls|"
                                       "WebPage (*.html)|*.html|"));
    EXPECT_EQ(ui.shown()[1].style, ui::vbInformation);
    // Header names and text values are quoted with inner quotes doubled, numbers stay bare, dates
    // read M/D/YYYY H:MM:SS with midnight as "0:00:00", Null cells are empty between commas, and
    // each line ends in CR LF.
    EXPECT_EQ(readAll(path), QByteArray("\"Name\",\"City\",\"Amount\",\"Joined\"\r\n"
                                        "\"Smith, \"\"JJ\"\"\",\"Paris\",3.5,1/5/1990 0:00:00\r\n"
                                        "\"<b>Lee & Co</b>\",\"Lyon\",-12,12/31/1979 13:30:00\r\n"
                                        "\"Ann\",\"Paris\",,\r\n"));
    // A finished export writes the chosen kind into the settings file.
    EXPECT_EQ(settingsLine(), QStringLiteral("\"Export=txt\"\r\n"));
    // Only the exported file is left in the folder.
    EXPECT_EQ(outFolder(), QStringList{QStringLiteral("list.txt")});
}

TEST_F(Export, EveryTableDestinationReadsBack)
{
    addSampleRows();
    struct Case { int kind; const char* file; const char* setting; const char* readSpec; const char* table; };
    // Read specs per kind: Access 97 as ";database=path", Access 2000 as the bare path, Excel 5
    // and 95 both as "Excel 5.0", Excel 2000 as "Excel 8.0"; Access tables are named "data" and
    // Excel sheets after the file name.
    const Case cases[] = {
        {exchange::ExportAccess97, "a97.mdb", "Export=Access97", ";database=%1", "data"},
        {exchange::ExportAccess2000, "a2000.mdb", "Export=Access2000", "%1", "data"},
        {exchange::ExportExcel5, "x5.xls", "Export=Excel5", "Excel 5.0;Database=%1", "x5.xls"},
        {exchange::ExportExcel95, "x95.xls", "Export=Excel95", "Excel 5.0;Database=%1", "x95.xls"},
        {exchange::ExportExcel2000, "x8.xls", "Export=Excel2000", "Excel 8.0;Database=%1", "x8.xls"},
    };
    // Read back through the drivers, dates come out in 12-hour form with PM, and a midnight time
    // is dropped ("1/5/1990"), unlike in the text file.
    const QStringList expected = {"Smith, \"JJ\"|Paris|3.5|1/5/1990", "<b>Lee & Co</b>|Lyon|-12|12/31/1979 1:30:00 PM",
                                  "Ann|Paris|~|~"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = out(c.file);
        ui.answerFile(path, c.kind);
        ui.answerMessage(ui::vbOK, QStringLiteral("Exported data to: ") + path);
        EXPECT_FALSE(main->ExportFile());
        EXPECT_EQ(settingsLine(), QStringLiteral("\"%1\"\r\n").arg(QLatin1String(c.setting)));

        const drivers::Spec spec = drivers::parseSpec(QString::fromLatin1(c.readSpec).arg(path));
        auto reader = drivers::driverFor(spec).read(spec, QString::fromLatin1(c.table));
        EXPECT_EQ(columnNames(*reader), (QStringList{"Name", "City", "Amount", "Joined"}));
        EXPECT_EQ(rowsOf(*reader), expected);
    }

    // The Access copy is read the way an import reads it, through the engine.
    auto rs = db.openRecordset(QStringLiteral("SELECT [Name] FROM [%1].[data] WHERE [City] = \"Lyon\"").arg(out("a97.mdb")));
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("<b>Lee & Co</b>"));
    // Each Access kind starts from its own template.
    const QByteArray a97 = readAll(out("a97.mdb")), a2000 = readAll(out("a2000.mdb"));
    EXPECT_EQ(a97.mid(4, 15), QByteArray("Standard Jet DB"));
    EXPECT_EQ(a97.at(0x14), 0);     // Jet 3
    EXPECT_EQ(a2000.at(0x14), 1);   // Jet 4
}

// The page title is the file name without its extension ("page.html" → "page"), and every cell is
// HTML-escaped.
TEST_F(Export, WebPageEscapesEveryValue)
{
    addSampleRows();
    const QString path = out("page.html");
    ui.answerFile(path, exchange::ExportWebPage);
    ui.answerMessage(ui::vbOK, QStringLiteral("Exported data to: ") + path);
    EXPECT_FALSE(main->ExportFile());
    const QString page = QString::fromUtf8(readAll(path));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>page</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<tr><th>Name</th><th>City</th><th>Amount</th><th>Joined</th></tr>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>&lt;b&gt;Lee &amp; Co&lt;/b&gt;</td><td>Lyon</td><td>-12</td>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>Lee")));
    // Four rows: one header row plus the three sample rows.
    EXPECT_EQ(page.count(QStringLiteral("<tr>")), 4);
    EXPECT_EQ(settingsLine(), QStringLiteral("\"Export=html\"\r\n"));
}

// ExportFile returns true when nothing was exported and false when the export completed; this test
// checks both ends of the filter question.
TEST_F(Export, FilteredExportAsksAndCarriesOnlyThePassingRows)
{
    addSampleRows();
    general::gstrFilter = QStringLiteral("[City] = \"Paris\" ");
    const QString path = out("paris.txt");

    // Cancel: nothing is asked further and nothing is written.
    ui.answerMessage(ui::vbCancel, kFilterQuestion);
    ui.answerMessage(ui::vbOK, QStringLiteral("Operation cancelled.  Unable to Export."));
    EXPECT_TRUE(main->ExportFile());
    // Styles are sums of the ui flags, as in the message box styles they copy.
    EXPECT_EQ(ui.shown()[0].style, ui::vbOKCancel + ui::vbQuestion);
    EXPECT_EQ(ui.shown()[1].style, ui::vbCritical);
    EXPECT_FALSE(QFile::exists(path));

    // The second run agrees to the filtered selection, so only the two Paris rows are written.
    ui.answerMessage(ui::vbOK, kFilterQuestion);
    ui.answerFile(path, exchange::ExportText);
    ui.answerMessage(ui::vbOK, QStringLiteral("Exported data to: ") + path);
    EXPECT_FALSE(main->ExportFile());
    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), 4);   // header, two rows, the empty rest after the last CR LF
    EXPECT_TRUE(lines[1].startsWith("\"Smith"));
    EXPECT_TRUE(lines[2].startsWith("\"Ann\""));
    EXPECT_EQ(general::gstrFilter, QStringLiteral("[City] = \"Paris\" "));   // the grid's filter stays
}

TEST_F(Export, OverwriteQuestionReplacesOrKeepsTheFile)
{
    addSampleRows();
    struct Case { int kind; const char* file; int answer; const char* refusal; };
    // A No leaves the file untouched with a refusal whose text differs for Access ("Cancelled"
    // with a capital C); a Yes replaces it for text, web page and Access 97.
    const Case cases[] = {
        {exchange::ExportText, "old.txt", ui::vbNo, "Operation cancelled.  Unable to Export."},
        {exchange::ExportExcel2000, "old.xls", ui::vbNo, "Operation cancelled.  Unable to Export."},
        {exchange::ExportAccess2000, "old.mdb", ui::vbNo, "Operation Cancelled.  Unable to Export."},
        {exchange::ExportText, "old.txt", ui::vbYes, nullptr},
        {exchange::ExportWebPage, "old.html", ui::vbYes, nullptr},
        {exchange::ExportAccess97, "old.mdb", ui::vbYes, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.refusal ? " no" : " yes"));
        const QString path = out(c.file);
        // The old file is made with owner-only permissions, so the replaced file can be checked
        // for the same lack of read-by-others.
        writeAll(path, "what the user had");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        ui.answerFile(path, c.kind);
        ui.answerMessage(c.answer, path + QStringLiteral(" already exists.  Overwrite it?"));
        if (c.refusal)
            ui.answerMessage(ui::vbOK, QString::fromLatin1(c.refusal));
        else
            ui.answerMessage(ui::vbOK, QStringLiteral("Exported data to: ") + path);
        // shown()[before] will be the destination dialog, and the overwrite question comes right
        // after it.
        const int before = int(ui.shown().size());
        // The return is true exactly when the overwrite was refused.
        EXPECT_EQ(main->ExportFile(), c.refusal != nullptr);
        EXPECT_EQ(ui.shown()[before + 1].style, ui::vbYesNo + ui::vbExclamation);
        if (c.refusal) {
            EXPECT_EQ(readAll(path), QByteArray("what the user had"));
        } else {
            EXPECT_NE(readAll(path), QByteArray("what the user had"));
            EXPECT_TRUE(readAll(path).contains("Lyon"));
            // The replaced file keeps the permissions the old one had.
            EXPECT_EQ(QFile::permissions(path) & QFile::ReadOther, QFile::Permissions());
        }
        // Each case removes its file so the next one starts without it, and the final check can
        // expect an empty folder.
        QFile::remove(path);
    }
    EXPECT_TRUE(outFolder().isEmpty());
}

TEST_F(Export, FailingStatementLeavesTheReplacedFileWhole)
{
    addSampleRows();
    // The filter names a column tblData lacks, so the statement fails only after the user has
    // agreed to overwrite.
    general::gstrFilter = QStringLiteral("[NoSuchColumn] = 1");
    const QString path = out("keep.txt");
    writeAll(path, "precious");
    ui.answerMessage(ui::vbOK, kFilterQuestion);
    ui.answerFile(path, exchange::ExportText);
    ui.answerMessage(ui::vbYes, path + QStringLiteral(" already exists.  Overwrite it?"));
    // Queued without an expected text; the shown text is checked below through messageTexts.
    ui.answerMessage(ui::vbOK);
    EXPECT_TRUE(main->ExportFile());
    const QString last = ui.messageTexts().last();
    EXPECT_TRUE(last.endsWith(QStringLiteral("  Unable to Export."))) << last.toStdString();
    EXPECT_GT(last.size(), QStringLiteral("  Unable to Export.").size());   // the engine's reason comes first
    EXPECT_FALSE(last.contains(QStringLiteral("Exported data to")));
    EXPECT_EQ(readAll(path), QByteArray("precious"));
    // Only the kept file remains: the failed export leaves nothing else in the folder.
    EXPECT_EQ(outFolder(), QStringList{QStringLiteral("keep.txt")});
}

TEST_F(Export, CancelledDialogEndsWithItsOwnReasonAndRemembersNothing)
{
    // A remembered setting is written first so the test can see a cancelled dialog leave it
    // unchanged.
    writeAll(dir.filePath(QStringLiteral("Settings/export.txt")), "\"Export=html\"\r\n");
    ui.cancelFile();
    ui.answerMessage(ui::vbOK, QStringLiteral("Cancel was selected.  Unable to Export."));
    EXPECT_TRUE(main->ExportFile());
    EXPECT_EQ(settingsLine(), QStringLiteral("\"Export=html\"\r\n"));
}

TEST_F(Export, RememberedDestinationPreselectsTheDialog)
{
    struct Case { const char* content; int expectedIndex; };
    const Case cases[] = {
        {"\"Export=Excel95\"\r\n", exchange::ExportExcel95},
        {"\"Export=Access97\"\r\n", exchange::ExportAccess97},
        {"Export=html\r\n", exchange::ExportWebPage},      // an unquoted field reads the same
        {"\"export=txt\"\r\n", 3},                          // exact comparison: no match keeps the index
        {"\"Export=Lotus\"\r\n", 3},
        {"", 3},                                            // empty counts as missing
        {nullptr, 3},                                       // missing
    };
    const QString settings = dir.filePath(QStringLiteral("Settings/export.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        QFile::remove(settings);
        if (c.content)
            writeAll(settings, c.content);
        // The index is set to 3 before each case, so a case whose setting matches nothing shows 3
        // kept.
        main->commondialog1.filterIndex = 3;
        ui.cancelFile();
        ui.answerMessage(ui::vbOK);
        EXPECT_TRUE(main->ExportFile());
        // After a cancelled dialog the last shown item is the failure message, so the dialog
        // request is the one before it.
        EXPECT_EQ(ui.shown()[ui.shown().size() - 2].file.filterIndex, c.expectedIndex);
    }

    // A missing file leaves the index; the export then writes the chosen kind.
    QFile::remove(settings);
    const QString path = out("x.html");
    ui.answerFile(path, exchange::ExportWebPage);
    ui.answerMessage(ui::vbOK, QStringLiteral("Exported data to: ") + path);
    EXPECT_FALSE(main->ExportFile());
    EXPECT_EQ(readAll(settings), QByteArray("\"Export=html\"\r\n"));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(Export, ExcelRowLimitsCountTheFilteredRows)
{
    // 65536 rows, enough to cross the largest Excel limit tested here.
    addRows(65536);
    struct Case { int kind; int lastKey; bool refused; };
    // As the pairs show, Excel 2000 takes at most 65535 rows and Excel 5 and 95 at most 16383; the
    // count is of rows that pass the filter, and a filter that passes none gives an empty sheet.
    const Case cases[] = {
        {exchange::ExportExcel2000, 65536, true},
        {exchange::ExportExcel2000, 65535, false},
        {exchange::ExportExcel5, 16384, true},
        {exchange::ExportExcel95, 16384, true},
        {exchange::ExportExcel95, 16383, false},
        {exchange::ExportExcel5, 0, false},   // no row passes: an empty sheet, not a failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.lastKey));
        // The setting is reset to txt each time so a refused case can be seen to leave it as it
        // was.
        writeAll(dir.filePath(QStringLiteral("Settings/export.txt")), "\"Export=txt\"\r\n");
        // All rows, or the first lastKey through a filter.
        general::gstrFilter = c.lastKey == 65536 ? QString() : QStringLiteral("[LumacorPrimK] <= %1").arg(c.lastKey);
        // The filter question is asked only when a filter is set, so only then is its answer
        // queued.
        if (!general::gstrFilter.isEmpty())
            ui.answerMessage(ui::vbOK, kFilterQuestion);
        const QString path = out("big.xls");
        // Removed first, so the existence check below reflects this case alone.
        QFile::remove(path);
        ui.answerFile(path, c.kind);
        ui.answerMessage(ui::vbOK, c.refused ? kTooLarge : QStringLiteral("Exported data to: ") + path);
        EXPECT_EQ(main->ExportFile(), c.refused);
        EXPECT_EQ(ui.shown().last().style, c.refused ? ui::vbExclamation : ui::vbInformation);
        EXPECT_EQ(QFile::exists(path), !c.refused);
        if (c.refused) {
            EXPECT_EQ(settingsLine(), QStringLiteral("\"Export=txt\"\r\n"));   // a size refusal remembers nothing
            continue;
        }
        // Excel 2000 is read back as "Excel 8.0", the other two kinds as "Excel 5.0".
        const drivers::Spec spec = drivers::parseSpec(
            (c.kind == exchange::ExportExcel2000 ? QStringLiteral("Excel 8.0;Database=") : QStringLiteral("Excel 5.0;Database="))
            + path);
        auto reader = drivers::driverFor(spec).read(spec, QStringLiteral("big.xls"));
        // The sheet holds exactly lastKey rows, zero included.
        EXPECT_EQ(int(rowsOf(*reader).size()), c.lastKey);
    }
}

TEST_F(Export, ContactManagerDestinationIsRefused)
{
    addSampleRows();
    struct Case { const char* filter; const char* importType; const char* reason; };
    // Act! is refused when a filter is set, and otherwise whenever the import type is not "dbf".
    const Case cases[] = {
        {"[City] = \"Paris\"", "dbf",
         "It is not possible to export filtered selection only if the destination file is Act!. Please take off the "
         "filter and try again."},
        {"", "txt", "You can only export to Act if you import from an Act! 6.0 database"},
        {"", "xls", "You can only export to Act if you import from an Act! 6.0 database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        general::gstrFilter = QString::fromLatin1(c.filter);
        general::gstrImportType = QString::fromLatin1(c.importType);
        // A non-empty filter brings the filter question, so its answer is queued only then.
        if (*c.filter)
            ui.answerMessage(ui::vbOK, kFilterQuestion);
        ui.answerFile(out("contacts.dbf"), exchange::ExportAct);
        ui.answerMessage(ui::vbOK, QString::fromLatin1(c.reason) + QStringLiteral("  Unable to Export."));
        EXPECT_TRUE(main->ExportFile());
        EXPECT_EQ(ui.shown().last().style, ui::vbCritical);
        // The Act! choice is remembered even though the export is refused.
        EXPECT_EQ(settingsLine(), QStringLiteral("\"Export=act\"\r\n"));
    }
    // No refusal leaves a file or staging entry behind.
    EXPECT_TRUE(outFolder().isEmpty());
}

TEST_F(Export, UnusableDestinationsFailWithTheirReason)
{
    addSampleRows();
    // A missing template: its own message first, then the failure end alone.
    QFile::remove(dir.filePath(QStringLiteral("acs2")));
    ui.answerFile(out("new.mdb"), exchange::ExportAccess2000);
    ui.answerMessage(ui::vbOK, QStringLiteral("File not found: ") + dir.filePath(QStringLiteral("acs2")));
    // After the template's own message, the failure message holds only the closing text.
    ui.answerMessage(ui::vbOK, QStringLiteral("  Unable to Export."));
    EXPECT_TRUE(main->ExportFile());
    EXPECT_EQ(ui.shown()[1].style, ui::vbCritical);
    EXPECT_FALSE(QFile::exists(out("new.mdb")));

    // Characters the destination's specifier cannot carry, and a folder that is not there.
    const QString bracket = out("a]b.txt"), semicolon = out("a;Database=x.txt");
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder.txt"));
    for (const QString& path : {bracket, semicolon, nowhere}) {
        SCOPED_TRACE(path.toStdString());
        ui.answerFile(path, exchange::ExportText);
        ui.answerMessage(ui::vbOK);
        EXPECT_TRUE(main->ExportFile());
        EXPECT_TRUE(ui.messageTexts().last().endsWith(QStringLiteral("  Unable to Export.")));
        EXPECT_TRUE(ui.messageTexts().last().contains(path == nowhere ? QStringLiteral("not a valid path")
                                                                      : QStringLiteral("may not contain")));
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(outFolder().isEmpty());
}

TEST_F(Export, WithoutDialogsTheSameFileIsWritten)
{
    addSampleRows();
    const QString path = out("bench.txt");
    // writeExport takes the kind, destination, database path, field list and filter directly, with
    // no dialog or message answers queued.
    exchange::writeExport(exchange::ExportText, path, general::gstrWorkDBPath, kFieldList, QStringLiteral("[Amount] < 0"));
    EXPECT_EQ(readAll(path), QByteArray("\"Name\",\"City\",\"Amount\",\"Joined\"\r\n"
                                        "\"<b>Lee & Co</b>\",\"Lyon\",-12,12/31/1979 13:30:00\r\n"));
    // Act! through writeExport throws jet::JetError instead of showing a message.
    EXPECT_THROW(exchange::writeExport(exchange::ExportAct, out("x.dbf"), general::gstrWorkDBPath, kFieldList, QString()),
                 jet::JetError);
}

} // namespace

// Greek text lies outside Windows-1252, so Access 97 refuses it, naming the record (the fourth row
// inserted) and the column, and the old file stays as it was.
TEST_F(Export, AccessNinetySevenRefusesTextOutsideItsCodePageAndKeepsTheOldFile)
{
    addSampleRows();
    db.execute(QStringLiteral("INSERT INTO tblData ([Name], [City]) VALUES (\"Νίκος\", \"Αθήνα\")"));
    const QString path = out("list.mdb");
    writeAll(path, "precious");
    ui.answerFile(path, exchange::ExportAccess97);
    ui.answerMessage(ui::vbYes, path + QStringLiteral(" already exists.  Overwrite it?"));
    ui.answerMessage(ui::vbOK, QStringLiteral("The text in record 4, column [Name] holds the character 'Ν' (U+039D), "
                                              "which an Access 97 database cannot store (it holds the characters of "
                                              "Windows-1252 only).  Export to Access 2000 instead: it holds every "
                                              "character.  Unable to Export."));
    EXPECT_TRUE(main->ExportFile());
    EXPECT_EQ(readAll(path), QByteArray("precious"));
    EXPECT_EQ(outFolder(), QStringList{QStringLiteral("list.mdb")});

    // Access 2000 keeps the same list.
    ui.answerFile(path, exchange::ExportAccess2000);
    ui.answerMessage(ui::vbYes, path + QStringLiteral(" already exists.  Overwrite it?"));
    ui.answerMessage(ui::vbOK, QStringLiteral("Exported data to: ") + path);
    EXPECT_FALSE(main->ExportFile());
    // The Greek name and city survive the Access 2000 export and read back through the engine.
    auto rs = db.openRecordset(QStringLiteral("SELECT [City] FROM [%1].[data] WHERE [Name] = \"Νίκος\"").arg(path));
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Αθήνα"));
}
