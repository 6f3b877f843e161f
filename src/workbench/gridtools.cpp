// The grid's commands that act on its current cell, column or record: the
// Filter, Find and Replace dialogs, Cut/Copy/Paste, Delete Row and the grid's
// pop-up menu. Everything works through the workbench's grid and gridData's
// recordset, so it follows the grid's filter and sort.
//
// Replace All on a text column is one UPDATE with a case-blind replace
// function registered on the working connection: a million-row list costs one
// statement rather than a million row writes. Other column types go through
// one UPDATE whose function converts each new text as typing it would, and
// counts the values the column cannot hold; so do text columns whose new text
// is longer than the column.
#include "workbench/gridtools.h"

#include "app/contextids.h"
#include "app/listeditors.h"
#include "app/mdimain.h"
#include "common/general.h"
#include "platform/jet/connection.h"
#include "platform/jet/engine_text.h"
#include "platform/jet/error.h"
#include "platform/jet/sqlfunctions.h"
#include "platform/ui/helpkey.h"
#include "platform/ui/ui.h"
#include "workbench/datacontrol.h"
#include "workbench/frmdataform.h"
#include "workbench/gridmodel.h"
#include "workbench/gridsearch.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cmath>

namespace {

// The three dialogs, each made on demand by its instance() and set back to null by its own
// destructor. All three use WA_DeleteOnClose, so close() deletes the dialog and the next
// instance() builds a new one. Find's Close button only hides its dialog, so gFind stays set and
// keeps its text box until the next load.
frmFilter* gFilter = nullptr;
frmFind* gFind = nullptr;
frmReplace* gReplace = nullptr;
// A QPointer goes null by itself when the menu is destroyed with the form it was built on.
// installGridTools then builds it again, and test2() and item() return null until it does.
QPointer<QMenu> gMenu;
// Set by Delete Row, cleared by any move of the grid: a second Delete Row
// without a move has no current record and does nothing.
bool gRowJustDeleted = false;

// The workbench form that is loaded, or null. Every command here checks it first and does nothing,
// or reports an error, when it is null.
frmdataform* form() { return frmdataform::loaded(); }

QWidget* owner() { return MDIMain::loaded(); }

// Returns an invalid index both when the grid has no current cell and when the model has no
// columns, so callers need only one isValid() test for "no cell".
QModelIndex currentCell(const frmdataform& f)
{
    const QModelIndex cur = f.DBGridData->currentIndex();
    return cur.isValid() && f.gridModel()->columnCount() > 0 ? cur : QModelIndex();
}

/// The current cell's text: as the grid shows it (DisplayRole: what Find's
/// LIKE compares, the engine's text), or with every digit of a number
/// (EditRole: what a filter's = and a write take).
QString cellText(const frmdataform& f, int role = Qt::DisplayRole)
{
    const QModelIndex cur = currentCell(f);
    return cur.isValid() ? f.gridModel()->data(cur, role).toString() : QString();
}

// Any edit open in the grid is ended first, so the text typed so far is stored before this write
// replaces it. With no current cell nothing is written.
void setCellText(frmdataform& f, const QString& text)
{
    const QModelIndex cur = currentCell(f);
    if (!cur.isValid())
        return;
    f.endGridEdit();
    f.gridModel()->setData(cur, text, Qt::EditRole);
}

/// The grid's current column as the dialogs take it: -1 (none) becomes 0.
int takeCurrentColumn(const frmdataform& f)
{
    // As a side effect, the column is stored in general::gintCurCol. selectCurrentRow reads it
    // later to put the grid back on that column.
    const QModelIndex cur = f.DBGridData->currentIndex();
    general::gintCurCol = cur.isValid() ? cur.column() : 0;
    return general::gintCurCol;
}

/// Names the dialog's column in its caption, "Find on: " and the like, after
/// the column a header click named has become the grid's current column.
void nameColumn(QDialog& d, const QString& prefix)
{
    // With no form loaded, the caption falls back to the column name a header click left in
    // gstrCurColumn.
    QString name = general::gstrCurColumn;
    if (frmdataform* f = form())
        name = workbench::takeNamedColumn(*f);
    d.setWindowTitle(prefix + name);
}

/// The caption of a loaded dialog follows the grid's current column.
void followColumn(QDialog* d, const QString& prefix, const frmdataform& f)
{
    // d is null when that dialog is not loaded, and then nothing happens. A current column beyond
    // the recordset's fields also leaves the caption as it was.
    const jet::Recordset* rs = f.gridData->Recordset();
    const QModelIndex cur = f.DBGridData->currentIndex();
    if (d && rs && cur.isValid() && cur.column() < rs->fieldCount())
        d->setWindowTitle(prefix + rs->field(cur.column()).name);
}

// Needs a recordset on a record (absolutePosition() >= 0); before the first or past the last
// record it returns without a change. Rows stack up: after Find Next lands on record 5 and then on
// record 9, both rows are selected and the current cell is on row 9.
void selectCurrentRow(frmdataform& f)
{
    const jet::Recordset* rs = f.gridData->Recordset();
    if (!rs || rs->absolutePosition() < 0)
        return;
    // Moving the current cell clears the view's selection; the rows found
    // earlier stay selected.
    QItemSelectionModel* sel = f.DBGridData->selectionModel();
    const QItemSelection earlier = sel->selection();
    // Brings the grid's current cell to the recordset's record, in the column the last
    // takeCurrentColumn stored.
    f.syncGridToRecordset(general::gintCurCol);
    sel->select(earlier, QItemSelectionModel::Select);
    // The model row is taken to be the recordset's absolute position, so row n of the model is
    // record n of the recordset.
    const QModelIndex row = f.gridModel()->index(int(rs->absolutePosition()), 0);
    sel->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

using jet::describe;

// Only key presses count, so key releases pass through. Asking for Return also matches the
// keypad's Enter.
bool isKey(QEvent* event, int key)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return)
        return k == Qt::Key_Return || k == Qt::Key_Enter;
    return k == key;
}

