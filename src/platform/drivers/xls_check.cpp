// Liberal in structure, strict in values: a workbook is refused only where a
// value the import needs cannot be read whole from the structure that holds
// it, and then it says what and where. What only describes or guides (a
// sheet's declared area, the count of shared texts, the root entry's name,
// the names of entries the import does not read, padding, bytes after the
// fields a record needs, records of unknown kinds, a loose CONTINUE, the
// substreams of charts and macros) is a hint, never a reason to refuse.
//
// The structure checks of xls_check.h. The container is read as the
// compound-file format describes it: a header, sectors of 512 or 4096 bytes
// chained by the allocation table (FAT), small streams in 64-byte mini
// sectors chained by the mini FAT, and a directory of 128-byte entries whose
// root's children are found through their tree of links. The workbook stream
// is the root's "Workbook" (any letter case), else its "Book"; a stream
// inside a sub-storage is never taken. The chains the stream is read through
// (the allocation table, the directory, the small-stream area and the stream
// itself) must stay inside the file and end without running in a circle; a
// chain that goes on past its stream's size is read for the size. The last
// sector may be only partly present as long as every byte a stream declares
// is there. The workbook stream is then walked record by record with the
// reader's own walk (xls_records.h: lengths and texts), and the records a
// reader takes values, indexes or offsets from are checked against their own
// bodies and against each other (shared-text numbers, cell formats, a cell
// given twice, the sheets' places). Cells are checked only in a worksheet's
// own records: the records of a chart, a macro sheet or any BOF..EOF nested
// inside a sheet are passed over.
//
// Cost: one pass over the file; the workbook stream is copied once unless
// its sectors follow each other.
#include "platform/drivers/xls_check.h"

#include "platform/base/zeroed_block.h"
#include "platform/drivers/read_boundary.h"
#include "platform/drivers/xls_records.h"

#include <QSet>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace drivers {
namespace {

using xlsrec::u16;
using xlsrec::u32;
using xlsrec::u8;

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

[[noreturn]] void damaged(const char* why) { xlsDamaged(why); }

/// Whether `code` is one of the error values a cell can hold (#NULL!,
/// #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!, #N/A, #GETTING_DATA).
bool knownError(unsigned code)
{
    switch (code) {
    case 0x00:
    case 0x07:
    case 0x0F:
    case 0x17:
    case 0x1D:
    case 0x24:
    case 0x2A:
    case 0x2B:
        return true;
    default:
        return false;
    }
}

/// The version an Excel 2.x to 4.0 BOF record names, or nullptr.
const char* oldVersion(unsigned bofType)
{
    switch (bofType) {
    case 0x0009:
        return "an Excel 2.1 file; save it in Excel 97-2003 format";
    case 0x0209:
        return "an Excel 3.0 file; save it in Excel 97-2003 format";
    case 0x0409:
        return "an Excel 4.0 file; save it in Excel 97-2003 format";
    default:
        return nullptr;
    }
}

/// The compound file: its sectors, allocation tables and directory.
class Container {
public:
    /// With `share`, a stream whose sectors follow each other is handed out
    /// as a view of f's bytes, valid while they are.
    explicit Container(const QByteArray& f, bool share = false) : f_(f), share_(share)
    {
        static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (f.size() < 512 || !f.startsWith(QByteArray(kSignature, 8))) {
            if (f.size() >= 4)
                if (const char* old = oldVersion(u16(f, 0)))
                    damaged(old);
            damaged("it is not an Excel workbook (no compound-file header)");
        }
        const unsigned shift = u16(f, 0x1E);
        if ((shift != 9 && shift != 12) || u16(f, 0x20) != 6 || u16(f, 0x1C) != 0xFFFE)
            damaged("its compound-file header gives impossible sector sizes");
        sector_ = qsizetype(1) << shift;
        // Sectors after the header, the last one perhaps only in part.
        count_ = (f.size() - sector_ + sector_ - 1) / sector_;
        if (count_ <= 0)
            damaged("it is shorter than its header says");
        readFat();
        directory_ = bytesOf(chain(u32(f, 0x30)), -1, true);
        directory_.truncate(directory_.size() / 128 * 128);
        if (directory_.size() < 128 || u8(directory_, 0x42) != 5)
            damaged("its directory has no root entry");
        readMiniFat();
    }

