// Liberal in structure, strict in values: a workbook is refused only where a
// value the import needs cannot be read whole from the record that holds it,
// and then the reader says what and where. What only describes or guides (a
// sheet's declared area, the count of shared texts, padding, bytes after the
// fields a record needs, records of kinds the reader does not know, a loose
// CONTINUE, the records of charts and macros) is a hint, never a reason to
// refuse.
//
// The one walk over a workbook stream's records, shared by the structure
// check (xls_check.h) and the reader of cells (xls_biff.h), so that both see
// the same records with the same lengths and the same texts:
// - XlsRecords steps from record to record (a 4-byte header: type and body
//   length). Each record must lie inside the stream and be at least as long
//   as the fields its kind needs (a number, a shared-text cell, a cell
//   format ...); what follows those fields is read past.
// - XlsTextRun reads a text from a record's body on into the CONTINUE records
//   after it: BIFF8 texts (a flags byte again at the start of each CONTINUE,
//   UTF-16 that must hold together: a lone surrogate is damage) and BIFF5
//   texts (code-page bytes that go on as they are). A CONTINUE may hold only
//   the flags byte, or nothing.
// Damage is thrown as XlsDamage with a phrase saying what is wrong.
#pragma once

#include "platform/drivers/xls_biff.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <cstdint>

namespace drivers {

struct XlsDamage {
    QString why;
};

[[noreturn]] void xlsDamaged(const char* why);

namespace xlsrec {

constexpr unsigned kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kFilePass = 0x002F, kCodepage = 0x0042,
                   kDateMode = 0x0022, kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085, kSst = 0x00FC,
                   kDimensions = 0x0200, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kLabel = 0x0204,
                   kRString = 0x00D6, kLabelSst = 0x00FD, kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207,
                   kBlank = 0x0201, kMulBlank = 0x00BE, kFont = 0x0031, kFormulaOld = 0x0406, kFormulaOlder = 0x0206;

/// The little-endian fields of the files: the one reader of them.
inline unsigned u8(const QByteArray& s, qsizetype at) { return static_cast<unsigned char>(s.constData()[at]); }
inline unsigned u16(const QByteArray& s, qsizetype at) { return qFromLittleEndian<quint16>(s.constData() + at); }
inline std::uint32_t u32(const QByteArray& s, qsizetype at) { return qFromLittleEndian<quint32>(s.constData() + at); }

/// Damage phrases more than one reader of the records gives.
inline constexpr const char* kShorter = "a record of the workbook is shorter than its kind needs";
inline constexpr const char* kClaimsMoreText = "a record of the workbook claims more text than it holds";

struct Record {
    qsizetype at = 0;   ///< of its header in the stream
    unsigned type = 0;
    qsizetype len = 0;
    qsizetype body() const { return at + 4; }
    qsizetype end() const { return at + 4 + len; }
};

inline Record recordAt(const QByteArray& s, qsizetype at)
{
    return Record{at, u16(s, at), qsizetype(u16(s, at + 2))};
}

/// The fields a record of a kind needs: `least` bytes; a run of cells
/// (MULRK) holds a head, `step` bytes a cell and a tail, and a length that
/// is no whole number of cells leaves its last column unknown. Kinds the
/// walk does not read: {0, 1}. A kind of a fixed layout (a step of 0) holds
/// `whole` bytes: writers pad some with zeros past them, which are read
/// past; other bytes there belong to a record whose type or length is
/// damaged (a text read as a number, the next record's header).
struct KindLength {
    qsizetype least = 0;
    qsizetype step = 1;
    qsizetype whole = 0;
};
constexpr KindLength kindLength(unsigned type, bool biff8)
{
    switch (type) {
    case kEof:   // holds nothing: bytes there are the records after it read out of step
        return {0, 0, 0};
    case kCodepage:
    case kDateMode:
        return {2, 0, 2};
    case kBoolErr:
        return {8, 0, 8};
    case kRk:
    case kLabelSst:
        return {10, 0, 10};
    case kNumber:
        return {14, 0, 14};
    case kXf:   // needed up to its number format
        return {4, 0, biff8 ? 20 : 16};
    case kDimensions:   // a hint, not read
        return {0, 0, biff8 ? 14 : 10};
    case kBlank:   // formatting, not read
        return {0, 0, 6};
    case kMulRk:   // row, first column, (format, value) pairs, last column
        return {12, 6};
    case kBof:
        return {4, 1};
    case kFormat:
        return {biff8 ? 4 : 3, 1};
    case kBoundSheet:
        return {biff8 ? 8 : 7, 1};
    case kSst:
        return {8, 1};
    case kLabel:
    case kRString:
        return {8, 1};
    case kString:
        return {2, 1};
    case kFont:   // up to its character set
        return {13, 1};
    case kFormula:
        return {20, 1};
    case kFormulaOld:   // up to the result's flags
    case kFormulaOlder:
        return {16, 1};
    case 0x001E:   // FORMAT of the oldest versions
        return {1, 1};
    default:
        return {0, 1};
    }
}

/// kindLength of every type below 0x0900 (the kinds above read as any
/// length), by version: one look-up a record instead of a search.
struct KindLengths {
    struct Entry {
        std::uint16_t least = 0;
        std::uint8_t step = 1;
        std::uint8_t whole = 0;
    };
    static constexpr unsigned kTypes = 0x0900;
    Entry byType[2][kTypes] = {};
    constexpr KindLengths()
    {
        for (unsigned v = 0; v < 2; ++v)
            for (unsigned t = 0; t < kTypes; ++t) {
                const KindLength k = kindLength(t, v == 1);
                byType[v][t] = Entry{std::uint16_t(k.least), std::uint8_t(k.step), std::uint8_t(k.whole)};
            }
    }
};
inline constexpr KindLengths kKindLengths{};

/// Refuses a record shorter than the fields its kind needs, or one of a
/// fixed layout longer than its kind holds but for zeros.
inline void checkKindLength(const QByteArray& s, const Record& r, bool biff8)
{
    if (r.type >= KindLengths::kTypes)
        return;
    const KindLengths::Entry k = kKindLengths.byType[biff8 ? 1 : 0][r.type];
    if (r.len < k.least)
        xlsDamaged(kShorter);
    if (k.step == 0 && r.len > k.whole) {
        for (qsizetype at = r.body() + k.whole; at < r.end(); ++at)
            if (s.constData()[at] != 0)
                xlsDamaged("a record of the workbook is longer than its kind holds");
    }
    if (k.step > 1 && (r.len - k.least) % k.step != 0)
        xlsDamaged("a record of the workbook has an impossible length");
}

/// Steps through a stream's records from `at`.
class XlsRecords {
public:
    XlsRecords(const QByteArray& s, bool biff8, qsizetype at = 0) : s_(s), biff8_(biff8), at_(at) {}

