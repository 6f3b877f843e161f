// The real handler's translations: style numbers to buttons and icons,
// buttons back to answer codes, filter text to Qt's filters and back to the
// filter index. The boxes are driven offscreen from a timer.
#include "platform/ui/qthandler.h"

#include "platform/ui/helpkey.h"
#include "platform/ui/helpwindow.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Only the button part of a style picks the answers; the icon and default-button parts (16, 32,
// 48, 256) leave them alone. For example, 16420 is 4 + 32 + 16384 and still expects Yes and No, as
// 4 alone would. 6 matches none of the listed button sets, and the case expects a lone OK, the
// same as 0.
TEST(AnswersOffered, FollowTheButtonPartOfTheStyle)
{
    struct Case { int style; QList<int> answers; };
    const Case cases[] = {
        {0, {ui::vbOK}},
        {16, {ui::vbOK}},
        {1 + 32, {ui::vbOK, ui::vbCancel}},
        {33 + 256, {ui::vbOK, ui::vbCancel}},
        {2, {ui::vbAbort, ui::vbRetry, ui::vbIgnore}},
        {3 + 48, {ui::vbYes, ui::vbNo, ui::vbCancel}},
        {52, {ui::vbYes, ui::vbNo}},
        {16420, {ui::vbYes, ui::vbNo}},
        {5, {ui::vbRetry, ui::vbCancel}},
        {6, {ui::vbOK}},
    };
    // The style is streamed into each failure message so a failing case can be told apart from the
    // other nine.
    for (const Case& c : cases)
        EXPECT_EQ(ui::answersOffered(c.style), c.answers) << "style " << c.style;
}

TEST(FileFilterText, SplitsIntoDescriptionsAndPatterns)
{
    // Descriptions and patterns alternate, each ended by a bar, and a pattern list splits on
    // semicolons into separate patterns. The trailing bar closes the fifth pair, so five filters
    // come out, not six.
    const QList<ui::FileFilter> f = ui::parseFileFilter(QStringLiteral(
        "Delimited Text Files (*.txt, *.csv)|*.txt;*.csv|Access DB Files (*.mdb)|*.mdb|Excel Files  (*.xls)|*.xls|"
        "Act! 6.0 Files (*.dbf)|*.dbf|All Files  (*.*)|*.*|"));
    ASSERT_EQ(f.size(), 5);
    EXPECT_EQ(f[0].description, QStringLiteral("Delimited Text Files (*.txt, *.csv)"));
    EXPECT_EQ(f[0].patterns, (QStringList{QStringLiteral("*.txt"), QStringLiteral("*.csv")}));
    EXPECT_EQ(f[2].description, QStringLiteral("Excel Files  (*.xls)"));
    EXPECT_EQ(f[4].patterns, QStringList{QStringLiteral("*.*")});

    struct Case { const char* text; int count; };
    // An empty text gives no filter. A last pattern without its closing bar still counts. A
    // description left without a pattern after it is dropped.
    const Case cases[] = {
        {"", 0},
        {"Text|*.txt", 1},           // no closing bar
        {"Text|*.txt|Orphan", 1},    // a description without its pattern
        {"Any||", 1},                // empty pattern: everything
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::parseFileFilter(QString::fromLatin1(c.text)).size(), c.count) << c.text;
    // An empty pattern is widened to "*", so such a filter matches every file.
    EXPECT_EQ(ui::parseFileFilter(QStringLiteral("Any||")).at(0).patterns, QStringList{QStringLiteral("*")});

    // Qt's form adds the patterns in parentheses, separated by spaces, after the description. This
    // happens even when the description already shows a list of its own, so the parentheses appear
    // twice.
    EXPECT_EQ(ui::qtNameFilters(QStringLiteral("Text (*.txt)|*.txt;*.csv|")),
              QStringList{QStringLiteral("Text (*.txt) (*.txt *.csv)")});
}