    /// The root's stream with one of `names` (letter case ignored), the
    /// first name first, or nullopt. Only the root's own entries are looked
    /// at; an entry whose name cannot be read cannot be found.
    std::optional<QByteArray> stream(const QStringList& names) const
    {
        const qsizetype entries = directory_.size() / 128;
        std::vector<qsizetype> found(std::size_t(names.size()), -1);
        std::vector<bool> seen(std::size_t(entries), false);
        std::vector<std::uint32_t> todo = {u32(directory_, 0x4C)};
        while (!todo.empty()) {
            const std::uint32_t id = todo.back();
            todo.pop_back();
            if (id == kNoStream)
                continue;
            if (qsizetype(id) >= entries || id == 0)
                damaged("a directory entry links to an entry that does not exist");
            if (seen[id])
                damaged("the directory's links run in a circle");
            seen[id] = true;
            const qsizetype at = qsizetype(id) * 128;
            todo.push_back(u32(directory_, at + 0x44));
            todo.push_back(u32(directory_, at + 0x48));
            if (u8(directory_, at + 0x42) != 2)
                continue;
            const unsigned len = u16(directory_, at + 0x40);
            if (len < 2 || len > 64 || len % 2 != 0)
                continue;
            QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory_.constData() + at), len / 2 - 1);
            for (qsizetype k = 0; k < names.size(); ++k)
                if (found[std::size_t(k)] < 0 && name.compare(names[k], Qt::CaseInsensitive) == 0)
                    found[std::size_t(k)] = qsizetype(id);
        }
        for (qsizetype entry : found)
            if (entry >= 0)
                return streamOf(entry);
        return std::nullopt;
    }

