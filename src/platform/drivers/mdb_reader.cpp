// Liberal in structure, strict in values: an Access file is refused only
// where a value the import needs cannot be read whole from the structure
// that holds it, and then the reason says what and where. What only
// describes or guides (the row count in a table's definition, the slots of
// deleted columns, padding after the values a row needs) is read as a hint,
// never a reason to refuse.
//
// The Access (.mdb) reader: the table list, a table's columns as the
// engine's field types, and its rows as the engine's values. mdbtools'
// libmdb reads the catalogue, a table's definition and its columns
// (mdb_open, mdb_read_catalog, mdb_read_table, mdb_read_columns); the rows
// are walked here (JetRowWalk, mdb_check.h): the pages the table's usage map
// lists, each page's row table, the rows Access moved to another page
// followed to where their bytes are. The library has the flags of deleted
// and moved rows the other way round and its own texts change values (dates
// before 1900, a GUID's fourth hyphen, characters outside the Basic
// Multilingual Plane, memos longer than its bind buffer), so every value is
// taken from the row's bytes here.
//
// Text is decoded here: Jet 3 in the code page the file's header names (0
// is Windows-1252), Jet 4 in UTF-16 with its compressed form. Memos are
// followed onto their long-value pages (readLongValue); a part that is not
// where its field says, or parts that do not add up to its length, refuse
// the table. Null comes from the row's null mask, so an empty text stays ""
// and a missing one Null. A value is read whole or not at all: a fixed kind
// must take exactly its bytes wherever it is kept, a text no more than its
// field allows, a memo's field its 12 bytes.
//
// The row count in a table's definition is a statistic: Access does not
// always keep it up to date. More rows than it counts come in; fewer are
// damage only where the rows marked deleted on the table's pages do not
// explain them or a page of the table outside its usage map holds rows
// (JetRowWalk::countFallsShort); otherwise they come in and mdbRowCountNote
// says so.
//
// mdbTables and readMdbTable read in a child process (read_boundary.h): the
// library loops without end on some damaged files. The library reports the
// damage it meets only as text on standard error and reads on; the child
// catches that text (readerOutput), and any of it refuses the file, naming
// what was being read.
//
// Cost: one pass over the table's data pages (and a moved row's target
// page), plus the long-value pages of memos.

#include "platform/drivers/mdb_reader.h"

#include "platform/drivers/mdb_check.h"
#include "platform/drivers/read_boundary.h"

#include "platform/base/codepage.h"
#include "platform/jet/error.h"
#include "platform/jet/value.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace drivers {

using namespace jetpage;

namespace {

// How often (in rows) the reader looks for the library's warnings and tells
// the parent it is still at work.
constexpr unsigned kRowsPerLook = 4096;

// Day serials of 100-01-01 and of 10000-01-01.
constexpr double kFirstDay = -657434.0;
constexpr double kDayAfterLast = 2958466.0;

// Where the header keeps its format version (0 Jet 3, 1 Jet 4, 2 and on the
// ACE formats of Access 2007 and later).
constexpr int kVersionAt = 0x14;

[[noreturn]] void badFormat(const QString& path)
{
    throw jet::JetError(jet::errExternal, QStringLiteral("Unrecognized database format '%1'.").arg(path));
}

[[noreturn]] void noTable(const QString& name)
{
    throw jet::JetError(jet::errNoTable, QStringLiteral("The database engine cannot find the input table or query '%1'. "
                                                        "Make sure it exists and that its name is spelled correctly.")
                                             .arg(name));
}

[[noreturn]] void damagedFile(const QString& path, const QString& why) { throwDamaged(path, why); }

/// Refuses the file when the library has written anything (its warnings)
/// while reading `what`.
void refuseOnWarnings(const QString& path, const QString& what)
{
    const QString said = readerOutput();
    if (!said.isEmpty())
        damagedFile(path, QStringLiteral("the Access library reports damage in %1 (\"%2\")").arg(what, said.left(200)));
}

const QString kCatalogue = QStringLiteral("the catalogue");

/// Whether the file's header names an ACE format (Access 2007 and later).
bool isAceFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(kVersionAt + 1);
    return head.size() == kVersionAt + 1 && (head.mid(4, 15) == "Standard ACE DB" || quint8(head[kVersionAt]) >= 2);
}

