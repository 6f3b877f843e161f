// Liberal in structure, strict in values: an Access file is refused only
// where a value the import needs cannot be read whole from the structure
// that holds it, and then the reason says what and where. What only
// describes or guides (the row count in a table's definition, the slots of
// deleted columns, the flags of rows that are not read, padding after the
// values a row needs) is read as a hint, never a reason to refuse.
//
// The structure checks and the row walk of mdb_check.h, made on the file's
// own pages without any of the Access library's value conversions.
//
// A table definition is a chain of pages of type 0x02 linked by the page
// number at offset 4; its column count and index count say how far into
// that chain the column entries reach. Its count of variable columns and
// its most columns a row may hold still count the columns deleted since
// the table was made: a value is found through its own column's number
// (its bit in the null mask) and slot (its index among the row's variable
// values), and a row holds the columns there were when it was written.
//
// A table's usage map lists the pages it owns: either a bitmap of pages from
// a first page on (type 0), or the page numbers of bitmap pages that each
// cover (page size - 4) * 8 pages (type 1). Every page it lists must lie in
// the file: a file cut short loses them. Each must be a data page (type
// 0x01) naming the table's definition page as its owner (offset 4), and its
// row table (a row count, then each row's start with two flags in the top
// bits) must keep every row it reads inside the page: rows are laid from the
// page's end backwards, row 0 ending at the page's end and every other where
// the row before it starts.
//
// A row's entry flag 0x8000 marks a deleted row, whatever else is set; 0x4000
// alone a row Access moved to another page when it grew on an edit: the
// row then holds the row number (byte 0) and page (bytes 1 to 3) of its
// bytes, which may have moved on again. The target is read whatever its own
// flags say (Access marks it deleted, so that a plain walk skips it), on a
// data page of the same table, with a guard against pointers in a circle.
// The moved row stands where its pointer is.
//
// A row: its column count (1 byte in Jet 3, 2 in Jet 4), the fixed part,
// the variable values, then from its end backwards the null mask (a bit a
// column, set when the value is there; a Yes/No's value itself), the count
// of variable values and the table of their offsets (each value's start,
// then the end of the last; in Jet 3 single bytes with a table of jumps by
// 256).
//
// A long value's parts lie on data pages whose owner field reads "LVAL"; a
// part on one page is the row's bytes, a part of a chain starts with the
// data pointer of the next. Their lengths must add up to the field's.
//
// Cost: the definition pages once; the walk reads each page of the table
// once, and the pages of a moved row's target besides.

#include "platform/drivers/mdb_check.h"

#include "platform/drivers/read_boundary.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <functional>

