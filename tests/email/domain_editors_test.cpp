// The domain list editors over a temporary program folder: adding with its
// checks and messages, deleting, and what closing leaves in the file, the
// shared array and the working database's Z_ccTLD.
#include "email/domain_editors.h"

#include "common/general.h"
#include "platform/jet/database.h"
#include "platform/jet/recordset.h"
#include "platform/ui/scripted.h"
#include "platform/ui/ui.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace general;
using email::frmccTLDs;

/// The generic domains' editor, made as the Tools menu makes it.
std::unique_ptr<cleaning::ListEditor> genericEditor()
{
    // The factory is given no parent widget, so the unique_ptr is the editor's only owner and
    // deletes it when the pointer leaves its block.
    return std::unique_ptr<cleaning::ListEditor>(email::makeGenericDomainsEditor(nullptr));
}

namespace {

// Key codes as boxKey and listKey take them: Enter adds what the boxes hold and Delete removes the
// selected items. Any other code, such as the 65 used below, adds and removes nothing.
constexpr int kEnter = 13;
constexpr int kDelete = 46;

// QIODevice::WriteOnly truncates the file, so each call replaces the whole list. ASSERT_TRUE here
// returns only from this helper: a failed open records the failure, but the calling test carries
// on.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// An absent file reads as "<missing>" rather than as empty bytes. A test expecting an emptied
// file, as after deleting every country, can then tell the two cases apart.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Two-column lists (code and country) give "code|name" per row and the one-column generic list
// gives the text alone, matching how the expectations are written.
QStringList items(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list->topLevelItem(i);
        out << (list->columnCount() > 1 ? it->text(0) + QLatin1Char('|') + it->text(1) : it->text(0));
    }
    return out;
}

class DomainEditors : public ::testing::Test {
protected:
    // Every test starts from the same state. The temporary program folder's Settings hold uk and
    // fr as country codes and com and net as generic domains. The shared arrays are emptied so
    // nothing carries over from an earlier test. The work database's Z_ccTLD holds only "zz", so a
    // test can see whether closing rebuilt the table.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setProgramFolder(dir.path());
        gstrWorkDBPath = dir.filePath(QStringLiteral("sysfls.sys"));
        // QFile does not create folders, so Settings must exist before the two lists are written
        // into it.
        QDir(dir.path()).mkpath(QStringLiteral("Settings"));
        writeFile(settings("ccTLDs.txt"), "\"uk\",\"United Kingdom\"\r\n\"fr\",\"France\"\r\n");
        writeFile(settings("gTLDs.txt"), "\"com\"\r\n\"net\"\r\n");
        for (auto& e : gstrCCTLDs)
            e = {QString(), QString()};
        for (auto& e : gstrGTLDs)
            e.clear();
        db = jet::Database::open(gstrWorkDBPath, true);
        db.execute(QStringLiteral("CREATE TABLE Z_ccTLD (ccTLD TEXT(2), ccTLD_Name TEXT(255), CONSTRAINT pk PRIMARY KEY (ccTLD));"));
        // The "zz" row is never in the file, so its absence after a close shows the table was
        // rebuilt from the list rather than added to.
        db.execute(QStringLiteral("INSERT INTO Z_ccTLD (ccTLD, ccTLD_Name) VALUES (\"zz\", \"Old\");"));
    }
    void TearDown() override { db.close(); }

    QString settings(const char* name) const { return dir.filePath(QStringLiteral("Settings/") + QLatin1String(name)); }

    /// Types the boxes and presses the key in the country box.
    void type(frmccTLDs& w, const QString& code, const QString& country, int key = kEnter)
    {
        w.txtNew->setText(code);
        w.txtNewCountry_Name->setText(country);
        w.boxKey(key);
    }

    // Sorted by code, so the rows compare the same whatever order the editor inserted them in.
    QStringList tableRows()
    {
        QStringList out;
        auto rs = db.openRecordset(QStringLiteral("SELECT ccTLD, ccTLD_Name FROM Z_ccTLD ORDER BY ccTLD"));
        while (!rs->eof()) {
            out << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toString();
            rs->moveNext();
        }
        return out;
    }

    QTemporaryDir dir;
    jet::Database db;
    // The callback records a test failure with the text it is given. Tests script each message
    // they expect with answerMessage before the step that shows it.
    ui::ScriptedHandler ui{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

} // namespace

