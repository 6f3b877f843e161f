// The settings list editors: the one window every typed list uses, and the
// text lists of Proper Case conversion.
//
// The file holds one double-quoted entry per line, the form the workbench
// reads when it opens, so both always see the same list. The list keeps the
// order the entries were added in: the first matching prefix wins, so that
// order matters.
//
// Entries are never empty (an empty entry would silently end the prefix
// list), never hold a double quote (a quoted line cannot carry one) and
// number at most kListSize, the size of the arrays. Each refusal of a typed
// text is said and leaves the text in its box.
#include "cleaning/list_editors.h"

#include "app/listeditors.h"
#include "common/general.h"
#include "platform/ui/save_file.h"
#include "platform/ui/ui.h"
#include "workbench/opening.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cleaning {

// ---- the editor window ------------------------------------------------------------

ListEditor::ListEditor(const ListEditorLook& look, QWidget* parent) : QDialog(parent), look_(look)
{
    setObjectName(look.formName);
    setWindowTitle(look.caption);

    list_ = new QTreeWidget(this);
    list_->setObjectName(look.listName);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(int(look.headers.size()));
    list_->setHeaderLabels(look.headers);
    for (int c = 0; c < look.headers.size(); ++c)
        list_->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    list_->header()->setStretchLastSection(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSortingEnabled(false);   // stored order: it is the saved order
    list_->installEventFilter(this);

    auto* v = new QVBoxLayout(this);
    v->addWidget(list_, 1);
    auto* addNew = new QLabel(QStringLiteral("Add New"), this);
    v->addWidget(addNew);
    auto* g = new QGridLayout;
    for (int c = 0; c < look.boxNames.size(); ++c) {
        auto* box = new QLineEdit(this);
        box->setObjectName(look.boxNames[c]);
        box->installEventFilter(this);
        boxes_ << box;
        if (c < look.boxLabels.size())
            g->addWidget(new QLabel(look.boxLabels[c], this), 0, c);
        g->addWidget(box, 1, c);
    }
    g->setColumnStretch(int(look.boxNames.size()) - 1, 1);
    v->addLayout(g);
    addNew->setBuddy(boxes_.value(0));

    cmdClose_ = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    // Enter belongs to the boxes: it must add, never close the window.
    cmdClose_->setAutoDefault(false);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(cmdClose_, 0, Qt::AlignRight);

    // Wide enough for the columns with a scroll bar beside them, and for the
    // caption in the title bar.
    const int columns = (look.headers.size() > 1 ? look.firstColumn : 0) + look.wideColumn;
    const int frame = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * list_->frameWidth() + 24;
    resize(std::max(columns + frame, ui::titleBarWidthOnScreen(look.caption, parent)), 460);
    applyWidthRule();
}

QList<QStringList> ListEditor::rows() const
{
    QList<QStringList> out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        QStringList row;
        for (int c = 0; c < list_->columnCount(); ++c)
            row << item->text(c);
        out << row;
    }
    return out;
}

int ListEditor::lastColumnWidth() const { return list_->columnWidth(list_->columnCount() - 1); }

void ListEditor::fill(const QList<QStringList>& rows)
{
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (const QStringList& row : rows)
        items << new QTreeWidgetItem(row);
    list_->addTopLevelItems(items);
    applyWidthRule();
}

bool ListEditor::holds(int column, const QString& text, Qt::CaseSensitivity cs) const
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->text(column).compare(text, cs) == 0)
            return true;
    return false;
}

bool ListEditor::roomForOne() const
{
    if (list_->topLevelItemCount() < kListSize)
        return true;
    ui::msgBox(kListFullMessage, ui::vbExclamation | ui::vbOKOnly);
    return false;
}

void ListEditor::sayLeftOut(int leftOut) const
{
    if (leftOut <= 0)
        return;
    ui::msgBox(QStringLiteral("The file holds more entries than the list can hold: the first %1 are shown, and the "
                              "other %2 are left out when the list is saved.")
                   .arg(kListSize)
                   .arg(leftOut),
               ui::vbExclamation | ui::vbOKOnly);
}

void ListEditor::append(const QStringList& row) { list_->addTopLevelItem(new QTreeWidgetItem(row)); }

void ListEditor::applyWidthRule()
{
    const int last = list_->columnCount() - 1;
    if (last > 0)
        list_->setColumnWidth(0, look_.firstColumn);
    list_->setColumnWidth(last, list_->topLevelItemCount() < look_.itemsBeforeBar ? look_.wideColumn
                                                                                  : look_.narrowColumn);
}