namespace drivers {

using namespace jetpage;

namespace {

constexpr long kMaxIndexes = 64;
constexpr int kPagesPerBeat = 256;
// Access allows 64 characters in a column's name.
constexpr int kMaxNameLength = 64;
// Moves of one row followed at most: Access moves a row once more on each
// edit that grows it again.
constexpr int kMaxMoves = 64;

[[noreturn]] void damaged(const QString& why) { throw JetDamage{why}; }

/// The pages a table's usage map lists, in its order; every one of them
/// must lie in the file.
std::vector<quint32> mapPages(MdbHandle* h, qint64 pages, const MdbTableDef* t, const QString& what)
{
    const auto* map = static_cast<const unsigned char*>(t->usage_map);
    const size_t size = t->map_sz;
    if (!map || size < 1)
        damaged(QStringLiteral("the page map of %1 cannot be read").arg(what));
    std::vector<quint32> out;
    const auto add = [&](quint64 page) {
        if (qint64(page) >= pages)
            damaged(QStringLiteral("pages of %1 lie beyond the end of the file").arg(what));
        out.push_back(quint32(page));
    };
    // One byte of a bitmap, its bit 0 standing for page `first`.
    const auto pagesOf = [&](quint64 first, unsigned char bits) {
        for (int bit = 0; bit < 8; ++bit)
            if ((bits >> bit) & 1)
                add(first + quint64(bit));
    };
    if (map[0] == 0) {
        if (size < 5)
            return out;
        const quint64 first = u32(map + 1);
        for (size_t byte = 5; byte < size; ++byte)
            if (map[byte])
                pagesOf(first + (byte - 5) * 8, map[byte]);
        return out;
    }
    if (map[0] != 1)
        damaged(QStringLiteral("the page map of %1 is of an unknown kind").arg(what));
    const quint64 perPage = quint64(h->fmt->pg_size - 4) * 8;
    std::vector<unsigned char> bits(size_t(h->fmt->pg_size));
    for (size_t i = 0; i + 5 <= size; i += 4) {
        const quint32 mapPage = u32(map + i + 1);
        if (mapPage == 0)
            continue;
        if (qint64(mapPage) >= pages || mdb_read_alt_pg(h, mapPage) != h->fmt->pg_size)
            damaged(QStringLiteral("pages of %1 lie beyond the end of the file").arg(what));
        if (h->alt_pg_buf[0] != kUsageMapPage)
            damaged(QStringLiteral("the page map of %1 is not where the file says").arg(what));
        std::memcpy(bits.data(), h->alt_pg_buf, bits.size());
        for (quint64 byte = 0; byte < perPage / 8; ++byte)
            if (bits[4 + byte])
                pagesOf((i / 4) * perPage + byte * 8, bits[4 + byte]);
        stillReading();
    }
    return out;
}

/// Checks the definition that starts on `page`: a chain of definition pages
/// in the file, with room in it for the columns and indexes it claims. With
/// `kind`, the kind of table it must define (0x4e a user's table, 0x53 a
/// system table), so that a definition of another table is not taken for
/// the one the catalogue names.
void checkDefinition(MdbHandle* h, qint64 pages, unsigned long page, const QString& what, int kind = 0)
{
    const MdbFormatConstants* fmt = h->fmt;
    // A first page that is not a definition the library refuses itself.
    if (qint64(page) >= pages || mdb_read_pg(h, page) != fmt->pg_size || h->pg_buf[0] != kDefinitionPage)
        return;
    QSet<unsigned long> seen;
    qint64 bytes = 0;
    for (unsigned long p = page; p != 0;) {
        if (qint64(p) >= pages)
            damaged(QStringLiteral("the definition of %1 lies outside the file").arg(what));
        if (seen.contains(p))
            damaged(QStringLiteral("the definition of %1 runs in a circle").arg(what));
        seen.insert(p);
        if (mdb_read_pg(h, p) != fmt->pg_size || h->pg_buf[0] != kDefinitionPage)
            damaged(QStringLiteral("the definition of %1 is not where the file says").arg(what));
        bytes += seen.size() == 1 ? fmt->pg_size : fmt->pg_size - 8;
        p = u32(h->pg_buf + 4);
    }
    mdb_read_pg(h, page);
    const unsigned char* d = h->pg_buf;
    if (kind && d[fmt->tab_num_cols_offset - 5] != kind)
        damaged(QStringLiteral("the definition of %1 is not where the file says").arg(what));
    const int columns = u16(d + fmt->tab_num_cols_offset);
    const int maxColumns = u16(d + fmt->tab_num_cols_offset - 4);
    const qint32 indexes = qint32(u32(d + fmt->tab_num_idxs_offset));
    const qint32 realIndexes = qint32(u32(d + fmt->tab_num_ridxs_offset));
    if (columns < 1 || columns > kMaxColumns)
        damaged(QStringLiteral("%1 claims %2 columns").arg(what).arg(columns));
    if (maxColumns < columns || maxColumns > kMaxColumns)
        damaged(QStringLiteral("%1 claims rows of %2 columns for its %3").arg(what).arg(maxColumns).arg(columns));
    if (indexes < 0 || indexes > kMaxIndexes || realIndexes < 0 || realIndexes > kMaxIndexes)
        damaged(QStringLiteral("%1 claims an impossible number of indexes").arg(what));
    const qint64 needed = fmt->tab_cols_start_offset + qint64(realIndexes) * fmt->tab_ridx_entry_size
                          + qint64(columns) * (fmt->tab_col_entry_size + 1);
    if (needed > bytes)
        damaged(QStringLiteral("the definition of %1 claims more than its pages hold").arg(what));
    for (int at : {int(fmt->tab_usage_map_offset), int(fmt->tab_free_map_offset)})
        if (qint64(u32(d + at) >> 8) >= pages)
            damaged(QStringLiteral("the page map of %1 lies outside the file").arg(what));
}

/// The bytes the library reads for a property value of a type.
int valueWidth(int type)
{
    switch (type) {
    case MDB_BOOL:
    case MDB_BYTE: return 1;
    case MDB_INT: return 2;
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT: return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME: return 8;
    case MDB_REPID: return 16;
    default: return 0;
    }
}

/// A property block ("KKD" or "MR2", then chunks of a 4-byte length and a
/// 2-byte type: 0x80 a list of names, each with a 2-byte length; 0 to 2 a
/// named block of values, each with a 2-byte length, its type, the index
/// of its name and its size): every length must stay inside what holds
/// it and move on, or the library walks without end or past the block.
void checkPropertyBlock(const QByteArray& b, const QString& what)
{
    const auto bad = [&] { damaged(QStringLiteral("the properties of an object in %1 are damaged").arg(what)); };
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype len = b.size();
    if (len < 4)
        bad();
    if (std::memcmp(p, "KKD", 4) != 0 && std::memcmp(p, "MR2", 4) != 0)
        return;   // the library leaves other blocks alone
    const auto word = [&](qsizetype at) { return qsizetype(u16(p + at)); };
    qsizetype names = -1;
    for (qsizetype pos = 4; pos < len;) {
        if (pos + 6 > len)
            bad();
        const quint32 chunk = u32(p + pos);
        const qsizetype type = word(pos + 4);
        if (chunk < 6 || qint64(chunk) > len - pos)
            bad();
        const qsizetype body = pos + 6, end = pos + qsizetype(chunk);
        if (type == 0x80) {
            names = 0;
            for (qsizetype at = body; at < end; ++names) {
                if (at + 2 > end || word(at) > end - at - 2)
                    bad();
                at += 2 + word(at);
            }
        } else if (type <= 2 && names >= 0) {
            if (body + 6 > end || word(body + 4) > end - body - 6)
                bad();
            for (qsizetype at = body + 6 + word(body + 4); at < end;) {
                if (at + 8 > end)
                    bad();
                const qsizetype record = word(at), dtype = p[at + 3], elem = word(at + 4), dsize = word(at + 6);
                if (elem >= names || at + 8 + dsize > end)
                    break;   // where the library stops
                if (record < 8 || dsize < valueWidth(int(dtype)))
                    bad();
                at += record;
            }
        }
        pos = end;
    }
}

/// A long value of a row of `what`: its parts must hold together.
void checkLongValue(MdbHandle* h, qint64 pages, const QSet<quint32>& definitions, const JetField& f, const QString& what,
                    QByteArray* out)
{
    if (const QString why = readLongValue(h, pages, definitions, f.bytes, f.size, out); !why.isEmpty())
        damaged(QStringLiteral("a long value of %1 %2").arg(what, why));
}

/// The pages of the file's table definitions, as the catalogue lists them.
QSet<quint32> definitionPages(const MdbHandle* h)
{
    QSet<quint32> out{2};
    if (GPtrArray* cat = h->catalog)
        for (guint i = 0; i < cat->len; ++i)
            out.insert(quint32(static_cast<MdbCatalogEntry*>(g_ptr_array_index(cat, i))->table_pg));
    return out;
}

/// Every long value of the catalogue's rows: its chain of pages must end,
/// and its property blocks (LvProp) hold together as the library walks them.
void checkCatalogueLongValues(MdbHandle* h, qint64 pages, const MdbTableDef* t, const QString& what)
{
    const JetLayout layout = jetLayout(h, t, what);
    std::vector<size_t> columns;
    for (size_t i = 0; i < layout.columns.size(); ++i)
        if (layout.columns[i].type == MDB_MEMO || layout.columns[i].type == MDB_OLE)
            columns.push_back(i);
    if (columns.empty())
        return;
    const QSet<quint32> definitions = definitionPages(h);
    JetRowWalk walk(h, pages, t, 2, what);
    std::vector<JetField> fields;
    const unsigned char* row = nullptr;
    int size = 0;
    for (unsigned rows = 0; walk.next(row, size); ++rows) {
        if ((rows & 1023) == 0)
            stillReading();
        if (!crackJetRow(layout, row, size, fields).isEmpty())
            continue;   // the library reads the catalogue its own way
        for (size_t i : columns) {
            const JetField& f = fields[i];
            if (f.null || f.size < kLongValueField)
                continue;
            if (layout.columns[i].type == MDB_OLE && layout.columns[i].name == QLatin1String("LvProp")) {
                QByteArray bytes;
                checkLongValue(h, pages, definitions, f, what, &bytes);
                checkPropertyBlock(bytes, what);
            } else {
                checkLongValue(h, pages, definitions, f, what, nullptr);
            }
        }
    }
}

QString checked(const std::function<void()>& check)
{
    try {
        check();
        return QString();
    } catch (const JetDamage& d) {
        return d.why;
    }
}

qint64 wholePages(const QString& path, const MdbHandle* h) { return QFileInfo(path).size() / h->fmt->pg_size; }

JetHandle openHandle(const QString& path) { return JetHandle(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS)); }

} // namespace

