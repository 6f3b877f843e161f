// Workbooks as other writers write them: the program's own export, edited the
// way real files of other programs differ from it (hints that say less or
// more than the cells, records the reader does not know, texts split over
// CONTINUE records down to a flags byte, type-0 records, charts inside a
// sheet, code pages, a container with more than one workbook stream, a
// partial last sector). Each comes in as the workbook did before the edit,
// or with the texts its code page gives; only what cannot be read whole is
// refused, saying what.
#include "platform/drivers/xls_reader.h"
#include "platform/drivers/xls_writer.h"
#include "platform/jet/value.h"
#include "support/file_bytes.h"
#include "support/xls_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using jet::Value;
using xlsfixture::Record;
using xlsfixture::le16;
using xlsfixture::le32;

using xlsfixture::writePeople;

/// Every row of the first sheet (the first row as data), each as its
/// cells' texts joined by "|"; or the reason it was refused.
QStringList reading(const QString& path)
{
    drivers::XlsWorkbook book;
    drivers::XlsTable t;
    drivers::XlsReadOptions o;
    o.firstRowHasNames = false;
    QString why;
    if (!book.open(path, &why) || !book.readSheet(0, o, t, &why))
        return {QStringLiteral("refused: ") + why};
    QStringList out;
    for (const auto& row : t.rows) {
        QStringList cells;
        for (const Value& v : row)
            cells << (v.isNull() ? QString() : v.toString());
        out << cells.join(u'|');
    }
    return out;
}

std::vector<Record>::iterator first(std::vector<Record>& recs, std::uint16_t id)
{
    return std::find_if(recs.begin(), recs.end(), [&](const Record& r) { return r.id == id; });
}

/// The record of the sheet's cell of "Person 3" (its LABEL in BIFF5).
std::vector<Record>::iterator labelOf(std::vector<Record>& recs, const char* text)
{
    return std::find_if(recs.begin(), recs.end(),
                        [&](const Record& r) { return r.id == 0x0204 && r.body.find(text) != std::string::npos; });
}

/// The shared texts split inside the first text ("Name") after "Na": the
/// SST ends there and the rest goes on in `parts`, each a CONTINUE that
/// starts with the text's flags byte again.
void splitFirstSharedText(std::vector<Record>& recs, const std::vector<bool>& flagsOnly)
{
    const auto sst = first(recs, 0x00FC);
    ASSERT_NE(sst, recs.end());
    const std::string body = sst->body;
    const char flags = body[10];
    ASSERT_EQ(flags, '\0');   // one byte a character
    sst->body = body.substr(0, 13);   // counts, the text's count and flags, "Na"
    std::vector<Record> parts;
    for (bool alone : flagsOnly)
        parts.push_back({0x003C, alone ? std::string(1, flags) : std::string(), -1});
    parts.push_back({0x003C, std::string(1, flags) + body.substr(13), -1});
    recs.insert(sst + 1, parts.begin(), parts.end());
}

struct QuirkCase {
    const char* name;
    drivers::XlsVersion version;
    std::function<void(std::vector<Record>&)> edit;
};

void PrintTo(const QuirkCase& c, std::ostream* os) { *os << c.name; }

class WritersQuirks : public ::testing::TestWithParam<QuirkCase> {};

TEST_P(WritersQuirks, ComeInAsTheWorkbookWithoutThem)
{
    QTemporaryDir dir;
    const QString path = writePeople(dir, GetParam().version);
    const QStringList sound = reading(path);
    ASSERT_EQ(sound.size(), 301) << sound.value(0).toStdString();
    ASSERT_TRUE(xlsfixture::editRecords(path, [&](std::vector<Record>& recs, bool) { GetParam().edit(recs); }));
    const QStringList edited = reading(path);
    EXPECT_EQ(edited, sound) << edited.value(0).toStdString();
}

constexpr auto B5 = drivers::XlsVersion::Biff5;
constexpr auto B8 = drivers::XlsVersion::Biff8;

/// Inserts records before the first NUMBER of the sheet.
std::function<void(std::vector<Record>&)> beforeFirstNumber(std::vector<Record> add)
{
    return [add](std::vector<Record>& recs) {
        const auto n = first(recs, 0x0203);
        ASSERT_NE(n, recs.end());
        recs.insert(n, add.begin(), add.end());
    };
}

