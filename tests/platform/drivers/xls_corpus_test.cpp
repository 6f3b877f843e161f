// Every workbook of the shared corpus of real files (../shared/corpus/excel
// beside the source tree: workbooks of many writers, each with its verdict in
// manifest.tsv) through the import as the user takes it: the sheets listed as
// the worksheet chooser lists them, each sheet read in the reading child
// without a names row and with mixed columns as text, as the window starts.
// - sound: every sheet comes in as xlrd (run by the system's Python) reads
//   it, cell for cell by xlrd's types, and no row after the last one that
//   holds a value; a sheet where xlrd reads a number that is no number
//   (NaN) is refused, naming the cell;
// - sound-others (xlrd fails on them): each sheet as LibreOffice read it
//   (libreoffice/<name>/<sha1>-<sheet>.csv);
// - damaged: refused with the reader's reason, or read as xlrd reads it;
//   never a crash, a hang or a runaway;
// - encrypted and old-format files: refused, saying so.
// A test lists every file that does not hold, with its reason.
#include "exchange/import_sources.h"
#include "platform/drivers/builtin.h"
#include "platform/jet/error.h"
#include "platform/jet/value.h"
#include "support/excel_corpus.h"
#include "support/outside_need.h"
#include "support/xls_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace {

using jet::Value;

using testsupport::excelCorpusDir;

struct Entry {
    QString file, verdict, sha1;
    QString path() const { return testsupport::excelCorpusFile(file); }
};

/// The corpus' files of one verdict; empty when the corpus is not there.
std::vector<Entry> corpus(const QString& verdict)
{
    QFile f(excelCorpusDir() + QStringLiteral("/manifest.tsv"));
    std::vector<Entry> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    bool header = true;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (std::exchange(header, false) || fields.size() < 3)
            continue;
        if (QString::fromUtf8(fields[1]) == verdict)
            out.push_back({QString::fromUtf8(fields[0]), verdict, QString::fromUtf8(fields[2])});
    }
    return out;
}

QStringList paths(const std::vector<Entry>& files)
{
    QStringList out;
    for (const Entry& e : files)
        out << e.path();
    return out;
}

// ---- xlrd's reading of every sheet ----

struct XlrdBook {
    QString error;
    QStringList names;
    std::vector<QJsonArray> sheets;   ///< by sheet: its cells that hold a value, [row, column, type, value(, day count)]
};

/// xlrd's reading of every sheet of each file, in one run of the system's
/// interpreter. A date cell gives its date as "YYYY-MM-DD HH:MM:SS" to the
/// nearest second (null where xlrd cannot make one) and its stored day
/// count. xlrd puts a day count below 1 of a 1900 workbook on 31 December
/// 1899: there it is a time of day on the engine's day 0 (30 December 1899),
/// and a negative count a day before 1900 as LibreOffice, which writes them,
/// counts it (the time of day running forward).
std::vector<XlrdBook> xlrdBooks(const QStringList& paths)
{
    static const char* kAnswer = R"PY(
        sheets = []
        for s in b.sheets():
            cells = []
            for r in range(s.nrows):
                for c, (t, v) in enumerate(zip(s.row_types(r), s.row_values(r))):
                    if t == xlrd.XL_CELL_DATE:
                        try:
                            if b.datemode == 0 and v < 1:
                                # A time of day (the engine's day 0), or a day
                                # before 1900 as LibreOffice counts it.
                                d = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=v)
                            else:
                                d = xlrd.xldate_as_datetime(v, b.datemode)
                            d = (d + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
                            d = d.strftime("%Y-%m-%d %H:%M:%S")
                        except Exception:
                            d = None
                        cells.append([r, c, t, d, v])
                    elif t == xlrd.XL_CELL_NUMBER and v != v:
                        cells.append([r, c, t, "nan"])   # JSON has no NaN
                    elif t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_BOOLEAN, xlrd.XL_CELL_ERROR) or (t == xlrd.XL_CELL_TEXT and v):
                        cells.append([r, c, t, v])
            sheets.append(cells)
        answer = {"names": b.sheet_names(), "sheets": sheets}
)PY";
    std::vector<XlrdBook> out(std::size_t(paths.size()));
    std::map<qsizetype, QJsonObject> answers = xlsfixture::xlrdAnswers(paths, kAnswer);
    for (qsizetype k = 0; k < paths.size(); ++k) {
        XlrdBook& x = out[std::size_t(k)];
        const QJsonObject o = answers.count(k) ? answers[k] : QJsonObject();
        if (o.isEmpty()) {
            x.error = QStringLiteral("xlrd gave no answer: ") + answers[-1].value(QStringLiteral("stderr")).toString();
            continue;
        }
        x.error = o.value(QStringLiteral("error")).toString();
        for (const auto& n : o.value(QStringLiteral("names")).toArray())
            x.names << n.toString();
        for (const auto& s : o.value(QStringLiteral("sheets")).toArray())
            x.sheets.push_back(s.toArray());
    }
    return out;
}