TEST(DisplayText, CarriageReturnsBreakLines)
{
    // Each lone carriage return becomes a newline, so "\r\r" leaves a blank line between the two
    // sentences.
    EXPECT_EQ(ui::displayText(QStringLiteral("Missing Data File.\r\rYou must")),
              QStringLiteral("Missing Data File.\n\nYou must"));
    // A "\r\n" pair becomes one newline, not two, and a bare "\n" stays as it is.
    EXPECT_EQ(ui::displayText(QStringLiteral("a\r\nb\nc")), QStringLiteral("a\nb\nc"));
}

/// The message box that waits for an answer; a failure when there is none.
QMessageBox* waitingBox()
{
    // The timer callback runs inside the handler's modal loop, so the active modal widget is the
    // box that the loop is waiting on.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        ADD_FAILURE() << "no box";
    return box;
}

// The three ways a case closes the box: clicking the button of a named answer, clicking the
// default button, or clicking the escape button.
enum class Act { Click, Escape, Default };

// One box case: the style sent, the icon and button count the box must show, how the box is
// closed, and the answer code messageBox must return.
struct BoxCase {
    int style;
    QMessageBox::Icon icon;
    int buttons;
    Act act;
    int clickAnswer;  // for Click
    int expected;
};

// Maps an answer code to Qt's button for it. Any code not listed, vbNo among them, falls to No.
QMessageBox::StandardButton standardOf(int answer)
{
    switch (answer) {
    case ui::vbOK: return QMessageBox::Ok;
    case ui::vbCancel: return QMessageBox::Cancel;
    case ui::vbAbort: return QMessageBox::Abort;
    case ui::vbRetry: return QMessageBox::Retry;
    case ui::vbIgnore: return QMessageBox::Ignore;
    case ui::vbYes: return QMessageBox::Yes;
    default: return QMessageBox::No;
    }
}

TEST(QtHandlerMessageBox, ButtonsIconsAndAnswers)
{
    // Examples: 4+32+256 shows Yes and No with a question icon, and its default is the second
    // button, so clicking the default answers No. 3+64+512 makes the third button of Yes/No/Cancel
    // the default, so the answer is Cancel. 4+16 has no Cancel, so Escape answers No.
    const BoxCase cases[] = {
        {0, QMessageBox::NoIcon, 1, Act::Escape, 0, ui::vbOK},
        {1 + 32, QMessageBox::Question, 2, Act::Escape, 0, ui::vbCancel},
        {3 + 48, QMessageBox::Warning, 3, Act::Click, ui::vbNo, ui::vbNo},
        {4 + 16, QMessageBox::Critical, 2, Act::Escape, 0, ui::vbNo},
        {4 + 32 + 256, QMessageBox::Question, 2, Act::Default, 0, ui::vbNo},
        {3 + 64 + 512, QMessageBox::Information, 3, Act::Default, 0, ui::vbCancel},
        {4 + 48, QMessageBox::Warning, 2, Act::Default, 0, ui::vbYes},
        {2, QMessageBox::NoIcon, 3, Act::Click, ui::vbRetry, ui::vbRetry},
    };
    for (const BoxCase& c : cases) {
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        int seenButtons = -1;
        // A zero timeout posts the callback to the event loop, and it first runs once the box's
        // modal loop spins. The reference captures hold because messageBox only returns after the
        // callback has closed the box.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = waitingBox();
            if (!box)
                return;
            seenIcon = box->icon();
            seenButtons = int(box->buttons().size());
            switch (c.act) {
            case Act::Click: box->button(standardOf(c.clickAnswer))->click(); break;
            case Act::Default: box->defaultButton()->click(); break;
            case Act::Escape: box->escapeButton()->click(); break;
            }
        });
        // Request fields: the text, the style, the title, an empty help file and help context 0.
        ui::MessageRequest r{QStringLiteral("question"), c.style, QStringLiteral("T"), {}, 0};
        EXPECT_EQ(ui::qtHandler().messageBox(r), c.expected) << "style " << c.style;
        EXPECT_EQ(seenIcon, c.icon) << "style " << c.style;
        EXPECT_EQ(seenButtons, c.buttons) << "style " << c.style;
    }
}