const QuirkCase kQuirks[] = {
    // The count of shared texts is a hint: the texts are read until their
    // records end.
    {"SharedTextCountFarLargerThanItsTexts", B8,
     [](std::vector<Record>& recs) {
         const auto sst = first(recs, 0x00FC);
         ASSERT_NE(sst, recs.end());
         sst->body[7] = char(0x01);   // the count of unique texts grows by 2^24
     }},
    {"SharedTextCountSmallerThanItsTexts", B8,
     [](std::vector<Record>& recs) {
         const auto sst = first(recs, 0x00FC);
         ASSERT_NE(sst, recs.end());
         sst->body.replace(4, 4, le32(1));
     }},
    // A shared text may go on in a CONTINUE holding nothing, or only its
    // flags byte.
    {"SharedTextGoingOnAfterAnEmptyContinue", B8, [](std::vector<Record>& recs) { splitFirstSharedText(recs, {false}); }},
    {"SharedTextGoingOnAfterAContinueOfItsFlagsAlone", B8,
     [](std::vector<Record>& recs) { splitFirstSharedText(recs, {true}); }},
    // Type 0: padding (length 0) and the area of the oldest versions (8 or
    // 10 bytes).
    {"PaddingOfTypeZeroAmongTheCells", B5, beforeFirstNumber({{0, std::string(), -1}})},
    {"OldAreaOfTypeZero", B8,
     [](std::vector<Record>& recs) {
         // where an area stands: before the sheet's cells
         const auto d = first(recs, 0x0200);
         ASSERT_NE(d, recs.end());
         recs.insert(d, {Record{0, std::string(8, '\x01'), -1}, Record{0, std::string(10, '\x02'), -1}});
     }},
    {"RecordOfAnUnknownKind", B8, beforeFirstNumber({{0x1234, "abcde", -1}})},
    // A CONTINUE after a record that is not read.
    {"ContinueAfterARecordNotRead", B5, beforeFirstNumber({{0x1234, "ab", -1}, {0x003C, "xyz", -1}})},
    // A formatted blank, then the cell's value.
    {"BlankBeforeTheValueOfItsCell", B8,
     [](std::vector<Record>& recs) {
         const auto n = first(recs, 0x0203);
         ASSERT_NE(n, recs.end());
         recs.insert(n, Record{0x0201, n->body.substr(0, 6), -1});
     }},
    // Blanks of later rows before the values of this one: rows are read one
    // after the other, and a blank ends none.
    {"BlanksOfLaterRowsBeforeTheValues", B8,
     beforeFirstNumber({{0x0201, le16(200) + le16(0) + le16(15), -1},
                        {0x00BE, le16(201) + le16(0) + le16(15) + le16(15) + le16(1), -1}})},
    {"RunOfBlanksOverValues", B5,
     [](std::vector<Record>& recs) {
         const auto n = first(recs, 0x0203);
         ASSERT_NE(n, recs.end());
         // row, columns 0 to 1, a format each
         recs.insert(n, Record{0x00BE, n->body.substr(0, 2) + le16(0) + le16(15) + le16(15) + le16(1), -1});
     }},
    // The declared area is a hint: smaller than the cells.
    {"AreaSmallerThanItsCells", B8,
     [](std::vector<Record>& recs) {
         const auto d = first(recs, 0x0200);
         ASSERT_NE(d, recs.end());
         d->body.replace(4, 4, le32(1));    // last row + 1
         d->body.replace(10, 2, le16(1));   // last column + 1
     }},
    {"AreaSmallerThanItsCellsOfBiff5", B5,
     [](std::vector<Record>& recs) {
         const auto d = first(recs, 0x0200);
         ASSERT_NE(d, recs.end());
         d->body.replace(2, 2, le16(1));
         d->body.replace(6, 2, le16(1));
     }},
    // A chart inside the sheet: its own BOF..EOF, whose records (a cached
    // number for a cell the sheet has too, a CONTINUE) are not the sheet's;
    // the sheet's cells go on after it.
    {"ChartInsideTheSheet", B8,
     beforeFirstNumber({{0x0809, le16(0x0600) + le16(0x0020) + std::string(12, '\0'), -1},
                        {0x0203, le16(1) + le16(1) + le16(15) + xlsfixture::le64(999), -1},
                        {0x003C, "chart", -1},
                        {0x000A, std::string(), -1}})},
    {"ChartInsideTheSheetOfBiff5", B5,
     beforeFirstNumber({{0x0809, le16(0x0500) + le16(0x0020) + std::string(4, '\0'), -1},
                        {0x0203, le16(1) + le16(1) + le16(15) + xlsfixture::le64(999), -1},
                        {0x000A, std::string(), -1}})},
    // A number format whose text claims one character more than its record
    // holds (a record that holds no cell value): cut where the record ends.
    {"NumberFormatTextOneShort", B8,
     [](std::vector<Record>& recs) {
         const auto xf = first(recs, 0x00E0);
         ASSERT_NE(xf, recs.end());
         recs.insert(xf, Record{0x041E, le16(200) + le16(5) + std::string(1, '\0') + "0.00", -1});
     }},
    {"NumberFormatTextOneShortOfBiff5", B5,
     [](std::vector<Record>& recs) {
         const auto xf = first(recs, 0x00E0);
         ASSERT_NE(xf, recs.end());
         recs.insert(xf, Record{0x041E, le16(200) + std::string(1, '\x05') + "0.00", -1});
     }},
    // A worksheet's place that holds no BOF: the substream of its number
    // (as readers that walk the substreams in order find it).
    {"SheetPlaceMissingItsSheet", B8,
     [](std::vector<Record>& recs) {
         const auto sheet = first(recs, 0x0085);
         ASSERT_NE(sheet, recs.end());
         sheet->body.replace(0, 4, le32(1));
     }},
    {"FontNameClaimingMoreThanItsRecord", B8,
     [](std::vector<Record>& recs) {
         const auto font = first(recs, 0x0031);
         ASSERT_NE(font, recs.end());
         font->body[14] = char(200);
     }},
};