private:
    /// The 4 bytes at `at` of the file; past its end: `missing`.
    std::uint32_t word(qsizetype at, std::uint32_t missing) const
    {
        return at + 4 <= f_.size() ? u32(f_, at) : missing;
    }

    void readFat()
    {
        // A count past the file's sectors claims table sectors that are not
        // there: their entries are free, and a chain that needs them ends
        // outside the file.
        const std::uint32_t fatSectors = std::uint32_t(std::min<qsizetype>(u32(f_, 0x2C), count_));
        if (fatSectors == 0)
            damaged("its allocation table is missing");
        // The header lists the first 109 table sectors; entries past the
        // count are unused, whatever they hold.
        std::vector<std::uint32_t> ids;
        for (int i = 0; i < 109 && ids.size() < fatSectors; ++i)
            ids.push_back(u32(f_, 0x4C + 4 * i));
        std::uint32_t difat = u32(f_, 0x44);
        QSet<std::uint32_t> seen;
        const qsizetype perSector = sector_ / 4 - 1;
        while (ids.size() < fatSectors) {
            if (difat == kEndOfChain || difat == kFree)
                break;   // the list ends before its count
            if (qsizetype(difat) >= count_ || seen.contains(difat))
                damaged("its allocation table's sector list runs outside the file or in a circle");
            seen.insert(difat);
            const qsizetype base = (qsizetype(difat) + 1) * sector_;
            if (base + sector_ > f_.size())
                damaged("its allocation table's sector list runs outside the file or in a circle");
            for (qsizetype i = 0; i < perSector && ids.size() < fatSectors; ++i)
                ids.push_back(u32(f_, base + 4 * i));
            difat = u32(f_, base + 4 * perSector);
        }
        fat_.reserve(ids.size() * std::size_t(sector_ / 4));
        owner_.assign(std::size_t(count_), kFree);
        for (std::uint32_t s : seen)
            owner_[s] = kTableSector;
        for (std::uint32_t id : ids) {
            if (qsizetype(id) >= count_) {   // not in the file: free entries
                fat_.insert(fat_.end(), std::size_t(sector_ / 4), kFree);
                continue;
            }
            owner_[id] = kTableSector;
            // Entries of a last sector only partly present are free.
            const qsizetype base = (qsizetype(id) + 1) * sector_;
            for (qsizetype i = 0; i < sector_ / 4; ++i)
                fat_.push_back(word(base + 4 * i, kFree));
        }
    }

    void readMiniFat()
    {
        const std::uint32_t first = u32(f_, 0x3C);
        if (first != kEndOfChain && first != kNoStream) {
            const std::uint32_t sectors = u32(f_, 0x40);
            const QByteArray table = bytesOf(chain(first, sectors > 0 ? qsizetype(sectors) : -1), -1, true);
            for (qsizetype i = 0; i + 4 <= table.size(); i += 4)
                miniFat_.push_back(u32(table, i));
        }
        rootStart_ = u32(directory_, 0x74);
        rootSize_ = u32(directory_, 0x78);
    }

    /// The small-stream area (the root entry's stream), read when a small
    /// stream is first asked for.
    const QByteArray& mini() const
    {
        if (!miniRead_ && rootStart_ != kEndOfChain && rootStart_ != kNoStream && rootSize_ > 0) {
            const qsizetype size = qsizetype(rootSize_);
            // As far as it is in the file: each small stream is checked for
            // its own bytes.
            mini_ = bytesOf(chain(rootStart_, (size + sector_ - 1) / sector_), size, true);
        }
        miniRead_ = true;
        return mini_;
    }

    /// The sectors of the chain from `start`, at most `most` of them (all
    /// when negative). A sector belongs to one chain only and never to the
    /// allocation table itself: a damaged table entry that leads a stream
    /// into another one's sectors would otherwise hand out another stream's
    /// bytes as the workbook's.
    std::vector<std::uint32_t> chain(std::uint32_t start, qsizetype most = -1) const
    {
        std::vector<std::uint32_t> out;
        // Each walk marks the sectors it passes with a stamp of its own: a
        // sector met twice in one walk is a circle.
        ++walk_;
        if (visit_.empty())
            visit_.assign(std::size_t(count_), 0);
        for (std::uint32_t s = start; s != kEndOfChain && (most < 0 || qsizetype(out.size()) < most);) {
            if (qsizetype(s) >= count_ || s >= fat_.size() || visit_[s] == walk_)
                damaged("a chain of sectors runs outside the file or in a circle");
            if (owner_[s] == kTableSector)
                damaged("a chain of sectors runs through the allocation table");
            if (owner_[s] != kFree && owner_[s] != start)
                damaged("two streams of the file claim the same sector");
            owner_[s] = start;
            visit_[s] = walk_;
            out.push_back(s);
            s = fat_[s];
        }
        return out;
    }

    /// The sectors' bytes, at most `size` of them (all when negative); every
    /// byte must lie in the file, or with `partial` those past its end are
    /// left out.
    QByteArray bytesOf(const std::vector<std::uint32_t>& sectors, qsizetype size = -1, bool partial = false) const
    {
        qsizetype n = qsizetype(sectors.size()) * sector_;
        if (size >= 0)
            n = std::min(n, size);
        QByteArray out(n, Qt::Uninitialized);
        char* to = out.data();
        for (std::size_t k = 0; k < sectors.size() && n > 0;) {
            xlsAtWork();
            // A run of sectors that follow each other in one copy (of 2 MB at most).
            std::size_t run = 1;
            while (k + run < sectors.size() && sectors[k + run] == sectors[k] + run && run < 4096)
                ++run;
            const qsizetype from = (qsizetype(sectors[k]) + 1) * sector_;
            qsizetype here = std::min(n, qsizetype(run) * sector_);
            k += run;
            if (from + here > f_.size()) {
                if (!partial)
                    damaged("a stream runs past the end of the file");
                here = std::max<qsizetype>(0, f_.size() - from);
                std::memcpy(to, f_.constData() + from, std::size_t(here));
                to += here;
                break;
            }
            std::memcpy(to, f_.constData() + from, std::size_t(here));
            to += here;
            n -= here;
        }
        out.truncate(to - out.constData());
        return out;
    }

    /// A stream's bytes.
    QByteArray streamOf(qsizetype entry) const
    {
        const std::uint32_t start = u32(directory_, entry * 128 + 0x74);
        qsizetype size = qsizetype(u32(directory_, entry * 128 + 0x78));
        if (size == 0)
            return {};
        if (size >= qsizetype(u32(f_, 0x38))) {
            // A chain that ends before the size its entry gives holds the
            // stream (other writers give the size rounded up): its records
            // say where they end.
            const std::vector<std::uint32_t> sectors = chain(start, (size + sector_ - 1) / sector_);
            if (sectors.empty())
                damaged("a stream is shorter than its directory entry says");
            size = std::min(size, qsizetype(sectors.size()) * sector_);
            // Sectors that follow each other are read where they are.
            bool inOrder = true;
            for (std::size_t k = 1; k < sectors.size() && inOrder; ++k)
                inOrder = sectors[k] == sectors[0] + k;
            const qsizetype from = (qsizetype(sectors[0]) + 1) * sector_;
            if (inOrder && share_ && from + size <= f_.size())
                return QByteArray::fromRawData(f_.constData() + from, size);
            return bytesOf(sectors, size);
        }
        const QByteArray& area = mini();
        QByteArray out;
        QSet<std::uint32_t> seen;
        for (std::uint32_t s = start; s != kEndOfChain && out.size() < size;) {
            if (s >= miniFat_.size() || qsizetype(s) * 64 >= area.size() || seen.contains(s))
                damaged("a small stream's chain runs outside the file or in a circle");
            seen.insert(s);
            out += area.mid(qsizetype(s) * 64, 64);
            s = miniFat_[s];
        }
        if (out.size() < size)
            damaged("a small stream is shorter than its directory entry says");
        return out.left(size);
    }

    static constexpr std::uint32_t kFree = 0xFFFFFFFFu, kTableSector = 0xFFFFFFFDu;

    const QByteArray& f_;
    bool share_ = false;
    qsizetype sector_ = 512;
    qsizetype count_ = 0;
    std::vector<std::uint32_t> fat_, miniFat_;
    mutable std::vector<std::uint32_t> owner_;   ///< the first sector of the chain each sector belongs to
    mutable std::vector<std::uint32_t> visit_;   ///< the walk that last passed each sector
    mutable std::uint32_t walk_ = 0;
    QByteArray directory_;
    std::uint32_t rootStart_ = kEndOfChain, rootSize_ = 0;
    mutable QByteArray mini_;
    mutable bool miniRead_ = false;
};