bool xlrdMissing(const std::vector<XlrdBook>& books)
{
    return !books.empty()
           && (books.front().error.startsWith(QLatin1String("xlrd is not installed"))
               || books.front().error.contains(QLatin1String("python3 could not be started")));
}

// ---- the import's reading ----

struct Sheet {
    QString name;   ///< the sheet's own name, from its catalogue name
    std::vector<std::vector<Value>> rows;
};

struct Reading {
    QString error;   ///< the import refused the file (or a sheet of it)
    std::vector<Sheet> sheets;
};

/// A catalogue name ("Sales$", "'My Sheet$'", "a#b$") as the sheet's own name.
QString ownName(QString n)
{
    if (n.size() >= 2 && n.startsWith(u'\'') && n.endsWith(u'\'')) {
        n = n.mid(1, n.size() - 2);
        n.replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    n.chop(1);   // the "$"
    return n;
}

Reading imported(const QString& path)
{
    Reading out;
    try {
        for (const QString& table : exchange::workbookCatalog(path)) {
            drivers::Spec spec;
            spec.kind = QStringLiteral("EXCEL 8.0");
            spec.database = path;
            spec.options.insert(QStringLiteral("HDR"), QStringLiteral("NO"));
            spec.options.insert(QStringLiteral("IMEX"), QStringLiteral("1"));
            Sheet s{ownName(table), {}};
            const std::unique_ptr<drivers::RowReader> reader = drivers::readExcelSheet(spec, table);
            std::vector<Value> row;
            while (reader->next(row))
                s.rows.push_back(row);
            out.sheets.push_back(std::move(s));
        }
    } catch (const jet::JetError& e) {
        out.error = e.description();
    }
    return out;
}

/// A refusal that is no reason of the reader's: the reading child crashed,
/// hung, ran away with memory or rows.
bool runaway(const QString& why)
{
    for (const char* bad : {"its reader failed", "did not finish", "more memory", "answer is not complete",
                            "more rows than"})
        if (why.contains(QLatin1String(bad)))
            return true;
    return false;
}

QString shown(const Value& v)
{
    if (v.isNull())
        return QStringLiteral("(Null)");
    if (v.kind() == jet::Kind::Date)
        return QStringLiteral("date ") + jet::displayDate(v.toDate());
    if (v.isText())
        return u'"' + *v.textPtr() + u'"';
    return QStringLiteral("number ") + jet::numberText(v.toDouble());
}

// ---- compared with xlrd ----

/// An xlrd date as the engine's date. The day count 60 of a 1900 sheet is
/// Excel's 29 February 1900, a day that never was: xlrd puts it on 28
/// February, the import on 1 March.
std::optional<jet::DateTime> xlrdDate(const QJsonArray& c)
{
    QString text = c[3].toString();
    const double stored = c[4].toDouble();
    if (stored >= 60 && stored < 61 && text.startsWith(QLatin1String("1900-02-28")))
        text.replace(0, 10, QStringLiteral("1900-03-01"));
    return jet::readDateText(text);
}

/// Why our cell is not xlrd's [row, column, type, value(, day count)], or "".
QString cellDiffers(const Value& ours, const QJsonArray& c)
{
    const int type = c[2].toInt();
    auto says = [&](const QString& theirs) { return shown(ours) + QStringLiteral(" where xlrd reads ") + theirs; };
    switch (type) {
    case 1: {
        const QString t = c[3].toString();
        return ours.isText() && *ours.textPtr() == t ? QString() : says(u'"' + t + u'"');
    }
    case 2: {
        if (c[3].isString())   // a number that is no number: its sheet is refused (noNumberRefusal)
            return says(QStringLiteral("a number that is not a number"));
        const double d = c[3].toDouble();
        if (ours.isText())
            return *ours.textPtr() == jet::numberText(d) ? QString() : says(jet::numberText(d));
        return ours.kind() == jet::Kind::Double && ours.toDouble() == d ? QString()
                                                                        : says(QStringLiteral("number ") + jet::numberText(d));
    }
    case 3: {
        const std::optional<jet::DateTime> d = xlrdDate(c);
        if (!d)   // a day count xlrd makes no date of: the number
            return ours.kind() == jet::Kind::Double && ours.toDouble() == c[4].toDouble()
                       ? QString()
                       : says(QStringLiteral("day count ") + jet::numberText(c[4].toDouble()));
        const QString want = jet::displayDate(*d);
        if (ours.isText())
            return *ours.textPtr() == want ? QString() : says(QStringLiteral("date ") + want);
        return ours.kind() == jet::Kind::Date && jet::displayDate(ours.toDate()) == want
                   ? QString()
                   : says(QStringLiteral("date ") + want);
    }
    case 5:   // an error value, which comes in as Null
        return ours.isNull() ? QString() : says(QStringLiteral("an error value"));
    default: {   // a Boolean
        const bool b = c[3].toDouble() != 0;
        if (ours.isText())
            return *ours.textPtr() == Value(b).toString() ? QString() : says(Value(b).toString());
        return ours.kind() == jet::Kind::Double && ours.toDouble() == (b ? 1 : 0) ? QString()
                                                                                  : says(Value(b).toString());
    }
    }
}

/// Why our reading of a sheet is not xlrd's cells that hold a value or an
/// error (every other cell, empty or blank, comes in as Null), or "".
QString sheetDiffers(const Sheet& ours, const QJsonArray& xlrd)
{
    std::map<std::pair<qsizetype, qsizetype>, QJsonArray> theirs;
    qsizetype rows = 0;   // up to the last row that holds a value or an error
    for (const auto& v : xlrd) {
        const QJsonArray c = v.toArray();
        theirs[{c[0].toInteger(), c[1].toInteger()}] = c;
        if (!c[3].isString() || c[2].toInt() != 2)   // a number that is no number holds no value
            rows = std::max<qsizetype>(rows, c[0].toInteger() + 1);
    }
    const auto where = [](qsizetype r, qsizetype c) { return QStringLiteral("row %1 column %2: ").arg(r + 1).arg(c + 1); };
    for (std::size_t r = 0; r < ours.rows.size(); ++r)
        for (std::size_t c = 0; c < ours.rows[r].size(); ++c) {
            const Value& v = ours.rows[r][c];
            const auto it = theirs.find({qsizetype(r), qsizetype(c)});
            if (it == theirs.end()) {
                if (!v.isNull())
                    return where(r, c) + shown(v) + QStringLiteral(" where xlrd reads no value");
                continue;
            }
            if (const QString why = cellDiffers(v, it->second); !why.isEmpty())
                return where(r, c) + why;
            theirs.erase(it);
        }
    for (const auto& [at, c] : theirs)
        if (const QString why = cellDiffers(Value(), c); !why.isEmpty())
            return where(at.first, at.second) + why;
    if (qsizetype(ours.rows.size()) != rows)
        return QStringLiteral("%1 rows where xlrd reads %2 up to the last that holds a value")
            .arg(ours.rows.size())
            .arg(rows);
    return QString();
}

/// The refusal of the first sheet in which xlrd reads a number that is no
/// number (NaN), naming its first such cell, with the sheets before it; ""
/// when no sheet holds one. No value of the engine's stands for it, and Null
/// would stand for an empty cell.
QString noNumberRefusal(const XlrdBook& xlrd, qsizetype* sheetsBefore)
{
    for (std::size_t k = 0; k < xlrd.sheets.size(); ++k)
        for (const auto& v : xlrd.sheets[k]) {
            const QJsonArray c = v.toArray();
            if (c[2].toInt() != 2 || !c[3].isString())
                continue;
            const int col = c[1].toInt();
            QString cell = col >= 26 ? QString(QChar(u'A' + col / 26 - 1)) : QString();
            cell += QChar(u'A' + col % 26);
            *sheetsBefore = qsizetype(k);
            return QStringLiteral("cell %1%2 of sheet '%3' holds a number that is no number (NaN)")
                .arg(cell)
                .arg(c[0].toInt() + 1)
                .arg(xlrd.names.value(qsizetype(k)));
        }
    return QString();
}

/// Why our reading of a workbook is not xlrd's, or "".
QString bookDiffers(const Reading& ours, const XlrdBook& xlrd)
{
    qsizetype before = 0;
    if (const QString refusal = noNumberRefusal(xlrd, &before); !refusal.isEmpty()) {
        if (!ours.error.contains(refusal))
            return QStringLiteral("not refused with \"%1\": %2").arg(refusal, ours.error.isEmpty() ? QStringLiteral("read") : ours.error);
        if (qsizetype(ours.sheets.size()) != before)
            return QStringLiteral("refused after %1 sheets where that sheet is the %2th").arg(ours.sheets.size()).arg(before + 1);
        for (std::size_t k = 0; k < ours.sheets.size(); ++k)
            if (const QString why = sheetDiffers(ours.sheets[k], xlrd.sheets[k]); !why.isEmpty())
                return QStringLiteral("sheet '%1': ").arg(ours.sheets[k].name) + why;
        return QString();
    }
    if (!ours.error.isEmpty())
        return QStringLiteral("refused: ") + ours.error;
    QStringList mine;
    for (const Sheet& s : ours.sheets)
        mine << s.name;
    QStringList theirs;
    for (QString n : xlrd.names)
        theirs << n.replace(u'.', u'#');
    if (mine != theirs)
        return QStringLiteral("sheets [%1] where xlrd reads [%2]").arg(mine.join(u'|'), theirs.join(u'|'));
    for (std::size_t k = 0; k < ours.sheets.size(); ++k)
        if (const QString why = sheetDiffers(ours.sheets[k], xlrd.sheets[k]); !why.isEmpty())
            return QStringLiteral("sheet '%1': ").arg(ours.sheets[k].name) + why;
    return QString();
}

void report(const char* what, const QStringList& failures, std::size_t files)
{
    for (const QString& f : failures)
        std::printf("%s\n", f.toUtf8().constData());
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << files << " " << what
                                    << " files do not hold (listed above)";
}

#define NEED_CORPUS(files)                                                                                    \
    QB_NEED_OUTSIDE(!(files).empty(), "the corpus of real workbooks is not at " + excelCorpusDir().toStdString())

TEST(ExcelCorpus, SoundWorkbooksComeInAsXlrdReadsThem)
{
    const std::vector<Entry> files = corpus(QStringLiteral("sound"));
    NEED_CORPUS(files);
    const std::vector<XlrdBook> xlrd = xlrdBooks(paths(files));
    QB_NEED_OUTSIDE(!xlrdMissing(xlrd), xlrd.front().error.toStdString());
    QStringList failures;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!xlrd[i].error.isEmpty()) {
            failures << files[i].file + QStringLiteral(": xlrd does not read it: ") + xlrd[i].error;
            continue;
        }
        if (const QString why = bookDiffers(imported(files[i].path()), xlrd[i]); !why.isEmpty())
            failures << files[i].file + QStringLiteral(": ") + why;
    }
    report("sound", failures, files.size());
}