/// Opens the file and reads its table catalogue; throws when either fails.
JetHandle openWithCatalog(const QString& path)
{
    if (!isJetFile(path))
        badFormat(path);
    if (isAceFile(path))
        throw jet::JetError(jet::errExternal,
                            QStringLiteral("'%1' is an Access 2007 or later database; save it in Access 2000-2003 format").arg(path));
    if (const QString why = mdbDamage(path); !why.isEmpty())
        damagedFile(path, why);
    // A file whose catalogue the library cannot read at all is not a
    // database (what the library said about it then is not looked at).
    JetHandle h(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!h)
        badFormat(path);
    if (!mdb_read_catalog(h.get(), MDB_TABLE))
        badFormat(path);
    refuseOnWarnings(path, kCatalogue);
    return h;
}

QString entryName(const MdbCatalogEntry* e) { return QString::fromUtf8(e->object_name); }

MdbCatalogEntry* findTable(MdbHandle* h, const QString& name)
{
    GPtrArray* cat = h->catalog;
    for (guint i = 0; cat && i < cat->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(cat, i));
        if (e->object_type == MDB_TABLE && entryName(e).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

/// The text of a Jet 3 file: single bytes of its code page through a table,
/// or (a code page of one and two bytes a character) through iconv, flushed
/// after each text.
class Jet3Charset {
public:
    /// Throws when no converter knows the code page, naming it.
    Jet3Charset(const QString& path, int codePage) : codePage_(codePage ? codePage : 1252)
    {
        if (codePage_ == 1252) {
            for (int b = 0; b < 256; ++b)
                table_[size_t(b)] = codepage::charOfCode(b).unicode();
            return;
        }
        cd_ = iconv_open("UTF-16LE", QStringLiteral("CP%1").arg(codePage_).toLatin1().constData());
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            cd_ = nullptr;
            badCodePage(path);
        }
        // A code page of single bytes gets a table: each byte alone one character.
        single_ = true;
        for (int b = 0; b < 256 && single_; ++b) {
            const char in = char(b);
            char16_t out[4];
            const std::optional<qsizetype> n = convert(&in, 1, out, sizeof out);
            if (n && *n == 1)
                table_[size_t(b)] = out[0];
            else if (n || errno == EINVAL)
                single_ = false;   // a lead byte: characters of two bytes
            else
                table_[size_t(b)] = kNone;
        }
    }
    ~Jet3Charset()
    {
        if (cd_)
            iconv_close(cd_);
    }
    Jet3Charset(const Jet3Charset&) = delete;
    Jet3Charset& operator=(const Jet3Charset&) = delete;

    int codePage() const { return codePage_; }

    /// The text into `out`; false when a byte has no character in the code page.
    bool decode(const unsigned char* p, qsizetype size, QString& out) const
    {
        out.resize(size);
        if (size <= 0)
            return true;
        char16_t* to = reinterpret_cast<char16_t*>(out.data());
        if (cd_ == nullptr || single_) {
            for (qsizetype i = 0; i < size; ++i)
                if ((to[i] = table_[p[i]]) == kNone)
                    return false;
            return true;
        }
        const std::optional<qsizetype> n = convert(reinterpret_cast<const char*>(p), size, to, size_t(size) * 2);
        if (!n)
            return false;
        out.resize(*n);
        return true;
    }

private:
    static constexpr char16_t kNone = 0xffff;

    [[noreturn]] void badCodePage(const QString& path) const
    {
        throw jet::JetError(jet::errExternal,
                            QStringLiteral("'%1' keeps its text in code page %2, which this reader cannot convert").arg(path).arg(codePage_));
    }

    /// Converts `size` bytes whole (flushing the converter), or nothing.
    std::optional<qsizetype> convert(const char* in, qsizetype size, char16_t* out, size_t room) const
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* from = const_cast<char*>(in);
        size_t left = size_t(size);
        char* to = reinterpret_cast<char*>(out);
        size_t free = room;
        if (iconv(cd_, &from, &left, &to, &free) == size_t(-1) || iconv(cd_, nullptr, nullptr, &to, &free) == size_t(-1))
            return std::nullopt;
        return qsizetype((room - free) / 2);
    }

    int codePage_;
    iconv_t cd_ = nullptr;
    bool single_ = true;
    std::array<char16_t, 256> table_{};
};

} // namespace

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "Jet 4 text is copied as it lies: UTF-16LE");