INSTANTIATE_TEST_SUITE_P(Edits, WritersQuirks, ::testing::ValuesIn(kQuirks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- code pages (BIFF5) ----

struct CodepageCase {
    const char* name;
    int codepage;           ///< the CODEPAGE record's; 0: none
    unsigned fontCharset;   ///< of every font
    const char* bytes;      ///< put in place of "Person 3"
    const char16_t* text;   ///< what comes in; nullptr: refused
};

void PrintTo(const CodepageCase& c, std::ostream* os) { *os << c.name; }

class Biff5Codepages : public ::testing::TestWithParam<CodepageCase> {};

TEST_P(Biff5Codepages, GiveTheTextsOfTheWorkbook)
{
    const CodepageCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = writePeople(dir, B5);
    ASSERT_TRUE(xlsfixture::editRecords(path, [&](std::vector<Record>& recs, bool) {
        const auto cp = first(recs, 0x0042);
        ASSERT_NE(cp, recs.end());
        if (c.codepage)
            cp->body = le16(unsigned(c.codepage));
        else
            recs.erase(cp);
        for (Record& r : recs)
            if (r.id == 0x0031)
                r.body[12] = char(c.fontCharset);
        const auto label = labelOf(recs, "Person 3");
        ASSERT_NE(label, recs.end());
        const std::string bytes = c.bytes;
        label->body = label->body.substr(0, 6) + le16(unsigned(bytes.size())) + bytes;
    }));
    const QStringList read = reading(path);
    if (!c.text) {
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0], QStringLiteral("refused: '%1' cannot be read as a workbook: its texts are in code page %2, "
                                          "which this reader does not know.")
                               .arg(path)
                               .arg(c.codepage));
        return;
    }
    ASSERT_EQ(read.size(), 301) << read.value(0).toStdString();
    EXPECT_EQ(read[4], QString::fromUtf16(c.text) + QStringLiteral("|4.5"));
    EXPECT_EQ(read[300], QStringLiteral("Person 299|448.5"));
}