using xlsrec::Record;
using xlsrec::recordAt;

/// The checks of the workbook stream's records, in one walk over them in
/// place (a big sheet has a million of them): each record inside the stream
/// and at least as long as its kind needs (XlsRecords), then its contents.
class Workbook {
public:
    /// With `texts`, the shared texts are kept there.
    Workbook(const QByteArray& s, XlsSharedTexts* texts) : s_(s), texts_(texts)
    {
        if (s_.size() < 4 || (recordAt(s_, 0).type & 0xFF) != 0x09)
            damaged("its workbook stream does not begin with a BOF record");
        const Record bof = recordAt(s_, 0);
        if (const char* old = oldVersion(bof.type))
            damaged(old);
        // As the reader tells the version (xls_biff.cpp): the BOF's, else by its length.
        const unsigned version = bof.len >= 2 && s_.size() >= 6 ? u16(s_, 4) : 0;
        biff8_ = bof.type == 0x0809 && (version == 0x0600 || (version != 0x0500 && bof.len >= 16));
        // After FILEPASS the record bodies are encrypted: only their lengths
        // can be checked, and the reader refuses the file as encrypted.
        // Outside the substreams (after the last one) writers pad the stream
        // with zeros or leave bytes that are no records. The sheets' places
        // are checked once every BOF is known.
        int depth = 0;
        bool encrypted = false;
        bool worksheet = false;       // the substream at depth 1 is a worksheet
        std::size_t substreams = 0;   // begun so far, the globals first
        xlsrec::XlsRecords walk(s_, biff8_);
        Record r;
        for (qsizetype count = 0;; ++count) {
            if (depth == 0 && substreams <= 1 && !walk.wholeAhead())
                break;   // bytes after the globals, and no sheet follows
            if (!walk.next(r))
                break;
            if ((count & 4095) == 0)
                xlsAtWork();
            const bool bof = isBof(r);
            if (bof)
                bofs_.insert(r.at);
            if (encrypted)
                continue;
            if (r.type == xlsrec::kFilePass) {
                encrypted = true;
                continue;
            }
            if (bof) {
                if (++depth == 1) {
                    // A worksheet's cells are checked; the globals, charts,
                    // macro sheets and modules hold none the import reads.
                    worksheet = isWorksheet(r.at, substreams++);
                    if (substreams > 1)
                        starts_.push_back(r.at);
                    clearCells();
                }
                continue;
            }
            if (r.type == xlsrec::kEof && depth > 0) {
                --depth;
                continue;
            }
            // Type 0: padding (length 0), or the area of the oldest
            // versions (8 or 10 bytes), which stands before a sheet's cells
            // as an area does; of another length, or after a cell, it is a
            // record whose type is damaged.
            if (r.type == 0 && r.len != 0
                && ((r.len != 8 && r.len != 10) || depth == 0 || (depth == 1 && anyCell_)))
                damaged("a record of the workbook is of no known kind (type 0)");
            // After a sheet writers leave only zeros: another record there
            // is one read out of step after a damaged length (a sheet ended
            // early by what only looks like its EOF). Writers do put records
            // between the globals and the first sheet.
            if (depth == 0) {
                if (r.type != 0 && substreams > 1)
                    damaged("a record of the workbook lies outside its sheets");
                continue;
            }
            if (depth == 1)
                check(r, worksheet);
        }
        if (depth > 0 && !encrypted)
            damaged("a sheet of the workbook ends inside its records (it has no EOF record)");
        // A worksheet's place holds a BOF where it begins, or the substream
        // of its number does (the reader's sheetStart).
        for (std::size_t k = 0; k < sheets_.size(); ++k) {
            const auto& [place, kind] = sheets_[k];
            if (!xlsrec::holdsCells(s_, kind, place))
                continue;
            if (xlsrec::bofAt(s_, place) ? !bofs_.contains(place) : k >= starts_.size())
                damaged("a sheet's place in the workbook does not hold a sheet");
        }
    }

private:
    qsizetype body(const Record& r) const { return r.at + 4; }
    static bool isBof(const Record& r) { return (r.type & 0xFF) == 0x09 && (r.type >> 8) <= 8; }

