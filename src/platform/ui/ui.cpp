// The seam's free functions: they fill in the defaults the callers rely on
// (the application title, the file dialog's remembered fields, cancel as an
// exception) and hand every request to the current handler. Nothing here
// touches a widget; the Qt handler does that.
#include "platform/ui/ui.h"

#include "platform/ui/job.h"
#include "platform/ui/qthandler.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace ui {

namespace {

// The handler installed by setHandler, which this file does not own. While it is null, handler()
// answers with the Qt handler, so setHandler(nullptr) is how the default comes back.
Handler* g_installed = nullptr;

// The title lives in a function-local static, so it exists at its first use whatever order the
// program's statics start up in. setApplicationTitle writes into the same object.
QString& titleStore()
{
    static QString title = QStringLiteral("Lumacor Quillabrand Pro");
    return title;
}

// Starts empty and changes only through setApplicationHelpFile. Every help caller is expected to
// set it before it calls.
QString& helpFileStore()
{
    static QString file;
    return file;
}

}  // namespace

Handler& handler()
{
    // The handler is looked up on every request, so a handler installed part-way through a flow
    // answers that flow's very next request.
    return g_installed ? *g_installed : qtHandler();
}

Handler* setHandler(Handler* h)
{
    // Returns the raw previous pointer, which is nullptr when the Qt handler was current.
    // ScopedHandler hands it back to setHandler to restore exactly what was there before.
    Handler* previous = g_installed;
    g_installed = h;
    return previous;
}

QString applicationTitle() { return titleStore(); }
void setApplicationTitle(const QString& title) { titleStore() = title; }

QString applicationHelpFile() { return helpFileStore(); }
void setApplicationHelpFile(const QString& path) { helpFileStore() = path; }

QList<int> answersOffered(int style)
{
    // Only the low three bits choose the button set; the icon, default-button and help values all
    // lie above them. Example: 3 + 48 = 51, and 51 & 7 = 3 gives Yes, No, Cancel. The unused
    // values 6 and 7 fall to OK only.
    switch (style & 0x7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

QList<FileFilter> parseFileFilter(const QString& filter)
{
    QList<FileFilter> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, and i + 1 < size stops at an unpaired tail. Example:
    // "Text|*.txt|All|*.*|" splits into five parts, the last one empty, which gives two entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.description = parts[i];
        // SkipEmptyParts drops the empty text between two semicolons, but a part made only of
        // spaces survives it; hence the trim and the second emptiness check.
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            if (!t.isEmpty())
                f.patterns << t;
        }
        // A description without a usable pattern still gets an entry, matching everything, so the
        // 1-based filter index keeps counting in step with the caller's string.
        if (f.patterns.isEmpty())
            f.patterns << QStringLiteral("*");
        out << f;
    }
    return out;
}

int msgBox(const QString& prompt, int style, const std::optional<QString>& title, const QString& helpFile,
           int helpContext)
{
    MessageRequest r;
    r.prompt = prompt;
    r.style = style;
    // Only a missing title falls back to the application title; an explicit empty string is passed
    // on as it is.
    r.title = title ? *title : applicationTitle();
    r.helpFile = helpFile;
    r.helpContext = helpContext;
    return handler().messageBox(r);
}

void notice(const QString& prompt, int style, const std::optional<QString>& title)
{
    MessageRequest r;
    r.prompt = prompt;
    r.style = style;
    r.title = title ? *title : applicationTitle();
    handler().showNotice(r);
}

QString inputBox(const QString& prompt, const std::optional<QString>& title, const QString& defaultText)
{
    InputRequest r;
    r.prompt = prompt;
    r.title = title ? *title : applicationTitle();
    r.defaultText = defaultText;
    // A cancelled box and an empty entry both come back as "", so callers cannot tell them apart.
    return handler().inputBox(r).value_or(QString());
}

std::optional<QString> FileDialog::showOpen() { return show(FileDialogKind::Open); }
std::optional<QString> FileDialog::showSave() { return show(FileDialogKind::Save); }

std::optional<QString> FileDialog::show(FileDialogKind kind)
{
    FileDialogRequest r;
    r.kind = kind;
    r.title = title;
    r.filter = filter;
    r.filterIndex = filterIndex;
    r.fileName = fileName;
    r.initDir = initDir;
    r.flags = flags;
    r.defaultExt = defaultExt;
    const std::optional<FileDialogAnswer> a = handler().fileDialog(r);
    // A dialog that returns an empty path counts as cancelled too. Because the fields are written
    // only after this check, a cancel leaves them as they were.
    if (!a || a->path.isEmpty()) {
        if (cancelError)
            throw Cancelled();
        return std::nullopt;
    }
    // Storing the choice back lets the next dialog shown from the same object start on the file
    // and filter the user last picked.
    fileName = a->path;
    filterIndex = a->filterIndex;
    return a->path;
}

void doEvents()
{
    // Whatever handler is reached while the events run must not start
    // another job or pull the list from under this one: a pump is a job.
    const JobScope pump;
    handler().processEvents();
}
void setPointer(QWidget* target, Pointer pointer) { handler().setPointer(target, pointer); }
QSize screenSize() { return handler().screenSize(); }
QString clipboardText() { return handler().clipboardText(); }
void setClipboardText(const QString& text) { handler().setClipboardText(text); }
void clearClipboard() { handler().clearClipboard(); }

void winHelp(const QString& helpFile, int command, qint64 data)
{
    handler().showHelp(HelpRequest{helpFile, command, data});
}

bool openWebPage(const QUrl& url) { return handler().openWebPage(url); }

int titleBarWidth(const QString& title)
{
    // Desktops draw titles bold and often larger than the widgets' text; the
    // icon and the three buttons of a title bar take about 130 pixels.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    return QFontMetrics(font).horizontalAdvance(title) + 130;
}

int titleBarWidthOnScreen(const QString& title, const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    // With a window that has no screen and no primary screen either, room is INT_MAX and the title
    // width is not capped at all.
    const int room = screen ? screen->availableGeometry().width() - 40 : INT_MAX;
    return std::min(titleBarWidth(title), room);
}

namespace {

class TitleRoom final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Title changes are watched as well as Show, so a dialog that is retitled after it appears
        // still grows to fit its new title.
        if ((event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange) && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // Dialogs: the main window's title carries a list's path, which
            // may be longer than any screen is wide.
            if (w->isWindow() && w->windowType() == Qt::Dialog && !w->windowTitle().isEmpty()) {
                const int need = titleBarWidthOnScreen(w->windowTitle(), w);
                // The width only grows. A dialog whose maximum is narrower than the need keeps its
                // size rather than being forced past its own limit.
                if (w->minimumWidth() < need && w->maximumWidth() >= need)
                    w->setMinimumWidth(need);
            }
        }
        // Returning false lets every event continue on to its target unchanged.
        return false;
    }
};

}  // namespace

void keepWindowTitlesWhole()
{
    static QObject* filter = nullptr;
    // The static pointer turns repeat calls into no-ops. Without an application object nothing is
    // installed, so a later call can still install the filter.
    if (filter || !qApp)
        return;
    // Parented to the application object, so it lives for as long as the application does.
    filter = new TitleRoom(qApp);
    qApp->installEventFilter(filter);
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    // showNormal restores a minimised window; show covers one that is merely hidden.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace ui