const CodepageCase kCodepages[] = {
    // Converters that hold a character back until the next one must be
    // flushed at each text's end.
    {"Vietnamese", 1258, 0, "Ha Noi", u"Ha Noi"},
    {"Hebrew", 1255, 0, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},
    {"CyrillicNamed", 1251, 0, "\xCF\xE5\xF2\xF0", u"\u041F\u0435\u0442\u0440"},
    // No CODEPAGE record: the fonts' character set names it.
    {"CyrillicByItsFonts", 0, 204, "\xCF\xE5\xF2\xF0", u"\u041F\u0435\u0442\u0440"},
    {"WesternByItsFonts", 0, 0, "Caf\xE9", u"Caf\u00E9"},
    // Mac code pages.
    {"MacCentralEurope", 10029, 0, "\x84", u"\u0104"},
    {"MacIcelandic", 10079, 0, "\xDE", u"\u00DE"},
    {"MacRoman", 10000, 0, "\x8E", u"\u00E9"},
    {"MacWindowsWestern", 32769, 0, "\x80", u"\u20AC"},
    {"UnknownCodePage", 12345, 0, "x", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Texts, Biff5Codepages, ::testing::ValuesIn(kCodepages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the container ----

/// The workbook stream of a file the export wrote.
std::string streamOf(const QString& path) { return xlsfixture::readStream(path); }

// The root's "Workbook" (any letter case) is read before its "Book"; a
// stream inside a storage is never the workbook.
TEST(WorkbookStream, IsTheRootsWorkbookElseItsBook)
{
    QTemporaryDir dir;
    const std::string biff5 = streamOf(writePeople(dir, B5, QStringLiteral("b5.xls")));
    const std::string biff8 = streamOf(writePeople(dir, B8, QStringLiteral("b8.xls")));
    ASSERT_FALSE(biff5.empty());
    ASSERT_FALSE(biff8.empty());
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> streams;
        int version;   ///< read; 0: refused
    } cases[] = {
        {"BookThenWorkbook", {{"Book", biff5}, {"Workbook", biff8}}, 8},
        {"WorkbookThenBook", {{"Workbook", biff8}, {"Book", biff5}}, 8},
        {"WorkbookInCapitals", {{"Book", biff5}, {"WORKBOOK", biff8}}, 8},
        {"WorkbookInsideAStorage", {{"Old/Workbook", biff8}, {"Book", biff5}}, 5},
        {"OnlyInsideAStorage", {{"Old/Workbook", biff8}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xls"));
        ASSERT_TRUE(xlsfixture::writeStreams(path, c.streams));
        drivers::XlsWorkbook book;
        QString why;
        const bool opened = book.open(path, &why);
        if (c.version == 0) {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(why.endsWith(QLatin1String("it holds no workbook stream."))) << why.toStdString();
            continue;
        }
        ASSERT_TRUE(opened) << why.toStdString();
        EXPECT_EQ(book.biffVersion(), c.version);
        EXPECT_EQ(reading(path).size(), 301);
    }
}

quint32 le32At(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

void putLe32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

/// The place in the file of the workbook stream's directory entry.
qsizetype workbookEntry(const QByteArray& f)
{
    return f.indexOf(QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
}

struct ContainerCase {
    const char* name;
    std::function<void(QByteArray&)> edit;
    const char* refused;   ///< nullptr: read as before
};

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.name; }

class Containers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Containers, AreReadAsFarAsTheWorkbookNeeds)
{
    QTemporaryDir dir;
    const QString path = writePeople(dir, B8);
    const QStringList sound = reading(path);
    ASSERT_EQ(sound.size(), 301);
    QByteArray f = testfiles::readAll(path);
    GetParam().edit(f);
    testfiles::writeAll(path, f);
    const QStringList read = reading(path);
    if (GetParam().refused) {
        ASSERT_EQ(read.size(), 1);
        EXPECT_TRUE(read[0].endsWith(QLatin1String(GetParam().refused) + u'.')) << read[0].toStdString();
    } else {
        EXPECT_EQ(read, sound) << read.value(0).toStdString();
    }
}

/// The place in the file of the allocation table's entry of the workbook
/// stream's sector `k` (its last one when k is negative); the table is one
/// sector in these small files.
qsizetype streamSectorEntry(const QByteArray& f, int k = -1)
{
    const qsizetype entry = workbookEntry(f);
    EXPECT_GT(entry, 0);
    const qsizetype fat = (qsizetype(le32At(f, 0x4C)) + 1) * 512;
    const quint32 sectors = (le32At(f, entry + 0x78) + 511) / 512;
    quint32 s = le32At(f, entry + 0x74);
    for (quint32 n = 1; n < (k < 0 ? sectors : quint32(k) + 1); ++n)
        s = le32At(f, fat + 4 * s);
    return fat + 4 * s;
}

/// The sector of the file after the header that holds file byte `at`.
quint32 sectorAt(qsizetype at) { return quint32(at / 512 - 1); }

const ContainerCase kContainers[] = {
    // The header's list of allocation-table sectors past its count is
    // unused, whatever it holds.
    {"TableSectorListWithAnEntryPastItsCount",
     [](QByteArray& f) { putLe32(f, 0x4C + 4 * qsizetype(le32At(f, 0x2C)), 1); }, nullptr},
    {"RootEntryWithAnUnreadableName",
     [](QByteArray& f) {
         const qsizetype dir = (qsizetype(le32At(f, 0x30)) + 1) * 512;
         f[dir + 0x40] = char(0x7F);
         f[dir] = 0;
     },
     nullptr},
    // A chain that runs on past its stream's size (PHPExcel) is read for
    // the size: the stream's last sector leads on, here out of the file.
    {"ChainGoingOnPastItsStream",
     [](QByteArray& f) { putLe32(f, streamSectorEntry(f), 0x7FFF); },
     nullptr},
    // The last sector only partly present: what the entries declare is all there.
    {"LastSectorPartlyPresent",
     [](QByteArray& f) {
         // The stream's last sector is not the file's last one.
         const qsizetype fat = (qsizetype(le32At(f, 0x4C)) + 1) * 512;
         ASSERT_LT(quint32((streamSectorEntry(f) - fat) / 4), sectorAt(f.size() - 1));
         f.chop(100);
     },
     nullptr},
    // A stream whose declared bytes are not all in the file.
    {"StreamRunningPastTheFile",
     [](QByteArray& f) {
         // The stream's last sector becomes the file's last, cut short.
         const qsizetype fat = (qsizetype(le32At(f, 0x4C)) + 1) * 512;
         const qsizetype lastEntry = streamSectorEntry(f);
         const quint32 sectors = (le32At(f, workbookEntry(f) + 0x78) + 511) / 512;
         ASSERT_GE(sectors, 2u);
         const qsizetype beforeEntry = streamSectorEntry(f, int(sectors) - 2);
         const quint32 last = quint32(f.size() / 512 - 1);
         f.append(f.mid(qsizetype(quint32((lastEntry - fat) / 4) + 1) * 512, 512));
         putLe32(f, beforeEntry, last);
         putLe32(f, fat + 4 * last, 0xFFFFFFFEu);
         putLe32(f, lastEntry, 0xFFFFFFFFu);
         f.chop(511);
     },
     "a stream runs past the end of the file"},
};

INSTANTIATE_TEST_SUITE_P(Edits, Containers, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows after the last row that holds a value are no records, though the
// sheet declares them and formats their cells.
TEST(TrailingRows, AfterTheLastValueDoNotComeIn)
{
    QTemporaryDir dir;
    for (const auto version : {B5, B8}) {
        const QString path = writePeople(dir, version);
        ASSERT_TRUE(xlsfixture::editRecords(path, [](std::vector<Record>& recs, bool biff8) {
            const auto d = first(recs, 0x0200);
            ASSERT_NE(d, recs.end());
            if (biff8)
                d->body.replace(4, 4, le32(5000));
            else
                d->body.replace(2, 2, le16(5000));
            ASSERT_EQ(recs.back().id, 0x000A);
            // Formatted blanks far below, and a row of empty texts.
            recs.insert(recs.end() - 1, Record{0x0201, le16(4000) + le16(0) + le16(15), -1});
            recs.insert(recs.end() - 1, Record{0x00BE, le16(4001) + le16(0) + le16(15) + le16(15) + le16(1), -1});
            recs.insert(recs.end() - 1, Record{0x0204, le16(3000) + le16(1) + le16(15) + le16(0) + (biff8 ? std::string(1, '\0') : std::string()), -1});
        }));
        const QStringList read = reading(path);
        EXPECT_EQ(read.size(), 301) << read.value(0).toStdString();
        drivers::XlsWorkbook book;
        drivers::XlsTable t;
        ASSERT_TRUE(book.open(path));
        ASSERT_TRUE(book.readSheet(0, {}, t));
        EXPECT_EQ(t.rows.size(), 300u);
    }
}

} // namespace