JetLayout jetLayout(MdbHandle* h, const MdbTableDef* t, const QString& what)
{
    JetLayout out;
    out.jet3 = h->f->jet_version == MDB_VER_JET3;
    const MdbFormatConstants* fmt = h->fmt;
    if (mdb_read_alt_pg(h, t->entry->table_pg) != fmt->pg_size)
        damaged(QStringLiteral("the definition of %1 lies outside the file").arg(what));
    out.maxColumns = u16(h->alt_pg_buf + fmt->tab_num_cols_offset - 4);
    out.varSlots = int(t->num_var_cols);
    out.rowCount = t->num_rows;
    QSet<int> numbers, taken;
    for (guint i = 0; i < t->columns->len; ++i) {
        const auto* c = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        JetColumn col;
        col.name = QString::fromUtf8(c->name);
        col.type = c->col_type;
        col.number = c->col_num;
        col.slot = int(c->var_col_num);
        col.offset = c->fixed_offset;
        col.fixed = c->is_fixed;
        col.size = c->col_size;
        // The library's two names for a Decimal's bytes 11 and 12 are the
        // other way round: its "precision" holds the digits after the point.
        col.scale = c->col_prec;
        const auto bad = [&](const QString& why) { damaged(QStringLiteral("field '%1' of %2 %3").arg(col.name, what, why)); };
        if (col.name.isEmpty() || col.name.size() > kMaxNameLength
            || std::any_of(col.name.begin(), col.name.end(), [](QChar ch) { return ch.unicode() < 0x20; }))
            damaged(QStringLiteral("a field of %1 has no proper name").arg(what));
        if (col.number < 0 || col.number >= out.maxColumns || numbers.contains(col.number))
            bad(QStringLiteral("has no place of its own in the row"));
        numbers.insert(col.number);
        const int width = mdbFixedWidth(col.type);
        const bool text = col.type == MDB_TEXT || col.type == MDB_BINARY;
        // (A Decimal kept with the variable values may give another length:
        // its values must still be 17 bytes. Jet 3 keeps no Decimal.)
        if (col.type == MDB_NUMERIC && out.jet3)
            bad(QStringLiteral("is a Decimal, which Access 97 does not keep"));
        if (width > 0 && col.size != width && (col.type != MDB_NUMERIC || c->is_fixed))
            bad(QStringLiteral("claims %1 bytes for a value of %2").arg(col.size).arg(width));
        if (text && (col.size < 1 || col.size > (out.jet3 ? 255 : 510) || (!out.jet3 && col.type == MDB_TEXT && col.size % 2)))
            bad(QStringLiteral("claims a length of %1 bytes").arg(col.size));
        // Where a value lives follows the flag: a Decimal, a Text or a
        // Binary field may be kept either way; a Yes/No has no place but
        // the null mask, a memo none in the fixed part.
        if (col.type == MDB_BOOL && !col.fixed)
            bad(QStringLiteral("is a Yes/No field not kept as one"));
        if ((col.type == MDB_MEMO || col.type == MDB_OLE) && col.fixed)
            bad(QStringLiteral("is of a variable length but kept as one of a fixed length"));
        if (col.fixed) {
            col.width = width >= 0 ? width : col.size;
            if (col.offset < 0)
                bad(QStringLiteral("lies outside the row"));
        } else {
            if (taken.contains(col.slot) || col.slot >= out.varSlots)
                bad(QStringLiteral("has no place of its own in the row"));
            taken.insert(col.slot);
        }
        out.columns.push_back(col);
    }
    // No two fixed columns share a byte of the row's fixed part.
    std::vector<const JetColumn*> fixed;
    for (const JetColumn& col : out.columns)
        if (col.fixed && col.width > 0)
            fixed.push_back(&col);
    std::sort(fixed.begin(), fixed.end(), [](const JetColumn* a, const JetColumn* b) { return a->offset < b->offset; });
    for (size_t i = 1; i < fixed.size(); ++i)
        if (fixed[i - 1]->offset + fixed[i - 1]->width > fixed[i]->offset)
            damaged(QStringLiteral("fields '%1' and '%2' of %3 share their place in the row")
                        .arg(fixed[i - 1]->name, fixed[i]->name, what));
    return out;
}

