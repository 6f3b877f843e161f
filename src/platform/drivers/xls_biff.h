// The records of an Excel 5.0/95 (BIFF5) or 97-2003 (BIFF8) workbook stream,
// read as the cells they store: the workbook's globals (sheet list, day
// count, code page, shared texts, cell formats) once, then one sheet at a
// time. Every length is checked before it is followed; a record that does
// not hold what it claims ends the reading with the reason.
#pragma once

#include "platform/base/zeroed_block.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace drivers {

/// One cell as a reader of its records sees it.
struct XlsCell {
    enum class Kind : std::uint8_t {
        Empty,          ///< no value (blank, an empty text)
        Number,         ///< `number` (also a date-formatted number the engine cannot hold as a date)
        Date,           ///< `number` is the engine's day serial
        Boolean,        ///< `number` is 1 (true) or 0 (false)
        Text,           ///< texts[`text`]
        Error,          ///< an error value typed into the cell (#N/A and the like)
        FormulaError,   ///< a formula whose last result was an error value
    };
    Kind kind = Kind::Empty;
    bool ownText = false;     ///< Text: `text` is the sheet's own, not a shared one
    std::int32_t text = -1;
    double number = 0;
};

/// Characters end to end; the room it grows by is not cleared first.
class XlsChars {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char16_t* data() const { return chars(); }
    void clear() { size_ = 0; }
    /// Keeps the first n characters.
    void shrink(std::size_t n) { size_ = std::min(size_, n); }
    void reserve(std::size_t n)
    {
        if (n > cap_)
            regrow(n);
    }
    /// Room for n more characters, which grew(n) then keeps.
    char16_t* room(std::size_t n)
    {
        if (size_ + n > cap_)
            regrow(std::max(cap_ * 2, size_ + n));
        return chars() + size_;
    }
    void grew(std::size_t n) { size_ += n; }
    void append(const char16_t* p, std::size_t n)
    {
        if (n == 0)
            return;
        std::copy_n(p, n, room(n));
        size_ += n;
    }

private:
    void regrow(std::size_t n);
    char16_t* chars() const { return reinterpret_cast<char16_t*>(buf_.get()); }
    common::ZeroedBlock buf_;
    std::size_t size_ = 0, cap_ = 0;
};

/// Texts kept end to end in one buffer, each found by its number.
struct XlsTextPool {
    XlsChars chars;
    struct Span {
        std::uint64_t at;
        std::uint32_t size;
    };
    std::vector<Span> spans;
    /// Each text's length up to 65,535 (that or more), apart: all that a
    /// walk deciding the columns asks of a text, in a table a quarter the
    /// size of the spans. A sheet's cells number the texts all over (a
    /// town, a first name), and in the spans that is a miss of the
    /// processor's cache for every such cell.
    std::vector<std::uint16_t> shortSizes;

    std::size_t count() const { return spans.size(); }
    void clear()
    {
        chars.clear();
        spans.clear();
        shortSizes.clear();
    }
    QStringView at(std::size_t k) const
    {
        return k < spans.size() ? QStringView(chars.data() + spans[k].at, qsizetype(spans[k].size)) : QStringView();
    }
    /// The length of text k, 65,535 for that or more; k must be below count().
    std::uint16_t shortSize(std::size_t k) const { return shortSizes[k]; }
    /// Takes the characters from `from` to the end of `chars` as the next text.
    std::int32_t keep(std::size_t from)
    {
        const std::size_t size = chars.size() - from;
        spans.push_back(Span{from, std::uint32_t(size)});
        shortSizes.push_back(std::uint16_t(std::min<std::size_t>(size, 0xFFFF)));
        return std::int32_t(spans.size() - 1);
    }
    std::int32_t add(QStringView t)
    {
        const std::size_t from = chars.size();
        chars.append(t.utf16(), std::size_t(t.size()));
        return keep(from);
    }
};

/// The shared texts of a workbook as the structure check (xls_check.h) read
/// them, handed to the reader so that they are read once.
struct XlsSharedTexts {
    std::shared_ptr<XlsTextPool> pool;   ///< null when the workbook has none
    QString stop;                        ///< why the texts after those read could not be read
};

/// The cells of one sheet: `rows` up to the last row and `columns` up to the
/// last column that holds a value. The area a sheet declares is no bound:
/// writers declare less than their cells or 256 columns whatever they use.
struct XlsSheetCells {
    unsigned rows = 0;
    unsigned columns = 0;
    std::vector<std::vector<XlsCell>> cells;   ///< by row; a row may be shorter than `columns`
    std::shared_ptr<const XlsTextPool> shared;  ///< the workbook's shared texts (BIFF8)
    XlsTextPool own;                            ///< texts stored in the sheet's own records

