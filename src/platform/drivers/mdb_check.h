// Liberal in structure, strict in values: an Access file is refused only
// where a value the import needs cannot be read whole from the structure
// that holds it, and then the reason says what and where. What only
// describes or guides (the row count in a table's definition, the slots of
// columns deleted long ago, padding after the values a row needs) is read as
// a hint, never a reason to refuse.
//
// The structure of a table as its rows keep it, read without the Access
// library's value conversions: its columns' places in a row, the pages its
// usage map lists, the walk over their live rows (following the rows Access
// moved to another page), and a row's values as bytes. The library still
// reads the catalogue, a table's definition and its columns; it believes
// what a damaged file claims (a definition whose pages run in a circle,
// thousands of columns, a long value whose chain of pages runs in a circle,
// a property block of the catalogue whose lengths do not move on), so those
// are checked here first. (Whatever these checks miss, the child process the
// reading runs in still bounds: read_boundary.h.)
#pragma once

#include "platform/drivers/mdb_jet.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <vector>

namespace drivers {

/// Damage found in the structure; `why` says what and where.
struct JetDamage {
    QString why;
};

/// One column as its table's rows keep it.
struct JetColumn {
    QString name;
    int type = 0;        ///< the Jet column type (MDB_TEXT, ...)
    int number = 0;      ///< its bit in the null mask; rows written before it was added hold fewer columns
    int slot = 0;        ///< a variable column's index in the row's table of variable values
    int offset = 0;      ///< a fixed column's place in the row's fixed part
    bool fixed = false;  ///< kept in the fixed part (the column's flag 0x01)
    int width = 0;       ///< the bytes a fixed column takes (0 for a Yes/No, which lives in the null mask)
    int size = 0;        ///< the length the definition gives
    int scale = 0;       ///< a Decimal's digits after the point
};

/// What a table's definition lays out for its rows.
struct JetLayout {
    bool jet3 = false;
    int maxColumns = 0;   ///< the most columns a row may hold (deleted ones included)
    int varSlots = 0;        ///< the variable values a row may hold (deleted ones included)
    quint64 rowCount = 0; ///< the rows the definition counts: a statistic, not always kept up to date
    std::vector<JetColumn> columns;
};

/// The bytes of one value in a row; Null when the row holds none.
struct JetField {
    const unsigned char* bytes = nullptr;
    int size = 0;
    bool null = true;
};

/// Why the file's catalogue must not be read, or "" when it may: the pages
/// it claims lie in the file, the catalogue's definition holds together, no
/// long value of the catalogue runs in a circle and its property blocks hold
/// together. A file the library cannot open at all gives "" (the reader
/// reports that itself).
QString mdbDamage(const QString& path);

/// The same for one table's definition (its chain of pages and what it
/// claims), without reading its rows: call after mdbDamage() passed.
QString mdbDefinitionDamage(const QString& path, const QString& table);

/// The layout of a table the library has read with its columns, from the
/// definition on its first page. Throws JetDamage when the columns do not
/// hold together: a name that is none, two columns in one place, a Yes/No
/// not kept in the fixed part or a memo kept there, a fixed kind of another
/// length than its own.
JetLayout jetLayout(MdbHandle* h, const MdbTableDef* t, const QString& what);

/// Reads a row's values (`size` bytes at `row`) into `fields`, one per
/// column of the layout, or says why the row does not hold what the layout
/// lays out. A column numbered at or past the row's own column count was
/// added after the row was written: Null there (a Yes/No No).
QString crackJetRow(const JetLayout& layout, const unsigned char* row, int size, std::vector<JetField>& fields);

/// The live rows of a table in the order of the pages its usage map lists,
/// each page's rows in its row table, a moved row where its pointer is.
/// Every page must lie in the file and be one of the table's data pages;
/// every row must lie inside its page. Reads pages through the handle's
/// second buffer and keeps its own copies.
class JetRowWalk {
public:
    /// Throws JetDamage when the usage map cannot be read or lists pages
    /// beyond the end of the file.
    JetRowWalk(MdbHandle* h, qint64 pages, const MdbTableDef* t, unsigned long owner, const QString& what);

    /// The next live row's bytes (valid until the next call), or false at
    /// the end. Throws JetDamage.
    bool next(const unsigned char*& row, int& size);

    /// The page and the row-table entry the current row stands at.
    quint32 page() const { return page_; }
    int entry() const { return entry_; }

    quint64 liveRows() const { return live_; }

    /// After the end: whether `counted`, the definition's count, may stand
    /// beside the rows found. More rows come in; fewer are damage (thrown)
    /// unless the rows Access marked deleted on the table's pages explain
    /// the shortfall and no data page of the table outside its usage map
    /// holds live rows. Returns true when fewer rows were read than counted
    /// (and that is no damage).
    bool countFallsShort(quint64 counted);

private:
    const unsigned char* follow(const unsigned char* pointer, int size, int& length);
    void load(quint32 page, std::vector<unsigned char>& into, bool first);

    MdbHandle* h_;
    qint64 pages_;
    unsigned long owner_;
    QString what_;
    std::vector<quint32> list_;
    size_t next_ = 0;
    int rows_ = 0;        ///< entries of the current page
    int entry_ = -1;      ///< the current entry
    quint32 page_ = 0;
    std::vector<unsigned char> buf_, moved_;
    quint64 live_ = 0, deleted_ = 0;
};

/// Where row `row` of a data or long-value page lies (its flags masked off):
/// false when the page does not list that row or its bytes do not lie inside
/// the page, after the row table and before the row listed before it.
bool jetRowBounds(const unsigned char* page, const MdbFormatConstants* fmt, int row, int& start, int& length);

/// A long value (a memo or OLE object) whose field in the row is `field`
/// (`size` bytes, at least 12): appends its bytes to `out` (when given) and
/// returns "", or says why it cannot be read: its parts must lie on
/// long-value pages of the file (in Jet 4 marked "LVAL"; in Jet 3, whose
/// pages may not say so, at least not a page of a table: `definitions` are
/// the file's definition pages), inside their pages, end, and add up to the
/// length the field gives. Reads pages into the handle's second page buffer
/// only. `pages` is the file's count of whole pages.
QString readLongValue(MdbHandle* h, qint64 pages, const QSet<quint32>& definitions, const void* field, int size,
                      QByteArray* out);

/// The bytes a value of a column type takes, wherever it is kept; -1 for
/// the kinds of a variable length (and for kinds this reader does not
/// know). A Yes/No value lives in the null mask and takes none.
int mdbFixedWidth(int type);

} // namespace drivers