// autoDefault is off, so Return in a text box does not press whichever button has the focus or
// comes first. The dialogs' event filters handle Return themselves.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The help file is set before each call, so the topic id is looked up in the reference help.
void showReferenceHelp(qint64 id)
{
    ContextIDs::setHelpFile(QString::fromLatin1(ContextIDs::kReferenceHelp));
    ContextIDs::ShowHelpContext(id);
}

/// The face the Find and Replace dialogs share: "Find What:" with the
/// search box txtsearch across fieldColumns columns of the first row, and
/// the buttons in a column at the right of every row. The dialog adds its
/// own rows under the first; the search box is returned.
QLineEdit* searchFace(QDialog& d, int fieldColumns, std::initializer_list<QPushButton*> buttons)
{
    // Layout: the label sits in grid column 0, the box spans columns 1 to fieldColumns, and the
    // buttons stack in column fieldColumns + 1 down three rows. Find passes 3 so its Match and
    // Direction rows fit under the box; Replace passes 1.
    auto* txtsearch = new QLineEdit(&d);
    txtsearch->setObjectName(QStringLiteral("txtsearch"));
    auto* g = new QGridLayout(&d);
    g->addWidget(new QLabel(QStringLiteral("Find What:"), &d), 0, 0);
    g->addWidget(txtsearch, 0, 1, 1, fieldColumns);
    auto* column = new QVBoxLayout;
    for (QPushButton* b : buttons)
        column->addWidget(b);
    column->addStretch();
    g->addLayout(column, 0, fieldColumns + 1, 3, 1);
    return txtsearch;
}

// The cast holds only for a dialog laid out by searchFace, which makes a QGridLayout the dialog's
// own layout.
QGridLayout* gridOf(QDialog& d) { return static_cast<QGridLayout*>(d.layout()); }

// ---- the replace function of the working connection -------------------------------

// Replace All on a text column: a result longer than the column holds
// leaves the value as it was and is counted, as a typed value the column
// cannot hold is refused.
struct TextReplace {
    // Set from the field's size for a dbText column and 0 for a memo. refused counts the values
    // kept because the result was too long.
    int maxLength = 0;   ///< 0: no limit (a memo)
    qint64 refused = 0;
};

// The SQL function of three arguments: the column's value, the text to find and the replacement. A
// Null value stays Null. For example, with maxLength 5 and "b" replaced by "xyz", "abc" becomes
// "axyzc" (5 characters, stored), but "abcd" would become "axyzcd" (6 characters), so it keeps
// "abcd" and refused grows by one.
void sqlReplaceNoCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Reads each value with its byte count, so the UTF-8 text is taken by length and not up to a
    // terminator.
    auto text = [](sqlite3_value* v) {
        return jet::textFromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    };
    const QString out = workbench::replaceIgnoringCase(text(argv[0]), text(argv[1]), text(argv[2]));
    if (out.isEmpty()) {
        sqlite3_result_null(ctx);   // as the grid stores an emptied cell
        return;
    }
    // The user data is the TextReplace that cmdReplaceAll_Click registers with the function. A
    // null pointer skips the length check.
    auto* r = static_cast<TextReplace*>(sqlite3_user_data(ctx));
    if (r && r->maxLength > 0 && out.size() > r->maxLength) {
        ++r->refused;
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const QByteArray utf8 = jet::utf8OfText(out);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is a local that is freed when the
    // function returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Puts the find and replacement texts into the UPDATE as double-quoted literals, passing the text
// through general::Double_Quotes.
QString literal(const QString& text) { return QLatin1Char('"') + general::Double_Quotes(text) + QLatin1Char('"'); }

// Replace All on a number, date or Yes/No column: each value's text as the
// grid's editor shows it has the text replaced, and the result is stored as
// typing it into the cell would store it. A result the column cannot hold
// leaves the value as it was and is counted.
struct TypedReplace {
    // The jet field type of the column (dbBoolean, dbCurrency, dbDate and the like). It decides
    // how storedValue reads a value and how coerce converts the new text.
    int type = 0;
    QString find;
    QString replacement;
    qint64 refused = 0;
    // Counts the values stored with new text. replaceInCells marks the list changed only when this
    // is above zero.
    qint64 changed = 0;
};

// Rebuilds the jet::Value a cell holds from SQLite's storage class and the column's type. Any
// nonzero integer in a Yes/No column is true. A currency column's integer becomes a Currency, and
// other integers become a long long. Text in a date column is parsed as a stored date; text that
// does not parse stays text.
jet::Value storedValue(sqlite3_value* v, int type)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        if (type == jet::dbBoolean)
            return jet::Value(sqlite3_value_int64(v) != 0);
        if (type == jet::dbCurrency)   // the stored count of ten-thousandths
            return jet::Value(jet::Currency{sqlite3_value_int64(v)});
        return jet::Value(static_cast<long long>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return jet::Value(sqlite3_value_double(v));
    default: {
        const QString text = jet::textFromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        if (type == jet::dbDate)
            if (const auto d = jet::parseStoredDate(text))
                return jet::Value(*d);
        return jet::Value(text);
    }
    }
}