QString crackJetRow(const JetLayout& s, const unsigned char* r, int size, std::vector<JetField>& fields)
{
    const int countSize = s.jet3 ? 1 : 2;
    if (size < countSize + 1)
        return QStringLiteral("is too short to be a row");
    const int columns = s.jet3 ? r[0] : u16(r);
    if (columns < 1 || columns > s.maxColumns)
        return QStringLiteral("claims %1 columns").arg(columns);
    const int mask = (columns + 7) / 8;
    const unsigned char* nulls = r + size - mask;
    int values = 0;              // variable values the row holds
    int tail = size - mask;      // where the row's tail starts
    int offsets[kMaxColumns + 2];   // the start of each variable value, then their end
    int count = 0;
    if (s.varSlots > 0) {
        if (s.jet3) {
            if (size < mask + 1)
                return QStringLiteral("is too short for its columns");
            values = r[size - mask - 1];
            // Offsets are single bytes; a jump table counts the 256s.
            int jumps = (size - 1) / 256;
            const int pointer = size - 1 - mask - jumps - 1;
            if (pointer < values || pointer - values < countSize)
                return QStringLiteral("is too short for its variable values");
            if ((pointer - values) / 256 < jumps)
                --jumps;
            int used = 0;
            for (int i = 0; i <= values; ++i) {
                while (used < jumps && i == r[size - 1 - mask - used - 1])
                    ++used;
                offsets[count++] = r[pointer - i] + used * 256;
            }
            tail = pointer - values;
        } else {
            if (size < countSize + mask + 2)
                return QStringLiteral("is too short for its columns");
            values = u16(r + size - mask - 2);
            if (values > columns)
                return QStringLiteral("claims %1 variable values of %2 columns").arg(values).arg(columns);
            tail = size - mask - 2 - 2 * (values + 1);
            if (tail < countSize)
                return QStringLiteral("is too short for its variable values");
            for (int i = 0; i <= values; ++i)
                offsets[count++] = u16(r + size - mask - 4 - 2 * i);
        }
    }
    if (values > columns)
        return QStringLiteral("claims %1 variable values of %2 columns").arg(values).arg(columns);
    const int fixedEnd = count ? offsets[0] : tail;
    if (fixedEnd > tail || fixedEnd < countSize)
        return QStringLiteral("has no room for its fixed values");
    for (int i = 1; i < count; ++i)
        if (offsets[i] < offsets[i - 1])
            return QStringLiteral("has its variable values out of order");
    if (count && offsets[count - 1] > tail)
        return QStringLiteral("has variable values that run past its end");

    fields.resize(s.columns.size());
    int fixedColumns = 0;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        const JetColumn& c = s.columns[i];
        JetField& f = fields[i];
        f = JetField{};
        // A column added after the row was written: Null there.
        if (c.number >= columns)
            continue;
        const bool there = (nulls[c.number / 8] >> (c.number % 8)) & 1;
        if (c.type == MDB_BOOL) {
            ++fixedColumns;
            f.null = !there;   // the flag's value itself
            continue;
        }
        int start = 0, end = 0;
        if (c.fixed) {
            ++fixedColumns;
            start = countSize + c.offset;
            end = start + c.width;
            if (end > fixedEnd)
                return QStringLiteral("has no room for its fixed values");
        } else {
            if (c.slot >= values)
                return QStringLiteral("holds no variable value for field '%1'").arg(c.name);
            start = offsets[c.slot];
            end = offsets[c.slot + 1];
        }
        if (!there)
            continue;
        f.null = false;
        f.bytes = r + start;
        f.size = std::max(0, end - start);
    }
    if (columns - values < fixedColumns)
        return QStringLiteral("holds fewer fixed values than its table defines");
    return QString();
}