void ListEditor::listKey(int keyCode)
{
    if (keyCode == kDeleteKey) {
        // Walked by position: a removed item's place is looked at again.
        for (int i = 0; i < list_->topLevelItemCount();) {
            if (list_->topLevelItem(i)->isSelected())
                delete list_->takeTopLevelItem(i);
            else
                ++i;
        }
    }
    applyWidthRule();
}

void ListEditor::done(int result)
{
    saveOnce();
    QDialog::done(result);
}

void ListEditor::saveOnce()
{
    if (saved_)
        return;
    saved_ = true;
    save(rows());
}

bool ListEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int code = key == Qt::Key_Return || key == Qt::Key_Enter ? kEnterKey
                         : key == Qt::Key_Delete                      ? kDeleteKey
                         : key > 0 && key < 0x01000000                ? key
                                                                      : 1;
        if (watched == list_) {
            listKey(code);
            if (code == kDeleteKey)
                return true;
        } else if (auto* box = qobject_cast<QLineEdit*>(watched); box && boxes_.contains(box)) {
            boxKey(code);
            if (code == kEnterKey)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- text lists ---------------------------------------------------------------------

namespace {

class TextListEditor final : public ListEditor {
public:
    TextListEditor(const TextListKind& kind, QWidget* parent) : ListEditor(kind.look, parent), kind_(kind)
    {
        auto& array = *kind_.array;
        // The file, when there is one, replaces the array; without one the
        // list shows what the array holds.
        const int leftOut = workbench::loadList(kind_.file(), array);
        QList<QStringList> entries;
        for (int i = 1; i <= kListSize; ++i)
            if (!array[size_t(i)].isEmpty())
                entries << QStringList{array[size_t(i)]};
        fill(entries);
        sayLeftOut(leftOut);
    }
    ~TextListEditor() override { saveOnce(); }

    void boxKey(int keyCode) override
    {
        if (keyCode == kEnterKey)
            add();
        applyWidthRule();
    }

private:
    void add()
    {
        QLineEdit* typed = box();
        const QString text = typed->text();
        if (text.trimmed().isEmpty()) {
            typed->clear();   // nothing to add
            return;
        }
        if (text.contains(QLatin1Char('"'))) {
            ui::msgBox(kind_.quoteMessage, ui::vbExclamation | ui::vbOKOnly);
            return;   // left in the box for the user to mend
        }
        if (!holds(0, text)) {
            if (!roomForOne())
                return;   // left in the box: room can be made by deleting
            append({text});
        }
        typed->clear();   // a repeat is in the list already
    }

    void save(const QList<QStringList>& rows) override
    {
        auto& array = *kind_.array;
        QByteArray text;
        int n = 0;
        for (const QStringList& row : rows) {
            array[size_t(++n)] = row[0];
            text += '"' + row[0].toUtf8() + "\"\r\n";
        }
        for (int i = n + 1; i <= kListSize; ++i)
            array[size_t(i)].clear();
        const QString path = kind_.file();
        QDir().mkpath(QFileInfo(path).absolutePath());
        files::saveFileOrSay(path, text);
    }

    TextListKind kind_;
};

ListEditorLook textLook(const char* formName, const char* caption, const char* listName)
{
    ListEditorLook look;
    look.formName = QString::fromLatin1(formName);
    look.caption = QString::fromLatin1(caption);
    look.listName = QString::fromLatin1(listName);
    look.headers = QStringList{look.caption};
    look.boxNames = QStringList{QStringLiteral("txtNew")};
    return look;
}

} // namespace

ListEditor* makeTextListEditor(const TextListKind& kind, QWidget* parent) { return new TextListEditor(kind, parent); }

// The workbench's spelling of the names, so that both reach the same file
// where names are compared with letter case.
QString prefixesFile() { return general::programFolder() + QStringLiteral("/Settings/PreFixes.txt"); }
QString exceptionsFile() { return general::programFolder() + QStringLiteral("/Settings/Exceptions.txt"); }

QDialog* makePrefixesEditor(QWidget* parent)
{
    static const TextListKind kind{textLook("frmPrefixes", "Prefixes", "lstPrefixes"), &prefixesFile,
                                   &general::gstrPrefixes, QStringLiteral("A prefix cannot contain a double quote.")};
    return makeTextListEditor(kind, parent);
}

QDialog* makeExceptionsEditor(QWidget* parent)
{
    static const TextListKind kind{textLook("frmExceptions", "Exceptions", "lstExceptions"), &exceptionsFile,
                                   &general::gstrExceptions,
                                   QStringLiteral("An exception cannot contain a double quote.")};
    return makeTextListEditor(kind, parent);
}

void registerListEditors()
{
    listeditors::registerEditor(QStringLiteral("frmPrefixes"), &makePrefixesEditor);
    listeditors::registerEditor(QStringLiteral("frmExceptions"), &makeExceptionsEditor);
}

} // namespace cleaning
