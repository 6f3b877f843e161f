// The main window: its menus and toolbars as actions by control name, the
// five-panel status bar, the load, the quit road, the View/Tools/Help
// commands, the recent files and the switching of the data commands.
//
// The data commands are switched as one set by enable/disable; the filter
// look (workbench) switches Find, Replace, Filter and the filter-off buttons
// within that set, so enable/disable must touch exactly the commands listed
// for them and nothing more.
#include "app/mdimain.h"

#include <QPointer>

#include "app/contextids.h"
#include "app/frmabout.h"
#include "app/frmtipoftheday.h"
#include "app/icons.h"
#include "app/listeditors.h"
#include "app/weblinks.h"
#include "cleaning/list_editors.h"
#include "common/general.h"
#include "email/domain_editors.h"
#include "exchange/export.h"
#include "exchange/import_procedure.h"
#include "platform/ui/settings.h"
#include "platform/ui/job.h"
#include "platform/ui/helpkey.h"
#include "platform/ui/ui.h"
#include "workbench/filterlook.h"
#include "workbench/frmdataform.h"
#include "workbench/gridsplits.h"
#include "workbench/spelling.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

namespace {

// The one main window, created on first use by instance(); the destructor and MDIForm_Unload clear
// it, so loaded() returns nullptr both before start-up and once the quit has begun.
MDIMain* gMain = nullptr;

// Settings section of the recent files under the application title; its keys are "1" to "4", one
// per menu slot.
const QString kMruSection = QStringLiteral("MRUFiles");
const char* const kCaption = "Lumacor Quillabrand Pro";
// Shown in status panel 1 whenever no list is open: after the load and again after
// workbenchClosed().
const char* const kNoListText = "Choose 'Import' to Open File or 'Tutorial' to Guide you.";

/// The MDI area with the product picture in its middle until a list is opened.
class Backdrop : public QMdiArea {
public:
    using QMdiArea::QMdiArea;
    // Cleared by enable() when a list is first opened; nothing in this file sets it back, so the
    // picture stays off after that.
    bool picture = true;

protected:
    // The base class paints first and the picture goes on top, but only while the flag holds and
    // the area has no frame open. For an 800 x 600 viewport the 420 x 150 picture lands at (190,
    // 225), since (800 - 420) / 2 = 190 and (600 - 150) / 2 = 225.
    void paintEvent(QPaintEvent* e) override
    {
        QMdiArea::paintEvent(e);
        if (!picture || !subWindowList().isEmpty())
            return;
        QPainter p(viewport());
        const QSize size(420, 150);
        const QRect r(QPoint((viewport()->width() - size.width()) / 2, (viewport()->height() - size.height()) / 2), size);
        p.setOpacity(0.9);
        p.drawPixmap(r.topLeft(), app::splashPicture(size));
    }
};

// One toolbar slot: position is the 1-based place on its bar, and an entry without a key becomes a
// separator like any position the table leaves out.
struct Button {
    int position;
    const char* caption;  ///< Toolbar1 only
    const char* key;      ///< nullptr: a separator
    const char* tooltip;
};

// Positions are addressed by number elsewhere (enabling, filter look): keep them.
const Button kToolbar1[] = {
    {2, "Import", "Import", "Import Data"},
    {5, "Export", "Export", "Export to Various File Formats"},
    {8, "Tutorial", "Wizard", "Basic Tutorial"},
    {11, "A>Z", "atoz", "Sort in Ascending Order"},
    {12, "Z>A", "ztoa", "Sort in Descending Order"},
    {15, "Find", "Find", ""},
    {18, "Spelling", "Spelling", ""},
    {21, "Filter On", "refresh", "Filter On"},
    {24, "Help", "Help", "Help"},
};
// Slots on Toolbar1: the table fills nine of the 24 places, and the other fifteen become
// separators, which set the spacing between the large buttons.
constexpr int kToolbar1Count = 24;

// Entries here whose key is nullptr (positions 3, 9, 11, 14, 16) become separators; their tooltips
// are never used.
const Button kToolbar2[] = {
    {1, "", "Import", "Import File"},
    {2, "", "Export", "Export to Various File Formats"},
    {3, "", nullptr, "Save Document"},
    {4, "", "Tutorial", "Basic Tutorial"},
    {5, "", "cut", "Cut"},
    {6, "", "copy", "Copy"},
    {7, "", "paste", "Paste"},
    {8, "", "find", "Find"},
    {9, "", nullptr, ""},
    {10, "", "Spell", "Spell"},
    {11, "", nullptr, "Paste"},
    {12, "", "Asc", "Sort in Ascending Order"},
    {13, "", "des", "Sort in Descending Order"},
    {14, "", nullptr, ""},
    {15, "", "refresh", "Filter On"},
    {16, "", nullptr, ""},
    {17, "", "help", "Help"},
};
// Slots on Toolbar2; every position from 1 to 17 has an entry.
constexpr int kToolbar2Count = 17;

// The separator keys of Toolbar2 (gap1, gap, gap3, gap2) carry no command.
const char* const kToolbar2SeparatorKeys[] = {"", "", "gap1", "", "", "", "", "", "gap", "", "gap3", "", "", "gap2"};

// Menu text reads "&" as the mnemonic marker, so a recent path such as "C:/A&B.csv" is shown as
// "C:/A&&B.csv" to keep its ampersand visible.
QString escapeAmpersands(QString s) { return s.replace(QLatin1Char('&'), QStringLiteral("&&")); }

/// The selected tab of the workbench's tab strip "tab1", counted from 1; 0 when there is none.
int workbenchTab()
{
    // With no workbench open there is no tab, and help falls back to the no-list topic.
    QWidget* w = frmdataform::loaded();
    if (!w)
        return 0;
    // The strip may be a tab widget or a bare tab bar; either is found by name. A strip with no
    // tabs has index -1, which also gives 0.
    if (auto* t = w->findChild<QTabWidget*>(QStringLiteral("tab1")))
        return t->currentIndex() + 1;
    if (auto* t = w->findChild<QTabBar*>(QStringLiteral("tab1")))
        return t->currentIndex() + 1;
    return 0;
}

}  // namespace

