// The prefix and exception editors: loading the file, adding on Enter,
// removing on Delete, and the file and array written when the window closes.
#include "cleaning/list_editors.h"

#include "common/general.h"
#include "platform/ui/scripted.h"

#include "list_fixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One row per editor: the dialog's object name, its factory, the tree widget's object name, the
// function giving the file path, the global array the editor fills, and the message it shows when
// a double quote is typed. Every TEST_P runs once for each row.
struct Kind {
    const char* name;
    QDialog* (*make)(QWidget*);
    const char* list;
    QString (*file)();
    std::array<QString, 1001>* array;
    const char* quoteMessage;
};

// Two rows, so each test runs for both editors; INSTANTIATE_TEST_SUITE_P names each run after the
// first field.
const Kind kKinds[] = {
    {"frmPrefixes", &cleaning::makePrefixesEditor, "lstPrefixes", &cleaning::prefixesFile, &general::gstrPrefixes,
     "A prefix cannot contain a double quote."},
    {"frmExceptions", &cleaning::makeExceptionsEditor, "lstExceptions", &cleaning::exceptionsFile,
     &general::gstrExceptions, "An exception cannot contain a double quote."},
};

class ListEditors : public ::testing::TestWithParam<Kind> {
protected:
    // The program folder points at a fresh temporary folder, so the editor reads and writes its
    // file there. The Settings subfolder exists by default, and one test removes it on purpose.
    // The global array is emptied because it outlives each test.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        general::setProgramFolder(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("Settings"));
        kind().array->fill(QString());
    }
    // The dialog is destroyed before the array is emptied and the program folder unset, so the
    // next test sees neither this test's list nor its folder.
    void TearDown() override
    {
        editor.reset();
        kind().array->fill(QString());
        general::setProgramFolder(QString());
    }
    const Kind& kind() const { return GetParam(); }

    void writeFile(const QByteArray& bytes)
    {
        // The QFile closes when the function returns, so every byte is on disk before the editor
        // opens and reads the file.
        QFile f(kind().file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile()
    {
        QFile f(kind().file());
        // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty
        // file. ClosingWritesTheFileAndTheArray expects an empty file after all its entries are
        // deleted.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The dialog has no parent, so the unique_ptr owns it, and reset deletes any dialog opened
    // earlier in the same test.
    void openEditor() { editor.reset(kind().make(nullptr)); }
    // Found by the object name in Kind, so one helper serves both editors; a wrong name gives
    // null.
    QTreeWidget* list() { return editor->findChild<QTreeWidget*>(QString::fromLatin1(kind().list)); }
    QLineEdit* box() { return editor->findChild<QLineEdit*>(QStringLiteral("txtNew")); }

    void key(QWidget* w, Qt::Key k)
    {
        // sendEvent delivers the key press synchronously, so the editor has already handled it
        // when the next line runs.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Fills the txtNew box and presses Return, as a user enters an item.
    void type(const QString& text)
    {
        box()->setText(text);
        key(box(), Qt::Key_Return);
    }
    QStringList items()
    {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out << list()->topLevelItem(i)->text(0);
        return out;
    }
    // Clicks the editor's own Close button, which saves, and only then destroys the dialog.
    void closeEditor()
    {
        editor->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        editor.reset();
    }

    QTemporaryDir dir;
    // The callback turns each message passed to it into a test failure carrying that message's
    // text.
    ui::ScriptedHandler ui{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    std::unique_ptr<QDialog> editor;
};

// The file holds one quoted entry per CRLF-ended line. Quotes are stripped, commas and leading
// blanks are kept, and the empty third entry is skipped.
TEST_P(ListEditors, LoadsTheFileInItsOrder)
{
    writeFile("\"Mc\"\r\n\"  O'\"\r\n\"\"\r\n\"a, b\"\r\n\"Mac\"\r\n");
    (*kind().array)[7] = QStringLiteral("stale");
    openEditor();
    EXPECT_EQ(editor->objectName(), QString::fromLatin1(kind().name));
    EXPECT_EQ(items(), (QStringList{u"Mc"_qs, u"  O'"_qs, u"a, b"_qs, u"Mac"_qs}));
    // Entries fill the array from slot 1. The empty line takes no slot, so Mc, "  O'", "a, b" and
    // Mac land in slots 1 to 4.
    EXPECT_EQ((*kind().array)[4], QStringLiteral("Mac"));
    EXPECT_EQ((*kind().array)[7], QString());   // the file replaces the whole list
}

// With no file the list is built from the array's non-empty slots in order. Slots 1 and 3 give two
// items with no gap between them.
TEST_P(ListEditors, WithoutAFileShowsTheList)
{
    (*kind().array)[1] = QStringLiteral("IBM");
    (*kind().array)[3] = QStringLiteral("USA");
    openEditor();
    EXPECT_EQ(items(), (QStringList{u"IBM"_qs, u"USA"_qs}));
}

TEST_P(ListEditors, EnterAddsEachTextOnce)
{
    openEditor();
    // Each step types one text, then checks the whole list and what is left in the box. The box is
    // emptied unless the text was refused.
    const struct {
        QString typed;
        QStringList after;
        QString boxAfter;
    } steps[] = {
        {u"Mc"_qs, {u"Mc"_qs}, {}},
        {u"Mc"_qs, {u"Mc"_qs}, {}},                        // a repeat is dropped
        {u"MC"_qs, {u"Mc"_qs, u"MC"_qs}, {}},              // letter case counts
        {u"  Mac"_qs, {u"Mc"_qs, u"MC"_qs, u"  Mac"_qs}, {}},
        {u""_qs, {u"Mc"_qs, u"MC"_qs, u"  Mac"_qs}, {}},   // nothing to add
        {u"   "_qs, {u"Mc"_qs, u"MC"_qs, u"  Mac"_qs}, {}},
        {u"say \"hi\""_qs, {u"Mc"_qs, u"MC"_qs, u"  Mac"_qs}, u"say \"hi\""_qs},   // the file cannot hold it
    };
    for (const auto& s : steps) {
        // Only a text with a double quote raises a message, so only those steps script an OK
        // answer to it.
        if (s.typed.contains(u'"'))
            ui.answerMessage(ui::vbOK, QString::fromLatin1(kind().quoteMessage));
        type(s.typed);
        EXPECT_EQ(items(), s.after) << s.typed.toStdString();
        EXPECT_EQ(box()->text(), s.boxAfter);
    }
    EXPECT_EQ(editor->result(), 0);   // Enter never ends the window
    // Across all seven steps only the quote refusal spoke: repeats, empty text and blank text are
    // dropped without a message.
    EXPECT_EQ(ui.messageTexts().size(), 1);
}

TEST_P(ListEditors, DeleteRemovesTheSelectedItems)
{
    openEditor();
    // Five items, a to e, at indices 0 to 4.
    for (const char* t : {"a", "b", "c", "d", "e"})
        type(QString::fromLatin1(t));
    key(list(), Qt::Key_Delete);   // nothing selected: nothing goes
    EXPECT_EQ(items().size(), 5);
    // Indices 1, 2 and 4 are b, c and e, so a and d remain.
    for (int i : {1, 2, 4})
        list()->topLevelItem(i)->setSelected(true);
    key(list(), Qt::Key_Delete);
    EXPECT_EQ(items(), (QStringList{u"a"_qs, u"d"_qs}));
}

// With 22 items the column is 275 wide. The 23rd item makes it 50 narrower, at 225, and removing
// one item brings back 275.
TEST_P(ListEditors, ColumnNarrowsForTheScrollBar)
{
    openEditor();
    for (int i = 1; i <= 22; ++i)
        type(QStringLiteral("e%1").arg(i));
    EXPECT_EQ(list()->columnWidth(0), 275);
    type(QStringLiteral("e23"));
    EXPECT_EQ(list()->columnWidth(0), 225);
    list()->topLevelItem(0)->setSelected(true);
    key(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->columnWidth(0), 275);
}

TEST_P(ListEditors, ClosingWritesTheFileAndTheArray)
{
    // Loading this file gives items Mc, O' and Mac; index 1, deleted next, is O'.
    writeFile("\"Mc\"\r\n\"O'\"\r\n\"Mac\"\r\n");
    openEditor();
    list()->topLevelItem(1)->setSelected(true);
    key(list(), Qt::Key_Delete);
    type(QStringLiteral(" van, der"));
    closeEditor();
    // The file is rewritten in list order, so the new entry comes last, each line quoted and ended
    // by CRLF.
    EXPECT_EQ(readFile(), QByteArray("\"Mc\"\r\n\"Mac\"\r\n\" van, der\"\r\n"));
    const auto& a = *kind().array;
    EXPECT_EQ(a[1], QStringLiteral("Mc"));
    EXPECT_EQ(a[2], QStringLiteral("Mac"));
    EXPECT_EQ(a[3], QStringLiteral(" van, der"));
    // The array is refilled from slot 1 in list order, and the slot after the last entry is empty.
    EXPECT_EQ(a[4], QString());

    // Read back as written, the entry with its comma and blank whole.
    openEditor();
    EXPECT_EQ(items(), (QStringList{u"Mc"_qs, u"Mac"_qs, u" van, der"_qs}));
    // The close box saves as well: there is no cancel.
    for (int i = 0; i < 3; ++i)
        list()->topLevelItem(i)->setSelected(true);
    key(list(), Qt::Key_Delete);
    // The window is shown so that close() runs the close path, which saves just as the Close
    // button does.
    editor->show();
    editor->close();
    // Deleting every item leaves a file that exists but holds nothing, which is not the
    // "<missing>" marker.
    EXPECT_EQ(readFile(), QByteArray());
    // Every slot from 1 up is checked; the editor does not use slot 0.
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_EQ(a[i], QString()) << i;
}

TEST_P(ListEditors, MakesTheSettingsFolderWhenMissing)
{
    // With Settings gone, saving on close must create the folder, or the file could not be read
    // back.
    QDir(dir.filePath(QStringLiteral("Settings"))).removeRecursively();
    openEditor();
    type(QStringLiteral("x\u00E9"));
    closeEditor();
    // The typed accented letter is written to the file as two UTF-8 bytes, inside quotes and
    // followed by CRLF.
    EXPECT_EQ(readFile(), QByteArray("\"x\xc3\xa9\"\r\n"));
}

// Each run is named after Kind::name, so a failure names the editor it came from.
INSTANTIATE_TEST_SUITE_P(Both, ListEditors, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