// The reverse of storedValue. True goes back as -1 and false as 0, currency as the text of its
// digits, and a date as the text storedDate gives it. Every text is copied into SQLite with
// SQLITE_TRANSIENT.
void resultOf(sqlite3_context* ctx, const jet::Value& v)
{
    switch (v.kind()) {
    case jet::Kind::Null: sqlite3_result_null(ctx); break;
    case jet::Kind::Bool: sqlite3_result_int(ctx, v.toBool() ? -1 : 0); break;
    case jet::Kind::Long: sqlite3_result_int64(ctx, v.toLong()); break;
    case jet::Kind::Double: sqlite3_result_double(ctx, v.toDouble()); break;
    case jet::Kind::Currency: {
        // The amount's digits: the write into the column reads them exactly.
        const QByteArray u = jet::currencyText(v.currency()).toLatin1();
        sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    case jet::Kind::Date:
    case jet::Kind::Text: {
        const QByteArray u = jet::utf8OfText(v.kind() == jet::Kind::Date ? jet::storedDate(v.toDate()) : *v.textPtr());
        sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// The SQL function of one argument. Its user data is the TypedReplace that replaceInCells
// registers. A Null value stays Null.
void sqlReplaceTyped(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* r = static_cast<TypedReplace*>(sqlite3_user_data(ctx));
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const jet::Value before = storedValue(argv[0], r->type);
    // A finite double is shown through jet::sqlNumber and any other value by toString(). This is
    // the text that find is replaced in.
    const QString shown = before.kind() == jet::Kind::Double && std::isfinite(before.toDouble())
                              ? jet::sqlNumber(before.toDouble())
                              : before.toString();
    const QString after = workbench::replaceIgnoringCase(shown, r->find, r->replacement);
    // When find does not occur in the shown text, the stored value goes back untouched, and
    // neither changed nor refused is counted.
    if (after == shown) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    // Example: in a number column, 1250 with "25" replaced by "99" becomes "1990", which coerce
    // turns into a number. If coerce rejects a result such as "1x50" with a JetError, the value
    // stays 1250 and refused grows by one. An emptied text stores Null.
    try {
        resultOf(ctx, after.isEmpty() ? jet::Value() : jet::coerce(jet::Value(after), r->type));
        ++r->changed;
    } catch (const jet::JetError&) {
        ++r->refused;
        sqlite3_result_value(ctx, argv[0]);
    }
}

// ---- the pop-up menu ----------------------------------------------------------------

void showFind(bool modal)
{
    // Used by the main menu and the toolbars. Unlike the pop-up menu's Find, it leaves the search
    // box as it was.
    frmFind& d = frmFind::instance();
    nameColumn(d, QStringLiteral("Find on: "));
    workbench::present(d, modal);
}

// The pop-up menu's Find fills the search box with the cell's text as the grid shows it, since
// Find compares the shown text.
void popupFind()
{
    frmFind& d = frmFind::instance();
    nameColumn(d, QStringLiteral("Find on: "));
    if (frmdataform* f = form())
        d.txtsearch->setText(cellText(*f));
    workbench::present(d, false);
}

// The search box takes the current cell's shown text, replacing whatever the constructor put in
// from gstrReplaceFind.
void openReplace(bool modal)
{
    frmReplace& d = frmReplace::instance();
    nameColumn(d, QStringLiteral("Replace on: "));
    if (frmdataform* f = form())
        d.txtsearch->setText(cellText(*f));
    workbench::present(d, modal);
}

// EditRole gives the full stored number, so a filter's = compares every digit and not the rounded
// text the grid shows.
void openFilter(bool modal)
{
    frmFilter& d = frmFilter::instance();
    nameColumn(d, QStringLiteral("Filter on: "));
    if (frmdataform* f = form())
        d.txtFilter->setText(cellText(*f, Qt::EditRole));
    workbench::present(d, modal);
}

// Does nothing when the main window is not loaded or has no command of that name.
void runMainCommand(const char* name)
{
    if (MDIMain* m = MDIMain::loaded())
        if (QAction* a = m->command(QString::fromLatin1(name)))
            a->trigger();
}

// Each action gets an object name so that frmbitmaps::item can find it later.
QMenu* buildMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("test2"), parent);
    menu->setObjectName(QStringLiteral("test2"));
    // The menu is the connection's context, so the slot is dropped when the menu is destroyed.
    auto add = [menu](const char* name, const QString& caption, const QString& shortcut, std::function<void()> run) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(shortcut));
        a->setShortcutVisibleInContextMenu(true);
        QObject::connect(a, &QAction::triggered, menu, std::move(run));
    };
    auto separator = [menu](const char* name) { menu->addSeparator()->setObjectName(QString::fromLatin1(name)); };
    // Wraps a frmdataform member so that it runs on whichever form is loaded when the item is
    // chosen, not the one loaded when the menu was built.
    auto onForm = [](void (frmdataform::*m)()) {
        return [m] {
            if (frmdataform* f = form())
                (f->*m)();
        };
    };
    add("mnucut", QStringLiteral("Cut"), QStringLiteral("Ctrl+X"), gridedit::mnucut_Click);
    add("mnuCopy", QStringLiteral("Copy"), QStringLiteral("Ctrl+C"), gridedit::mnuCopy_Click);
    add("mnuPaste", QStringLiteral("Paste"), QStringLiteral("Ctrl+V"), gridedit::mnuPaste_Click);
    separator("space8");
    add("mnuAscending", QStringLiteral("Sort Ascending"), {}, [] {
        if (frmdataform* f = form())
            f->sortOnCurrentColumn(true);
    });
    add("mnudescending", QStringLiteral("Sort Descending"), {}, [] {
        if (frmdataform* f = form())
            f->sortOnCurrentColumn(false);
    });
    separator("SPACE1");
    add("mnufind", QStringLiteral("Find"), QStringLiteral("Ctrl+F"), popupFind);
    add("mnureplace", QStringLiteral("Replace"), QStringLiteral("Ctrl+R"), [] { openReplace(false); });
    add("mnufilter", QStringLiteral("Filter"), {}, [] { openFilter(false); });
    separator("space3");
    add("delrow", QStringLiteral("&Delete Row"), QStringLiteral("Ctrl+D"), gridedit::delrow_Click);
    separator("space3a");
    add("mnuSpell", QStringLiteral("Spelling..."), QStringLiteral("F7"), [] { runMainCommand("mnuspell"); });
    add("mnuSpellManager", QStringLiteral("Spelling Manager"), {},
        [] { listeditors::showEditor(QStringLiteral("frmSpellManager"), owner(), false); });
    separator("mnuspace10");
    add("mnufirst", QStringLiteral("Move First Record"), {}, onForm(&frmdataform::moveFirstRecord));
    add("mnuLast", QStringLiteral("Move Last Record"), {}, onForm(&frmdataform::moveLastRecord));
    separator("space4");
    // Filter Off must stay the last action added, since the line after the loop disables
    // actions().last().
    add("mnurefresh", QStringLiteral("Filter Off"), {}, [] {
        if (MDIMain* m = MDIMain::loaded())
            m->refreshgrids();
    });
    // The shortcuts are shown only: the main window's menu items own the keys.
    for (QAction* a : menu->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
    menu->actions().last()->setEnabled(false);   // Filter Off, until a filter is set
    return menu;
}

} // namespace

