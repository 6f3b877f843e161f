// Every settings list the user types into, at its cap of 1000 entries: an
// entry typed into the full list is refused with "The list is full." and stays
// in its box; once an entry is deleted the same Enter adds it; what the window
// saves is every entry it showed, never fewer; a file holding more than the
// list can show says so when the editor opens.
#include "cleaning/list_editors.h"
#include "common/general.h"
#include "email/domain_editors.h"
#include "platform/ui/scripted.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>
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

struct CappedList {
    const char* form;
    const char* file;                      ///< under Settings
    QDialog* (*make)(QWidget*);
    QByteArray (*line)(int i);             ///< the file's line of entry i, without CR LF
    QStringList typed;                     ///< the new entry, box by box
    const char* addedMessage;              ///< "" when adding says nothing
};

QByteArray textLine(int i) { return QByteArray("\"entry") + QByteArray::number(i) + '"'; }

/// 1000 distinct codes of two characters that are not the typed "zz".
QByteArray countryLine(int i)
{
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const QByteArray code = QByteArray(1, kChars[i / 36]) + kChars[i % 36];
    return '"' + code + "\",\"Country " + QByteArray::number(i) + '"';
}

QDialog* makeGeneric(QWidget* parent) { return email::makeGenericDomainsEditor(parent); }
QDialog* makeCountries(QWidget* parent) { return new email::frmccTLDs(parent); }

const CappedList kLists[] = {
    {"frmPrefixes", "PreFixes.txt", &cleaning::makePrefixesEditor, &textLine, {"Vander"}, ""},
    {"frmExceptions", "Exceptions.txt", &cleaning::makeExceptionsEditor, &textLine, {"IBM"}, ""},
    {"frmgTLDs", "gTLDs.txt", &makeGeneric, &textLine, {"yodobashi"}, ""},
    {"frmccTLDs", "ccTLDs.txt", &makeCountries, &countryLine, {"zz", "Newland"},
     "New item \"zz - Newland\" has been added."},
};

class ListCaps : public ::testing::TestWithParam<CappedList> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        general::setProgramFolder(dir.path());
        general::gstrWorkDBPath.clear();   // no working database: nothing to rebuild
        QDir(dir.path()).mkpath(QStringLiteral("Settings"));
    }
    void TearDown() override { general::setProgramFolder(QString()); }

    QString path() const { return dir.filePath(QStringLiteral("Settings/") + QLatin1String(GetParam().file)); }

    QList<QByteArray> fileLines() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray& l : lines)
            l.chop(1);   // the CR
        return lines;
    }

    QList<QLineEdit*> boxes(QDialog& w) const
    {
        QList<QLineEdit*> out{w.findChild<QLineEdit*>(QStringLiteral("txtNew"))};
        if (GetParam().typed.size() > 1)
            out << w.findChild<QLineEdit*>(QStringLiteral("txtNewCountry_Name"));
        return out;
    }

    /// Types the entry into its boxes and presses Enter in the last one, as a user does.
    void typeAndEnter(QDialog& w)
    {
        const QList<QLineEdit*> b = boxes(w);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i]->setText(GetParam().typed[i]);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(b.last(), &enter);
    }

    QTemporaryDir dir;
    ui::ScriptedHandler ui{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

TEST_P(ListCaps, AFullListRefusesWithAMessageAndKeepsTheEntry)
{
    const CappedList& c = GetParam();
    QList<QByteArray> full;
    for (int i = 0; i < cleaning::kListSize; ++i)
        full << c.line(i);
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(full.join("\r\n") + "\r\n");
    }

    std::unique_ptr<QDialog> w(c.make(nullptr));
    ASSERT_EQ(w->objectName(), QLatin1String(c.form));
    auto* list = w->findChild<QTreeWidget*>();
    ASSERT_EQ(list->topLevelItemCount(), cleaning::kListSize);

    ui.answerMessage(ui::vbOK, cleaning::kListFullMessage);
    typeAndEnter(*w);
    EXPECT_EQ(list->topLevelItemCount(), cleaning::kListSize);
    for (qsizetype i = 0; i < c.typed.size(); ++i)
        EXPECT_EQ(boxes(*w)[i]->text(), c.typed[i]) << "the refused entry stays in its box";

    // Room made by deleting one: the same Enter now adds the entry.
    list->topLevelItem(0)->setSelected(true);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &del);
    if (*c.addedMessage)
        ui.answerMessage(ui::vbOK, QString::fromUtf8(c.addedMessage));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(boxes(*w).last(), &enter);
    EXPECT_EQ(list->topLevelItemCount(), cleaning::kListSize);
    EXPECT_EQ(list->topLevelItem(cleaning::kListSize - 1)->text(0), c.typed[0]);

    w->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    w.reset();
    // Every entry the window showed is saved: the 999 kept and the new one.
    QList<QByteArray> expected = full.mid(1);
    QByteArray added = '"' + c.typed[0].toUtf8() + '"';
    if (c.typed.size() > 1)
        added += ",\"" + c.typed[1].toUtf8() + '"';
    expected << added;
    EXPECT_EQ(fileLines(), expected);
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// A file holding more entries than the list (written by hand) is said when
// the editor opens: what it cannot show is not left out without a word.
// Repeats are no entries of their own and are not counted.
TEST_P(ListCaps, AFileLongerThanTheListIsSaidWhenOpened)
{
    const CappedList& c = GetParam();
    QList<QByteArray> lines;
    for (int i = 0; i < cleaning::kListSize + 3; ++i)
        lines << c.line(i);
    lines << c.line(5);   // a repeat
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join("\r\n") + "\r\n");
    }
    ui.answerMessage(ui::vbOK, QStringLiteral("The file holds more entries than the list can hold: the first 1000 "
                                              "are shown, and the other 3 are left out when the list is saved."));
    std::unique_ptr<QDialog> w(c.make(nullptr));
    EXPECT_EQ(w->findChild<QTreeWidget*>()->topLevelItemCount(), cleaning::kListSize);
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryEditor, ListCaps, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.form); });

} // namespace