JetRowWalk::JetRowWalk(MdbHandle* h, qint64 pages, const MdbTableDef* t, unsigned long owner, const QString& what)
    : h_(h), pages_(pages), owner_(owner), what_(what), list_(mapPages(h, pages, t, what))
{
}

void JetRowWalk::load(quint32 page, std::vector<unsigned char>& into, bool first)
{
    if (qint64(page) >= pages_ || mdb_read_alt_pg(h_, page) != h_->fmt->pg_size)
        damaged(QStringLiteral("pages of %1 lie beyond the end of the file").arg(what_));
    into.assign(h_->alt_pg_buf, h_->alt_pg_buf + h_->fmt->pg_size);
    if (into[0] != kDataPage || u32(into.data() + 4) != owner_)
        damaged(first ? QStringLiteral("page %1 of %2 is not one of its data pages").arg(page).arg(what_)
                      : QStringLiteral("row %1 of %2 on page %3 was moved to page %4, which is not one of its data pages")
                            .arg(entry_)
                            .arg(what_)
                            .arg(page_)
                            .arg(page));
}

const unsigned char* JetRowWalk::follow(const unsigned char* pointer, int size, int& length)
{
    const int at = h_->fmt->row_count_offset;
    QSet<quint32> seen;
    for (;;) {
        if (size < 4)
            damaged(QStringLiteral("row %1 of %2 on page %3 was moved, but does not say where").arg(entry_).arg(what_).arg(page_));
        const int row = pointer[0];
        const quint32 page = quint32(pointer[1]) | quint32(pointer[2]) << 8 | quint32(pointer[3]) << 16;
        if (seen.contains(page << 8 | quint32(row)) || seen.size() >= kMaxMoves)
            damaged(QStringLiteral("row %1 of %2 on page %3 was moved in a circle").arg(entry_).arg(what_).arg(page_));
        seen.insert(page << 8 | quint32(row));
        load(page, moved_, false);
        int start = 0;
        if (!jetRowBounds(moved_.data(), h_->fmt, row, start, length))
            damaged(QStringLiteral("row %1 of %2 on page %3 was moved to a row that page %4 does not hold")
                        .arg(entry_)
                        .arg(what_)
                        .arg(page_)
                        .arg(page));
        pointer = moved_.data() + start;
        size = length;
        // Read whatever its deleted flag says; moved once more, followed on.
        if (!(u16(moved_.data() + at + 2 + 2 * row) & kMovedRow))
            return pointer;
    }
}