// Created lazily and without a parent; the window deletes itself through deleteLater in
// MDIForm_Unload.
MDIMain& MDIMain::instance()
{
    if (!gMain)
        gMain = new MDIMain;
    return *gMain;
}

// Unlike instance(), never creates the window.
MDIMain* MDIMain::loaded() { return gMain; }

MDIMain::MDIMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIMain"));
    setWindowTitle(ui::applicationTitle());
    // The MDI area is the Backdrop, so enable() and hasBackgroundPicture() can cast mdi_ back to
    // it.
    mdi_ = new Backdrop(this);
    mdi_->setObjectName(QStringLiteral("MDIArea"));
    mdi_->setBackground(QColor(0x8a, 0x9b, 0xb0));
    setCentralWidget(mdi_);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Menus come before toolbars and the status bar, since buildMenus registers and disables
    // commands by name through commands_.
    buildMenus();
    buildToolbars();
    buildStatusBar();
    // F1 anywhere in the main window, the workbench and the windows they
    // open without a topic of their own: the topic of the tab shown, as the
    // toolbars' Help button.
    ui::setHelpKey(this, [this] { showToolbarHelp(); });
    // Application-wide, so eventFilter sees presses on the toolbars' child buttons, the close of
    // MDI frames and key presses in every window, not just this one.
    qApp->installEventFilter(this);
}

MDIMain::~MDIMain()
{
    // Clears the pointer only when it is still this window, so a later instance is not forgotten.
    if (gMain == this)
        gMain = nullptr;
}

// ---- building --------------------------------------------------------------

QAction* MDIMain::addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut)
{
    // Every command is registered under its name in lower case, so command() and setEnabled() find
    // "mnuPaste" and "mnupaste" alike.
    auto* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    commands_.insert(name.toLower(), a);
    return a;
}

QAction* MDIMain::addSeparator(QMenu* menu, const QString& name)
{
    // Separators are registered too, so they can be found by name like any command.
    QAction* a = menu->addSeparator();
    a->setObjectName(name);
    commands_.insert(name.toLower(), a);
    return a;
}

QMenu* MDIMain::addMenu(QMenu* parent, const QString& name, const QString& caption)
{
    // With no parent the menu goes on the menu bar; otherwise it becomes a submenu.
    QMenu* m = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    // The menu's own action is registered, so disabling a submenu such as "mnusort" greys the
    // whole submenu and its items.
    commands_.insert(name.toLower(), m->menuAction());
    return m;
}