    /// Whether the substream beginning at `at`, the `number`th of the stream
    /// (the globals are the 0th), is a worksheet the reader reads: a
    /// worksheet's place in the sheet list, or the substream of a worksheet's
    /// number where its place holds no BOF.
    bool isWorksheet(qsizetype at, std::size_t number) const
    {
        for (const auto& [place, kind] : sheets_)
            if (place == at && xlsrec::holdsCells(s_, kind, place))
                return true;
        return number >= 1 && number - 1 < sheets_.size() && sheets_[number - 1].second == 0
               && !xlsrec::bofAt(s_, sheets_[number - 1].first);
    }

    void cellFormat(const Record& r, qsizetype at) const
    {
        if (xfs_ > 0 && u16(s_, body(r) + at) >= unsigned(xfs_))
            damaged("a cell refers to a cell format the workbook does not have");
    }

    /// A value for the cell of the record (and the columns after it up to
    /// `lastColumn`): inside the largest sheet, and given once; a second
    /// value for one cell would lose one of the two without a word. A bit a
    /// cell of the largest sheet (2 MB, its pages cleared by the system as
    /// the rows reach them) tells the cells given so far, in order or not.
    void place(const Record& r, unsigned lastColumn)
    {
        const unsigned row = u16(s_, body(r)), first = u16(s_, body(r) + 2);
        if (first > lastColumn || lastColumn >= 256)
            damaged("a cell lies outside the columns a sheet can have");
        if (!given_.get())
            given_ = common::ZeroedBlock(std::size_t(65536) * 256 / 8, std::numeric_limits<std::size_t>::max());
        auto* bits = reinterpret_cast<std::uint64_t*>(given_.get());
        for (unsigned c = first; c <= lastColumn; ++c) {
            const std::size_t cell = std::size_t(row) << 8 | c;
            const std::uint64_t bit = std::uint64_t(1) << (cell & 63);
            if (bits[cell >> 6] & bit)
                damaged("a cell of a sheet is given twice");
            bits[cell >> 6] |= bit;
        }
        anyCell_ = true;
        lowRow_ = std::min(lowRow_, row);
        highRow_ = std::max(highRow_, row);
    }

    /// A new worksheet: no cell given yet.
    void clearCells()
    {
        if (anyCell_)
            std::memset(given_.get() + std::size_t(lowRow_) * 32, 0, std::size_t(highRow_ - lowRow_ + 1) * 32);
        anyCell_ = false;
        lowRow_ = 65535;
        highRow_ = 0;
    }