bool JetRowWalk::next(const unsigned char*& row, int& size)
{
    const int at = h_->fmt->row_count_offset;
    for (;;) {
        while (entry_ + 1 >= rows_) {
            if (next_ >= list_.size())
                return false;
            page_ = list_[next_++];
            if (next_ % kPagesPerBeat == 0)
                stillReading();
            load(page_, buf_, true);
            rows_ = u16(buf_.data() + at);
            entry_ = -1;
            if (at + 2 + 2 * rows_ > int(buf_.size()))
                damaged(QStringLiteral("the row table of page %1 of %2 runs past its page").arg(page_).arg(what_));
        }
        ++entry_;
        const int flags = u16(buf_.data() + at + 2 + 2 * entry_);
        if (flags & kDeletedRow) {
            ++deleted_;
            continue;
        }
        int start = 0;
        if (!jetRowBounds(buf_.data(), h_->fmt, entry_, start, size))
            damaged(QStringLiteral("a row of %1 on page %2 lies outside its page").arg(what_).arg(page_));
        row = buf_.data() + start;
        if (flags & kMovedRow)
            row = follow(row, size, size);
        ++live_;
        return true;
    }
}

bool JetRowWalk::countFallsShort(quint64 counted)
{
    if (live_ >= counted)
        return false;
    const auto shortBy = [&](const QString& why) {
        damaged(QStringLiteral("%1 holds %2 rows where its definition counts %3%4").arg(what_).arg(live_).arg(counted).arg(why));
    };
    // A table that owns no page at all lost its rows with their pages; one
    // that owns some must show the rows Access deleted.
    if (counted - live_ > deleted_ && !list_.empty())
        shortBy(QString());
    // Rows on a page of the table that its usage map does not list are lost.
    const QSet<quint32> listed(list_.begin(), list_.end());
    const int at = h_->fmt->row_count_offset;
    for (qint64 p = 1; p < pages_; ++p) {
        if (listed.contains(quint32(p)) || mdb_read_alt_pg(h_, p) != h_->fmt->pg_size)
            continue;
        if (p % kPagesPerBeat == 0)
            stillReading();
        const unsigned char* page = h_->alt_pg_buf;
        if (page[0] != kDataPage || u32(page + 4) != owner_)
            continue;
        const int rows = u16(page + at);
        for (int r = 0; r < rows && at + 4 + 2 * r <= h_->fmt->pg_size; ++r)
            if (!(u16(page + at + 2 + 2 * r) & kDeletedRow))
                shortBy(QStringLiteral(", and page %1 holds rows of it that its page map does not list").arg(p));
    }
    return true;
}