void MDIMain::buildMenus()
{
    // Shortcuts are parsed from their portable text form, e.g. "Ctrl+O".
    const auto key = [](const char* s) { return QKeySequence(QString::fromLatin1(s)); };

    QMenu* file = addMenu(nullptr, QStringLiteral("mnufile"), QStringLiteral("&File"));
    connect(addItem(file, QStringLiteral("mnuimport"), QStringLiteral("&Import File"), key("Ctrl+O")),
            &QAction::triggered, this, [this] { Open_Source_File(); });
    // Close only unloads when a workbench is loaded; the unload runs the workbench's own closing
    // road.
    connect(addItem(file, QStringLiteral("mnuClose"), QStringLiteral("&Close")), &QAction::triggered, this, [] {
        if (frmdataform::loaded())
            frmdataform::unload();
    });
    addSeparator(file, QStringLiteral("Space9"));
    connect(addItem(file, QStringLiteral("mnuexport"), QStringLiteral("&Export"), key("Ctrl+S")),
            &QAction::triggered, this, [this] { ExportFile(); });
    // Slot 0 is the separator above the recent files; it stays hidden until GetMenuItems or
    // AddToMRU has a path to show.
    mru_[0] = file->addSeparator();
    mru_[0]->setVisible(false);
    commands_.insert(QStringLiteral("mnumru:0"), mru_[0]);
    // Slots 1 to 4 start hidden and empty; each passes its own index to mnuMRU_Click, which reads
    // the path from mruPaths_.
    for (int i = 1; i <= 4; ++i) {
        mru_[i] = file->addAction(QString());
        mru_[i]->setVisible(false);
        commands_.insert(QStringLiteral("mnumru:%1").arg(i), mru_[i]);
        connect(mru_[i], &QAction::triggered, this, [this, i] { mnuMRU_Click(i); });
    }
    // Exit goes through close(), so it meets the same quit question as the window's close box.
    connect(addItem(file, QStringLiteral("mnuExit"), QStringLiteral("&Exit"), key("Ctrl+E")), &QAction::triggered,
            this, [this] { close(); });

    QMenu* edit = addMenu(nullptr, QStringLiteral("menuEdit"), QStringLiteral("&Edit"));
    addItem(edit, QStringLiteral("mnucut"), QStringLiteral("&Cut"), key("Ctrl+X"));
    addItem(edit, QStringLiteral("mnucopy"), QStringLiteral("&Copy"), key("Ctrl+C"));
    addItem(edit, QStringLiteral("mnuPaste"), QStringLiteral("&Paste"), key("Ctrl+V"));
    addSeparator(edit, QStringLiteral("mnuspace4"));
    addItem(edit, QStringLiteral("mnufind"), QStringLiteral("&Find"), key("Ctrl+F"));
    addItem(edit, QStringLiteral("mnureplace"), QStringLiteral("&Replace"), key("Ctrl+R"));
    addSeparator(edit, QStringLiteral("mnuspave4a"));
    addItem(edit, QStringLiteral("delrow"), QStringLiteral("&Delete Row"), key("Ctrl+D"));

    QMenu* view = addMenu(nullptr, QStringLiteral("mnuView"), QStringLiteral("&View"));
    QMenu* bars = addMenu(view, QStringLiteral("mnutoolbars"), QStringLiteral("&Toolbars"));
    // These two checks are kept in step by mnusmall_Click and mnuLarge_Click; Small starts checked
    // because Toolbar2 is the bar shown after the load.
    QAction* small = addItem(bars, QStringLiteral("mnusmall"), QStringLiteral("Small Icons"));
    QAction* large = addItem(bars, QStringLiteral("mnuLarge"), QStringLiteral("Large Icons"));
    small->setCheckable(true);
    large->setCheckable(true);
    small->setChecked(true);
    connect(small, &QAction::triggered, this, [this] { mnusmall_Click(); });
    connect(large, &QAction::triggered, this, [this] { mnuLarge_Click(); });

    QMenu* records = addMenu(nullptr, QStringLiteral("mnuRecords"), QStringLiteral("&Records"));
    QMenu* sort = addMenu(records, QStringLiteral("mnusort"), QStringLiteral("&Sort"));
    addItem(sort, QStringLiteral("mnuascending"), QStringLiteral("&Ascending"));
    addItem(sort, QStringLiteral("mnudesc"), QStringLiteral("&Descending"));
    addItem(records, QStringLiteral("mnufilter"), QStringLiteral("&Filter"));
    addSeparator(records, QStringLiteral("mnuspace21"));
    addItem(records, QStringLiteral("mnufirst"), QStringLiteral("Move First Record"));
    addItem(records, QStringLiteral("mnulast"), QStringLiteral("Move Last Record"));

    QMenu* tools = addMenu(nullptr, QStringLiteral("mnuTools"), QStringLiteral("&Tools"));
    addItem(tools, QStringLiteral("mnuspell"), QStringLiteral("Spelling..."), key("F7"));
    // Adds a menu item that opens the list editor registered under the form name, modal or not;
    // only the Spelling Manager's item also follows whether its editor exists.
    const auto editor = [this](QMenu* m, const char* name, const char* caption, const char* form, bool modal) {
        QAction* a = addItem(m, QString::fromLatin1(name), QString::fromLatin1(caption));
        connect(a, &QAction::triggered, this, [this, form, modal] { listeditors::showEditor(QString::fromLatin1(form), this, modal); });
        // The lists of the program folder can be edited at any time, with or
        // without an open list.
        if (qstrcmp(form, "frmSpellManager") != 0)
            return;
        // An editor not built yet keeps its place in the menu, disabled.
        const QPointer<QAction> guard(a);
        // The callback can outlive the action, so a QPointer guards it; once the action is deleted
        // the callback does nothing.
        const auto follow = [guard, form] {
            if (guard)
                guard->setEnabled(listeditors::hasEditor(QString::fromLatin1(form)));
        };
        // Run once now for the current state, then again on every change to the registered
        // editors.
        follow();
        listeditors::onEditorsChanged(follow);
    };
    // Registered before the items are made, so the first follow() already finds the Spelling
    // Manager when it exists.
    cleaning::registerListEditors();
    email::registerDomainEditors();
    workbench::registerSpellManager();
    editor(tools, "mnuspace20", "Spelling Manager", "frmSpellManager", true);
    addSeparator(tools, QStringLiteral("mnugap11"));
    editor(tools, "mnudomains", "&Country Code Domains", "frmccTLDs", true);
    editor(tools, "mnugeneric", "&Generic Domains", "frmgTLDs", false);
    editor(tools, "mnuprefixes", "&Prefixes", "frmPrefixes", true);
    editor(tools, "mnuexceptions", "&Exceptions", "frmExceptions", true);

    QMenu* windows = addMenu(nullptr, QStringLiteral("mnuWIndows"), QStringLiteral("&Window"));
    addItem(windows, QStringLiteral("mnuSpli"), QStringLiteral("Add Split"));
    addItem(windows, QStringLiteral("mnuRemoveSplit"), QStringLiteral("Remove Splits"));

    QMenu* help = addMenu(nullptr, QStringLiteral("mnuHelp"), QStringLiteral("&Help"));
    // Each help item sets its help file before showing, since the help file is one process-wide
    // setting and the last command may have chosen the other file.
    connect(addItem(help, QStringLiteral("mnuContents"), QStringLiteral("&Contents and Index")), &QAction::triggered,
            this, [] {
                ContextIDs::setHelpFile(QString::fromLatin1(ContextIDs::kReferenceHelp));
                ContextIDs::ShowHelpFinder();
            });
    connect(addItem(help, QStringLiteral("mnuTutorial"), QStringLiteral("&Tutorial")), &QAction::triggered, this, [] {
        ContextIDs::setHelpFile(QString::fromLatin1(ContextIDs::kTutorialHelp));
        ContextIDs::ShowHelpContents();
    });
    connect(addItem(help, QStringLiteral("mnutips"), QStringLiteral("&Tip of the Day")), &QAction::triggered, this,
            [this] { frmTipoftheDay::showFromMenu(this); });
    addSeparator(help, QStringLiteral("space3"));
    QMenu* online = addMenu(help, QStringLiteral("Online"), QStringLiteral("&Lumacor Quillabrand Pro Online"));
    connect(addItem(online, QStringLiteral("support"), QStringLiteral("Support Section")), &QAction::triggered, this,
            [] { weblinks::openPage(weblinks::supportPage()); });
    addSeparator(online, QStringLiteral("space5"));
    connect(addItem(online, QStringLiteral("mnuHomepage"), QStringLiteral("Lumacor Home Page")), &QAction::triggered,
            this, [] { weblinks::openPage(weblinks::homePage()); });
    connect(addItem(online, QStringLiteral("feedback"), QStringLiteral("Send Feedback")), &QAction::triggered, this,
            [] { weblinks::openPage(weblinks::supportPage()); });
    addSeparator(help, QStringLiteral("space4"));
    connect(addItem(help, QStringLiteral("mnuabout"), QStringLiteral("&About Lumacor Quillabrand Pro")),
            &QAction::triggered, this, [this] {
                frmAbout about(this);
                about.exec();
            });

    // Disabled until a list is open.
    setEnabled({QStringLiteral("mnuClose"), QStringLiteral("mnuexport"), QStringLiteral("mnucut"),
                QStringLiteral("mnucopy"), QStringLiteral("mnuPaste"), QStringLiteral("mnufind"),
                QStringLiteral("mnureplace"), QStringLiteral("delrow"), QStringLiteral("mnusort"),
                QStringLiteral("mnufilter"), QStringLiteral("mnufirst"), QStringLiteral("mnulast"),
                QStringLiteral("mnuspell"), QStringLiteral("mnuSpli"), QStringLiteral("mnuRemoveSplit")},
               false);

    // The toolbars' right-click menu, with check marks of its own.
    mnutools_ = new QMenu(QStringLiteral("menus"), this);
    // The popup's items share object names with the View menu's items but are not put in
    // commands_, so command("mnusmall") always means the View menu's item.
    mnutools_->setObjectName(QStringLiteral("mnutools"));
    popupSmall_ = mnutools_->addAction(QStringLiteral("&Small Icons"));
    popupSmall_->setObjectName(QStringLiteral("mnusmall"));
    popupLarge_ = mnutools_->addAction(QStringLiteral("&Large Icons"));
    popupLarge_->setObjectName(QStringLiteral("mnularge"));
    popupSmall_->setCheckable(true);
    popupLarge_->setCheckable(true);
    popupSmall_->setChecked(true);
    // mnuLarge_Click sets the View menu's checks; the popup's own checks are then set here.
    connect(popupLarge_, &QAction::triggered, this, [this] {
        mnuLarge_Click();
        popupLarge_->setChecked(true);
        popupSmall_->setChecked(false);
    });
    connect(popupSmall_, &QAction::triggered, this, [this] {
        mnusmall_Click();
        popupSmall_->setChecked(true);
        popupLarge_->setChecked(false);
    });
}