/// Jet 4 text into `out`, its room kept.
void decodeJetBytes(const unsigned char* p, qsizetype size, QString& out)
{
    if (size <= 0) {
        out.resize(0);
        return;
    }
    if (size >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        // At most one character a byte: written in place, then cut to length.
        out.resize(size - 2);
        char16_t* to = reinterpret_cast<char16_t*>(out.data());
        qsizetype n = 0;
        bool narrow = true;
        for (qsizetype i = 2; i < size;) {
            if (p[i] == 0) {
                narrow = !narrow;
                ++i;
            } else if (narrow) {
                to[n++] = char16_t(p[i]);
                ++i;
            } else if (i + 1 < size) {
                to[n++] = char16_t(u16(p + i));
                i += 2;
            } else {
                break;   // an odd byte at the end holds no character
            }
        }
        out.resize(n);
        return;
    }
    out.resize(size / 2);
    std::memcpy(out.data(), p, size_t(size / 2) * 2);
}

} // namespace

QString decodeJetBytes(const char* bytes, qsizetype size)
{
    QString out;
    decodeJetBytes(reinterpret_cast<const unsigned char*>(bytes), size, out);
    return out;
}

QString jetGuidText(const unsigned char* b)
{
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(u32(b), 8, 16, QLatin1Char('0'))
        .arg(u16(b + 4), 4, 16, QLatin1Char('0'))
        .arg(u16(b + 6), 4, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b + 8), 2).toHex()))
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b + 10), 6).toHex()))
        .toUpper();
}