// ---- compared with LibreOffice ----

/// A CSV file's rows of fields (comma, double quotes, UTF-8).
std::vector<QStringList> csvRows(const QString& path)
{
    QFile f(path);
    std::vector<QStringList> rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QString text = QString::fromUtf8(f.readAll());
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += ch;
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            fields << std::exchange(field, QString());
        } else if (ch == u'\n') {
            fields << std::exchange(field, QString());
            rows.push_back(std::exchange(fields, QStringList()));
        } else if (ch != u'\r') {
            field += ch;
        }
    }
    if (!field.isEmpty() || !fields.isEmpty()) {
        fields << field;
        rows.push_back(fields);
    }
    return rows;
}

/// A date as LibreOffice's CSV shows it ("2013-11-03 22:00:28",
/// "01/01/2000") or as the engine shows it.
std::optional<jet::DateTime> shownDate(const QString& field)
{
    const QDateTime iso = QDateTime::fromString(field, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (iso.isValid())
        return jet::readDateText(iso.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return jet::readDateText(field);
}

/// Whether our cell shows as LibreOffice's field: the same text, the same
/// number (a percentage as its number), a Boolean as 1 or 0, the same day
/// and time within a second (LibreOffice cuts the fraction of a second, the
/// engine rounds it); an error value comes in as Null.
bool sameAsShown(const Value& ours, const QString& field)
{
    if (ours.isNull())
        return field.isEmpty() || field.startsWith(QLatin1String("Err:")) || field.startsWith(u'#');
    auto sameDay = [&](const jet::DateTime& d) {
        const std::optional<jet::DateTime> theirs = shownDate(field);
        return theirs && std::abs(theirs->serial - d.serial) * 86400 < 1.001;
    };
    // LibreOffice shows 15 digits, the last one rounded.
    auto sameNumber = [&](double mine) {
        bool ok = false;
        const double d = field.endsWith(u'%') ? field.chopped(1).toDouble(&ok) / 100 : field.toDouble(&ok);
        return ok && std::abs(d - mine) <= 1e-14 * std::max(1.0, std::abs(d));
    };
    if (ours.isText()) {
        const QString& t = *ours.textPtr();
        if (t == field || (t == QLatin1String("True") && field == u'1') || (t == QLatin1String("False") && field == u'0'))
            return true;
        bool number = false;
        const double n = t.toDouble(&number);
        if (number)
            return sameNumber(n);
        const std::optional<jet::DateTime> mine = jet::readDateText(t);
        return mine && sameDay(*mine);
    }
    if (ours.kind() == jet::Kind::Date)
        return sameDay(ours.toDate());
    return sameNumber(ours.toDouble());
}

TEST(ExcelCorpus, WorkbooksOnlyOthersReadComeInAsLibreOfficeReadsThem)
{
    const std::vector<Entry> files = corpus(QStringLiteral("sound-others"));
    NEED_CORPUS(files);
    QStringList failures;
    for (const Entry& e : files) {
        const Reading ours = imported(e.path());
        if (!ours.error.isEmpty()) {
            failures << e.file + QStringLiteral(": refused: ") + ours.error;
            continue;
        }
        const QString dir = excelCorpusDir() + QStringLiteral("/libreoffice/") + QFileInfo(e.file).completeBaseName();
        QString why;
        for (const Sheet& s : ours.sheets) {
            // The writer of this sheet stores no formula results (0 stands
            // for each); LibreOffice computes them, the import brings what
            // the file holds.
            if (e.file == QLatin1String("jxl.xls") && s.name == QLatin1String("Formulas"))
                continue;
            QString own = s.name;
            own.replace(u'#', u'.');
            const QString csv = dir + u'/' + e.sha1 + u'-' + own + QStringLiteral(".csv");
            // LibreOffice writes no file for a sheet without cells.
            std::vector<QStringList> theirs = QFileInfo::exists(csv) ? csvRows(csv) : std::vector<QStringList>();
            while (!theirs.empty() && theirs.back().join(QString()).isEmpty())
                theirs.pop_back();
            if (theirs.size() != s.rows.size()) {
                why = QStringLiteral("sheet '%1': %2 rows where LibreOffice reads %3").arg(s.name).arg(s.rows.size()).arg(theirs.size());
                break;
            }
            for (std::size_t r = 0; r < theirs.size() && why.isEmpty(); ++r) {
                const qsizetype width = std::max<qsizetype>(theirs[r].size(), qsizetype(s.rows[r].size()));
                for (qsizetype c = 0; c < width; ++c) {
                    const Value v = c < qsizetype(s.rows[r].size()) ? s.rows[r][std::size_t(c)] : Value();
                    const QString field = theirs[r].value(c);
                    if (!sameAsShown(v, field)) {
                        why = QStringLiteral("sheet '%1' row %2 column %3: %4 where LibreOffice shows \"%5\"")
                                  .arg(s.name)
                                  .arg(r + 1)
                                  .arg(c + 1)
                                  .arg(shown(v), field);
                        break;
                    }
                }
            }
            if (!why.isEmpty())
                break;
        }
        if (!why.isEmpty())
            failures << e.file + QStringLiteral(": ") + why;
    }
    report("sound-others", failures, files.size());
}

// ---- damaged, encrypted and old files ----

/// Damaged files that xlrd refuses for a quirk the import reads past, by
/// file: the quirk, and the text of the first sheet's first cell.
const std::map<QString, std::pair<const char*, QString>> kReadWhereXlrdFails = {
    {QStringLiteral("corrupted_error.xls"),
     {"the small-stream area's chain goes on into the workbook's sectors: it is read for its size",
      QStringLiteral("\u041F\u0420\u0410\u0419\u0421-\u041B\u0418\u0421\u0422")}},
    {QStringLiteral("Test_git_issue_477_sst_zero_count.xls"),
     {"the count of shared texts is 0: the texts are read until their records end", QStringLiteral("col1")}},
};

TEST(ExcelCorpus, DamagedWorkbooksAreRefusedWithTheReasonOrReadAsXlrdReadsThem)
{
    const std::vector<Entry> files = corpus(QStringLiteral("damaged"));
    NEED_CORPUS(files);
    const std::vector<XlrdBook> xlrd = xlrdBooks(paths(files));
    QB_NEED_OUTSIDE(!xlrdMissing(xlrd), xlrd.front().error.toStdString());
    QStringList failures;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Reading ours = imported(files[i].path());
        if (!ours.error.isEmpty()) {
            if (runaway(ours.error) || !ours.error.contains(QLatin1String("cannot be read")))
                failures << files[i].file + QStringLiteral(": refused without the reader's reason: ") + ours.error;
            continue;
        }
        if (!xlrd[i].error.isEmpty()) {
            const auto known = kReadWhereXlrdFails.find(files[i].file);
            if (known == kReadWhereXlrdFails.end())
                failures << files[i].file + QStringLiteral(": read, though no other reader reads it");
            else if (ours.sheets.empty() || ours.sheets[0].rows.empty() || ours.sheets[0].rows[0].empty()
                     || shown(ours.sheets[0].rows[0][0]) != u'"' + known->second.second + u'"')
                failures << files[i].file + QStringLiteral(": read, but its first cell is not \"%1\"").arg(known->second.second);
            continue;
        }
        if (const QString why = bookDiffers(ours, xlrd[i]); !why.isEmpty())
            failures << files[i].file + QStringLiteral(": read, but not as xlrd reads it: ") + why;
    }
    report("damaged", failures, files.size());
}

TEST(ExcelCorpus, EncryptedAndOldWorkbooksAreRefusedSayingSo)
{
    const std::vector<Entry> encrypted = corpus(QStringLiteral("encrypted"));
    const std::vector<Entry> old = corpus(QStringLiteral("old-biff"));
    NEED_CORPUS(encrypted);
    QStringList failures;
    for (const auto& [files, says] : {std::pair{&encrypted, QRegularExpression(QStringLiteral("decrypt|password"))},
                                      std::pair{&old, QRegularExpression(QStringLiteral("Excel [234]"))}})
        for (const Entry& e : *files) {
            const Reading ours = imported(e.path());
            if (ours.error.isEmpty())
                failures << e.file + QStringLiteral(" (") + e.verdict + QStringLiteral("): read");
            else if (!says.match(ours.error).hasMatch())
                failures << e.file + QStringLiteral(" (") + e.verdict + QStringLiteral("): refused, but saying ") + ours.error;
        }
    report("encrypted or old", failures, encrypted.size() + old.size());
}

} // namespace