bool jetRowBounds(const unsigned char* page, const MdbFormatConstants* fmt, int row, int& start, int& length)
{
    const int size = int(fmt->pg_size);
    const int at = fmt->row_count_offset;
    const int rows = u16(page + at);
    const int table = at + 2 + 2 * rows;   // the end of the row table
    if (row < 0 || row >= rows || table > size)
        return false;
    const auto offset = [&](int r) { return u16(page + at + 2 + 2 * r) & kOffsetMask; };
    start = offset(row);
    const int end = row == 0 ? size : offset(row - 1);
    if (start < table || start > end || end > size)
        return false;
    length = end - start;
    return true;
}

QString readLongValue(MdbHandle* h, qint64 pages, const QSet<quint32>& definitions, const void* field, int size,
                      QByteArray* out)
{
    if (!field || size < kLongValueField)
        return QStringLiteral("cannot be read");
    unsigned char head[kLongValueField];
    std::memcpy(head, field, sizeof head);
    const quint32 word = u32(head);
    const qint64 length = word & kLengthMask;
    if (word & kInline) {
        if (size - kLongValueField != length)
            return QStringLiteral("is not as long as its length says");
        if (out)
            out->append(static_cast<const char*>(field) + kLongValueField, qsizetype(length));
        return QString();
    }
    const bool onePage = word & kOnePage;
    if (!onePage && (word & 0xff000000u))
        return QStringLiteral("is of a kind this reader does not know");
    const bool jet3 = h->f->jet_version == MDB_VER_JET3;
    const int pageSize = int(h->fmt->pg_size);
    QSet<quint32> seen;
    qint64 total = 0;
    quint32 at = u32(head + 4);
    if (at == 0 && !onePage)
        return length == 0 ? QString() : QStringLiteral("is shorter than its length says");
    for (;;) {
        if (seen.contains(at))
            return QStringLiteral("runs in a circle of pages");
        seen.insert(at);
        const quint32 page = at >> 8;
        if (qint64(page) >= pages || page == 0)
            return QStringLiteral("lies beyond the end of the file");
        if (mdb_read_alt_pg(h, page) != pageSize)
            return QStringLiteral("lies beyond the end of the file");
        const unsigned char* p = h->alt_pg_buf;
        const bool marked = std::memcmp(p + 4, "LVAL", 4) == 0;
        const quint32 owner = u32(p + 4);
        if (p[0] != kDataPage || (!marked && (!jet3 || definitions.contains(owner))))
            return QStringLiteral("lies on page %1, which is not a long-value page").arg(page);
        int start = 0, len = 0;
        if (!jetRowBounds(p, h->fmt, int(at & 0xff), start, len))
            return QStringLiteral("lies outside its page %1").arg(page);
        if (onePage) {
            if (len != length)
                return QStringLiteral("is not as long as its length says");
            if (out)
                out->append(reinterpret_cast<const char*>(p) + start, len);
            return QString();
        }
        if (len < 4)
            return QStringLiteral("lies outside its page %1").arg(page);
        total += len - 4;
        if (total > length)
            return QStringLiteral("is longer than its length says");
        if (out)
            out->append(reinterpret_cast<const char*>(p) + start + 4, len - 4);
        at = u32(p + start);
        if (at == 0) {
            if (total != length)
                return QStringLiteral("is shorter than its length says");
            return QString();
        }
    }
}