namespace {

jet::ColumnInfo columnInfo(bool jet3, const MdbColumn* c)
{
    jet::ColumnInfo info;
    info.name = QString::fromUtf8(c->name);
    info.type = mdbFieldType(c->col_type);
    switch (c->col_type) {
    case MDB_BOOL:
    case MDB_BYTE: info.size = 1; break;
    case MDB_INT: info.size = 2; break;
    case MDB_LONGINT:
    case MDB_FLOAT: info.size = 4; break;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_NUMERIC: info.size = 8; break;
    case MDB_REPID: info.size = 16; break;
    case MDB_MEMO:
    case MDB_OLE:
    case MDB_BINARY: info.size = 0; break;
    case MDB_TEXT: {
        // Jet 4 keeps the length in bytes of two-byte characters.
        const int chars = jet3 ? c->col_size : c->col_size / 2;
        info.size = chars > 0 ? chars : 255;
        break;
    }
    default: info.size = 255; break;
    }
    info.attributes = c->is_fixed ? jet::dbFixedField : jet::dbVariableField;
    if (c->is_long_auto)
        info.attributes |= jet::dbAutoIncrField;
    return info;
}

/// A Decimal's 17 bytes as the double nearest to it: a sign byte, then the
/// 128-bit whole number as four 32-bit words, the most significant first,
/// each little-endian; `scale` digits of it lie after the point.
double decimalValue(const unsigned char* b, int scale)
{
    quint32 words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = u32(b + 1 + 4 * i);
    // Digits by repeated division by ten of the 128-bit number.
    QByteArray digits;
    for (;;) {
        bool zero = true;
        quint64 rest = 0;
        for (quint32& w : words) {
            const quint64 cur = rest << 32 | w;
            w = quint32(cur / 10);
            rest = cur % 10;
            zero = zero && w == 0;
        }
        digits.prepend(char('0' + rest));
        if (zero)
            break;
    }
    if (scale > 0) {
        if (digits.size() <= scale)
            digits.prepend(QByteArray(scale - digits.size() + 1, '0'));
        digits.insert(digits.size() - scale, '.');
    }
    if (b[0] & 0x80)
        digits.prepend('-');
    return digits.toDouble();
}

/// A fixed-width value from its bytes (exactly its kind's width), as a
/// view; a GUID's text goes into `text`. False for a date outside the years
/// 100 to 9999, which Access does not keep.
bool fixedView(int jetType, const unsigned char* p, int scale, CellView& v, QString& text)
{
    using K = CellView::Kind;
    switch (jetType) {
    case MDB_BYTE: v.kind = K::Long; v.i = p[0]; return true;
    case MDB_INT: v.kind = K::Long; v.i = qFromLittleEndian<qint16>(p); return true;
    case MDB_LONGINT: v.kind = K::Long; v.i = qFromLittleEndian<qint32>(p); return true;
    case MDB_MONEY: v.kind = K::Currency; v.i = qFromLittleEndian<qint64>(p); return true;   // ten-thousandths
    case MDB_FLOAT: v.kind = K::Double; v.d = jet::singleValue(qFromLittleEndian<float>(p)); return true;
    case MDB_DOUBLE: v.kind = K::Double; v.d = qFromLittleEndian<double>(p); return true;
    case MDB_NUMERIC: v.kind = K::Double; v.d = decimalValue(p, scale); return true;
    case MDB_DATETIME: {
        const jet::Value d = mdbDateValue(qFromLittleEndian<double>(p));
        if (d.isNull())
            return false;
        v.kind = K::Date;
        v.d = d.toDate().serial;
        return true;
    }
    case MDB_REPID:
        text = jetGuidText(p);
        v.kind = K::Utf16;
        v.p = text.utf16();
        v.n = text.size();
        return true;
    default: v.kind = K::Null; return true;
    }
}

/// The code page a Jet 3 file's header names (0 when it names none).
int headerCodePage(const MdbHandle* h) { return h->f->code_page; }

/// The rows of one table, walked over its pages (JetRowWalk) and read from
/// their bytes.
class MdbRowReader : public RowReader {
public:
    MdbRowReader(const QString& path, const QString& tableName) : path_(path), h_(openWithCatalog(path))
    {
        MdbCatalogEntry* entry = findTable(h_.get(), tableName);
        if (!entry)
            noTable(tableName);
        tableName_ = entryName(entry);
        const QString what = QStringLiteral("table '%1'").arg(tableName_);
        // The definition before the library reads the columns from it.
        if (const QString why = mdbDefinitionDamage(path, tableName); !why.isEmpty())
            damagedFile(path, why);
        refuseOnWarnings(path, what);
        t_.reset(mdb_read_table(entry));
        if (!t_ || !mdb_read_columns(t_.get()))
            badFormat(path_);
        refuseOnWarnings(path, what);
        jet3_ = h_->f->jet_version == MDB_VER_JET3;
        if (jet3_)
            charset_ = std::make_unique<Jet3Charset>(path, headerCodePage(h_.get()));
        pages_ = QFileInfo(path).size() / h_->fmt->pg_size;
        definitions_.insert(2);
        for (guint i = 0; i < h_->catalog->len; ++i)
            definitions_.insert(quint32(static_cast<MdbCatalogEntry*>(g_ptr_array_index(h_->catalog, i))->table_pg));
        try {
            layout_ = jetLayout(h_.get(), t_.get(), what);
            walk_ = std::make_unique<JetRowWalk>(h_.get(), pages_, t_.get(), entry->table_pg, what);
        } catch (const JetDamage& d) {
            damagedFile(path_, d.why);
        }
        for (guint i = 0; i < t_->columns->len; ++i)
            cols_.push_back(columnInfo(jet3_, static_cast<MdbColumn*>(g_ptr_array_index(t_->columns, i))));
        texts_.resize(cols_.size());
    }

    ~MdbRowReader() override
    {
        walk_.reset();
        t_.reset();   // the table refers to the handle's catalogue: free it first
        h_.reset();
    }

    const jet::ColumnList& columns() const override { return cols_; }

    bool next(std::vector<jet::Value>& row) override
    {
        if (!nextView(views_))
            return false;
        row.resize(views_.size());
        for (size_t i = 0; i < views_.size(); ++i)
            row[i] = views_[i].value();
        return true;
    }