    /// The record at the cursor, which then moves past it; false when fewer
    /// than 4 bytes are left. A record that runs past the stream, or is
    /// shorter than its kind needs, is damage.
    bool next(Record& r)
    {
        if (at_ + 4 > s_.size())
            return false;
        r = recordAt(s_, at_);
        if (r.end() > s_.size())
            xlsDamaged("a record of the workbook runs past its end");
        checkKindLength(s_, r, biff8_);
        at_ = r.end();
        return true;
    }
    /// Whether a whole record stands at the cursor.
    bool wholeAhead() const { return at_ + 4 <= s_.size() && recordAt(s_, at_).end() <= s_.size(); }
    qsizetype at() const { return at_; }
    void seek(qsizetype at) { at_ = at; }

private:
    const QByteArray& s_;
    bool biff8_;
    qsizetype at_;
};

/// A place in a record's body that may go on into the CONTINUE records after
/// it: a text too long for its record.
class XlsTextRun {
public:
    /// From `offset` in r's body; a text that runs past its records is damage
    /// `why`, or with `cut` ends where they end.
    XlsTextRun(const QByteArray& s, const Record& r, qsizetype offset, const char* why = kClaimsMoreText,
               bool cut = false)
        : s_(s), at_(r.body() + offset), end_(r.end()), why_(why), cut_(cut)
    {
        if (at_ > end_)
            xlsDamaged(why_);
    }

    /// Bytes that stay in the current record (a text's count and header).
    unsigned byteHere()
    {
        needHere(1);
        return u8(s_, at_++);
    }
    unsigned wordHere()
    {
        needHere(2);
        const unsigned v = u16(s_, at_);
        at_ += 2;
        return v;
    }
    std::uint32_t dwordHere()
    {
        needHere(4);
        const std::uint32_t v = u32(s_, at_);
        at_ += 4;
        return v;
    }
    /// At the start of the next CONTINUE when the current record is used up.
    void nextIfAtEnd()
    {
        if (at_ == end_)
            nextPart();
    }
    /// Bytes that may cross into the next records.
    void skip(qsizetype n);