QString mdbDamage(const QString& path)
{
    JetHandle h = openHandle(path);
    if (!h)
        return QString();
    const qint64 pages = wholePages(path, h.get());
    return checked([&] {
        const QString what = QStringLiteral("the catalogue");
        checkDefinition(h.get(), pages, 2, what);
        // The catalogue is read through a stand-in entry, as the library does.
        MdbCatalogEntry entry;
        std::memset(&entry, 0, sizeof entry);
        entry.mdb = h.get();
        entry.object_type = MDB_TABLE;
        entry.table_pg = 2;
        std::strcpy(entry.object_name, "MSysObjects");
        JetTableDef t(mdb_read_table(&entry));
        if (!t || !mdb_read_columns(t.get()))
            return;   // the reader reports a catalogue it cannot read
        checkCatalogueLongValues(h.get(), pages, t.get(), what);
    });
}

QString mdbDefinitionDamage(const QString& path, const QString& table)
{
    JetHandle h = openHandle(path);
    if (!h || !mdb_read_catalog(h.get(), MDB_TABLE))
        return QString();
    const qint64 pages = wholePages(path, h.get());
    return checked([&] {
        GPtrArray* cat = h->catalog;
        for (guint i = 0; cat && i < cat->len; ++i) {
            auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(cat, i));
            if (e->object_type != MDB_TABLE || QString::fromUtf8(e->object_name).compare(table, Qt::CaseInsensitive) != 0)
                continue;
            checkDefinition(h.get(), pages, e->table_pg, QStringLiteral("table '%1'").arg(table),
                            mdb_is_system_table(e) ? kSystemTable : kUserTable);
            return;
        }
    });
}

int mdbFixedWidth(int type)
{
    switch (type) {
    case MDB_BOOL: return 0;
    case MDB_BYTE: return 1;
    case MDB_INT: return 2;
    case MDB_LONGINT:
    case MDB_FLOAT: return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME: return 8;
    case MDB_REPID: return 16;
    case MDB_NUMERIC: return 17;
    default: return -1;
    }
}

} // namespace drivers