void MDIMain::buildToolbars()
{
    // Fills a toolbar from its table: every position 1..count gets either a button or a separator,
    // and each is registered as "toolbar<which>:<position>".
    const auto build = [this](QToolBar* bar, std::vector<QAction*>& buttons, const Button* table, size_t n, int count,
                              int which) {
        // Null slots mark the positions not yet filled; the second loop turns them into
        // separators.
        buttons.assign(size_t(count), nullptr);
        for (size_t i = 0; i < n; ++i) {
            const Button& b = table[i];
            // An entry with no key leaves its slot null, so it becomes a separator.
            if (!b.key)
                continue;
            const QString key = QString::fromLatin1(b.key);
            auto* a = new QAction(app::toolIcon(key.toLower()), QString::fromLatin1(b.caption), bar);
            a->setObjectName(key);
            // The key in the action's data is what toolbarClick dispatches on; the caption and
            // icon play no part in it.
            a->setData(key);
            a->setToolTip(QString::fromLatin1(b.tooltip));
            // Toolbar2's captions are empty, so its icon text is taken from the tooltip instead.
            if (which == 2 && a->text().isEmpty())
                a->setIconText(QString::fromLatin1(b.tooltip));
            // Positions are 1-based and must lie within 1..count for this index to be in range.
            buttons[size_t(b.position - 1)] = a;
            const int position = b.position;
            connect(a, &QAction::triggered, this, [this, which, position] { toolbarClick(which, position); });
        }
        for (int p = 0; p < count; ++p) {
            if (!buttons[size_t(p)]) {
                auto* s = new QAction(bar);
                s->setSeparator(true);
                // p is 0-based, so index 2 marks position 3 as "gap1"; position 16 lies past the
                // array and gets no data.
                if (which == 2 && p < int(std::size(kToolbar2SeparatorKeys)))
                    s->setData(QString::fromLatin1(kToolbar2SeparatorKeys[p]));
                buttons[size_t(p)] = s;
            }
            bar->addAction(buttons[size_t(p)]);
            // E.g. "toolbar2:15" is Toolbar2's refresh button.
            commands_.insert(QStringLiteral("toolbar%1:%2").arg(which).arg(p + 1), buttons[size_t(p)]);
        }
        bar->setMovable(false);
        bar->setFloatable(false);
        // The bar opens no context menu of its own: right presses are handled in eventFilter,
        // which pops up mnutools_.
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        // Hidden so the main window's own toolbar menu cannot show or hide the bars around the
        // Small and Large commands.
        bar->toggleViewAction()->setVisible(false);
        addToolBar(Qt::TopToolBarArea, bar);
    };

    toolbar1_ = new QToolBar(QStringLiteral("Toolbar1"), this);
    toolbar1_->setObjectName(QStringLiteral("Toolbar1"));
    // Toolbar1 is the large bar: 32-pixel icons with the caption under each.
    toolbar1_->setIconSize(QSize(32, 32));
    toolbar1_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    build(toolbar1_, buttons1_, kToolbar1, std::size(kToolbar1), kToolbar1Count, 1);

    toolbar2_ = new QToolBar(QStringLiteral("Toolbar2"), this);
    toolbar2_->setObjectName(QStringLiteral("Toolbar2"));
    toolbar2_->setIconSize(QSize(16, 16));
    toolbar2_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Toolbar2 is the small bar: 16-pixel icons, no text.
    build(toolbar2_, buttons2_, kToolbar2, std::size(kToolbar2), kToolbar2Count, 2);

    // As designed: only import, tutorial and help act until a list is open.
    for (int p : {5, 11, 12, 15, 18, 21})
        buttons1_[size_t(p - 1)]->setEnabled(false);
    // Toolbar2's Export, Cut, Copy, Paste, Find, Spell, both sorts and refresh start disabled,
    // leaving Import, Tutorial and Help.
    for (int p : {2, 5, 6, 7, 8, 10, 12, 13, 15})
        buttons2_[size_t(p - 1)]->setEnabled(false);
    // The large bar starts hidden to match the View menu's Small check.
    toolbar1_->setVisible(false);
}

void MDIMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbarMain"));
    bar->setSizeGripEnabled(true);
    // Panel 1 takes the spare width; the other four are permanent and sit at the right.
    // setPanelText counts them from 1 in this order.
    const char* names[] = {"Msg", "Filter", "NumLock", "CapsLock", "Date"};
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QString::fromLatin1(names[i]));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Plain text, so a file name or filter that looks like markup is shown as typed.
        l->setTextFormat(Qt::PlainText);
        l->setContentsMargins(4, 0, 4, 0);
        panels_[size_t(i)] = l;
        if (i == 0)
            bar->addWidget(l, 1);
        else
            bar->addPermanentWidget(l);
    }
    panels_[1]->setText(QStringLiteral("No Filter"));
    panels_[1]->setMinimumWidth(160);
    panels_[2]->setText(QStringLiteral("NUM"));
    panels_[3]->setText(QStringLiteral("CAPS"));
    // NUM and CAPS stay greyed until eventFilter sees a key press showing that lock on.
    panels_[2]->setEnabled(false);
    panels_[3]->setEnabled(false);
    // Shows the date in the user's short format; refreshed every minute, so the panel catches up
    // within a minute after midnight.
    const auto today = [this] { panels_[4]->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)); };
    today();
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, today);
    clock->start(60 * 1000);
}

// Returns nullptr for a name never registered; the callers here that dereference the result use
// names that buildMenus registers.
QAction* MDIMain::command(const QString& name) const { return commands_.value(name.toLower(), nullptr); }

void MDIMain::setEnabled(const QStringList& names, bool on)
{
    // Names not found are skipped silently.
    for (const QString& n : names)
        if (QAction* a = command(n))
            a->setEnabled(on);
}

// ---- status bar ------------------------------------------------------------

void MDIMain::setPanelText(int panel, const QString& text)
{
    // Panels are counted from 1; numbers outside 1..5 are ignored.
    if (panel >= 1 && panel <= 5)
        panels_[size_t(panel - 1)]->setText(text);
}

QString MDIMain::panelText(int panel) const
{
    // Out of range gives an empty string.
    return panel >= 1 && panel <= 5 ? panels_[size_t(panel - 1)]->text() : QString();
}

