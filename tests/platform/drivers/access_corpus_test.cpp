// Real Access files of many writers, each through the import's own road (the
// statement built from the file's description, run into tblData), table by
// table, against a strict independent reader's reading of the same file
// (../shared/corpus/access beside the checkout: strict/<name>.jsonl). A table
// the strict reader cannot read (a linked table whose file is not there) must
// be refused; every other one must come in whole: the same columns (binary
// ones and counters of other kinds than Long left out), the same rows in the
// same order, each value the same. Every file that does not hold is printed
// with its reason. Under CI a missing corpus fails the test.
#include "exchange/import_sources.h"
#include "platform/drivers/mdb_reader.h"
#include "platform/jet/database.h"
#include "platform/jet/error.h"
#include "support/outside_need.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <iostream>

#include <gtest/gtest.h>

namespace {

using jet::Value;

QString corpusDir() { return QDir::cleanPath(QStringLiteral(QB_SOURCE_DIR "/../shared/corpus/access")); }

/// A date to the whole second, as the engine keeps dates: the strict
/// reading's text (to the minute, then seconds and milliseconds where they
/// are not zero), or our serial (before 1899-12-30 the day counts back while
/// the time of day still counts forward: -1.25 is 1899-12-29 06:00).
QString dateText(QDate date, qint64 ms)
{
    ms = (ms + 500) / 1000 * 1000;
    date = date.addDays(ms / 86400000);
    ms %= 86400000;
    return date.toString(QStringLiteral("yyyy-MM-dd"))
           + QString::asprintf("T%02d:%02d:%02d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60));
}

QString dateText(double serial)
{
    const double day = std::trunc(serial);
    return dateText(QDate(1899, 12, 30).addDays(qint64(day)), std::llround(std::abs(serial - day) * 86400000.0));
}

QString dateText(const QString& strict)
{
    const QDateTime t = QDateTime::fromString(strict, strict.size() > 19 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                      : strict.size() > 16   ? QStringLiteral("yyyy-MM-ddTHH:mm:ss")
                                                                             : QStringLiteral("yyyy-MM-ddTHH:mm"));
    return dateText(t.date(), t.time().msecsSinceStartOfDay());
}

/// Whether our text is the strict reading's, where that reads the five
/// bytes Windows-1252 leaves undefined as U+FFFD: they come in as the
/// control characters of the same number, as Windows converts them.
bool sameText(const QString& ours, const QString& strict)
{
    if (ours.size() != strict.size())
        return false;
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const char16_t a = ours[i].unicode(), b = strict[i].unicode();
        if (a != b && !(b == 0xfffd && (a == 0x81 || a == 0x8d || a == 0x8f || a == 0x90 || a == 0x9d)))
            return false;
    }
    return true;
}

/// Why our value is not the strict reading's `want`, or "".
QString mismatch(const Value& ours, const QJsonValue& want)
{
    const auto said = [&](const QString& why) {
        return QStringLiteral("%1 where the strict reading has %2").arg(why, want.isNull() ? QStringLiteral("null") : want.toString());
    };
    const auto show = [&] {
        return ours.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(ours.toString().left(80));
    };
    if (want.isNull())
        return ours.isNull() ? QString() : said(show());
    const QString w = want.toString();
    if (ours.isNull())
        return said(QStringLiteral("null"));
    const QChar kind = w.at(0);
    const QString rest = w.mid(1);
    if (kind == QLatin1Char('S'))
        return ours.kind() == jet::Kind::Text && sameText(ours.toString(), rest) ? QString() : said(show());
    if (kind == QLatin1Char('B'))
        return ours.kind() == jet::Kind::Bool && ours.toBool() == (rest == QLatin1String("1")) ? QString() : said(show());
    if (kind == QLatin1Char('N'))
        return ours.kind() == jet::Kind::Long && QString::number(ours.toLong()) == rest ? QString() : said(show());
    if (kind == QLatin1Char('T'))
        return ours.kind() == jet::Kind::Date && dateText(ours.toDate().serial) == dateText(rest) ? QString() : said(show());
    if (kind == QLatin1Char('D') || kind == QLatin1Char('F')) {
        if (ours.kind() != jet::Kind::Double)
            return said(show());
        const quint64 bits = rest.section(QLatin1Char(':'), 0, 0).toULongLong(nullptr, 16);
        const double d = ours.toDouble();
        quint64 got = 0;
        if (kind == QLatin1Char('D')) {
            std::memcpy(&got, &d, sizeof d);
        } else {
            const float f = float(d);
            quint32 g = 0;
            std::memcpy(&g, &f, sizeof f);
            got = g;
        }
        return got == bits ? QString() : said(show());
    }
    if (kind == QLatin1Char('M')) {
        // A Currency amount exactly; a Decimal as the double nearest to it.
        if (ours.kind() == jet::Kind::Currency) {
            const auto c = jet::currencyOfDecimal(rest.toStdString());
            return c && *c == ours.currency() ? QString() : said(show());
        }
        return ours.kind() == jet::Kind::Double && ours.toDouble() == rest.toDouble() ? QString() : said(show());
    }
    return said(QStringLiteral("a value of no known notation"));
}

/// Why table `t` (its strict reading) does not come in from `file` as read, or "".
QString tableDifference(const QString& file, const QJsonObject& t, const QString& work)
{
    const QString table = t[QStringLiteral("table")].toString();
    QString statement;
    try {
        QFile::remove(work);
        jet::Database db = jet::Database::open(work, true);
        statement = exchange::accessImportStatement(file, table);
        db.execute(statement, jet::dbFailOnError);
        if (!t[QStringLiteral("ok")].toBool())
            return QStringLiteral("came in, where its rows cannot be read (%1)").arg(t[QStringLiteral("error")].toString());
        // The columns that are copied: binary ones and counters of other kinds are not.
        std::vector<int> wanted;
        QStringList names;
        const QJsonArray columns = t[QStringLiteral("columns")].toArray();
        for (int i = 0; i < columns.size(); ++i) {
            const QJsonObject c = columns[i].toObject();
            const QString type = c[QStringLiteral("type")].toString();
            if (type == QLatin1String("OLE") || type == QLatin1String("BINARY"))
                continue;
            wanted.push_back(i);
            names << c[QStringLiteral("name")].toString();
        }
        QStringList ours;
        for (const jet::FieldDef& f : db.tableDef(QStringLiteral("tblData")).fields)
            ours << f.name;
        if (ours != names)
            return QStringLiteral("came in with the columns [%1], where the strict reading has [%2]").arg(ours.join(", "), names.join(", "));
        const QJsonArray rows = t[QStringLiteral("rows")].toArray();
        qsizetype n = 0;
        for (auto rs = db.openRecordset(QStringLiteral("SELECT * FROM tblData")); !rs->eof(); rs->moveNext(), ++n) {
            if (n >= rows.size())
                return QStringLiteral("came in with more rows than the strict reading's %1").arg(rows.size());
            const QJsonArray want = rows[n].toArray();
            for (size_t c = 0; c < wanted.size(); ++c)
                if (const QString why = mismatch(rs->value(int(c)), want[wanted[c]]); !why.isEmpty())
                    return QStringLiteral("row %1, column '%2': %3").arg(n).arg(names[qsizetype(c)], why);
        }
        if (n != rows.size())
            return QStringLiteral("came in with %1 rows, where the strict reading has %2").arg(n).arg(rows.size());
        return QString();
    } catch (const jet::JetError& e) {
        if (!t[QStringLiteral("ok")].toBool())
            return QString();   // refused, as it must be
        return QStringLiteral("refused: %1").arg(e.description());
    }
}

TEST(AccessCorpus, EveryTableOfEveryWriterComesInAsTheStrictReaderReadsIt)
{
    const QDir files(corpusDir() + QStringLiteral("/files"));
    QB_NEED_OUTSIDE(files.exists(), ("the Access corpus is not at " + corpusDir()).toStdString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.filePath(QStringLiteral("work.sys"));
    const QString only = qEnvironmentVariable("QB_CORPUS_FILE");   // one file, when asked
    QStringList failures;
    int tables = 0, fileCount = 0;
    for (const QString& name : files.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name)) {
        if (!only.isEmpty() && name != only)
            continue;
        ++fileCount;
        const QString file = files.filePath(name);
        QFile strict(corpusDir() + QStringLiteral("/strict/") + QFileInfo(name).completeBaseName() + QStringLiteral(".jsonl"));
        if (!strict.open(QIODevice::ReadOnly)) {
            failures << QStringLiteral("%1: no strict reading").arg(name);
            continue;
        }
        const QList<QByteArray> lines = strict.readAll().split('\n');
        const QJsonObject head = QJsonDocument::fromJson(lines.value(0)).object();
        QStringList readable;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].trimmed().isEmpty())
                continue;
            const QJsonObject t = QJsonDocument::fromJson(lines[i]).object();
            ++tables;
            if (t[QStringLiteral("ok")].toBool())
                readable << t[QStringLiteral("table")].toString();
            if (const QString why = tableDifference(file, t, work); !why.isEmpty())
                failures << QStringLiteral("%1, table '%2': %3").arg(name, t[QStringLiteral("table")].toString(), why);
        }
        // The chooser offers every table whose rows can be read.
        try {
            const QStringList listed = exchange::accessTables(file);
            for (const QString& t : readable)
                if (!listed.contains(t))
                    failures << QStringLiteral("%1: table '%2' is not offered").arg(name, t);
        } catch (const jet::JetError& e) {
            failures << QStringLiteral("%1: its tables cannot be listed: %2").arg(name, e.description());
        }
    }
    for (const QString& f : failures)
        std::cout << "[  FAILS   ] " << f.toStdString() << "\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " tables of " << tables << " in " << fileCount << " files do not hold";
    EXPECT_GT(fileCount, 0);
}