    /// A BIFF8 text of `chars` characters, its count read: the flags, the
    /// counts of formatting runs and extension bytes, the characters (a
    /// flags byte again at each CONTINUE), then the runs and the extension,
    /// skipped. The characters are appended to `out` when it is given. A
    /// surrogate without its other half is damage. An empty text at the end
    /// of its record may leave out its flags byte.
    void unicode(qsizetype chars, XlsChars* out);
    /// A BIFF5 text: `n` bytes of the code page, going on in CONTINUE
    /// records as they are. They are seen where they lie when they stay in
    /// one record, else gathered in `spill`; valid while the stream and
    /// `spill` are.
    QByteArrayView bytes(qsizetype n, QByteArray& spill)
    {
        if (n > 0 && n <= end_ - at_) {
            const QByteArrayView here(s_.constData() + at_, n);
            at_ += n;
            return here;
        }
        return gathered(n, spill);
    }

    /// Bytes left in the current record.
    qsizetype leftHere() const { return end_ - at_; }
    /// Whether the run stands at the end of the last record it reached.
    bool atEnd() const { return at_ == end_; }
    /// Whether a CONTINUE record follows the last record the run reached.
    bool continues() const { return end_ + 4 <= s_.size() && u16(s_, end_) == kContinue; }
    /// Where the record after the last one the run has reached begins.
    qsizetype after() const { return end_; }
    /// Whether a text that is cut at its records' end was cut.
    bool wasCut() const { return wasCut_; }

private:
    /// Moves to the next CONTINUE with bytes in it; false when a text that
    /// may be cut meets the records' end.
    bool nextPart();
    QByteArrayView gathered(qsizetype n, QByteArray& spill);
    void needHere(qsizetype n) const
    {
        if (end_ - at_ < n)
            xlsDamaged(why_);
    }

    const QByteArray& s_;
    qsizetype at_, end_;
    const char* why_;
    bool cut_ = false, wasCut_ = false;
};

/// A text a record holds from `offset` of its body: a count of `countBytes`
/// (1 or 2) bytes, then the text (BIFF8: flags and characters, appended to
/// `chars` when given; BIFF5: code-page bytes, seen in `bytes` when given, as
/// XlsTextRun::bytes gives them with `spill`), which may go on in CONTINUE
/// records. With `cut` (a record that holds no cell value: a number format, a
/// font) a text that claims more than its records hold ends where they end.
/// Bytes after the text are left to the record. Returns the run, standing
/// after the text.
inline XlsTextRun recordText(const QByteArray& s, const Record& r, qsizetype offset, int countBytes, bool biff8,
                             bool cut, XlsChars* chars = nullptr, QByteArrayView* bytes = nullptr,
                             QByteArray* spill = nullptr)
{
    XlsTextRun t(s, r, offset, kClaimsMoreText, cut);
    const qsizetype count = countBytes == 1 ? t.byteHere() : t.wordHere();
    if (biff8) {
        t.unicode(count, chars);
    } else {
        QByteArray none;
        const QByteArrayView seen = t.bytes(count, spill ? *spill : none);
        if (bytes)
            *bytes = seen;
    }
    return t;
}

/// What the shared texts' records hold.
struct SharedTextsRead {
    std::uint32_t count = 0;   ///< whole texts, from the first on
    /// Why the text after them could not be read, "" where the records end
    /// after the last text.
    QString stop;
};

/// The shared texts of the SST record `sst` and the CONTINUE records after
/// it, appended to `pool` when it is given: each text (its count and flags in
/// one record, its characters split between records at will), read until the
/// records end. The count the SST record gives is a hint: a cell that
/// numbers a text past those read is the damage.
SharedTextsRead sharedTexts(const QByteArray& s, const Record& sst, XlsTextPool* pool);

/// Whether a BOF record's header stands at `at`.
inline bool bofAt(const QByteArray& s, qsizetype at) { return at >= 0 && at + 4 <= s.size() && u16(s, at) == kBof; }

/// Whether a sheet of the sheet list of `kind` (BOUNDSHEET's: 0 a
/// worksheet, 1 a macro sheet, 2 a chart, 6 a module) whose place is `place`
/// holds cells the import reads: a worksheet, or a sheet listed as a chart
/// whose substream is none (the data sheet of an embedded graph).
inline bool holdsCells(const QByteArray& s, unsigned kind, qsizetype place)
{
    if (kind == 0)
        return true;
    return kind == 2 && bofAt(s, place) && place + 8 <= s.size() && u16(s, place + 6) != 0x0020;
}

/// Where sheet `number` of the sheet list (charts and macro sheets counted)
/// begins: at `given`, its place in the list, where a BOF stands there; else
/// the substream of its number after the globals, as readers that walk the
/// substreams in order find it; -1 when there is none.
qsizetype sheetStart(const QByteArray& s, bool biff8, qsizetype given, std::size_t number);

} // namespace xlsrec
} // namespace drivers