    bool nextView(std::vector<CellView>& row) override
    {
        if ((rows_ + 1) % kRowsPerLook == 0) {
            refuseOnWarnings(path_, QStringLiteral("table '%1'").arg(tableName_));
            stillReading();
        }
        const unsigned char* bytes = nullptr;
        int size = 0;
        try {
            if (!walk_->next(bytes, size)) {
                walk_->countFallsShort(layout_.rowCount);
                return false;
            }
        } catch (const JetDamage& d) {
            damagedFile(path_, d.why);
        }
        ++rows_;
        if (const QString why = crackJetRow(layout_, bytes, size, fields_); !why.isEmpty())
            damagedFile(path_, QStringLiteral("row %1 of table '%2' on page %3 %4").arg(walk_->entry()).arg(tableName_).arg(walk_->page()).arg(why));

        using K = CellView::Kind;
        row.resize(cols_.size());
        for (size_t i = 0; i < cols_.size(); ++i) {
            const JetColumn& c = layout_.columns[i];
            const JetField& f = fields_[i];
            CellView& v = row[i];
            v = CellView{};
            if (c.type == MDB_BOOL) {
                v.kind = K::Bool;   // a flag lives in the null mask and is never Null
                v.i = f.null ? 0 : 1;
                continue;
            }
            if (f.null)
                continue;
            const int width = mdbFixedWidth(c.type);
            if (width > 0) {
                // Kept with the fixed values or the variable ones, a value
                // of a fixed kind takes exactly its kind's bytes.
                if (f.size != width)
                    badValue(c.name, QStringLiteral("is not as long as its kind"));
                if (!fixedView(c.type, f.bytes, c.scale, v, texts_[i]))
                    badValue(c.name, QStringLiteral("is no date of the years 100 to 9999"));
                continue;
            }
            switch (c.type) {
            case MDB_TEXT:
                decode(f.bytes, f.size, c.name, false, texts_[i]);
                if (texts_[i].size() > cols_[i].size)
                    badValue(c.name, QStringLiteral("is longer than its field allows"));
                break;
            case MDB_MEMO:
                if (f.size < kLongValueField)
                    badValue(c.name, QStringLiteral("is not as long as its kind"));
                memo_.clear();
                if (const QString why = readLongValue(h_.get(), pages_, definitions_, f.bytes, f.size, &memo_); !why.isEmpty())
                    badLongValue(c.name, why);
                decode(reinterpret_cast<const unsigned char*>(memo_.constData()), memo_.size(), c.name, true, texts_[i]);
                break;
            case MDB_OLE:
                // The engine has no value for an OLE object, but its parts
                // must hold together as a memo's: a column whose kind a
                // damaged definition changed shows there.
                if (f.size < kLongValueField)
                    badValue(c.name, QStringLiteral("is not as long as its kind"));
                if (const QString why = readLongValue(h_.get(), pages_, definitions_, f.bytes, f.size, nullptr); !why.isEmpty())
                    badLongValue(c.name, why);
                continue;
            case MDB_BINARY: continue;
            default: badValue(c.name, QStringLiteral("is of a kind this reader does not know"));
            }
            v.kind = K::Utf16;
            v.p = texts_[i].utf16();
            v.n = texts_[i].size();
        }
        return true;
    }

    /// The definition's count and the rows read, when they were fewer (after the last row).
    std::pair<quint64, quint64> shortCount() const { return {layout_.rowCount, rows_}; }

private:
    [[noreturn]] void badLongValue(const QString& column, const QString& why) const
    {
        damagedFile(path_, QStringLiteral("a value of field '%1' in table '%2' %3").arg(column, tableName_, why));
    }

    [[noreturn]] void badValue(const QString& column, const QString& why) const
    {
        damagedFile(path_, QStringLiteral("a value of field '%1' in table '%2' on page %3 %4")
                               .arg(column, tableName_)
                               .arg(walk_->page())
                               .arg(why));
    }

    /// Decodes text into `out` (its room kept from row to row): Jet 3 in
    /// its code page, Jet 4 as UTF-16 (whole characters of two bytes unless
    /// compressed).
    void decode(const unsigned char* b, qsizetype size, const QString& column, bool longValue, QString& out)
    {
        const auto bad = [&](const QString& why) { longValue ? badLongValue(column, why) : badValue(column, why); };
        if (jet3_) {
            if (!charset_->decode(b, size, out))
                bad(QStringLiteral("holds a byte that code page %1 has no character for").arg(charset_->codePage()));
            return;
        }
        const bool compressed = size >= 2 && b[0] == 0xff && b[1] == 0xfe;
        if (!compressed && size % 2)
            bad(QStringLiteral("ends inside a character"));
        decodeJetBytes(b, size, out);
    }