// ---- frmbitmaps -----------------------------------------------------------------------

namespace frmbitmaps {

// Null until installGridTools has built the menu, and again after the form it belongs to is
// destroyed.
QMenu* test2() { return gMenu.data(); }

// The name is compared without case, so "mnuCopy" and "mnucopy" find the same action. Returns null
// when the menu is not built or no action has that name.
QAction* item(const QString& name)
{
    if (!gMenu)
        return nullptr;
    for (QAction* a : gMenu->actions())
        if (a->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

} // namespace frmbitmaps

// ---- clipboard and Delete Row ------------------------------------------------------

namespace gridedit {

// Copies nothing when there is no form or no current cell, leaving the clipboard as it was.
void mnuCopy_Click()
{
    frmdataform* f = form();
    if (!f || !currentCell(*f).isValid())
        return;
    QString text = cellText(*f, Qt::EditRole);   // a cut and paste keeps every digit
    // Only the space counts as a blank: tabs and line breaks stay.
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    text = text.mid(b, e - b);
    // The clipboard is cleared before the new text is set, so nothing else it held stays next to
    // the copied text.
    ui::clearClipboard();
    ui::setClipboardText(text);
}

// Cut is a copy followed by writing an empty text into the cell through setCellText, with the same
// rule for "no cell" as copy.
void mnucut_Click()
{
    frmdataform* f = form();
    if (!f || !currentCell(*f).isValid())
        return;
    mnuCopy_Click();
    setCellText(*f, QString());
}

// There is no cell check here: setCellText itself returns when the grid has no current cell.
void mnuPaste_Click()
{
    if (frmdataform* f = form())
        setCellText(*f, ui::clipboardText());
}

// Each guard returns without a change: no form, a row deleted with no move since, no current cell,
// no recordset, a recordset that cannot be updated, or the empty row for adding a record. The flag
// is set only when deleteRecord reports success. The currentChanged handler in installGridTools
// clears it.
void delrow_Click()
{
    frmdataform* f = form();
    if (!f || gRowJustDeleted)
        return;
    const QModelIndex cur = currentCell(*f);
    const jet::Recordset* rs = f->gridData->Recordset();
    workbench::GridModel* m = f->gridModel();
    if (!cur.isValid() || !rs || !rs->updatable() || m->isAddRow(cur.row()))
        return;
    f->endGridEdit();
    if (m->deleteRecord(cur.row()))
        gRowJustDeleted = true;
}

} // namespace gridedit

// ---- frmFilter ---------------------------------------------------------------------------

frmFilter& frmFilter::instance()
{
    // One dialog at a time, parented to the main window so that it stays above it.
    if (!gFilter)
        gFilter = new frmFilter(owner());
    return *gFilter;
}

frmFilter* frmFilter::loaded() { return gFilter; }

// With WA_DeleteOnClose, Close deletes the dialog, and the destructor then clears gFilter.
frmFilter::frmFilter(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFilter"));
    setAttribute(Qt::WA_DeleteOnClose);
    lblfield = new QLabel(QStringLiteral("Filter on:"), this);
    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    cmdfilter = button(QStringLiteral("cmdfilter"), QStringLiteral("F&il&ter"), this);
    btnCancelFind = button(QStringLiteral("btnCancelFind"), QStringLiteral("&Close"), this);
    cmdhelp = button(QStringLiteral("cmdhelp"), QStringLiteral("&Help"), this);
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(lblfield);
    row->addWidget(txtFilter, 1);
    v->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdfilter);
    buttons->addWidget(btnCancelFind);
    buttons->addWidget(cmdhelp);
    v->addLayout(buttons);
    connect(cmdfilter, &QPushButton::clicked, this, &frmFilter::cmdfilter_Click);
    connect(btnCancelFind, &QPushButton::clicked, this, &frmFilter::btnCancelFind_Click);
    connect(cmdhelp, &QPushButton::clicked, this, [] { showReferenceHelp(ContextIDs::kFilterHelpId); });
    ui::setHelpKey(this, [] { showReferenceHelp(ContextIDs::kFilterHelpId); });
    // The filter lets Escape close the dialog and Return apply the filter while the text box has
    // the focus.
    txtFilter->installEventFilter(this);

    // The load: the caption names the column and the grid's column is taken.
    nameColumn(*this, QStringLiteral("Filter on: "));
    // On load, the grid is brought to the recordset's record in the current column, which
    // takeCurrentColumn also stores.
    if (frmdataform* f = form())
        f->syncGridToRecordset(takeCurrentColumn(*f));
}

frmFilter::~frmFilter()
{
    // Clears the pointer only when it still points at this dialog.
    if (gFilter == this)
        gFilter = nullptr;
}

// Returning true consumes the key, so the text box never sees an Escape or Return it has acted on.
bool frmFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtFilter) {
        if (isKey(event, Qt::Key_Escape)) {
            btnCancelFind_Click();
            return true;
        }
        if (isKey(event, Qt::Key_Return)) {
            cmdfilter_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmFilter::btnCancelFind_Click() { close(); }

// Takes the grid's current column, clamped to the recordset's fields: with 7 fields, column 9
// becomes 6, and no current cell becomes 0. A non-empty message from filterCondition is shown, and
// gstrFilter stays as it was.
void frmFilter::cmdfilter_Click()
{
    try {
        frmdataform* f = form();
        const jet::Recordset* rs = f ? f->gridData->Recordset() : nullptr;
        // Thrown so that the catch below shows the error message, as it does for any other
        // failure.
        if (!rs || rs->fieldCount() == 0)
            throw jet::JetError(91, QStringLiteral("Object variable or With block variable not set"));
        const QModelIndex cur = f->DBGridData->currentIndex();
        const int col = std::clamp(cur.isValid() ? cur.column() : 0, 0, rs->fieldCount() - 1);
        const workbench::FilterCondition built =
            workbench::filterCondition(rs->field(col).name, rs->field(col).type, txtFilter->text());
        if (!built.message.isEmpty()) {
            ui::msgBox(built.message, ui::vbCritical | ui::vbOKOnly);
            return;
        }
        // gstrFilter is set before Refresh_DataTbl so that the refresh uses it. Replace All
        // appends the same condition to its UPDATE statements.
        general::gstrFilter = built.condition;
        MDIMain& m = MDIMain::instance();
        m.Refresh_DataTbl();
        m.FilterON();
    } catch (const std::exception& e) {
        ui::msgBox(describe(e), ui::vbCritical | ui::vbOKOnly);
    }
}

// ---- frmFind -------------------------------------------------------------------------------

frmFind& frmFind::instance()
{
    // The Find dialog, made on demand like the filter dialog. It stays loaded while hidden by
    // Close.
    if (!gFind)
        gFind = new frmFind(owner());
    return *gFind;
}

frmFind* frmFind::loaded() { return gFind; }

frmFind::frmFind(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFind"));
    setAttribute(Qt::WA_DeleteOnClose);
    matchtype = new QComboBox(this);
    matchtype->setEditable(true);
    // Both lists can be edited. A match type that names none of the three items makes Find Next do
    // nothing, and a direction other than Down or Up makes findPattern search nothing.
    matchtype->addItems({QStringLiteral("Exact Match"), QStringLiteral("Any Part"), QStringLiteral("Start of")});
    matchtype->setCurrentText(QStringLiteral("Any Part"));
    cmbdirection = new QComboBox(this);
    cmbdirection->setEditable(true);
    cmbdirection->addItems({QStringLiteral("Down"), QStringLiteral("Up")});
    cmbdirection->setCurrentText(QStringLiteral("Down"));
    chksoundslike = new QCheckBox(QStringLiteral("Sounds Like"), this);
    cmdfind = button(QStringLiteral("cmdfind"), QStringLiteral("&Find Next"), this);
    btnCancelFind = button(QStringLiteral("btnCancelFind"), QStringLiteral("&Close"), this);
    cmdfilter = button(QStringLiteral("cmdfilter"), QStringLiteral("&Replace"), this);
    cmdhelp = button(QStringLiteral("cmdhelp"), QStringLiteral("&Help"), this);

    // Three field columns, so the Match and Direction rows fit in grid columns 1 to 3 under the
    // search box.
    txtsearch = searchFace(*this, 3, {cmdfind, btnCancelFind, cmdfilter, cmdhelp});
    QGridLayout* g = gridOf(*this);
    g->addWidget(new QLabel(QStringLiteral("Match:"), this), 1, 0);
    g->addWidget(matchtype, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Direction:"), this), 1, 2);
    g->addWidget(cmbdirection, 1, 3);
    g->addWidget(chksoundslike, 2, 1);

    connect(cmdfind, &QPushButton::clicked, this, &frmFind::cmdfind_Click);
    connect(btnCancelFind, &QPushButton::clicked, this, &frmFind::btnCancelFind_Click);
    connect(cmdfilter, &QPushButton::clicked, this, &frmFind::cmdfilter_Click);
    connect(cmdhelp, &QPushButton::clicked, this, [] { showReferenceHelp(ContextIDs::kFindHelpId); });
    ui::setHelpKey(this, [] { showReferenceHelp(ContextIDs::kFindHelpId); });
    txtsearch->installEventFilter(this);
    chksoundslike->installEventFilter(this);
    nameColumn(*this, QStringLiteral("Find on: "));
}

frmFind::~frmFind()
{
    if (gFind == this)
        gFind = nullptr;
}

bool frmFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtsearch || watched == chksoundslike) {
        if (isKey(event, Qt::Key_Escape)) {
            btnCancelFind_Click();
            return true;
        }
        if (isKey(event, Qt::Key_Return)) {
            cmdfind_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Hides the dialog rather than closing it, so it is not deleted and gFind stays set. Its caption
// keeps following the grid's column. The search text is cleared for the next show.
void frmFind::btnCancelFind_Click()
{
    hide();
    txtsearch->clear();
}

// gstrReplaceFind is set before close, because the frmReplace constructor reads it to fill its
// search box. A Replace dialog that is already loaded is not built again and keeps its own text.
void frmFind::cmdfilter_Click()
{
    general::gstrReplaceFind = txtsearch->text();
    close();
    frmReplace& r = frmReplace::instance();
    workbench::present(r, false);
}

// Sounds Like takes precedence over the match type whenever it is checked.
void frmFind::cmdfind_Click()
{
    if (chksoundslike->isChecked()) {
        FindSoundsLike();
        return;
    }
    const QString mode = matchtype->currentText();
    if (mode == QLatin1String("Exact Match"))
        findPattern(int(workbench::FindMode::Exact));
    else if (mode == QLatin1String("Any Part"))
        findPattern(int(workbench::FindMode::AnyPart));
    else if (mode == QLatin1String("Start of"))
        findPattern(int(workbench::FindMode::StartOf));
}

// The column is taken from the grid and held below the field count. For example, with 4 fields and
// current column 6 the search runs on field 3. The pointer is set back on both the normal path and
// the error path.
void frmFind::findPattern(int mode)
{
    ui::setPointer(this, ui::Pointer::Hourglass);
    try {
        frmdataform* f = form();
        jet::Recordset* rs = f ? f->gridData->Recordset() : nullptr;
        if (!rs || rs->fieldCount() == 0)
            throw jet::JetError(91, QStringLiteral("Object variable or With block variable not set"));
        const int col = std::min(takeCurrentColumn(*f), rs->fieldCount() - 1);
        const QString condition =
            workbench::findCondition(workbench::FindMode(mode), rs->field(col).name, txtsearch->text());
        const QString direction = cmbdirection->currentText();
        // A direction that is neither makes no search.
        if (direction == QLatin1String("Down") || direction == QLatin1String("Up")) {
            if (direction == QLatin1String("Down"))
                rs->findNext(condition);
            else
                rs->findPrevious(condition);
            if (rs->noMatch())
                ui::msgBox(QStringLiteral("No Matches Found"), ui::vbExclamation | ui::vbOKOnly);
            else
                selectCurrentRow(*f);
        }
    } catch (const std::exception& e) {
        ui::setPointer(this, ui::Pointer::Default);
        ui::msgBox(describe(e), ui::vbCritical | ui::vbOKOnly);
        return;
    }
    ui::setPointer(this, ui::Pointer::Default);
}

// Scans rows by position and compares the Soundex of each cell's text with the Soundex of the
// search text. The pointer is set back to Arrow by noMore and at the end.
void frmFind::FindSoundsLike()
{
    ui::setPointer(this, ui::Pointer::Hourglass);
    frmdataform* f = form();
    jet::Recordset* rs = f ? f->gridData->Recordset() : nullptr;
    const bool up = cmbdirection->currentText() == QLatin1String("Up");
    const auto noMore = [this, up] {
        ui::msgBox(up ? QStringLiteral("No Matches") : QStringLiteral("No More Matches"), ui::vbExclamation | ui::vbOKOnly);
        ui::setPointer(this, ui::Pointer::Arrow);
    };
    if (!rs || rs->fieldCount() == 0) {
        noMore();
        return;
    }
    const QString wanted = workbench::Soundex(txtsearch->text());
    const int col = std::min(takeCurrentColumn(*f), rs->fieldCount() - 1);
    // An empty recordset starts already past its end (down) or before its start (up), so noMore is
    // called at once.
    const long n = rs->recordCount();
    // The position alone drives the scan: -1 before the first record, n past the last.
    long pos = rs->absolutePosition();
    // A negative position means there is no current record: past the end when eof() is true,
    // otherwise before the start.
    if (pos < 0)
        pos = rs->eof() ? n : -1;
    if (n == 0)
        pos = up ? -1 : 0;
    QString text;
    for (;;) {
        if (up ? pos < 0 : pos >= n) {
            // Leave the recordset beyond the end it ran off.
            if (n > 0) {
                try {
                    if (up) {
                        rs->moveFirst();
                        rs->movePrevious();
                    } else {
                        rs->moveLast();
                        rs->moveNext();
                    }
                } catch (const std::exception&) {
                }
            }
            noMore();
            return;
        }
        // A row that cannot be read is skipped, and the scan goes on to the next position.
        try {
            const jet::Value v = rs->rowAt(pos)[size_t(col)];
            if (!v.isNull())
                text = v.toString();   // a Null cell keeps the text read before it
            if (workbench::Soundex(text) == wanted)
                break;
        } catch (const std::exception&) {
        }
        pos += up ? -1 : 1;
    }
    // After a match the recordset moves one step on in the search's direction, so the next search
    // starts beyond the record just found. Example: a match at 4 going down leaves the recordset
    // on 5.
    rs->setAbsolutePosition(pos);
    selectCurrentRow(*f);
    try {
        if (up)
            rs->movePrevious();
        else
            rs->moveNext();
    } catch (const std::exception&) {
    }
    ui::setPointer(this, ui::Pointer::Arrow);
}

// ---- frmReplace ----------------------------------------------------------------------------

namespace {

/// Replaces find in every value of the column of field (a number, date or
/// Yes/No column) on the rows the grid shows, in one statement. Returns how
/// many values kept what they held because the column refused the new text.
long replaceInCells(frmdataform& f, const jet::Recordset::Field& field, const QString& find, const QString& replacement)
{
    // Only non-null values on the rows the grid's filter keeps are passed to qb_replace_typed. The
    // inner block limits replace to the statement, and it ends before the list is marked changed.
    jet::Database& db = f.gridData->Database();
    TypedReplace r{field.type, find, replacement};
    // sourceColumn, the field's own column in tblData, is bracketed so that names with spaces or
    // reserved words still work in the statement.
    const QString target = QLatin1Char('[') + field.sourceColumn + QLatin1Char(']');
    QString sql = QStringLiteral("UPDATE tblData SET %1 = qb_replace_typed(%1) WHERE %1 IS NOT NULL").arg(target);
    if (!general::gstrFilter.isEmpty())
        sql += QStringLiteral(" AND (") + general::gstrFilter + QLatin1Char(')');
    {
        const jet::ScopedFunction replace(db.connection().handle(), "qb_replace_typed", 1, &r, sqlReplaceTyped);
        db.execute(sql, jet::dbFailOnError);
    }
    // When no value changed, the connection is not bumped and the list is not marked changed.
    if (r.changed > 0) {
        db.connection().bump();
        f.listChanged(ListJob::ReplaceAll);
    }
    return long(r.refused);
}

} // namespace

// The Replace dialog, made on demand and deleted on Close like the filter dialog.
frmReplace& frmReplace::instance()
{
    if (!gReplace)
        gReplace = new frmReplace(owner());
    return *gReplace;
}

frmReplace* frmReplace::loaded() { return gReplace; }

// The search box starts with gstrReplaceFind, which Find's Replace button sets. openReplace then
// overwrites it with the cell's text.
frmReplace::frmReplace(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReplace"));
    setAttribute(Qt::WA_DeleteOnClose);
    txtNew = new QLineEdit(this);
    txtNew->setObjectName(QStringLiteral("txtNew"));
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("&Find Next"), this);
    cmdreplace = button(QStringLiteral("cmdreplace"), QStringLiteral("&Replace"), this);
    cmdReplaceAll = button(QStringLiteral("cmdReplaceAll"), QStringLiteral("Re&place All"), this);
    btnCancelFind = button(QStringLiteral("btnCancelFind"), QStringLiteral("&Close"), this);
    lblreplacewait = new QLabel(QStringLiteral("Please Wait...Replacing Characters"), this);
    lblreplacewait->hide();

    txtsearch = searchFace(*this, 1, {Command2, cmdreplace, cmdReplaceAll, btnCancelFind});
    QGridLayout* g = gridOf(*this);
    g->addWidget(new QLabel(QStringLiteral("Replace WIth:"), this), 1, 0);
    g->addWidget(txtNew, 1, 1);
    g->addWidget(lblreplacewait, 2, 0, 1, 2);

    connect(Command2, &QPushButton::clicked, this, &frmReplace::Command2_Click);
    connect(cmdreplace, &QPushButton::clicked, this, &frmReplace::cmdreplace_Click);
    connect(cmdReplaceAll, &QPushButton::clicked, this, &frmReplace::cmdReplaceAll_Click);
    connect(btnCancelFind, &QPushButton::clicked, this, &frmReplace::btnCancelFind_Click);

    nameColumn(*this, QStringLiteral("Replace on: "));
    txtsearch->setText(general::gstrReplaceFind);
}

frmReplace::~frmReplace()
{
    if (gReplace == this)
        gReplace = nullptr;
}

void frmReplace::btnCancelFind_Click() { close(); }

// Replaces within the current cell only. The text is read with EditRole, so a number keeps every
// digit, and the result is written as if typed.
void frmReplace::cmdreplace_Click()
{
    frmdataform* f = form();
    if (!f || !currentCell(*f).isValid())
        return;
    setCellText(*f, workbench::replaceIgnoringCase(cellText(*f, Qt::EditRole), txtsearch->text(), txtNew->text()));
}

// Does nothing, yet still reports Complete, when the list is empty, has no fields, cannot be
// updated, the field has no source column, or the search text is empty. Text and memo columns take
// the single case-blind UPDATE; every other type goes through replaceInCells.
void frmReplace::cmdReplaceAll_Click()
{
    ui::setPointer(this, ui::Pointer::Hourglass);
    lblreplacewait->show();
    long refused = 0;
    try {
        frmdataform* f = form();
        jet::Recordset* rs = f ? f->gridData->Recordset() : nullptr;
        if (!rs)
            throw jet::JetError(91, QStringLiteral("Object variable or With block variable not set"));
        if (rs->recordCount() > 0 && rs->fieldCount() > 0) {
            f->endGridEdit();
            const int col = std::min(takeCurrentColumn(*f), rs->fieldCount() - 1);
            const jet::Recordset::Field& field = rs->field(col);
            const bool text = field.type == jet::dbText || field.type == jet::dbMemo;
            if (text && rs->updatable() && !field.sourceColumn.isEmpty()) {
                if (!txtsearch->text().isEmpty()) {
                    // One statement over the rows the grid shows: its filter, if any.
                    jet::Database& db = f->gridData->Database();
                    // A memo gets 0, so no result in a memo is refused for its length.
                    TextReplace counted{field.type == jet::dbText ? field.size : 0};
                    const jet::ScopedFunction replace(db.connection().handle(), "qb_replace_nocase", 3, &counted,
                                                      sqlReplaceNoCase);
                    const QString target = QLatin1Char('[') + field.sourceColumn + QLatin1Char(']');
                    // InStr with compare mode 1 limits the statement to the rows that hold the
                    // find text without regard to case, so the other rows are not rewritten.
                    QString sql = QStringLiteral("UPDATE tblData SET %1 = qb_replace_nocase(%1, %2, %3) "
                                                 "WHERE InStr(1, %1, %2, 1) > 0")
                                      .arg(target, literal(txtsearch->text()), literal(txtNew->text()));
                    if (!general::gstrFilter.isEmpty())
                        sql += QStringLiteral(" AND (") + general::gstrFilter + QLatin1Char(')');
                    db.execute(sql, jet::dbFailOnError);
                    refused = long(counted.refused);
                    // Runs after every text UPDATE, even one that changed no row.
                    db.connection().bump();
                    f->listChanged(ListJob::ReplaceAll);
                }
            } else if (!txtsearch->text().isEmpty() && rs->updatable() && !field.sourceColumn.isEmpty()) {
                // Each value as typing the new text would store it; a value
                // the column cannot hold is counted, not shown one by one.
                refused = replaceInCells(*f, field, txtsearch->text(), txtNew->text());
            }
            // The grid returns to the first record, in the column just replaced in.
            rs->moveFirst();
            f->syncGridToRecordset(col);
        }
    } catch (const std::exception& e) {
        ui::setPointer(this, ui::Pointer::Default);
        lblreplacewait->hide();
        ui::msgBox(describe(e), ui::vbCritical | ui::vbOKOnly);
        return;
    }
    lblreplacewait->hide();
    ui::setPointer(this, ui::Pointer::Default);
    // Example: refused 1 gives "1 value could not be replaced"; refused 3 gives "3 values could
    // not be replaced".
    if (refused > 0)
        ui::msgBox(QStringLiteral("%1 value%2 could not be replaced: the column cannot hold the new text.")
                       .arg(refused)
                       .arg(refused == 1 ? QString() : QStringLiteral("s")),
                   ui::vbExclamation | ui::vbOKOnly);
    else
        ui::msgBox(QStringLiteral("Complete"), ui::vbExclamation | ui::vbOKOnly);
}

// Find Next always searches down with an exact match on the current column, whatever the Find
// dialog's settings are.
void frmReplace::Command2_Click()
{
    ui::setPointer(this, ui::Pointer::Hourglass);
    try {
        frmdataform* f = form();
        jet::Recordset* rs = f ? f->gridData->Recordset() : nullptr;
        if (!rs || rs->fieldCount() == 0)
            throw jet::JetError(91, QStringLiteral("Object variable or With block variable not set"));
        const int col = std::min(takeCurrentColumn(*f), rs->fieldCount() - 1);
        rs->findNext(workbench::findCondition(workbench::FindMode::Exact, rs->field(col).name, txtsearch->text()));
        if (rs->noMatch())
            ui::msgBox(QStringLiteral("No Matches Found"), ui::vbExclamation);
        else
            selectCurrentRow(*f);
    } catch (const std::exception& e) {
        ui::setPointer(this, ui::Pointer::Default);
        ui::msgBox(describe(e), ui::vbCritical | ui::vbOKOnly);
        return;
    }
    ui::setPointer(this, ui::Pointer::Default);
}

// ---- installation --------------------------------------------------------------------------

namespace workbench {

// Three cases. If the named field exists and is not the current column, the current cell moves to
// it in the same row (row 0 when there is no current cell). If the name is empty or not a field,
// the current column's field name is returned instead. If it is already the current column,
// nothing changes.
QString takeNamedColumn(frmdataform& f)
{
    // The column a header click named (gstrCurColumn) becomes the grid's
    // current column first, in the same row, so that the column a caption
    // names is the one the command acts on: the commands work on the grid's
    // current column.
    QString name = general::gstrCurColumn;
    const jet::Recordset* rs = f.gridData->Recordset();
    const QModelIndex cur = f.DBGridData->currentIndex();
    const int at = rs && !name.isEmpty() ? rs->fieldIndex(name) : -1;
    if (at >= 0 && (!cur.isValid() || cur.column() != at)) {
        const QModelIndex target = f.gridModel()->index(cur.isValid() ? cur.row() : 0, at);
        if (target.isValid())
            f.DBGridData->setCurrentIndex(target);
    } else if (at < 0 && rs && cur.isValid() && cur.column() < rs->fieldCount()) {
        name = rs->field(cur.column()).name;
    }
    return name;
}


// Qt does not apply a change of window modality to a window that is already visible, so a dialog
// that is showing keeps its modality and is only raised and activated.
void present(QDialog& d, bool modal)
{
    if (!d.isVisible())
        d.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    d.show();
    d.raise();
    d.activateWindow();
}


// Can run once for each form. The menu is built only when none exists, and it is parented to that
// form. The connections are made again for each call, with the form as their context.
void installGridTools(frmdataform& form)
{
    if (!gMenu)
        gMenu = buildMenu(&form);
    // The context is the menu, so the connection goes when the menu does. The gMenu check covers a
    // call that comes while the menu is going.
    QObject::connect(&form, &frmdataform::gridContextMenu, gMenu.data(), [](const QPoint& p) {
        if (gMenu)
            gMenu->popup(p);
    });
    // The lambda captures the form by reference. It is safe to use because the form is the
    // connection's context, so the connection ends when the form is destroyed.
    QObject::connect(form.DBGridData->selectionModel(), &QItemSelectionModel::currentChanged, &form, [&form] {
        gRowJustDeleted = false;
        followColumn(gFilter, QStringLiteral("Filter on: "), form);
        followColumn(gFind, QStringLiteral("Find on: "), form);
        followColumn(gReplace, QStringLiteral("Replace on: "), form);
    });
    MDIMain* m = MDIMain::loaded();
    if (!m)
        return;
    // The main menu opens Find, Replace and Filter modal, while the two toolbar buttons and the
    // pop-up menu open them modeless. A name the main window has no command for is skipped.
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"mnucut", gridedit::mnucut_Click},
        {"mnucopy", gridedit::mnuCopy_Click},
        {"mnuPaste", gridedit::mnuPaste_Click},
        {"delrow", gridedit::delrow_Click},
        {"mnufind", [] { showFind(true); }},
        {"Toolbar1:15", [] { showFind(false); }},
        {"Toolbar2:8", [] { showFind(false); }},
        {"mnureplace", [] { openReplace(true); }},
        {"mnufilter", [] { openFilter(true); }},
    };
    for (const auto& [name, run] : commands)
        if (QAction* a = m->command(QString::fromLatin1(name)))
            QObject::connect(a, &QAction::triggered, &form, run);
}

} // namespace workbench