    const XlsCell* at(unsigned row, unsigned column) const
    {
        if (row >= cells.size() || column >= cells[row].size())
            return nullptr;
        return &cells[row][column];
    }
    QStringView textOf(const XlsCell& c) const
    {
        if (c.text < 0)
            return {};
        if (c.ownText)
            return own.at(std::size_t(c.text));
        return shared ? shared->at(std::size_t(c.text)) : QStringView();
    }
};

/// Where a walk through a sheet's records stands.
struct XlsSheetWalk {
    qsizetype next = -1;   ///< the record to read next
    int depth = 0;         ///< BOFs open (2 and more: a chart inside the sheet)
    bool ended = false;    ///< the sheet's EOF has been read
    std::uint64_t records = 0;   ///< read so far, over every part of the walk
    int sheet = -1;        ///< the worksheet's number (XlsBiff::sheetNames)
};

/// Receives a cell as its record gives it. A text of the record's own
/// (ownText) is in `text`, valid during the call; a shared text is numbered.
/// A cell given again replaces the earlier one.
using XlsCellSink = std::function<void(unsigned row, unsigned col, const XlsCell& cell, QStringView text)>;

/// The globals of a workbook stream.
class XlsBiff {
public:
    /// Reads the globals of a stream that xlsDamage (xls_check.h) has
    /// passed, with the shared texts it read; false with the reason in `why` (a phrase such as "the
    /// workbook's sheet list cannot be read") when the stream is not one this
    /// reader takes or does not hold together.
    bool open(QByteArray stream, QString* why, XlsSharedTexts texts = {});

    int version() const { return version_; }        ///< 5 or 8
    int dateMode() const { return dateMode_; }      ///< 1900 or 1904
    bool encrypted() const { return encrypted_; }   ///< protected by a password (FILEPASS)
    /// The worksheets, in workbook order (charts and macro sheets are left out).
    const QStringList& sheetNames() const { return names_; }

    /// Reads every cell of worksheet `index`; false with the reason when its
    /// records do not hold together.
    bool readSheet(int index, XlsSheetCells& out, QString* why) const;

    /// Places `w` at the start of worksheet `index`.
    bool startSheet(int index, XlsSheetWalk& w, QString* why) const;
    /// Reads the sheet's records on from `w`, each cell to `sink`, up to its
    /// EOF or to just before the first cell of a row past `lastRow`; false
    /// with the reason when they do not hold together. Walking a sheet in
    /// parts gives the cells that one walk gives.
    bool walkSheet(XlsSheetWalk& w, unsigned lastRow, const XlsCellSink& sink, QString* why) const;
    /// The shared texts that cells number.
    std::shared_ptr<const XlsTextPool> sharedTexts() const;

private:
    /// Texts are read in `codepage` from now; one no converter holds is
    /// refused, naming it.
    void useCodepage(int codepage);
    QString decode(const char* bytes, qsizetype length) const;

    QByteArray s_;
    int version_ = 8;
    int dateMode_ = 1900;
    int codepage_ = 1252;
    std::shared_ptr<void> converter_;   ///< iconv's, for a code page other than the Western one
    bool encrypted_ = false;
    QStringList names_;
    std::vector<std::uint32_t> offsets_;   ///< each worksheet's place, as the sheet list gives it
    std::vector<std::size_t> numbers_;     ///< and its number in the list
    /// The shared texts (BIFF8), read when a sheet is first read.
    void readShared() const;
    qsizetype sstAt_ = -1;            ///< the SST record's place in the stream
    mutable std::shared_ptr<XlsTextPool> shared_;
    mutable QString sharedStop_;      ///< why the shared texts after those read could not be read
    std::vector<bool> dateXf_;        ///< by cell format: whether it shows a date or time
};

/// Says, from a reader of a workbook at work in the reading child, that it
/// is at work (stillReading, read_boundary.h); the walks over a workbook's
/// records call it every few thousand records, the import every thousand
/// rows. The pace a test sets runs first.
void xlsAtWork();
/// A test's seam: `pace` runs each time a reader of a workbook says it is at
/// work, so that a test can make the reading as slow as it needs on any
/// machine; nullptr (as in the program) runs nothing.
void setXlsReadPace(void (*pace)());

/// Whether a number format code shows a date or a time ("dd/mm/yyyy",
/// "[h]:mm", "mmm-yy"; not "0.00", "#,##0", "General" or "@").
bool xlsIsDateFormat(const QString& code);

/// A day count as a sheet of that day count (1900 or 1904) stores it, as the
/// engine's day serial; nullopt when it falls outside the years 100 to 9999.
std::optional<double> xlsEngineSerial(double stored, int dateMode);

} // namespace drivers
