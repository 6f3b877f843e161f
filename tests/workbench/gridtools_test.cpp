/*
 * Tests the workbench's grid tools against a small table in a fresh work database: the Filter,
 * Find and Replace dialogs, the grid's pop-up menu, the clipboard commands, row deletion and F1
 * help. Each test opens the list through the GridTools fixture, which points the program folder
 * and the import globals at a temporary directory. It then drives commands by name, through
 * MDIMain or the pop-up's items, and checks the globals (gstrFilter, glngTotalRecords,
 * gstrCurColumn), the grid's selection and the values stored in tblData. Messages go through a
 * scripted handler: a test queues the answer it expects with answerMessage before the step that
 * shows the message.
 */
#include "workbench/gridtools.h"

#include "app/mdimain.h"
#include "common/general.h"
#include "platform/ui/helpkey.h"
#include "platform/ui/scripted.h"
#include "workbench/datacontrol.h"
#include "workbench/frmdataform.h"
#include "workbench/gridmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace general;

namespace {

// Fixture shared by every test here: SetUp must run before openList, and TearDown undoes the
// global state SetUp sets so the next test starts the same way.
class GridTools : public ::testing::Test {
protected:
    // Each test gets its own work database under the temporary directory, and the same import
    // settings, with no filter, sort order or replace text left over from an earlier test in the
    // globals.
    void SetUp() override
    {
        setProgramFolder(dir.path());
        gstrWorkDBPath = dir.filePath(QStringLiteral("sysfls.sys"));
        db = jet::Database::open(gstrWorkDBPath, true);
        gblnNewImport = true;
        gintFileOpen = 0;
        gstrImportType = QStringLiteral("txt");
        gstrSourceFile = gstrFileName = dir.filePath(QStringLiteral("list.csv"));
        gstrFilter.clear();
        gstrSortOrder.clear();
        gstrReplaceFind.clear();
        // Asking for the instance creates the main window, which is where trigger() later looks
        // commands up by name.
        MDIMain::instance();   // the commands must exist before the workbench connects to them
    }

    void TearDown() override
    {
        // The three dialogs act on the data form, so any that are still loaded are closed before
        // the form is unloaded; the null check skips those never opened.
        for (QDialog* d : std::initializer_list<QDialog*>{frmFilter::loaded(), frmFind::loaded(), frmReplace::loaded()})
            if (d)
                d->close();
        if (frmdataform::loaded()) {
            gblnNewImport = true;
            frmdataform::unload();
        }
        // Widgets released with deleteLater are only destroyed when deferred deletes are
        // processed, so they are flushed here before the database closes and before the next
        // test's form is created.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db.close();
        setProgramFolder(QString());
        gstrWorkDBPath.clear();
    }

    /// Last (text), Street (text), Amount (double), Joined (date), with a Null Last on row 5.
    frmdataform& openList()
    {
        // Four columns of three kinds (text, number, date) so the dialogs can be checked on each
        // kind of value.
        db.execute(QStringLiteral("CREATE TABLE tblData ([Last] TEXT(50), [Street] TEXT(50), [Amount] DOUBLE, [Joined] DATETIME)"));
        // Six rows in Jet literal syntax, with # around dates; row 4 has a Null Street, and row 5
        // a Null Last and a Null Joined, for the Null cases.
        const char* rows[] = {
            "\"Robert\", \"First Street\", 10, #1/2/2020#",
            "\"Johnson\", \"Main st\", 11, #1/3/2020#",
            "\"Smith\", \"Oak Road\", 12, #1/2/2020#",
            "\"Rupert\", \"Stone Street\", 13, #1/4/2020#",
            "\"Anderson\", Null, 14, #1/5/2020#",
            "Null, \"Mist Lane\", 15, Null",
        };
        // One INSERT per row, in order, so row i of the unsorted grid is the i-th entry here.
        for (const char* r : rows)
            db.execute(QStringLiteral("INSERT INTO tblData VALUES (%1)").arg(QLatin1String(r)));
        // Loading the form reads tblData into the grid; loaded() must then return that same
        // instance.
        frmdataform& f = frmdataform::instance();
        EXPECT_EQ(frmdataform::loaded(), &f);
        return f;
    }

    // Moving the grid's current cell is what sets the row and column the dialogs and commands
    // read.
    void goTo(frmdataform& f, int row, int column) { f.DBGridData->setCurrentIndex(f.gridModel()->index(row, column)); }

    // Reads a whole column straight from the table, bypassing the grid, so a test sees what was
    // actually stored.
    QStringList column(const QString& name)
    {
        QStringList out;
        // Ordered by the key column so entry i lines up with the order the rows were inserted,
        // whatever sort the grid shows.
        auto rs = db.openRecordset(QStringLiteral("SELECT [%1] FROM tblData ORDER BY [LumacorPrimK]").arg(name));
        // A Null is written as <null> so it can be told apart from empty text.
        for (; !rs->eof(); rs->moveNext())
            out << (rs->value(0).isNull() ? QStringLiteral("<null>") : rs->value(0).toString());
        return out;
    }