/// The strict reading of one table of a corpus file (empty when there is none).
QJsonObject strictTable(const QString& file, const QString& table)
{
    QFile f(corpusDir() + QStringLiteral("/strict/") + QFileInfo(file).completeBaseName() + QStringLiteral(".jsonl"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject t = QJsonDocument::fromJson(line).object();
        if (t[QStringLiteral("table")].toString() == table)
            return t;
    }
    return {};
}

// One real file for each way writers leave a table that a reader of our own
// exports alone would not meet; each comes in as the strict reader reads
// it, and the status says when a table held fewer rows than its definition
// counts.
struct WriterClass {
    const char* name;
    const char* file;
    const char* table;
    const char* note;   ///< what the status says after the import, "" for nothing
};

void PrintTo(const WriterClass& c, std::ostream* os) { *os << c.name; }

const WriterClass kWriterClasses[] = {
    {"DeletedColumns", "biblio.mdb", "Titles", ""},
    {"DeletedColumnsAndMovedRows", "biblio__5ca9695c.mdb", "Libros", ""},
    {"RowsMovedOnEveryPage", "RoboExclusao.mdb", "FCA3_Exclusao", ""},
    {"AddedColumns", "added_column.mdb", "people", ""},
    {"AddedColumnsDeletedColumnsAndMovedRows", "overflowTestV2003.mdb", "Table1", ""},
    {"DecimalKeptWithTheVariableValues", "functionsV2000.mdb", "t_funcs", ""},
    {"DecimalOfAnotherLength", "Data__15d83bf8.mdb", "tbDataCopy", ""},
    {"FixedLengthText", "fixedTextTestV2000.mdb", "users", ""},
    {"FixedLengthTextOnly", "data__3616a471.mdb", "login", ""},
    {"CountBelowTheRows", "data__14f6b277.mdb", "dbWords", ""},
    {"CountAboveTheRowsDeletedRowsExplain", "Northwind__6d060cc4.mdb", "Customers",
     "Table 'Customers': its definition counts 92 rows; 91 were read."},
    {"CountOfATableWithoutPages", "Database__a6abf806.mdb", "Report",
     "Table 'Report': its definition counts 2 rows; 0 were read."},
    {"Jet3InCodePage1256", "db__ed727d4e.mdb", "Personr", ""},
};

class AccessWriterClass : public ::testing::TestWithParam<WriterClass> {};

TEST_P(AccessWriterClass, ComesInAsTheStrictReaderReadsIt)
{
    const WriterClass& c = GetParam();
    const QString file = corpusDir() + QStringLiteral("/files/") + QString::fromLatin1(c.file);
    QB_NEED_OUTSIDE(QFileInfo::exists(file), ("the Access corpus is not at " + corpusDir()).toStdString());
    const QJsonObject strict = strictTable(file, QString::fromLatin1(c.table));
    ASSERT_FALSE(strict.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(tableDifference(file, strict, dir.filePath(QStringLiteral("work.sys"))).toStdString(), "");
    EXPECT_EQ(drivers::mdbRowCountNote(file, QString::fromLatin1(c.table)).toStdString(), c.note);
}

INSTANTIATE_TEST_SUITE_P(Corpus, AccessWriterClass, ::testing::ValuesIn(kWriterClasses),
                         [](const auto& info) { return std::string(info.param.name); });

// A Jet 3 file's text is decoded in the code page its header names (the
// header is kept under a stream cipher: flipping a bit of the stored byte
// flips the same bit of what it says); a code page no converter knows
// refuses the file, naming it.
TEST(AccessJet3CodePage, FollowsTheHeaderAndRefusesOneWithoutAConverter)
{
    const QString source = corpusDir() + QStringLiteral("/files/db__ed727d4e.mdb");   // code page 1256
    QB_NEED_OUTSIDE(QFileInfo::exists(source), ("the Access corpus is not at " + corpusDir()).toStdString());
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray sound = in.readAll();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto withCodePage = [&](int codePage) {
        QByteArray b = sound;
        const int flip = 1256 ^ codePage;
        b[0x3c] = char(quint8(b[0x3c]) ^ (flip & 0xff));
        b[0x3d] = char(quint8(b[0x3d]) ^ (flip >> 8));
        const QString file = dir.filePath(QStringLiteral("cp%1.mdb").arg(codePage));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(b);
        return file;
    };
    const auto firstName = [&](const QString& file) {
        std::unique_ptr<drivers::RowReader> r = drivers::readMdbTable(file, QStringLiteral("Personr"));
        std::vector<jet::Value> row;
        EXPECT_TRUE(r->next(row));
        return row.at(0).toString();
    };
    EXPECT_EQ(firstName(withCodePage(1256)), QStringLiteral("محمد"));
    // The same bytes (E3 CD E3 CF) in code page 1251 are Cyrillic letters.
    EXPECT_EQ(firstName(withCodePage(1251)), QStringLiteral("гНгП"));
    const QString unknown = withCodePage(12345);
    try {
        firstName(unknown);
        ADD_FAILURE() << "read in a code page without a converter";
    } catch (const jet::JetError& e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("'%1' keeps its text in code page 12345, which this reader cannot convert").arg(unknown));
    }
}

} // namespace