TEST_F(DomainEditors, CountryCodeInputIsNormalisedAndChecked)
{
    struct Case {
        const char* code;
        const char* country;
        int key;
        const char* message;   // "" for none
        const char* added;     // "" when nothing is added
        const char* codeAfter;
        const char* countryAfter;
    };
    // Input is trimmed and lower-cased, then checked against both columns regardless of case: " UK
    // " finds "uk", and "united kingdom" finds the country. A bad code keeps both boxes, tidied
    // ("A" becomes "a"), for correcting, while a duplicate or an added item clears them. An empty
    // code or a blank country shows nothing. A key other than Enter only tidies the boxes (" ES"
    // becomes "es").
    const Case cases[] = {
        {" UK ", "Great Britain", kEnter, "Item \"uk\" exists in the list.", "", "", ""},
        {"DE ", " Germany ", kEnter, "New item \"de - Germany\" has been added.", "de|Germany", "", ""},
        {"u1", "Somewhere", kEnter, "Two character country abbreviation is expected.", "", "u1", "Somewhere"},
        {"usa", "United States", kEnter, "Two character country abbreviation is expected.", "", "usa", "United States"},
        {"A", "Alpha", kEnter, "Two character country abbreviation is expected.", "", "a", "Alpha"},
        {"es", "united kingdom", kEnter, "Item \"united kingdom\" exists in the list.", "", "", ""},
        {"xq", "The \"Quoted\" Land", kEnter, "New item \"xq - The \"\"Quoted\"\" Land\" has been added.",
         "xq|The \"Quoted\" Land", "", ""},
        {"", "Spain", kEnter, "", "", "", "Spain"},
        {"es", "  ", kEnter, "", "", "es", ""},
        {" ES", "Spain ", 65, "", "", "es", "Spain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.country);
        // Each case starts from the two entries (a window saves when it goes).
        writeFile(settings("ccTLDs.txt"), "\"uk\",\"United Kingdom\"\r\n\"fr\",\"France\"\r\n");
        frmccTLDs w;
        // ui.shown() grows across the cases, so only the messages this case adds are counted.
        const qsizetype before = ui.shown().size();
        // An empty message scripts nothing, so a case that expects silence fails if the editor
        // shows anything.
        if (*c.message)
            ui.answerMessage(ui::vbOK, QString::fromUtf8(c.message));
        type(w, QString::fromUtf8(c.code), QString::fromUtf8(c.country), c.key);
        QStringList expected{QStringLiteral("uk|United Kingdom"), QStringLiteral("fr|France")};
        if (*c.added)
            expected << QString::fromUtf8(c.added);
        EXPECT_EQ(items(w.list()), expected);
        EXPECT_EQ(w.txtNew->text(), QString::fromUtf8(c.codeAfter));
        EXPECT_EQ(w.txtNewCountry_Name->text(), QString::fromUtf8(c.countryAfter));
        EXPECT_EQ(ui.shown().size() - before, *c.message ? 1 : 0);
    }
}

TEST_F(DomainEditors, ClosingSavesFileArrayAndCountryTable)
{
    {
        frmccTLDs w;
        // Answers the "has been added" message, whatever its text.
        ui.answerMessage(ui::vbOK);
        type(w, QStringLiteral("de"), QStringLiteral("Germany"));
        w.list()->topLevelItem(0)->setSelected(true);   // uk
        w.listKey(kDelete);
        w.closeButton()->click();
    }
    // The surviving entries keep list order and the new item comes after them. Each line is quoted
    // and ends in CR LF.
    EXPECT_EQ(readFile(settings("ccTLDs.txt")), QByteArray("\"fr\",\"France\"\r\n\"de\",\"Germany\"\r\n"));
    // The shared array is read from index 1: slot 1 is the first entry, and the slot after the
    // last one is emptied.
    EXPECT_EQ(gstrCCTLDs[1][0], QStringLiteral("fr"));
    EXPECT_EQ(gstrCCTLDs[2][1], QStringLiteral("Germany"));
    EXPECT_TRUE(gstrCCTLDs[3][0].isEmpty());
    // "zz" is gone and "uk" was not kept: the table now holds exactly the saved list.
    EXPECT_EQ(tableRows(), (QStringList{QStringLiteral("de|Germany"), QStringLiteral("fr|France")}));

    // The close box saves the same way, once; an emptied list empties everything.
    frmccTLDs again;
    EXPECT_EQ(items(again.list()), (QStringList{QStringLiteral("fr|France"), QStringLiteral("de|Germany")}));
    again.list()->selectAll();
    again.listKey(kDelete);
    again.reject();
    EXPECT_EQ(readFile(settings("ccTLDs.txt")), QByteArray());
    EXPECT_TRUE(gstrCCTLDs[1][0].isEmpty());
    EXPECT_TRUE(tableRows().isEmpty());
}

TEST_F(DomainEditors, CountryTableRebuildNeverFailsTheClose)
{
    // Two codes that differ only in case cannot both be keys: the first one
    // stands in the table, and the next reading of the file skips the second.
    writeFile(settings("ccTLDs.txt"), "\"uk\",\"United Kingdom\"\r\n");
    frmccTLDs w;
    // Added straight to the widget, so the editor's duplicate check never sees "UK".
    w.list()->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("UK"), QStringLiteral("Britain")}));
    w.accept();
    EXPECT_EQ(tableRows(), QStringList{QStringLiteral("uk|United Kingdom")});

    // Without the table the editor still saves the file, silently.
    db.execute(QStringLiteral("DROP TABLE Z_ccTLD;"));
    frmccTLDs other;
    EXPECT_EQ(items(other.list()), QStringList{QStringLiteral("uk|United Kingdom")});
    ui.answerMessage(ui::vbOK);
    type(other, QStringLiteral("ie"), QStringLiteral("Ireland"));
    other.accept();
    EXPECT_EQ(readFile(settings("ccTLDs.txt")), QByteArray("\"uk\",\"United Kingdom\"\r\n\"ie\",\"Ireland\"\r\n"));
    // The close with the duplicate code and the save without a table both stayed silent.
    EXPECT_EQ(ui.shown().size(), 1);   // only the "has been added" message
}