TEST(QtHandlerMessageBox, ShowsTheTextAsPlainText)
{
    QString shown;
    Qt::TextFormat format = Qt::RichText;
    // The box is read and then closed with OK, which every style without a button part offers.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    // The text carries markup and carriage returns. The box must show the markup literally, as
    // plain text, while still turning "\r\r" into a blank line.
    ui::qtHandler().messageBox({QStringLiteral("Value <b>Smith</b>\r\rnot found"), 48, QStringLiteral("T"), {}, 0});
    EXPECT_EQ(shown, QStringLiteral("Value <b>Smith</b>\n\nnot found"));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(QtHandlerFileDialog, ReportsTheChosenFilterAndAsksNoOverwriteQuestion)
{
    // Lays out a save dialog over a temporary folder that already holds the file to be chosen.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("out.xls"));
    {
        QFile f(existing);
        // The file must exist, so that accepting it would normally raise Qt's overwrite question.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ui::FileDialogRequest r;
    r.kind = ui::FileDialogKind::Save;
    r.title = QStringLiteral("Select Destination");
    // Two filters share "*.xls", so the index reported back must come from the filter the user
    // chose, not from the file's extension.
    r.filter = QStringLiteral("Text (*.txt)|*.txt|Excel 95  Worksheet (*.xls)|*.xls|Excel 97 (*.xls)|*.xls|");
    r.filterIndex = 1;
    r.flags = ui::FileHideReadOnly;
    r.initDir = dir.path();
    bool confirmOff = false;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        title = dlg->windowTitle();
        confirmOff = dlg->testOption(QFileDialog::DontConfirmOverwrite);
        if (!confirmOff) {  // accepting would ask; do not hang the test
            dlg->reject();
            return;
        }
        // nameFilters() counts from 0, so this picks the second filter. The answer's filterIndex
        // counts from 1, which is why the test expects 2.
        dlg->selectNameFilter(dlg->nameFilters().at(1));
        dlg->selectFile(existing);
        static_cast<QDialog*>(dlg)->accept();
    });
    const std::optional<ui::FileDialogAnswer> a = ui::qtHandler().fileDialog(r);
    EXPECT_EQ(title, QStringLiteral("Select Destination"));
    EXPECT_TRUE(confirmOff);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->path, existing);
    EXPECT_EQ(a->filterIndex, 2);
}

TEST(QtHandlerFileDialog, CancelGivesNothing)
{
    // Rejecting the dialog, if one is open, must leave the answer empty, even for a request that
    // sets only a filter.
    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dlg->reject();
    });
    ui::FileDialogRequest r;
    r.filter = QStringLiteral("All|*.*|");
    EXPECT_EQ(ui::qtHandler().fileDialog(r), std::nullopt);
}

}  // namespace

// The box's Help (button or F1) opens help in front of the box and leaves it
// open, so the help is read before the question is answered.
TEST(QtHandlerMessageBox, HelpLeavesTheQuestionOpenAndIsUsableBesideIt)
{
    // Sets up the F1 handling that the second half of the callback relies on.
    ui::installHelpKey();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString helpFile = dir.filePath(QStringLiteral("LumacorProHelp.hlp"));
    bool helpShown = false;
    bool boxOpen = false;
    bool helpUsable = false;
    bool helpByKey = false;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = waitingBox();
        if (!box)
            return;
        // The help window is one shared instance. Closing it first means that seeing it visible
        // afterwards shows that this click opened it.
        ui::HelpWindow* help = ui::HelpWindow::instance();
        help->close();
        box->button(QMessageBox::Help)->click();
        helpShown = help->isVisible();
        boxOpen = box->isVisible();
        // Help counts as usable beside the box when its host is the box and its native window is
        // transient for the box's window, which keeps it in front of the modal box.
        helpUsable = help->host() == box && help->windowHandle() &&
                     help->windowHandle()->transientParent() == box->windowHandle();
        help->close();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // F1 is sent straight to the box. It must open help again without closing the box.
        QCoreApplication::sendEvent(box, &f1);
        helpByKey = help->isVisible() && box->isVisible();
        box->button(QMessageBox::Yes)->click();
    });
    const int answer = ui::qtHandler().messageBox(
        {QStringLiteral("\rTHIS WILL CAUSE DATA LOSS !\r"), ui::vbYesNo | ui::vbQuestion | ui::vbMsgBoxHelpButton,
         QStringLiteral("T"), helpFile, 1170});
    EXPECT_EQ(answer, ui::vbYes);
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(boxOpen);
    EXPECT_TRUE(helpUsable);
    EXPECT_TRUE(helpByKey);
    // Answered, the box goes and the help stays for reading on.
    EXPECT_TRUE(ui::HelpWindow::instance()->isVisible());
    // Once the box is answered, the help window keeps showing but no longer has a host.
    EXPECT_EQ(ui::HelpWindow::instance()->host(), nullptr);
    ui::HelpWindow::instance()->close();
}