    void cell(const Record& r)
    {
        place(r, u16(s_, body(r) + 2));
        cellFormat(r, 4);
    }

    /// A record of a substream at its own depth (not of one nested in it);
    /// its length is at least what its kind needs (XlsRecords).
    void check(const Record& r, bool worksheet)
    {
        const qsizetype b = body(r);
        switch (r.type) {
        case 0x00E0:   // XF
            ++xfs_;
            return;
        case 0x0085:   // BOUNDSHEET: where a sheet's BOF is, its kind, and a worksheet's name
            sheets_.emplace_back(qsizetype(u32(s_, b)), u8(s_, b + 5));
            if (xlsrec::holdsCells(s_, u8(s_, b + 5), qsizetype(u32(s_, b))))
                xlsrec::recordText(s_, r, 6, 1, biff8_, false);
            return;
        case 0x00FC: {   // SST
            XlsTextPool* pool = nullptr;
            if (texts_) {
                texts_->pool = std::make_shared<XlsTextPool>();
                pool = texts_->pool.get();
            }
            const xlsrec::SharedTextsRead read = xlsrec::sharedTexts(s_, r, pool);
            if (texts_)
                texts_->stop = read.stop;
            haveSst_ = true;
            sstCount_ = read.count;
            sstStop_ = read.stop;
            return;
        }
        default:
            break;
        }
        if (!worksheet)
            return;
        switch (r.type) {
        case 0x00FD:   // LABELSST
            cell(r);
            if (!haveSst_ || u32(s_, b + 6) >= sstCount_) {
                if (haveSst_ && !sstStop_.isEmpty())
                    throw XlsDamage{sstStop_};
                damaged("a cell refers to a shared text the workbook does not have");
            }
            break;
        case 0x0204:   // LABEL
        case 0x00D6:   // RSTRING: the text, then its formatting runs
            cell(r);
            xlsrec::recordText(s_, r, 6, 2, biff8_, false);
            break;
        case 0x0207:   // STRING: a formula's text result
            xlsrec::recordText(s_, r, 0, 2, biff8_, false);
            break;
        case 0x0205: {   // BOOLERR: a Boolean (0 or 1) or an error code
            cell(r);
            const unsigned value = u8(s_, b + 6), isError = u8(s_, b + 7);
            if (isError > 1 || (isError == 0 ? value > 1 : !knownError(value)))
                damaged("a cell holds a Boolean or error value that is neither");
            break;
        }
        case 0x0203:   // NUMBER
        case 0x027E:   // RK
        case 0x0006:   // FORMULA
        case 0x0406:   // FORMULA as older versions type it
        case 0x0206:
            cell(r);
            break;
        case 0x00BD:   // MULRK: row, first column, (format, value) pairs, last column
            place(r, u16(s_, b + r.len - 2));
            for (qsizetype at = 4; at + 6 <= r.len - 2; at += 6)
                cellFormat(r, at);
            break;
        default:   // BLANK and MULBLANK (formatting only) and every other kind
            break;
        }
    }

    const QByteArray& s_;
    XlsSharedTexts* texts_ = nullptr;
    QSet<qsizetype> bofs_;
    std::vector<std::pair<qsizetype, unsigned>> sheets_;   ///< the sheet list: each sheet's place and kind
    std::vector<qsizetype> starts_;   ///< where the substreams after the globals begin
    bool biff8_ = true;
    int xfs_ = 0;
    common::ZeroedBlock given_;   ///< a bit for each cell of the sheet given so far (row << 8 | column)
    bool anyCell_ = false;
    unsigned lowRow_ = 65535, highRow_ = 0;   ///< the rows of the cells given
    bool haveSst_ = false;
    std::uint32_t sstCount_ = 0;
    QString sstStop_;   ///< why the shared texts after the readable ones could not be read
};

} // namespace

QString xlsDamage(const QByteArray& file, QByteArray* stream, XlsSharedTexts* texts)
{
    try {
        const Container c(file, stream != nullptr);
        auto found = c.stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
        if (!found)
            damaged("it holds no workbook stream");
        Workbook w(*found, texts);
        if (stream)
            *stream = std::move(*found);
        return QString();
    } catch (const XlsDamage& d) {
        return d.why;
    }
}

} // namespace drivers
