// The settings list editors. One window serves every list the user edits by
// typing: the Proper Case prefixes and exceptions here, and the e-mail
// check's generic and country-code domains (email/domain_editors.h). It
// shows the list in one or two columns, adds what is typed in the boxes
// under "Add New" when Enter is pressed, removes the selected entries on
// Delete and saves whenever it closes, by Close, the close box or Escape
// (there is no cancel). The list is the only working copy while it is open.
//
// A list holds at most kListSize entries, the size of its shared array: an
// entry typed into a full list is refused with "The list is full." and stays
// in its box, so nothing the user typed is lost without a word.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace cleaning {

inline constexpr int kListSize = 1000;
/// The key codes the editors act on, as their key handlers number them.
inline constexpr int kEnterKey = 13;
inline constexpr int kDeleteKey = 46;
inline const QString kListFullMessage = QStringLiteral("The list is full.");

/// How one editor window looks: its names, its columns and their widths.
struct ListEditorLook {
    QString formName;          ///< the window's object name
    QString caption;
    QString listName;          ///< the list control's object name
    QStringList headers;       ///< one column, or two
    QStringList boxNames;      ///< one box per column, in column order
    QStringList boxLabels;     ///< labels over the boxes (two columns only)
    int firstColumn = 0;       ///< width of the first of two columns, pixels
    int wideColumn = 275;      ///< the last column's width while no scroll bar is needed
    int narrowColumn = 225;    ///< ... and from itemsBeforeBar items on
    int itemsBeforeBar = 23;
};

class ListEditor : public QDialog {
    Q_OBJECT
public:
    ListEditor(const ListEditorLook& look, QWidget* parent);

    QTreeWidget* list() const { return list_; }
    /// The box of a column (0: the first).
    QLineEdit* box(int column = 0) const { return boxes_.value(column); }
    QPushButton* closeButton() const { return cmdClose_; }
    /// The entries as shown, one row of column texts each.
    QList<QStringList> rows() const;
    /// The last column's width in pixels (the width rule's result).
    int lastColumnWidth() const;

    /// A key pressed in one of the boxes (kEnterKey, kDeleteKey, else the key).
    virtual void boxKey(int keyCode) = 0;
    /// A key pressed in the list: Delete removes every selected entry.
    void listKey(int keyCode);

    void done(int result) override;

protected:
    /// Writes the rows to the list's file and array; called once, on closing.
    virtual void save(const QList<QStringList>& rows) = 0;
    /// Shows these rows (a subclass's constructor calls it with what it loaded).
    void fill(const QList<QStringList>& rows);
    /// True when a row's text in column equals text.
    bool holds(int column, const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    /// True when the list can take one more entry; else says "The list is full.".
    bool roomForOne() const;
    /// Says that the file held leftOut entries more than the list can hold,
    /// which saving leaves out (nothing when leftOut is 0).
    void sayLeftOut(int leftOut) const;
    void append(const QStringList& row);
    /// The last column narrows once a scroll bar takes room.
    void applyWidthRule();
    /// Saves unless done already: a concrete editor's destructor calls it too.
    void saveOnce();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ListEditorLook look_;
    QTreeWidget* list_ = nullptr;
    QList<QLineEdit*> boxes_;
    QPushButton* cmdClose_ = nullptr;
    bool saved_ = false;
};

/// A one-column list of texts kept in a file of double-quoted lines and in a
/// shared array: the prefixes, the exceptions and the generic domains.
struct TextListKind {
    ListEditorLook look;
    QString (*file)();
    std::array<QString, kListSize + 1>* array;
    /// Shown when a typed text holds a double quote, which a line cannot carry.
    QString quoteMessage;
};

/// Makes the editor of a text list (loads the file into the array first).
ListEditor* makeTextListEditor(const TextListKind& kind, QWidget* parent);

/// The settings files, as the workbench reads them when it opens.
QString prefixesFile();
QString exceptionsFile();

QDialog* makePrefixesEditor(QWidget* parent);
QDialog* makeExceptionsEditor(QWidget* parent);

/// Puts both editors on the Tools menu (listeditors::registerEditor).
void registerListEditors();

} // namespace cleaning