    // Indexes of the fully selected rows, used to see which hits Find has selected so far.
    static QList<int> selectedRows(const frmdataform& f)
    {
        QList<int> out;
        for (const QModelIndex& i : f.DBGridData->selectionModel()->selectedRows())
            out << i.row();
        // Sorted so a test can compare against an ascending list whatever order the selection
        // model returns them in.
        std::sort(out.begin(), out.end());
        return out;
    }

    static void press(QWidget* w, int key)
    {
        // Only the press is sent, straight to the widget with sendEvent, so it arrives at once and
        // whether or not the widget has focus.
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    // Runs a main-window command by its name; an unknown name gives a null action here.
    static void trigger(const char* name) { MDIMain::instance().command(QString::fromLatin1(name))->trigger(); }

    // Removed together with its files when the fixture is destroyed.
    QTemporaryDir dir;
    jet::Database db;
    // Scripted answers replace real message boxes; the callback turns each problem the handler
    // reports into a test failure.
    ui::ScriptedHandler ui{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

} // namespace

// The dialog opens filled with the current cell's text (row 1, Last, is Johnson) and stays open
// after each filter.
TEST_F(GridTools, FilterDialogFiltersOnTheCurrentColumnAndStaysOpen)
{
    frmdataform& f = openList();
    goTo(f, 1, 0);
    trigger("mnufilter");
    frmFilter* d = frmFilter::loaded();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Filter on: Last"));
    EXPECT_EQ(d->txtFilter->text(), QStringLiteral("Johnson"));
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);

    // Each case names the column, the typed text, the filter string expected in gstrFilter and the
    // row count. "*son" becomes LIKE and keeps Johnson and Anderson (2); empty text matches Null
    // or "" and keeps only row 5 (1); 12 keeps Smith; 1/2/2020 keeps Robert and Smith (2).
    const struct { int column; const char* text; const char* filter; int rows; } cases[] = {
        {0, "*son", "[Last] LIKE \"*son\" ", 2},
        {0, "", "[Last] IS NULL OR [Last]=\"\" ", 1},
        {2, "12", "[Amount]=12 ", 1},
        {3, "1/2/2020", "[Joined]=#01/02/2020 00:00:00# ", 2},
    };
    for (const auto& c : cases) {
        // The grid is reloaded before each case so every filter runs on all six rows; the
        // empty-text case only gives 1 if the earlier "*son" result is gone.
        MDIMain::instance().refreshgrids();
        goTo(f, 0, c.column);
        d->txtFilter->setText(QString::fromUtf8(c.text));
        press(d->txtFilter, Qt::Key_Return);
        EXPECT_EQ(gstrFilter, QString::fromUtf8(c.filter));
        // The add-new row is not a record, so it is left out of the count when the model has one.
        EXPECT_EQ(f.gridModel()->rowCount() - (f.gridModel()->allowAddNew() ? 1 : 0), c.rows) << c.text;
        EXPECT_EQ(glngTotalRecords, c.rows);
        EXPECT_TRUE(d->isVisible());
    }

    // The filter look switches the pop-up's items; Filter Off puts them back.
    for (const char* off : {"mnufind", "mnureplace", "mnufilter"})
        EXPECT_FALSE(frmbitmaps::item(QString::fromLatin1(off))->isEnabled()) << off;
    // Filter Off is the mnurefresh item: it is enabled only while a filter is on, and using it
    // clears the filter and brings back all six records.
    EXPECT_TRUE(frmbitmaps::item(QStringLiteral("mnurefresh"))->isEnabled());
    frmbitmaps::item(QStringLiteral("mnurefresh"))->trigger();
    EXPECT_EQ(gstrFilter, QString());
    EXPECT_EQ(glngTotalRecords, 6);
    for (const char* on : {"mnufind", "mnureplace", "mnufilter", "mnuascending", "mnudescending"})
        EXPECT_TRUE(frmbitmaps::item(QString::fromLatin1(on))->isEnabled()) << on;
    EXPECT_FALSE(frmbitmaps::item(QStringLiteral("mnurefresh"))->isEnabled());

    // Esc closes without filtering.
    d->txtFilter->setText(QStringLiteral("Smith"));
    // Esc drops the typed Smith: no filter is set and the dialog is hidden.
    press(d->txtFilter, Qt::Key_Escape);
    EXPECT_EQ(gstrFilter, QString());
    EXPECT_FALSE(d->isVisible());
}

// The pop-up's captions in order, with separators as "-"; Delete Row keeps its "&" mnemonic in the
// text.
TEST_F(GridTools, PopupMenuHoldsItsItemsInOrderAndOpensDialogsOnTheCell)
{
    frmdataform& f = openList();
    QStringList captions;
    for (QAction* a : frmbitmaps::test2()->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, QStringList({"Cut", "Copy", "Paste", "-", "Sort Ascending", "Sort Descending", "-", "Find",
                                     "Replace", "Filter", "-", "&Delete Row", "-", "Spelling...", "Spelling Manager",
                                     "-", "Move First Record", "Move Last Record", "-", "Filter Off"}));

    // Row 2, Street is Oak Road, so Find and Filter both open with that text.
    goTo(f, 2, 1);
    frmbitmaps::item(QStringLiteral("mnufind"))->trigger();
    ASSERT_TRUE(frmFind::loaded());
    EXPECT_EQ(frmFind::loaded()->windowTitle(), QStringLiteral("Find on: Street"));
    EXPECT_EQ(frmFind::loaded()->txtsearch->text(), QStringLiteral("Oak Road"));
    EXPECT_EQ(frmFind::loaded()->windowModality(), Qt::NonModal);
    frmbitmaps::item(QStringLiteral("mnufilter"))->trigger();
    EXPECT_EQ(frmFilter::loaded()->txtFilter->text(), QStringLiteral("Oak Road"));
    goTo(f, 3, 1);
    frmbitmaps::item(QStringLiteral("mnufilter"))->trigger();   // the open dialog takes the new cell
    EXPECT_EQ(frmFilter::loaded()->txtFilter->text(), QStringLiteral("Stone Street"));

    // Sorting descending on the current column (Street) puts Stone Street first.
    frmbitmaps::item(QStringLiteral("mnudescending"))->trigger();
    EXPECT_EQ(gstrSortOrder, QStringLiteral(" [Street] DESC "));
    EXPECT_EQ(f.gridModel()->data(f.gridModel()->index(0, 1)).toString(), QStringLiteral("Stone Street"));
}

// Any Part is the default match; each Find adds the next hit to the selection instead of replacing
// it.
TEST_F(GridTools, FindSelectsEachHitInTurn)
{
    frmdataform& f = openList();
    goTo(f, 0, 0);
    trigger("mnufind");
    frmFind* d = frmFind::loaded();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Find on: Last"));
    EXPECT_EQ(d->matchtype->currentText(), QStringLiteral("Any Part"));

    d->txtsearch->setText(QStringLiteral("son"));
    press(d->txtsearch, Qt::Key_Return);
    // "son" in Last: Johnson on row 1 first, then Anderson on row 4.
    EXPECT_EQ(selectedRows(f), QList<int>({1}));
    d->cmdfind_Click();
    EXPECT_EQ(selectedRows(f), QList<int>({1, 4}));
    // The third search has no hit left; the answer is queued first, and the message must use the
    // exclamation style with an OK button only.
    ui.answerMessage(ui::vbOK, QStringLiteral("No Matches Found"));
    d->cmdfind_Click();
    EXPECT_EQ(ui.shown().last().style, ui::vbExclamation | ui::vbOKOnly);

    // Up from the last hit, whole-cell matching.
    d->matchtype->setCurrentText(QStringLiteral("Exact Match"));
    // Searching up from row 4 with Exact Match, "robert" matches Robert on row 0 despite the case.
    d->cmbdirection->setCurrentText(QStringLiteral("Up"));
    d->txtsearch->setText(QStringLiteral("robert"));
    goTo(f, 4, 0);
    d->cmdfind_Click();
    EXPECT_EQ(f.DBGridData->currentIndex().row(), 0);

    // A match text that is none of the modes does nothing.
    d->matchtype->setCurrentText(QStringLiteral("Whole"));
    d->cmdfind_Click();
    // No answer was queued and none is waiting, so the unknown mode must not have shown a message.
    EXPECT_EQ(ui.pendingAnswers(), 0);

    // Esc hides the dialog and empties the text; it stays loaded.
    press(d->txtsearch, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(frmFind::loaded(), d);
    EXPECT_EQ(d->txtsearch->text(), QString());
}

TEST_F(GridTools, SoundsLikeScansFromTheCurrentRecord)
{
    frmdataform& f = openList();
    frmFind& d = frmFind::instance();
    // With Sounds Like on, the match type is not used, so a mode that otherwise does nothing still
    // finds.
    d.chksoundslike->setChecked(true);
    d.matchtype->setCurrentText(QStringLiteral("Whole"));   // irrelevant once Sounds Like is on

    goTo(f, 0, 0);
    d.txtsearch->setText(QStringLiteral("Rupert"));
    // Rupert matches Robert on row 0 first, and the recordset is left on position 1, so the next
    // click starts after the hit.
    d.cmdfind_Click();   // the current record itself is the first compared
    EXPECT_EQ(selectedRows(f), QList<int>({0}));
    EXPECT_EQ(f.gridData->Recordset()->absolutePosition(), 1);
    d.cmdfind_Click();
    // The second hit is Rupert itself on row 3, added to the selection.
    EXPECT_EQ(selectedRows(f), QList<int>({0, 3}));
    ui.answerMessage(ui::vbOK, QStringLiteral("No More Matches"));
    d.cmdfind_Click();

    d.cmbdirection->setCurrentText(QStringLiteral("Up"));
    // Upwards from row 5, whose Last is Null, Smyth matches Smith on row 2; after a further search
    // the recordset is at BOF.
    d.txtsearch->setText(QStringLiteral("Smyth"));
    goTo(f, 5, 0);   // a Null first read keeps the empty text, which does not sound like Smyth
    d.cmdfind_Click();
    EXPECT_TRUE(selectedRows(f).contains(2));
    ui.answerMessage(ui::vbOK, QStringLiteral("No Matches"));
    d.cmdfind_Click();
    EXPECT_TRUE(f.gridData->Recordset()->bof());
}

// Replace opens on the current column with the cell's text as the search text.
TEST_F(GridTools, ReplaceInTheCellAndInTheWholeColumn)
{
    frmdataform& f = openList();
    goTo(f, 0, 1);
    trigger("mnureplace");
    frmReplace* d = frmReplace::loaded();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Replace on: Street"));
    EXPECT_EQ(d->txtsearch->text(), QStringLiteral("First Street"));

    d->txtsearch->setText(QStringLiteral("st"));
    d->txtNew->setText(QStringLiteral("ST"));
    // A single-cell replace changes every "st" in the cell whatever its case ("First Street"
    // becomes "FirST STreet") and leaves the current cell where it was.
    d->cmdreplace_Click();
    EXPECT_EQ(column(QStringLiteral("Street")).first(), QStringLiteral("FirST STreet"));
    EXPECT_EQ(f.DBGridData->currentIndex(), f.gridModel()->index(0, 1));

    // The whole text column in one go; Null stays Null, the rest of each cell is kept.
    d->txtsearch->setText(QStringLiteral("ST"));
    d->txtNew->setText(QStringLiteral("s-t"));
    ui.answerMessage(ui::vbOK, QStringLiteral("Complete"));
    // Replace All over the column: each match inside a cell is replaced, Oak Road has none, the
    // Null on row 4 stays Null, and the wait label is hidden again at the end.
    d->cmdReplaceAll_Click();
    EXPECT_EQ(column(QStringLiteral("Street")),
              QStringList({"Firs-t s-treet", "Main s-t", "Oak Road", "s-tone s-treet", "<null>", "Mis-t Lane"}));
    EXPECT_EQ(f.gridModel()->data(f.gridModel()->index(1, 1)).toString(), QStringLiteral("Main s-t"));
    EXPECT_FALSE(d->lblreplacewait->isVisible());

    // An empty replacement removes every occurrence; a numeric column goes through the grid.
    goTo(f, 0, 2);
    d->txtsearch->setText(QStringLiteral("1"));
    d->txtNew->setText(QStringLiteral("2"));
    ui.answerMessage(ui::vbOK, QStringLiteral("Complete"));
    d->cmdReplaceAll_Click();
    EXPECT_EQ(column(QStringLiteral("Amount")), QStringList({"20", "22", "22", "23", "24", "25"}));
    EXPECT_EQ(f.gridData->Recordset()->absolutePosition(), 0);

    // Find Next looks for whole cells, downwards.
    goTo(f, 0, 0);
    d->txtsearch->setText(QStringLiteral("smith"));
    // Find Next matches whole cells whatever their case, so "smith" selects Smith on row 2; the
    // next search finds nothing more.
    d->Command2_Click();
    EXPECT_EQ(selectedRows(f), QList<int>({2}));
    ui.answerMessage(ui::vbOK, QStringLiteral("No Matches Found"));
    d->Command2_Click();
}

TEST_F(GridTools, ReplaceAllKeepsToTheFilteredRows)
{
    frmdataform& f = openList();
    // Amount < 12 keeps only Robert (10) and Johnson (11).
    gstrFilter = QStringLiteral("[Amount] < 12 ");
    MDIMain::instance().Refresh_DataTbl();
    MDIMain::instance().FilterON();
    goTo(f, 0, 1);
    frmReplace& d = frmReplace::instance();
    d.txtsearch->setText(QStringLiteral("street"));
    d.txtNew->setText(QStringLiteral("Rd"));
    ui.answerMessage(ui::vbOK, QStringLiteral("Complete"));
    // Only First Street is inside the filter and contains "street"; Stone Street, outside it,
    // stays as it was.
    d.cmdReplaceAll_Click();
    EXPECT_EQ(column(QStringLiteral("Street")),
              QStringList({"First Rd", "Main st", "Oak Road", "Stone Street", "<null>", "Mist Lane"}));
}

// Replace All changes only what it finds: half a surrogate pair and a
// leading mark elsewhere in the cell stay as they were.
TEST_F(GridTools, ReplaceAllKeepsEveryOtherCharacter)
{
    frmdataform& f = openList();
    // A lone high surrogate, not a whole character, put at the end of the cell.
    const QString half = QString(QChar(0xD83D));
    {
        // The cell is written through a dynaset recordset, not through the grid, so the odd text
        // is stored exactly as built.
        auto rs = db.openRecordset(QStringLiteral("SELECT [Street] FROM tblData WHERE [Street]=\"Main st\""), jet::dbOpenDynaset);
        ASSERT_FALSE(rs->eof());
        rs->edit();
        rs->setValue(0, jet::Value(QStringLiteral("\uFFFEMain st ") + half));
        rs->update();
    }
    // The grid is reloaded so it shows the value written behind its back.
    MDIMain::instance().Refresh_DataTbl();
    goTo(f, 0, 1);
    frmReplace& d = frmReplace::instance();
    d.txtsearch->setText(QStringLiteral("st"));
    d.txtNew->setText(QStringLiteral("s-t"));
    ui.answerMessage(ui::vbOK, QStringLiteral("Complete"));
    d.cmdReplaceAll_Click();
    // Compared as UTF-16 units, so a changed or dropped lone surrogate would show as a difference.
    EXPECT_EQ(column(QStringLiteral("Street"))[1].toStdU16String(), (QStringLiteral("\uFFFEMain s-t ") + half).toStdU16String());
}

TEST_F(GridTools, FindHandsItsTextToReplace)
{
    frmdataform& f = openList();
    goTo(f, 0, 1);
    frmFind& find = frmFind::instance();
    find.txtsearch->setText(QStringLiteral("Road"));
    // This button hands the Find text over to Replace through gstrReplaceFind and closes Find.
    find.cmdfilter_Click();
    // Find is deleted later, so deferred deletes are flushed before checking that it is unloaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gstrReplaceFind, QStringLiteral("Road"));
    EXPECT_EQ(frmFind::loaded(), nullptr);
    ASSERT_TRUE(frmReplace::loaded());
    EXPECT_EQ(frmReplace::loaded()->txtsearch->text(), QStringLiteral("Road"));
    EXPECT_EQ(frmReplace::loaded()->windowTitle(), QStringLiteral("Replace on: Street"));
}

TEST_F(GridTools, ClipboardMovesTheCellTextTrimmedOfSpaces)
{
    frmdataform& f = openList();
    auto* m = f.gridModel();
    // Set through the model, so the value reaches the table as the grid would write it.
    m->setData(m->index(0, 0), QStringLiteral("  Ann\tLee "));
    goTo(f, 0, 0);
    // Copy trims spaces at both ends only; the tab inside the text stays.
    trigger("mnucopy");
    EXPECT_EQ(ui.clipboard(), QStringLiteral("Ann\tLee"));
    goTo(f, 1, 0);
    trigger("mnuPaste");
    EXPECT_EQ(column(QStringLiteral("Last"))[1], QStringLiteral("Ann\tLee"));

    // Cut of a Null cell leaves an empty clipboard; Paste of it empties the target.
    goTo(f, 5, 0);
    // Cutting a Null cell copies empty text; pasting empty text stores Null.
    trigger("mnucut");
    EXPECT_EQ(ui.clipboard(), QString());
    goTo(f, 2, 0);
    frmbitmaps::item(QStringLiteral("mnuPaste"))->trigger();
    EXPECT_EQ(column(QStringLiteral("Last"))[2], QStringLiteral("<null>"));

    // Cut and Paste back: the cell loses its outer blanks only.
    goTo(f, 0, 0);
    // Cut empties the cell to Null, and Paste puts back the trimmed text.
    trigger("mnucut");
    EXPECT_EQ(column(QStringLiteral("Last"))[0], QStringLiteral("<null>"));
    trigger("mnuPaste");
    EXPECT_EQ(column(QStringLiteral("Last"))[0], QStringLiteral("Ann\tLee"));
}

TEST_F(GridTools, DeleteRowTakesOneRecordUntilTheGridMoves)
{
    frmdataform& f = openList();
    goTo(f, 1, 0);
    // The first delete removes Johnson on row 1.
    trigger("delrow");
    trigger("delrow");   // no move in between: no current record
    EXPECT_EQ(column(QStringLiteral("Last")), QStringList({"Robert", "Smith", "Rupert", "Anderson", "<null>"}));
    // The status bar's total follows at once.
    EXPECT_EQ(glngTotalRecords, 5);
    // The status bar's second panel shows the new total as soon as the row goes.
    EXPECT_TRUE(MDIMain::instance().panelText(1).startsWith(QStringLiteral("Total Records = 5 ")))
        << MDIMain::instance().panelText(1).toStdString();
    goTo(f, 0, 0);
    frmbitmaps::item(QStringLiteral("delrow"))->trigger();
    // After the grid moves to row 0, the pop-up's Delete Row removes Robert, with no message.
    EXPECT_EQ(column(QStringLiteral("Last")), QStringList({"Smith", "Rupert", "Anderson", "<null>"}));
    EXPECT_TRUE(ui.shown().isEmpty());
}

// Numbers of 16 and 17 digits: the pop-up's Filter starts with every digit of
// the cell and finds its row; a typed number goes in as the number read.
TEST_F(GridTools, FilterFindsNumbersByEveryDigitAndReadsTypedNumbers)
{
    frmdataform& f = openList();
    // A 16-digit amount for Smith and a 17-digit one for Rupert, and 1000 for Johnson for the
    // typed cases.
    db.execute(QStringLiteral("UPDATE tblData SET Amount=1234567890123456 WHERE [Last]=\"Smith\""));
    db.execute(QStringLiteral("UPDATE tblData SET Amount=0.30000000000000004 WHERE [Last]=\"Rupert\""));
    db.execute(QStringLiteral("UPDATE tblData SET Amount=1000 WHERE [Last]=\"Johnson\""));
    // The grid is reloaded to read the values the UPDATEs wrote.
    MDIMain::instance().refreshgrids();
    const struct { int row; const char* prefilled; } cells[] = {
        {2, "1234567890123456"},
        {3, "0.30000000000000004"},
    };
    // Each cell's Filter starts with all its digits and must keep exactly that one row.
    for (const auto& c : cells) {
        MDIMain::instance().refreshgrids();
        goTo(f, c.row, 2);
        frmbitmaps::item(QStringLiteral("mnufilter"))->trigger();
        frmFilter* d = frmFilter::loaded();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->txtFilter->text(), QString::fromLatin1(c.prefilled));
        press(d->txtFilter, Qt::Key_Return);
        EXPECT_EQ(glngTotalRecords, 1) << c.prefilled;
    }

    // Find compares the text the grid shows, and starts with it.
    MDIMain::instance().refreshgrids();
    goTo(f, 2, 2);
    frmbitmaps::item(QStringLiteral("mnufind"))->trigger();
    ASSERT_TRUE(frmFind::loaded());
    // The grid shows Smith's amount rounded to 15 digits in exponent form, and Find starts from
    // that shown text.
    EXPECT_EQ(frmFind::loaded()->txtsearch->text(), QStringLiteral("1.23456789012346E+15"));
    goTo(f, 0, 2);
    // Searching from row 0 for that text selects row 2 only.
    frmFind::loaded()->cmdfind_Click();
    EXPECT_EQ(selectedRows(f), QList<int>({2}));
    frmFind::loaded()->close();

    // "1,000" loses its group separator and " 1e3 " its blanks, while the exponent form is kept;
    // both match Johnson's 1000.
    const struct { const char* typed; const char* filter; int rows; } typed[] = {
        {"1,000", "[Amount]=1000 ", 1},
        {" 1e3 ", "[Amount]=1e3 ", 1},
    };
    // The Filter dialog left open by the last pass of the first loop is used again.
    frmFilter* d = frmFilter::loaded();
    for (const auto& t : typed) {
        MDIMain::instance().refreshgrids();
        goTo(f, 0, 2);
        d->txtFilter->setText(QString::fromLatin1(t.typed));
        press(d->txtFilter, Qt::Key_Return);
        EXPECT_EQ(gstrFilter, QString::fromLatin1(t.filter));
        EXPECT_EQ(glngTotalRecords, t.rows) << t.typed;
    }
}

// The Filter dialog reads what is typed by the column's type with the
// engine's readers: an amount keeps every digit, a date is read in every form
// the engine reads (the 12-hour clock, month names), and a value that is no
// value of the type and no pattern is refused with a message, the grid left
// as it was, never filtered to nothing without a word.
TEST_F(GridTools, FilterReadsTheTypedValueByTheColumnsType)
{
    // A table of its own: a currency amount, a date and time, and a memo, to check how the dialog
    // reads typed text by the column's type.
    db.execute(QStringLiteral("CREATE TABLE tblData ([Last] TEXT(50), [Amt] CURRENCY, [Born] DATETIME, [Note] MEMO)"));
    // The two amounts differ only in their last digit, so only a reading that keeps every digit
    // tells them apart; Bell has a time with no date.
    const char* rows[] = {
        "\"Ames\", '12345678901234.5678', #1/2/2003 13:00#, \"x*y\"",
        "\"Bell\", '12345678901234.5679', #10:30#, \"a\"",
        "\"Cole\", '-0.0001', #1/2/2003#, \"b\"",
    };
    for (const char* r : rows)
        db.execute(QStringLiteral("INSERT INTO tblData VALUES (%1)").arg(QLatin1String(r)), jet::dbFailOnError);
    frmdataform& f = frmdataform::instance();
    goTo(f, 0, 1);
    trigger("mnufilter");
    frmFilter* d = frmFilter::loaded();
    ASSERT_TRUE(d);
    // The cell's own text finds its row, and only it.
    EXPECT_EQ(d->txtFilter->text(), QStringLiteral("12345678901234.5678"));
    press(d->txtFilter, Qt::Key_Return);
    EXPECT_EQ(gstrFilter, QStringLiteral("[Amt]=12345678901234.5678 "));
    EXPECT_EQ(glngTotalRecords, 1);

    // "1:00 PM" is 13:00 (Ames); "Jan 2, 2003" is midnight (Cole); a time alone is on the
    // 12/30/1899 base date (Bell); a pattern with * stays a LIKE (Ames and Cole); "[*]" matches a
    // literal star (x*y).
    const struct { int column; const char* typed; const char* filter; int rows; } cases[] = {
        {1, "12,345,678,901,234.5679", "[Amt]=12345678901234.5679 ", 1},
        {1, "-0.0001", "[Amt]=-0.0001 ", 1},
        {2, "1/2/2003 1:00 PM", "[Born]=#01/02/2003 13:00:00# ", 1},
        {2, "Jan 2, 2003", "[Born]=#01/02/2003 00:00:00# ", 1},
        {2, "10:30 AM", "[Born]=#12/30/1899 10:30:00# ", 1},
        {2, "1/2/*", "[Born] LIKE \"1/2/*\" ", 2},
        {3, "x[*]y", "[Note] LIKE \"x[*]y\" ", 1},
    };
    for (const auto& c : cases) {
        MDIMain::instance().refreshgrids();
        goTo(f, 0, c.column);
        d->txtFilter->setText(QString::fromLatin1(c.typed));
        press(d->txtFilter, Qt::Key_Return);
        EXPECT_EQ(gstrFilter, QString::fromLatin1(c.filter));
        EXPECT_EQ(glngTotalRecords, c.rows) << c.typed;
    }

    // Refused: two decimal points, nan, a February 30th, and a plain number on a date column.
    const struct { int column; const char* typed; const char* message; } refused[] = {
        {1, "12.5.1", "\"12.5.1\" is not a number."},
        {1, "nan", "\"nan\" is not a number."},
        {2, "2/30/2003", "\"2/30/2003\" is not a date."},
        {2, "37623", "\"37623\" is not a date."},
    };
    for (const auto& r : refused) {
        MDIMain::instance().refreshgrids();
        // Cleared so that an unchanged empty filter shows that nothing was applied.
        gstrFilter.clear();
        goTo(f, 0, r.column);
        d->txtFilter->setText(QString::fromLatin1(r.typed));
        ui.answerMessage(ui::vbOK, QString::fromLatin1(r.message));
        press(d->txtFilter, Qt::Key_Return);
        EXPECT_EQ(gstrFilter, QString()) << r.typed;
        // All three rows are still shown after each refusal.
        EXPECT_EQ(glngTotalRecords, 3) << r.typed;
    }
    EXPECT_TRUE(d->isVisible());
}

// A header click names another column than the current cell's: Find, Replace
// and Filter name that column and act on it.
TEST_F(GridTools, DialogsActOnTheColumnTheirCaptionNames)
{
    frmdataform& f = openList();
    // Sends just a release at the middle of a header section; it names that column in
    // gstrCurColumn without moving the current cell.
    const auto headerClick = [&f](int column) {
        QHeaderView* h = f.DBGridData->horizontalHeader();
        const QPointF at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, 2);
        QMouseEvent release(QEvent::MouseButtonRelease, at, h->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(h->viewport(), &release);
    };
    goTo(f, 0, 0);   // Last
    headerClick(1);  // Street
    ASSERT_EQ(gstrCurColumn, QStringLiteral("Street"));
    trigger("mnureplace");
    frmReplace* r = frmReplace::loaded();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Replace on: Street"));
    EXPECT_EQ(r->txtsearch->text(), QStringLiteral("First Street"));
    r->txtsearch->setText(QStringLiteral("r"));
    r->txtNew->setText(QStringLiteral("R"));
    ui.answerMessage(ui::vbOK, QStringLiteral("Complete"));
    // Replace All acts on Street, the header's column, not Last where the cell is, so Robert and
    // Rupert keep their lowercase r.
    r->cmdReplaceAll_Click();
    EXPECT_EQ(column(QStringLiteral("Last")), QStringList({"Robert", "Johnson", "Smith", "Rupert", "Anderson", "<null>"}));
    EXPECT_EQ(column(QStringLiteral("Street")).first(), QStringLiteral("FiRst StReet"));
    r->close();

    goTo(f, 1, 0);
    // The current cell is in Last, but the header names Amount, so typed 14 keeps only Anderson.
    headerClick(2);  // Amount
    trigger("mnufilter");
    frmFilter* d = frmFilter::loaded();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Filter on: Amount"));
    d->txtFilter->setText(QStringLiteral("14"));
    press(d->txtFilter, Qt::Key_Return);
    EXPECT_EQ(gstrFilter, QStringLiteral("[Amount]=14 "));
    EXPECT_EQ(glngTotalRecords, 1);
    d->close();
    MDIMain::instance().refreshgrids();

    goTo(f, 0, 1);
    // The cell is in Street, Find names Last, and the exact match for Smith selects row 2.
    headerClick(0);  // Last
    trigger("mnufind");
    frmFind* find = frmFind::loaded();
    ASSERT_TRUE(find);
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Find on: Last"));
    find->txtsearch->setText(QStringLiteral("Smith"));
    find->matchtype->setCurrentText(QStringLiteral("Exact Match"));
    find->cmdfind_Click();
    EXPECT_EQ(selectedRows(f), QList<int>({2}));
}

// Replace All on a number column: the values the column refuses are counted
// in one message, the others are replaced, and nothing claims "Complete".
TEST_F(GridTools, ReplaceAllOnANumberColumnCountsTheRefusedValues)
{
    frmdataform& f = openList();
    goTo(f, 0, 2);
    trigger("mnureplace");
    frmReplace* d = frmReplace::loaded();
    ASSERT_TRUE(d);
    d->txtsearch->setText(QStringLiteral("1"));
    d->txtNew->setText(QStringLiteral("x"));
    // 10 to 15: the five that start with 1 and are not 11 become "x0".."x5";
    // 11 becomes "xx". None is a number.
    ui.answerMessage(ui::vbOK, QStringLiteral("6 values could not be replaced: the column cannot hold the new text."));
    // Exactly one message counts all six refused values, and each amount keeps its old value.
    d->cmdReplaceAll_Click();
    EXPECT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(column(QStringLiteral("Amount")), QStringList({"10", "11", "12", "13", "14", "15"}));

    d->txtsearch->setText(QStringLiteral("2"));
    d->txtNew->setText(QStringLiteral(".5"));
    ui.answerMessage(ui::vbOK, QStringLiteral("Complete"));
    // Only 12 contains "2", and 1.5 is a number, so it is replaced and "Complete" is shown.
    d->cmdReplaceAll_Click();
    EXPECT_EQ(column(QStringLiteral("Amount")), QStringList({"10", "11", "1.5", "13", "14", "15"}));

    // A date column: the dates as the grid shows them; Null stays Null.
    MDIMain::instance().refreshgrids();
    goTo(f, 0, 3);
    d->close();
    trigger("mnureplace");
    d = frmReplace::loaded();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Replace on: Joined"));
    d->txtsearch->setText(QStringLiteral("/2020"));
    d->txtNew->setText(QStringLiteral("/2021"));
    ui.answerMessage(ui::vbOK, QStringLiteral("Complete"));
    d->cmdReplaceAll_Click();
    // Each date is matched as the grid shows it, M/D/YYYY; row 5's Null stays Null.
    EXPECT_EQ(column(QStringLiteral("Joined")),
              QStringList({"1/2/2021", "1/3/2021", "1/2/2021", "1/4/2021", "1/5/2021", "<null>"}));
    d->txtsearch->setText(QStringLiteral("1/2/"));
    d->txtNew->setText(QStringLiteral("13/2/"));
    // Rows 0 and 2 begin with 1/2/; month 13 is no date, so both are refused in one message and
    // stay as they were.
    ui.answerMessage(ui::vbOK, QStringLiteral("2 values could not be replaced: the column cannot hold the new text."));
    d->cmdReplaceAll_Click();
    EXPECT_EQ(column(QStringLiteral("Joined")).first(), QStringLiteral("1/2/2021"));
}

// F1 opens the reference help at the topic of the window in use: the Filter
// and Find dialogs' own, and elsewhere the topic of the workbench's tab, as
// the toolbars' Help button does (the Replace dialog works on the Data Table).
TEST_F(GridTools, F1ShowsTheTopicOfTheDialogOrTabInUse)
{
    // The F1 key is hooked up before the form loads, so its widgets get it too.
    ui::installHelpKey();
    frmdataform& f = openList();
    MDIMain::instance().showWorkbench();
    const QString reference = dir.path() + QStringLiteral("/LumacorProHelp.HLP");
    // Presses F1 on a widget and returns the context number of the one help call it made, or -1
    // when no call, or more than one, was made.
    const auto f1On = [&](QWidget* w) -> qint64 {
        const qsizetype before = ui.helpCalls().size();
        press(w, Qt::Key_F1);
        if (ui.helpCalls().size() != before + 1)
            return -1;
        const ui::HelpRequest& r = ui.helpCalls().last();
        EXPECT_EQ(r.helpFile, reference);
        EXPECT_EQ(r.command, ui::HelpContext);
        return r.data;
    };

    trigger("mnufilter");
    EXPECT_EQ(f1On(frmFilter::loaded()->txtFilter), 90);
    frmFilter::loaded()->close();
    trigger("mnufind");
    EXPECT_EQ(f1On(frmFind::loaded()->txtsearch), 70);
    frmFind::loaded()->close();
    trigger("mnureplace");
    EXPECT_EQ(f1On(frmReplace::loaded()->txtNew), 30);
    frmReplace::loaded()->close();
    // F1 on the grid with no dialog open gives the Data Table topic, 30, the same as Replace.
    EXPECT_EQ(f1On(f.DBGridData), 30);

    const qint64 tabTopics[] = {30, 180, 320, 340, 630, 500, 780, 700};
    // Each of the eight tabs in turn, from the last down to the first, checked against its topic
    // in tabTopics; the loop ends on tab 0.
    for (int tab = 7; tab >= 0; --tab) {
        f.tab1->setCurrentIndex(tab);
        EXPECT_EQ(f1On(f.tab1), tabTopics[tab]) << "tab " << tab + 1;
    }
}