bool MDIMain::eventFilter(QObject* watched, QEvent* event)
{
    // One application-wide filter: a press that a disabled button passes on
    // to its toolbar comes by twice, and is handled once.
    static const QEvent* lastPress = nullptr;
    // The static pointer remembers the last press handled, so the same event seen again on its way
    // up is skipped.
    if (event->type() == QEvent::MouseButtonPress && event != lastPress) {
        // A press lands either on a bar itself or on one of its child buttons; for a child the bar
        // is its parent.
        QObject* bar = watched == toolbar1_ || watched == toolbar2_ ? watched : watched->parent();
        if (bar && (bar == toolbar1_ || bar == toolbar2_)) {
            lastPress = event;
            auto* me = static_cast<QMouseEvent*>(event);
            // Buttons are coded 1 left, 2 right, 4 any other, as the MouseDown handlers expect.
            const int button = me->button() == Qt::RightButton ? 2 : me->button() == Qt::LeftButton ? 1 : 4;
            // The point is mapped into the bar's coordinates, so the popup opens where the press
            // was on whichever button was hit.
            const QPoint at = static_cast<QWidget*>(watched)->mapTo(static_cast<QWidget*>(bar), me->position().toPoint());
            if (bar == toolbar1_)
                Toolbar1_MouseDown(button, 0, at.x(), at.y());
            else
                Toolbar2_MouseDown(button, 0, at.x(), at.y());
            // A right press is consumed so the button under it does not act; left and other
            // presses go on to the button.
            if (button == 2)
                return true;
        }
    }
    if (event->type() == QEvent::Close) {
        // The workbench window's close box runs the workbench's own closing road.
        auto* sub = qobject_cast<QMdiSubWindow*>(watched);
        // Only the frame holding the loaded workbench is caught; the close is refused and the
        // workbench unloads itself, which then removes the frame through workbenchClosed.
        if (sub && sub->mdiArea() == mdi_ && frmdataform::loaded() && sub->widget() == frmdataform::loaded()) {
            event->ignore();
            frmdataform::unload();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // The lock keys' state is not offered by the desktop: it is read off
        // the keys the user types (a letter without Shift in capitals means
        // Caps Lock; a keypad digit means Num Lock).
        auto* ke = static_cast<QKeyEvent*>(event);
        const QString t = ke->text();
        // Only letters with distinct upper and lower case tell anything about Caps Lock.
        if (t.size() == 1 && t[0].isLetter() && t[0].toUpper() != t[0].toLower()) {
            const bool shift = ke->modifiers() & Qt::ShiftModifier;
            // Upper case without Shift, or lower case with Shift, means Caps Lock is on: 'A'
            // without Shift gives true, 'a' with Shift gives true, 'A' with Shift gives false.
            capsLock_ = t[0].isUpper() != shift;
            panels_[3]->setEnabled(capsLock_);
        }
        // Keypad digits mean Num Lock is on; Home, End, Insert, PageUp and PageDown from the
        // keypad mean it is off; any other keypad key leaves the last state.
        if (ke->modifiers() & Qt::KeypadModifier) {
            if (ke->key() >= Qt::Key_0 && ke->key() <= Qt::Key_9)
                numLock_ = true;
            else if (ke->key() == Qt::Key_Home || ke->key() == Qt::Key_End || ke->key() == Qt::Key_Insert ||
                     ke->key() == Qt::Key_PageUp || ke->key() == Qt::Key_PageDown)
                numLock_ = false;
            panels_[2]->setEnabled(numLock_);
        }
    }
    // Events are otherwise passed through, so the filter never blocks typing.
    return QMainWindow::eventFilter(watched, event);
}

// ---- load and quit ---------------------------------------------------------

bool MDIMain::MDIForm_Load()
{
    const QSize screen = ui::screenSize();
    // Below 1024 x 768 the user is told and the program ends: programEnded reaches the queued exit
    // connected in main.
    if (screen.width() < 1024 || screen.height() < 768) {
        ui::msgBox(QStringLiteral("Your screen size needs to be at least 1024 x 768 (small fonts).  "
                                  "Please alter the Screen Size and try again."),
                   ui::vbInformation + ui::vbOKOnly);
        emit programEnded(0);
        return false;
    }
    // The small bar is shown only once the load has passed the screen check.
    toolbar2_->setVisible(true);
    resize(813, 697);   // 12200 x 10455 twips at 15 twips a pixel
    setWindowTitle(QString::fromLatin1(kCaption));
    setPanelText(1, QString::fromLatin1(kNoListText));
    // Restores the recent files saved by the last run.
    GetMenuItems();
    return true;
}

void MDIMain::closeEvent(QCloseEvent* event)
{
    // Once the quit is under way a further close is accepted without asking again.
    if (quitting_) {
        event->accept();
        return;
    }
    // The question or the workbench's unload can cancel; then the window stays open.
    if (!MDIForm_QueryUnload()) {
        event->ignore();
        return;
    }
    // Set before MDIForm_Unload, so any close raised during the unload passes straight through.
    quitting_ = true;
    event->accept();
    MDIForm_Unload();
}

bool MDIMain::MDIForm_QueryUnload()
{
    // Any answer but Yes cancels the quit.
    if (ui::msgBox(QStringLiteral("Are you sure you want to quit Lumacor Quillabrand Pro Y/N?"),
                   ui::vbYesNo + ui::vbQuestion, QStringLiteral("Quit Lumacor Quillabrand Pro Y/N?")) != ui::vbYes)
        return false;
    // The workbench closes its own database as it unloads; closing it here
    // first would leave a broken grid behind when its export question
    // cancels the quit.
    if (frmdataform::loaded() && !frmdataform::unload())
        return false;
    // Reached after Yes, with no workbench or with one that unloaded.
    return true;
}

void MDIMain::MDIForm_Unload()
{
    // The recent files are written before the exit is requested.
    SaveMenuItems();
    // main's connection is queued, so the exit happens after this handler and the close event
    // finish.
    emit programEnded(0);
    // Deleted once control returns to the event loop; gMain is cleared at once so loaded() stops
    // finding the window.
    deleteLater();
    if (gMain == this)
        gMain = nullptr;
}

void MDIMain::showWorkbench()
{
    // Creates the workbench when needed, then reuses an existing frame that already holds it.
    frmdataform& w = frmdataform::instance();
    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* s : mdi_->subWindowList())
        if (s->widget() == &w)
            sub = s;
    if (!sub) {
        sub = mdi_->addSubWindow(&w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // The frame's title is the source file at the time the frame is made; a reused frame keeps
        // its title.
        sub->setWindowTitle(general::gstrSourceFile);
        // A frame whose workbench went by a road that did not pass
        // workbenchClosed() goes with it.
        connect(&w, &QObject::destroyed, sub, [sub] {
            sub->hide();
            sub->deleteLater();
        });
        // When the frame goes, the backdrop is repainted so it does not keep the frame's last
        // image.
        connect(sub, &QObject::destroyed, mdi_->viewport(), qOverload<>(&QWidget::update));
    }
    // The workbench always fills the MDI area.
    sub->showMaximized();
    w.show();
}

void MDIMain::workbenchClosed()
{
    // The frame may be closing already (its close box is how the workbench
    // was closed): a second close() inside that one would do nothing, so the
    // frame is hidden now and deleted once the events of this close are done.
    // The workbench is the MDI area's only child.
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        sub->hide();
        sub->deleteLater();
    }
    // Repainted so the empty area shows again at once; the picture stays off if enable() has run.
    mdi_->viewport()->update();
    setWindowTitle(QString::fromLatin1(kCaption));
    setPanelText(1, QString::fromLatin1(kNoListText));
}

// ---- toolbars --------------------------------------------------------------

void MDIMain::mnuLarge_Click()
{
    // Large icons: Toolbar1 shown, Toolbar2 hidden, and the View menu's checks follow.
    toolbar1_->setVisible(true);
    toolbar2_->setVisible(false);
    command(QStringLiteral("mnusmall"))->setChecked(false);
    command(QStringLiteral("mnuLarge"))->setChecked(true);
}

void MDIMain::mnusmall_Click()
{
    // Small icons: the reverse of mnuLarge_Click.
    toolbar1_->setVisible(false);
    toolbar2_->setVisible(true);
    command(QStringLiteral("mnusmall"))->setChecked(true);
    command(QStringLiteral("mnuLarge"))->setChecked(false);
}

// isHidden rather than isVisible, so the answer holds even before the main window is shown.
bool MDIMain::largeIcons() const { return !toolbar1_->isHidden(); }

// Parameters are button, shift (unused), x and y in the bar's coordinates; a right press opens the
// Small/Large popup there, other presses only process pending events.
void MDIMain::Toolbar1_MouseDown(int button, int, double x, double y)
{
    if (button == 2)
        mnutools_->popup(toolbar1_->mapToGlobal(QPoint(int(x), int(y))));
    else
        ui::doEvents();
}