TEST_F(DomainEditors, CountryColumnNarrowsFromEighteenItems)
{
    frmccTLDs w;
    // Width with the two loaded items.
    const int wide = w.lastColumnWidth();
    // The code column shows its header whole.
    EXPECT_GE(w.list()->columnWidth(0), w.list()->fontMetrics().horizontalAdvance(QStringLiteral("ccTLD")));
    // Fills to seventeen items with codes "aa", "ba" and so on; the width must not change yet.
    for (int i = 0; w.list()->topLevelItemCount() < 17; ++i)
        w.list()->addTopLevelItem(new QTreeWidgetItem(QStringList{QString(QChar('a' + i)) + 'a', QString::number(i)}));
    w.boxKey(65);   // empty boxes: nothing is applied
    w.listKey(65);
    EXPECT_EQ(w.lastColumnWidth(), wide);
    ui.answerMessage(ui::vbOK);
    type(w, QStringLiteral("zq"), QStringLiteral("Eighteen"));
    // The eighteenth item makes the last column narrower.
    EXPECT_LT(w.lastColumnWidth(), wide);
}

TEST_F(DomainEditors, GenericListAddsDeletesAndSaves)
{
    {
        auto w = genericEditor();
        EXPECT_EQ(w->objectName(), QStringLiteral("frmgTLDs"));
        EXPECT_EQ(w->list()->objectName(), QStringLiteral("lstgTLDs"));
        EXPECT_EQ(items(w->list()), (QStringList{QStringLiteral("com"), QStringLiteral("net")}));
        // After these four entries the items are com, net, COM, " biz" and "a,b". The second "com"
        // is refused as a duplicate, but the check is case-sensitive and untrimmed, so "COM" and "
        // biz" are taken. A comma stays inside its entry, and the box is emptied either way.
        for (const char* typed : {"com", "COM", " biz", "a,b"}) {
            w->box()->setText(QString::fromUtf8(typed));
            w->boxKey(kEnter);
            EXPECT_TRUE(w->box()->text().isEmpty());
        }
        w->list()->topLevelItem(1)->setSelected(true);   // net
        w->list()->topLevelItem(2)->setSelected(true);   // COM
        w->listKey(kDelete);
        w->listKey(kDelete);   // nothing selected any more: nothing removed
        w->closeButton()->click();
    }
    // Quoting keeps the leading blank and the comma inside one entry, as the reopened list below
    // shows.
    EXPECT_EQ(readFile(settings("gTLDs.txt")), QByteArray("\"com\"\r\n\" biz\"\r\n\"a,b\"\r\n"));
    // Slot 1 is com, slot 2 " biz", slot 3 "a,b", and slot 4 is emptied.
    EXPECT_EQ(gstrGTLDs[2], QStringLiteral(" biz"));
    EXPECT_TRUE(gstrGTLDs[4].isEmpty());
    auto reopened = genericEditor();
    EXPECT_EQ(items(reopened->list()), (QStringList{QStringLiteral("com"), QStringLiteral(" biz"), QStringLiteral("a,b")}));
}

// Entries that would break the file are not taken: an empty line would end
// the list when it is read, and a double quote cannot stand in a quoted line.
TEST_F(DomainEditors, GenericListRefusesEmptyAndQuotedEntries)
{
    {
        auto w = genericEditor();
        // Empty and blank entries are dropped without a message and without an item.
        for (const char* typed : {"", "   "}) {
            w->box()->setText(QString::fromUtf8(typed));
            w->boxKey(kEnter);
        }
        ui.answerMessage(ui::vbOK, QStringLiteral("A domain cannot contain a double quote."));
        w->box()->setText(QStringLiteral("co\"m"));
        w->boxKey(kEnter);
        EXPECT_EQ(w->box()->text(), QStringLiteral("co\"m"));   // left for the user to mend
        w->box()->setText(QStringLiteral("app"));
        w->boxKey(kEnter);
        w->closeButton()->click();
    }
    EXPECT_EQ(readFile(settings("gTLDs.txt")), QByteArray("\"com\"\r\n\"net\"\r\n\"app\"\r\n"));
}

// com and net plus d0 to d19 make twenty-two items. The last column is 275 wide up to there and
// 225 from the twenty-third item.
TEST_F(DomainEditors, GenericColumnNarrowsFromTwentyThreeItems)
{
    auto w = genericEditor();
    for (int i = 0; w->list()->topLevelItemCount() < 22; ++i) {
        w->box()->setText(QStringLiteral("d%1").arg(i));
        w->boxKey(kEnter);
    }
    EXPECT_EQ(w->lastColumnWidth(), 275);
    w->box()->setText(QStringLiteral("last"));
    w->boxKey(kEnter);
    EXPECT_EQ(w->lastColumnWidth(), 225);
}
