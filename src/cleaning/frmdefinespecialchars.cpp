// The special-character filter definition dialog: two lists of the 32
// punctuation candidates, "Available" and "Filter For", and the buttons that
// move characters between them. The flags live in general::gintSpecChars;
// the file is written when the dialog closes.
#include "cleaning/frmdefinespecialchars.h"

#include "app/programfiles.h"
#include "cleaning/pages.h"
#include "common/general.h"
#include "platform/ui/save_file.h"
#include "workbench/frmdataform.h"
#include "workbench/opening.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace {

// The number of candidate rows; every loop here reads general::gintSpecChars rows 1 through 32,
// where column 1 holds a character code and column 2 its flag (nonzero means filter for it).
constexpr int kRows = 32;

QString specCharsFile() { return app::programFile(QStringLiteral("\\Settings\\SpecChars.txt")); }

/// The character of a code of the Windows code page (the candidates are ASCII).
QString charOf(int code)
{
    // Only the low byte is kept, and Latin-1 maps each byte to the same code point, so codeOf
    // gives back the same number for any code from 0 to 255.
    const char byte = char(code & 0xFF);
    return QString::fromLatin1(&byte, 1);
}

// An empty text gives -1, which matches no row, so moving it changes no flag.
int codeOf(const QString& text) { return text.isEmpty() ? -1 : int(text.at(0).unicode()); }

QPushButton* button(const char* caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without auto-default, Enter in the dialog does not press these buttons.
    b->setAutoDefault(false);
    return b;
}

QListWidget* charList(const char* name, QWidget* parent)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    // In MultiSelection each click toggles an item, so several characters can be picked and moved
    // in one press.
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    l->setFont(QFont(QStringLiteral("Arial"), 10));
    return l;
}

} // namespace

frmDefineSpecialChars::frmDefineSpecialChars(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDefineSpecialChars"));
    setWindowTitle(QStringLiteral("Special Characters"));
    lstMain = charList("lstMain", this);
    lstSelected = charList("lstSelected", this);
    cmdMove = button(">", "cmdMove", this);
    cmdMoveAll = button(">>", "cmdMoveAll", this);
    cmdBack = button("<", "cmdBack", this);
    cmdBackAll = button("<<", "cmdBackAll", this);
    cmdDefine = button("Done", "cmdDefine", this);

    auto* g = new QGridLayout(this);
    auto* banner = new QLabel(QStringLiteral("SPECIAL FILTER DEFINITION"), this);
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);
    g->addWidget(banner, 0, 0, 1, 3, Qt::AlignHCenter);
    g->addWidget(new QLabel(QStringLiteral("Available"), this), 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Filter For"), this), 1, 2);
    g->addWidget(lstMain, 2, 0, 5, 1);
    g->addWidget(cmdMove, 2, 1);
    g->addWidget(cmdMoveAll, 3, 1);
    g->addWidget(cmdBack, 4, 1);
    g->addWidget(cmdBackAll, 5, 1);
    g->addWidget(lstSelected, 2, 2, 5, 1);
    g->addWidget(cmdDefine, 7, 0, 1, 3, Qt::AlignHCenter);
    g->setRowStretch(6, 1);

    connect(cmdMove, &QPushButton::clicked, this, &frmDefineSpecialChars::cmdMove_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmDefineSpecialChars::cmdBack_Click);
    connect(cmdMoveAll, &QPushButton::clicked, this, &frmDefineSpecialChars::cmdMoveAll_Click);
    connect(cmdBackAll, &QPushButton::clicked, this, &frmDefineSpecialChars::cmdBackAll_Click);
    connect(cmdDefine, &QPushButton::clicked, this, &QDialog::accept);
    // Runs last, after both lists exist, because it fills them.
    Form_Load();
}

frmDefineSpecialChars* frmDefineSpecialChars::showModeless(QWidget* parent)
{
    // QPointer turns null once the dialog deletes itself on close, so the next call builds a fresh
    // dialog; while one is open it is only shown and raised, keeping one instance.
    static QPointer<frmDefineSpecialChars> open;
    if (!open) {
        open = new frmDefineSpecialChars(parent ? parent->window() : nullptr);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    return open;
}

void frmDefineSpecialChars::Form_Load()
{
    // The workbench's reader: a missing, short, long or damaged file still
    // gives the 32 candidates, each once, and the file is written whole again.
    workbench::loadSpecChars(specCharsFile());
    // Each row goes to exactly one list: a nonzero flag puts it under Filter For, zero under
    // Available.
    for (int i = 1; i <= kRows; ++i) {
        const auto& row = general::gintSpecChars[size_t(i)];
        (row[2] != 0 ? lstSelected : lstMain)->addItem(charOf(row[1]));
    }
}

void frmDefineSpecialChars::moveSelected(QListWidget* from, QListWidget* to, int flag)
{
    // The index advances only past unselected items, because takeItem shifts the next item into
    // place i; with A (selected) and B, A moves, B lands at 0 and is checked next.
    for (int i = 0; i < from->count();) {
        QListWidgetItem* item = from->item(i);
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        to->addItem(item->text());
        const int code = codeOf(item->text());
        // Every row whose code matches gets the flag, not just the first.
        for (int r = 1; r <= kRows; ++r)
            if (general::gintSpecChars[size_t(r)][1] == code)
                general::gintSpecChars[size_t(r)][2] = flag;
        delete from->takeItem(i);
    }
}

void frmDefineSpecialChars::moveAll(QListWidget* from, QListWidget* to, int flag)
{
    // Always taking item 0 until the list is empty keeps the characters in their order.
    while (from->count() > 0) {
        to->addItem(from->item(0)->text());
        delete from->takeItem(0);
    }
    // All 32 flags are set, not only those of the moved items.
    for (int r = 1; r <= kRows; ++r)
        general::gintSpecChars[size_t(r)][2] = flag;
}

// Flag 1 marks a character to filter for; flag 0 returns it to Available.
void frmDefineSpecialChars::cmdMove_Click() { moveSelected(lstMain, lstSelected, 1); }
void frmDefineSpecialChars::cmdBack_Click() { moveSelected(lstSelected, lstMain, 0); }
void frmDefineSpecialChars::cmdMoveAll_Click() { moveAll(lstMain, lstSelected, 1); }
void frmDefineSpecialChars::cmdBackAll_Click() { moveAll(lstSelected, lstMain, 0); }

void frmDefineSpecialChars::done(int result)
{
    // done can run more than once for one dialog, for example Done and then the window closing;
    // saved_ makes the file be written and the workbench updated only once.
    if (!saved_) {
        saved_ = true;
        Form_Unload();
    }
    QDialog::done(result);
}

void frmDefineSpecialChars::Form_Unload()
{
    const QString path = specCharsFile();
    // Creates the Settings folder if it is missing, so the save can succeed on a first run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray text;
    // Writes one "code,flag" line per row with CR LF endings; a row with code 33 and flag 1
    // becomes "33,1".
    for (int i = 1; i <= kRows; ++i)
        text += QByteArray::number(general::gintSpecChars[size_t(i)][1]) + ',' +
                QByteArray::number(general::gintSpecChars[size_t(i)][2]) + "\r\n";
    files::saveFileOrSay(path, text);
    // A workbench closed meanwhile has nothing to list again.
    if (frmdataform* wb = frmdataform::loaded())
        cleaning::lstMain_Update_Source(*wb);
}