    QString path_;
    JetHandle h_;
    JetTableDef t_;
    bool jet3_ = false;
    std::unique_ptr<Jet3Charset> charset_;
    qint64 pages_ = 0;
    QSet<quint32> definitions_;
    JetLayout layout_;
    std::unique_ptr<JetRowWalk> walk_;
    std::vector<JetField> fields_;
    std::vector<QString> texts_;      ///< each column's text of the current row
    std::vector<CellView> views_;     ///< the current row for next()
    QByteArray memo_;
    quint64 rows_ = 0;
    QString tableName_;
    jet::ColumnList cols_;
};

QStringList listTables(const QString& path)
{
    JetHandle h = openWithCatalog(path);
    QStringList out;
    GPtrArray* cat = h->catalog;
    for (guint i = 0; cat && i < cat->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(cat, i));
        if (e->object_type == MDB_TABLE && !mdb_is_system_table(e))
            out << entryName(e);
    }
    refuseOnWarnings(path, kCatalogue);
    return out;
}

/// The note on a table whose rows were fewer than its definition counts
/// (and that is no damage), "" for any other.
QString countNote(const QString& path, const QString& table)
{
    JetHandle h = openWithCatalog(path);
    MdbCatalogEntry* entry = findTable(h.get(), table);
    if (!entry)
        noTable(table);
    JetTableDef t(mdb_read_table(entry));
    if (!t)
        badFormat(path);
    const QString what = QStringLiteral("table '%1'").arg(entryName(entry));
    try {
        JetRowWalk walk(h.get(), QFileInfo(path).size() / h->fmt->pg_size, t.get(), entry->table_pg, what);
        const unsigned char* row = nullptr;
        int size = 0;
        while (walk.next(row, size)) {
        }
        if (walk.countFallsShort(t->num_rows))
            return QStringLiteral("Table '%1': its definition counts %2 rows; %3 were read.")
                .arg(entryName(entry))
                .arg(t->num_rows)
                .arg(walk.liveRows());
    } catch (const JetDamage& d) {
        damagedFile(path, d.why);
    }
    return QString();
}

/// The child's limits for a file: at least 4 bytes a row.
ReadLimits limitsFor(const QString& path)
{
    ReadLimits l;
    l.maxRows = QFileInfo(path).size() / 4;
    return l;
}

} // namespace

bool isJetFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(19);
    if (head.size() < 19)
        return false;
    const QByteArray id = head.mid(4, 15);
    return id == "Standard Jet DB" || id == "Standard ACE DB";
}

QStringList mdbTables(const QString& path)
{
    return listInChild(path, [&path] { return listTables(path); }, limitsFor(path));
}

std::unique_ptr<RowReader> readMdbTable(const QString& path, const QString& table)
{
    return readInChild(path, [&] { return readMdbTableInProcess(path, table); }, limitsFor(path));
}

QStringList mdbTablesInProcess(const QString& path) { return listTables(path); }

QString mdbRowCountNote(const QString& path, const QString& table)
{
    if (!isJetFile(path))
        return QString();
    try {
        return listInChild(path, [&] { return QStringList{countNote(path, table)}; }, limitsFor(path)).value(0);
    } catch (const jet::JetError&) {
        return QString();   // the import that read the table says what is wrong
    }
}

std::unique_ptr<RowReader> readMdbTableInProcess(const QString& path, const QString& table)
{
    return std::make_unique<MdbRowReader>(path, table);
}

int mdbFieldType(int jetColumnType)
{
    switch (jetColumnType) {
    case MDB_BOOL: return jet::dbBoolean;
    case MDB_BYTE: return jet::dbByte;
    case MDB_INT: return jet::dbInteger;
    case MDB_LONGINT: return jet::dbLong;
    case MDB_MONEY: return jet::dbCurrency;
    case MDB_FLOAT: return jet::dbSingle;
    case MDB_DOUBLE: return jet::dbDouble;
    case MDB_DATETIME: return jet::dbDate;
    case MDB_BINARY:
    case MDB_OLE: return jet::dbLongBinary;
    case MDB_TEXT: return jet::dbText;
    case MDB_MEMO: return jet::dbMemo;
    case MDB_REPID: return jet::dbGUID;
    case MDB_NUMERIC: return jet::dbDouble;   // the engine keeps no scaled decimals
    default: return jet::dbText;
    }
}

jet::Value mdbDateValue(double serial)
{
    // Before 1899-12-30 the day is negative while the fraction still counts
    // forward from midnight (-1.25 is 1899-12-29 06:00), as the engine keeps
    // it; so every moment of 100-01-01 lies in (-657435, -657434].
    if (!std::isfinite(serial) || serial <= kFirstDay - 1.0 || serial >= kDayAfterLast)
        return {};
    return jet::Value(jet::DateTime{serial});
}

} // namespace drivers