void MDIMain::Toolbar2_MouseDown(int button, int, double x, double y)
{
    if (button == 2)
        mnutools_->popup(toolbar2_->mapToGlobal(QPoint(int(x), int(y))));
    else
        ui::doEvents();
}

// Dispatches on the key stored in the button's data, lower-cased; the two bars use different keys
// for the same command, e.g. "wizard" and "tutorial".
void MDIMain::toolbarClick(int which, int position)
{
    const std::vector<QAction*>& buttons = which == 1 ? buttons1_ : buttons2_;
    // Positions outside the bar do nothing.
    if (position < 1 || position > int(buttons.size()))
        return;
    // Separators carry an empty or "gap" key, which matches no branch.
    const QString key = buttons[size_t(position - 1)]->data().toString().toLower();
    if (key == QLatin1String("import")) {
        Open_Source_File();
    } else if (key == QLatin1String("export")) {
        ExportFile();
    } else if ((which == 1 && key == QLatin1String("wizard")) || (which == 2 && key == QLatin1String("tutorial"))) {
        ContextIDs::setHelpFile(QString::fromLatin1(ContextIDs::kTutorialHelp));
        ContextIDs::ShowHelpContents();
    } else if ((which == 1 && key == QLatin1String("atoz")) || (which == 2 && key == QLatin1String("asc"))) {
        // The sort buttons trigger the Records menu items, so whatever is connected to those runs
        // for either way in.
        command(QStringLiteral("mnuascending"))->trigger();
    } else if ((which == 1 && key == QLatin1String("ztoa")) || (which == 2 && key == QLatin1String("des"))) {
        command(QStringLiteral("mnudesc"))->trigger();
    } else if (key == QLatin1String("refresh")) {
        refreshgrids();
    } else if (which == 1 && key == QLatin1String("spelling")) {
        command(QStringLiteral("mnuspell"))->trigger();
    } else if (which == 2 && (key == QLatin1String("cut") || key == QLatin1String("copy") || key == QLatin1String("paste"))) {
        // "mnu" + "paste" gives "mnupaste", which finds "mnuPaste" because lookup is by lower
        // case.
        command(QStringLiteral("mnu") + key)->trigger();
    } else if (key == QLatin1String("help")) {
        showToolbarHelp();
    }
    // "find" and "spell" open the workbench's own dialogs: their owners
    // connect to these buttons.
}

// Shared by the Help buttons and F1.
void MDIMain::showToolbarHelp()
{
    // With a list open the topic is the selected tab's: tab 2 gives 180. No tab, or one outside
    // 1..8, gives id 0 and no help at all.
    if (general::gintFileOpen != 0) {
        const int id = ContextIDs::helpIdForTab(workbenchTab());
        if (id == 0)
            return;
        ContextIDs::setHelpFile(QString::fromLatin1(ContextIDs::kReferenceHelp));
        ContextIDs::ShowHelpContext(id);
        return;
    }
    // With no list open the no-list topic (860) is shown.
    ContextIDs::setHelpFile(QString::fromLatin1(ContextIDs::kReferenceHelp));
    ContextIDs::ShowHelpContext(ContextIDs::kNoListHelpId);
}

// Reads the flag that enable() clears.
bool MDIMain::hasBackgroundPicture() const { return static_cast<Backdrop*>(mdi_)->picture; }

// ---- command enabling ------------------------------------------------------

void MDIMain::disable()
{
    // Toolbar1's Export, both sorts, Spelling, Filter On and Find are switched off; Import,
    // Tutorial and Help stay on.
    for (int p : {5, 11, 12, 18, 21, 15})
        buttons1_[size_t(p - 1)]->setEnabled(false);
    setEnabled({QStringLiteral("mnuexport"), QStringLiteral("mnucopy"), QStringLiteral("mnucut"),
                QStringLiteral("mnuPaste"), QStringLiteral("mnureplace"), QStringLiteral("mnufilter"),
                QStringLiteral("mnufind"), QStringLiteral("mnufirst"), QStringLiteral("mnulast"),
                QStringLiteral("mnuSpli"), QStringLiteral("mnuRemoveSplit"), QStringLiteral("mnusort"),
                QStringLiteral("mnuspell"), QStringLiteral("delrow")},
               false);
    // Toolbar2's refresh button (15) is not touched here; the filter look switches it.
    for (int p : {2, 5, 6, 7, 8, 10, 12, 13})
        buttons2_[size_t(p - 1)]->setEnabled(false);
}

void MDIMain::enable()
{
    // Import and Export on the large bar.
    for (int p : {2, 5})
        buttons1_[size_t(p - 1)]->setEnabled(true);
    setEnabled({QStringLiteral("mnuexport"), QStringLiteral("mnuClose"), QStringLiteral("mnufind")}, true);
    // Tutorial, both sorts, Find and Spelling; Filter On (21) is left to the filter look.
    for (int p : {8, 11, 12, 15, 18})
        buttons1_[size_t(p - 1)]->setEnabled(true);
    setEnabled({QStringLiteral("mnucopy"), QStringLiteral("mnucut"), QStringLiteral("mnuPaste"),
                QStringLiteral("mnureplace"), QStringLiteral("mnufilter"), QStringLiteral("mnuSpli"),
                QStringLiteral("mnuRemoveSplit"), QStringLiteral("mnufirst"), QStringLiteral("mnulast"),
                QStringLiteral("mnuspell")},
               true);
    // The picture is turned off for good and the area repainted at once.
    static_cast<Backdrop*>(mdi_)->picture = false;
    mdi_->viewport()->update();
    setEnabled({QStringLiteral("mnusort"), QStringLiteral("delrow")}, true);
    // Toolbar2's refresh (15) is again left to the filter look, as with Filter On on Toolbar1.
    for (int p : {1, 2, 4, 5, 6, 7, 8, 10, 12, 13})
        buttons2_[size_t(p - 1)]->setEnabled(true);
}