// A short message does not make the box too narrow for its title, which the
// title bar would cut ("Luma... nd Pro"), whether it waits for an answer or not.
TEST(QtHandlerMessageBox, IsWideEnoughForItsWholeTitle)
{
    // The last title is longer than the message "Done", so the box's width has to come from the
    // title.
    for (const char* title : {"Lumacor Quillabrand Pro", "Browser Not Found", "A title longer than any message in it"}) {
        int width = 0;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = waitingBox();
            if (!box)
                return;
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        });
        ui::qtHandler().messageBox({QStringLiteral("Done"), ui::vbOKOnly, QString::fromLatin1(title), {}, 0});
        EXPECT_GE(width, ui::titleBarWidth(QString::fromLatin1(title))) << title;

        // showNotice returns without waiting, so the notice is found afterwards among the
        // top-level widgets by its object name and visibility.
        ui::qtHandler().showNotice({QStringLiteral("Done"), ui::vbOKOnly, QString::fromLatin1(title), {}, 0});
        QMessageBox* notice = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("notice") && w->isVisible())
                notice = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(notice, nullptr);
        EXPECT_GE(notice->width(), ui::titleBarWidth(QString::fromLatin1(title))) << title;
        notice->close();
        // Runs the deferred deletes queued when the notice closed, so the next pass does not find
        // this notice again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Any window, drawn however narrow, is shown at least as wide as its title
// needs, also when its title changes while it is up; a window that cannot
// grow so far keeps its own limit.
TEST(WindowTitles, NoWindowIsNarrowerThanItsTitle)
{
    // Turned on before any of the dialogs below is shown.
    ui::keepWindowTitlesWhole();
    QDialog narrow;
    narrow.setWindowTitle(QStringLiteral("Generic Top Line Domains"));
    narrow.resize(120, 400);
    narrow.show();
    EXPECT_GE(narrow.width(), ui::titleBarWidth(narrow.windowTitle()));
    narrow.setWindowTitle(QStringLiteral("Filter on: A column with a name longer than the first title"));
    // After the title changes while the window is up, the test checks the raised minimum width
    // rather than the current width.
    EXPECT_GE(narrow.minimumWidth(), ui::titleBarWidth(narrow.windowTitle()));

    // A title longer than the screen is wide (a list's path) keeps the window on it.
    QDialog longTitle;
    // Four hundred characters make a title wider than the available screen width.
    longTitle.setWindowTitle(QStringLiteral("Filter on: ") + QString(400, QLatin1Char('x')));
    longTitle.show();
    // Widening stops at the available screen width, yet the window still grows past 300 pixels.
    EXPECT_LE(longTitle.width(), longTitle.screen()->availableGeometry().width());
    EXPECT_GT(longTitle.width(), 300);

    QDialog fixed;
    fixed.setWindowTitle(QStringLiteral("Generic Top Line Domains"));
    // A fixed width sets the minimum and maximum to 100, so no widening for the title can apply.
    fixed.setFixedWidth(100);
    fixed.show();
    EXPECT_EQ(fixed.width(), 100);
}