// ---- recent files ----------------------------------------------------------

void MDIMain::showRecentFiles(const QStringList& paths)
{
    // At most four paths are kept; extra ones are dropped.
    mruPaths_ = paths.mid(0, 4);
    for (int i = 1; i <= 4; ++i) {
        const bool used = i <= mruPaths_.size();
        // The text shows the path with ampersands doubled; the data keeps the real path.
        mru_[size_t(i)]->setText(used ? escapeAmpersands(mruPaths_[i - 1]) : QString());
        mru_[size_t(i)]->setData(used ? mruPaths_[i - 1] : QString());
        // Slots without a path are hidden.
        mru_[size_t(i)]->setVisible(used);
    }
}

void MDIMain::GetMenuItems()
{
    QStringList paths;
    for (int i = 1; i <= 4; ++i) {
        // Keys "1" to "4" are read; empty values are skipped, so stored keys 1 and 3 fill menu
        // slots 1 and 2.
        const QString v = ui::getSetting(ui::applicationTitle(), kMruSection, QString::number(i), QString());
        if (!v.isEmpty())
            paths << v;
    }
    // The separator stays hidden when nothing was stored.
    if (!paths.isEmpty())
        mru_[0]->setVisible(true);
    showRecentFiles(paths);
}

void MDIMain::AddToMRU(const QString& fileName)
{
    // Shown unconditionally, since the list is never empty after an add.
    mru_[0]->setVisible(true);
    // The new file goes first, its earlier place is removed and the rest shift down: [a, b, c, d]
    // plus c gives [c, a, b, d]; plus e gives [e, a, b, c], as showRecentFiles keeps four.
    QStringList paths{fileName};
    for (const QString& p : mruPaths_)
        if (p != fileName && !p.isEmpty())   // exact comparison: other letter case is another entry
            paths << p;
    showRecentFiles(paths);
}

void MDIMain::SaveMenuItems()
{
    // Writes keys "1" up to the number of paths held.
    for (int i = 0; i < mruPaths_.size(); ++i)
        ui::saveSetting(ui::applicationTitle(), kMruSection, QString::number(i + 1), mruPaths_[i]);
}

QStringList MDIMain::recentFiles() const { return mruPaths_; }

void MDIMain::mnuMRU_Click(int index)
{
    // Ignored while a job runs.
    if (ui::jobRunning())
        return;
    // Indexes outside the paths held do nothing.
    if (index < 1 || index > mruPaths_.size())
        return;
    const QString path = mruPaths_[index - 1];
    // A missing file is reported and the list stays as it is.
    if (!general::FileExists(path)) {
        ui::msgBox(QStringLiteral("The File may have been removed, renamed or deleted"),
                   ui::vbExclamation + ui::vbOKOnly);
        return;
    }
    // Whether a list was open is taken before the unload changes it.
    const bool wasOpen = general::gintFileOpen == 1;
    // A closing that the user cancels (its export failed or was cancelled)
    // keeps the open list: the clicked file is not opened over it.
    if (wasOpen && frmdataform::loaded() && !frmdataform::unload())
        return;
    // The open procedure reads the path from these globals; mstrSourceExt takes the last three
    // characters, e.g. "csv" from "list.csv".
    general::gstrMRUFile = path;
    general::gstrFileName = path;
    general::gstrSourceFile = path;
    mstrSourceExt = path.right(3);
    mintMRUReopen = 1;
    Open_Source_File();
    // Only when a list was open before does this click also move the path to the top of the recent
    // files here.
    if (wasOpen)
        AddToMRU(path);
}

// ---- the grid procedures (workbench/filterlook.cpp) ----------------------------

void MDIMain::Refresh_DataTbl() { workbench::refreshDataTbl(*this); }

// The status text joins the filter, e.g. "Filter ON: City = 'Leeds'".
void MDIMain::FilterON() { workbench::filterOn(*this, QStringLiteral("Filter ON: ") + general::gstrFilter); }

void MDIMain::FilterON2() { workbench::filteredLookKept(*this); }

void MDIMain::FilterONDupes() { workbench::filterOn(*this, QStringLiteral("Filter ON: Duplications")); }

void MDIMain::FilterONStatistics()
{
    // E.g. type "Blank" and column "Phone" give "Filter ON: Blank = Phone".
    workbench::filterOn(*this, QStringLiteral("Filter ON: ") + general::gstrStatFilterType + QStringLiteral(" = ")
                                   + general::gstrStatFilterColumn);
}

void MDIMain::FilterOnValidEmail() { workbench::filterOn(*this, QStringLiteral("Filter ON: Valid Email")); }

void MDIMain::FilterOnInvalidEmail() { workbench::filterOn(*this, QStringLiteral("Filter ON: Invalid Email")); }

void MDIMain::FilterOnInvalidEmails() { workbench::filterOn(*this, QStringLiteral("Filter ON: All Invalid Emails")); }

// All filter and grid work is done in workbench::, which is handed this window to switch its
// commands and panels.
void MDIMain::FilterOFF() { workbench::filterOff(*this); }

void MDIMain::refreshgrids() { workbench::refreshGrids(*this); }

// ---- the workbench grid's Tools and Window commands ------------------------------

void MDIMain::mnuspell_Click() { workbench::startSpellCheck(); }

// Splits are added and removed by the workbench grid code.
void MDIMain::mnuSpli_Click() { workbench::addSplit(); }

void MDIMain::mnuRemoveSplit_Click() { workbench::removeSplit(); }

// ---- export and import (exchange/) ---------------------------------------------

bool MDIMain::ExportFile() { return exchange::exportFile(*this); }

// Import runs in exchange::, which is handed this window for the MRU and command switching.
void MDIMain::Open_Source_File() { exchange::openSourceFile(*this); }
