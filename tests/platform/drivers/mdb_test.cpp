// The Access reader on .mdb files written by the test fixture writer (Jet 3
// and Jet 4), on its own and behind the engine's "[file].[table]".
#include "platform/drivers/mdb_fixture.h"
#include "platform/drivers/mdb_reader.h"

#include "platform/jet/external.h"
#include "platform/jet/database.h"
#include "platform/jet/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

namespace {

using jet::Value;
using mdbfixture::Column;
using mdbfixture::Version;

Value date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return Value(jet::toDateTime(jet::DateParts{y, m, d, hh, mm, ss}));
}

QString longMemo()
{
    // Longer than libmdb's default 16384-byte buffer in UTF-8, and with
    // characters of two and three bytes so that a cut in the middle shows.
    QString s;
    for (int i = 0; s.size() < 20000; ++i)
        s += QStringLiteral("Zeile %1 \u00e4\u20ac; ").arg(i);
    return s;
}

mdbfixture::Table people()
{
    mdbfixture::Table t;
    t.name = QStringLiteral("People");
    t.columns = {
        {QStringLiteral("id"), mdbfixture::Long, 0, true},
        {QStringLiteral("Name"), mdbfixture::Text, 40, false},
        {QStringLiteral("Score"), mdbfixture::Double, 0, false},
        {QStringLiteral("Born"), mdbfixture::DateTime, 0, false},
        {QStringLiteral("Active"), mdbfixture::Bool, 0, false},
        {QStringLiteral("Notes"), mdbfixture::Memo, 0, false},
        {QStringLiteral("Visits"), mdbfixture::Int, 0, false},
        {QStringLiteral("Fee"), mdbfixture::Money, 0, false},
    };
    t.rows = {
        {Value(1), Value("Ann M\u00fcller"), Value(2.5), date(1850, 3, 4, 6, 30), Value(true), Value("first"), Value(3), Value(jet::Currency{123400})},
        {Value(2), Value(""), Value(), date(9999, 12, 31, 23, 59, 59), Value(false), Value(), Value(-7), Value()},
        {Value(5), Value(), Value(-1e-3), date(1999, 1, 2), Value(true), Value(""), Value(), Value(jet::Currency{-5000})},
        {Value(6), Value("Bob"), Value(1e300), Value(), Value(false), Value(longMemo()), Value(32767), Value(jet::Currency{0})},
    };
    return t;
}

std::vector<mdbfixture::Table> database()
{
    mdbfixture::Table orders;
    orders.name = QStringLiteral("Order Lines");
    orders.columns = {{QStringLiteral("Line"), mdbfixture::Int, 0, false}, {QStringLiteral("Item"), mdbfixture::Text, 10, false}};
    orders.rows = {{Value(1), Value("nut")}};
    mdbfixture::Table aces;   // a system table of the file's own: never listed
    aces.name = QStringLiteral("MSysACEs");
    aces.flags = 0x80000002u;
    aces.columns = {{QStringLiteral("ObjectId"), mdbfixture::Long, 0, false}};
    return {people(), aces, orders};
}

class MdbFile : public ::testing::TestWithParam<Version> {
protected:
    void SetUp() override
    {
        // A temporary directory that failed to be created stops the test here, before any path is
        // built from it.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("source.mdb"));
        auto tables = database();
        // tables[0] is People, and row 3 column 5 is Bob's Notes, the long memo; the Jet 3 file
        // gets a short text there instead, and the row tests apply the same swap to their
        // expectations.
        if (GetParam() == Version::Jet3)   // Jet 3 rows are short: no long memo
            tables[0].rows[3][5] = Value("short");
        QString why;
        // writeMdb reports why it failed through the string it is handed, and the assertion prints
        // that reason.
        ASSERT_TRUE(mdbfixture::writeMdb(path_, GetParam(), tables, &why)) << why.toStdString();
    }

    std::vector<std::vector<Value>> readAll(const QString& table, jet::ColumnList* cols = nullptr)
    {
        // The columns are read before the first call to next. Each row is copied into the result
        // because the same vector is handed back to next and refilled on every call until next
        // returns false.
        auto r = drivers::readMdbTable(path_, table);
        if (cols)
            *cols = r->columns();
        std::vector<std::vector<Value>> rows;
        std::vector<Value> row;
        while (r->next(row))
            rows.push_back(row);
        return rows;
    }

    QTemporaryDir dir_;
    QString path_;
};

TEST_P(MdbFile, ListsUserTablesOnly)
{
    // The expectation lists People and Order Lines in the order database() wrote them, with
    // MSysACEs left out even though it sits between them in the file.
    EXPECT_EQ(drivers::mdbTables(path_), (QStringList{QStringLiteral("People"), QStringLiteral("Order Lines")}));
    EXPECT_TRUE(drivers::isJetFile(path_));
}

TEST_P(MdbFile, ColumnsCarryTypesSizesAndCounter)
{
    jet::ColumnList cols;
    readAll(QStringLiteral("People"), &cols);
    struct Want {
        const char* name;
        int type;
        int size;
        bool counter;
    };
    // Fixed-width types expect their byte width (Long 4, Double 8, Date 8, Boolean 1, Integer 2,
    // Currency 8). Text expects its declared 40, and Memo expects 0. Only id is expected to carry
    // the auto-increment attribute.
    const Want want[] = {
        {"id", jet::dbLong, 4, true},       {"Name", jet::dbText, 40, false},   {"Score", jet::dbDouble, 8, false},
        {"Born", jet::dbDate, 8, false},    {"Active", jet::dbBoolean, 1, false}, {"Notes", jet::dbMemo, 0, false},
        {"Visits", jet::dbInteger, 2, false}, {"Fee", jet::dbCurrency, 8, false},
    };
    ASSERT_EQ(cols.size(), std::size(want));
    for (size_t i = 0; i < cols.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(cols[i].name, QString::fromLatin1(want[i].name));
        EXPECT_EQ(cols[i].type, want[i].type);
        EXPECT_EQ(cols[i].size, want[i].size);
        EXPECT_EQ((cols[i].attributes & jet::dbAutoIncrField) != 0, want[i].counter);
    }
}

TEST_P(MdbFile, RowsKeepValuesNullsAndEmptyText)
{
    // The lower-case "people" still finds the table written as "People".
    const auto rows = readAll(QStringLiteral("people"));   // names compare without case
    auto want = people().rows;
    if (GetParam() == Version::Jet3)
        want[3][5] = Value("short");
    ASSERT_EQ(rows.size(), want.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < want[r].size(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            // Only the first 80 characters are printed on a mismatch, so the 20000-character memo
            // does not flood the output.
            EXPECT_EQ(rows[r][c], want[r][c]) << rows[r][c].toString().left(80).toStdString();
        }
}

TEST_P(MdbFile, DatesOutsideTheUsualCenturiesKeepTheirDayAndTime)
{
    const auto rows = readAll(QStringLiteral("People"));
    ASSERT_EQ(rows.size(), 4u);
    // Row 0 is dated before 1900 and row 1 is on the last second of year 9999, so both ends of the
    // date range are checked to the second.
    EXPECT_EQ(jet::storedDate(rows[0][3].toDate()), QStringLiteral("1850-03-04 06:30:00"));
    EXPECT_EQ(jet::storedDate(rows[1][3].toDate()), QStringLiteral("9999-12-31 23:59:59"));
}

TEST_P(MdbFile, UnknownTableIsAnError)
{
    try {
        drivers::readMdbTable(path_, QStringLiteral("Nope"));
        FAIL() << "no error";
    } catch (const jet::JetError& e) {
        EXPECT_EQ(e.number(), jet::errNoTable);
        // The message is expected to quote the requested table name.
        EXPECT_TRUE(e.description().contains(QStringLiteral("'Nope'")));
    }
}

// The import's statement: the counter through CLng under its own name, the rest as they are.
void importPeople(jet::Database& db, const QString& source)
{
    // The source file's path goes in brackets before the table name, so the engine reads People
    // from the .mdb while the INTO builds tblData in the working database.
    db.execute(QStringLiteral("SELECT CLng(T.[id]) AS [id], [Name], [Score], [Born], [Active], [Notes], [Visits], [Fee] "
                              "INTO tblData FROM [%1].[People] AS T;")
                   .arg(source),
               jet::dbFailOnError);
}

TEST_P(MdbFile, EngineCopiesTheTableIntoTblData)
{
    auto db = jet::Database::open(dir_.filePath(QStringLiteral("work.db")), true);
    importPeople(db, path_);
    // All four People rows are expected to be copied.
    EXPECT_EQ(db.recordsAffected(), 4);

    const jet::TableDef def = db.tableDef(QStringLiteral("tblData"));
    // A 0 entry leaves the id column's type unchecked here, since the engine currently types a
    // CLng column as Double; the disabled test below holds the Long expectation.
    const int wantTypes[] = {0, jet::dbText, jet::dbDouble, jet::dbDate, jet::dbBoolean, jet::dbMemo, jet::dbInteger, jet::dbCurrency};
    ASSERT_EQ(def.fields.size(), std::size(wantTypes));
    EXPECT_EQ(def.fields[0].name, QStringLiteral("id"));
    for (size_t i = 0; i < def.fields.size(); ++i) {
        SCOPED_TRACE(def.fields[i].name.toStdString());
        if (wantTypes[i]) {
            EXPECT_EQ(def.fields[i].type, wantTypes[i]);
        }
        // No column of the copy, id included, may keep the auto-increment attribute.
        EXPECT_EQ(def.fields[i].attributes & jet::dbAutoIncrField, 0);
    }

    auto rs = db.openRecordset(QStringLiteral("SELECT [id], [Name], [Born] FROM tblData ORDER BY [id]"));
    std::vector<double> ids;
    QStringList names, born;
    for (; !rs->eof(); rs->moveNext()) {
        // id is read as a double because its stored type is not fixed by this test.
        ids.push_back(rs->value(QStringLiteral("id")).toDouble());
        const Value n = rs->value(QStringLiteral("Name"));
        // Null is turned into a marker, so a Null name cannot be confused with an empty one.
        names << (n.isNull() ? QStringLiteral("<null>") : n.toString());
        born << jet::storedDate(rs->value(QStringLiteral("Born")).toDate());
    }
    EXPECT_EQ(ids, (std::vector<double>{1, 2, 5, 6}));
    // The row with id 2 must come back with empty text and the row with id 5 with Null, so the
    // copy keeps the two apart.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ann M\u00fcller"), QString(), QStringLiteral("<null>"), QStringLiteral("Bob")}));
    // Only the first two dates are compared: the extreme ones from 1850 and 9999.
    EXPECT_EQ(born.mid(0, 2), (QStringList{QStringLiteral("1850-03-04 06:30:00"), QStringLiteral("9999-12-31 23:59:59")}));

    // The whole table with T.*: the counter comes in as a plain Long.
    db.execute(QStringLiteral("SELECT T.* INTO tblAll FROM [%1].[People] AS T").arg(path_));
    const jet::TableDef all = db.tableDef(QStringLiteral("tblAll"));
    // Without CLng the counter column arrives as Long, but its auto-increment attribute is still
    // dropped.
    EXPECT_EQ(all.fields[0].type, jet::dbLong);
    EXPECT_EQ(all.fields[0].attributes & jet::dbAutoIncrField, 0);
}

// The engine gives an expression column of numbers the type Double, CLng's
// included; the import wants the counter as a Long. Enable once the engine
// types CLng and CInt results by the function.
TEST_P(MdbFile, CounterThroughCLngBecomesALongColumn)
{
    auto db = jet::Database::open(dir_.filePath(QStringLiteral("work.db")), true);
    importPeople(db, path_);
    // Expects the CLng column to be typed Long rather than Double.
    EXPECT_EQ(db.tableDef(QStringLiteral("tblData")).fields[0].type, jet::dbLong);
}

TEST_P(MdbFile, DriverForABarePathReadsTheMdbAndTheEngineFileAlike)
{
    // A bare path with no table part is parsed, and the driver chosen for it must list the same
    // tables as mdbTables.
    drivers::Spec spec = drivers::parseSpec(path_);
    drivers::Driver& d = drivers::driverFor(spec);
    EXPECT_EQ(d.tables(spec), drivers::mdbTables(path_));

    // An engine database on the same road still opens as before.
    const QString engine = dir_.filePath(QStringLiteral("engine.db"));
    {
        // The block ends the Database object before the same file is parsed and listed again.
        auto db = jet::Database::open(engine, true);
        db.execute(QStringLiteral("CREATE TABLE Customers (Name TEXT(20))"));
    }
    drivers::Spec es = drivers::parseSpec(engine);
    EXPECT_EQ(drivers::driverFor(es).tables(es), QStringList{QStringLiteral("Customers")});
}

// The lambda names each instantiation Jet3 or Jet4 in the test output.
INSTANTIATE_TEST_SUITE_P(Versions, MdbFile, ::testing::Values(Version::Jet3, Version::Jet4),
                         [](const auto& info) { return info.param == Version::Jet3 ? std::string("Jet3") : std::string("Jet4"); });

TEST(MdbDate, SerialsWithinTheEnginesYearsPassOthersAreNull)
{
    struct Case {
        double serial;
        const char* stored;   // nullptr: Null
    };
    // Serial 0 is 1899-12-30 at midnight. -1.25 counts one day back but a quarter day forward,
    // giving 06:00 on the 29th. -657434 is 0100-01-01. The fraction .999988426 times 86400 is
    // 86399 seconds, which is 23:59:59. Serials one day beyond either end, NaN and infinity must
    // all give Null.
    const Case cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {-1.25, "1899-12-29 06:00:00"},        // negative day, time still forward
        {-657434.0, "0100-01-01 00:00:00"},
        {-657434.5, "0100-01-01 12:00:00"},
        {2958465.999988426, "9999-12-31 23:59:59"},
        {-657435.0, nullptr},
        {2958466.0, nullptr},
        {std::nan(""), nullptr},
        {HUGE_VAL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        const Value v = drivers::mdbDateValue(c.serial);
        if (!c.stored) {
            EXPECT_TRUE(v.isNull());
            continue;
        }
        // The kind is asserted before toDate is called, so a non-date value stops this case
        // instead of being converted.
        ASSERT_EQ(v.kind(), jet::Kind::Date);
        EXPECT_EQ(jet::storedDate(v.toDate()), QString::fromLatin1(c.stored));
    }
}

TEST(MdbFileFormat, OtherFilesAreRefusedWithTheEnginesMessage)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.mdb"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x': a file with no recognisable header at all.
    f.write(QByteArray(4096, 'x'));
    f.close();
    // A header that claims the format over a body that is not one.
    const QString fake = dir.filePath(QStringLiteral("fake.mdb"));
    QFile g(fake);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    QByteArray head(4096, '\0');
    // The 15-byte id string is placed at offset 4 and byte 0x14 is set to 1, the same two places
    // the later test rewrites, while the rest of the page stays zero.
    head.replace(4, 15, "Standard Jet DB");
    head[0x14] = 1;
    g.write(head);
    g.close();

    EXPECT_FALSE(drivers::isJetFile(junk));
    // isJetFile accepts the fake on its header alone, yet listing it must still fail below.
    EXPECT_TRUE(drivers::isJetFile(fake));
    for (const QString& p : {junk, fake, dir.filePath(QStringLiteral("missing.mdb"))}) {
        SCOPED_TRACE(p.toStdString());
        try {
            drivers::mdbTables(p);
            FAIL() << "no error";
        } catch (const jet::JetError& e) {
            EXPECT_EQ(e.number(), jet::errExternal);
            // Junk, the fake and a missing file must all give the same number and message, with
            // the path quoted exactly as it was passed in.
            EXPECT_EQ(e.description(), QStringLiteral("Unrecognized database format '%1'.").arg(p));
        }
    }
}

// A file of Access 2007 or later (the ACE format, an .accdb, even renamed to
// .mdb) is refused as such, listing its tables and reading one alike.
TEST(MdbFileFormat, AccessTwoThousandSevenFilesAreRefusedSayingSo)
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("sound.mdb"));
    mdbfixture::Table t;
    t.name = QStringLiteral("People");
    t.columns = {{QStringLiteral("Name"), mdbfixture::Text, 20, false}};
    t.rows = {{Value("Ann")}};
    // A genuine one-table Jet 4 file whose bytes serve as the body of every case below.
    ASSERT_TRUE(mdbfixture::writeMdb(sound, Version::Jet4, {t}));
    QFile s(sound);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    const QByteArray jet4 = s.readAll();
    struct Case {
        const char* name;
        const char* id;
        char version;
    };
    // The later id with version byte 2 under .mdb, the later id with version 3 under .accdb, and
    // the Jet id with version 2 are all expected to be refused with the same message.
    for (const Case& c : {Case{"renamed.mdb", "Standard ACE DB", 2}, Case{"later.accdb", "Standard ACE DB", 3},
                          Case{"versioned.mdb", "Standard Jet DB", 2}}) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        // Only the header bytes are rewritten on a copy, so the refusal can come from nothing but
        // the header; the body remains a readable Jet 4 file.
        QByteArray b = jet4;
        b.replace(4, 15, c.id);
        b[0x14] = c.version;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        f.close();
        const QString said =
            QStringLiteral("'%1' is an Access 2007 or later database; save it in Access 2000-2003 format").arg(file);
        // Listing the tables and reading one must both refuse with the identical description.
        for (const auto& read : std::initializer_list<std::function<void()>>{[&] { drivers::mdbTables(file); },
                                                                              [&] { drivers::readMdbTable(file, t.name); }}) {
            try {
                read();
                ADD_FAILURE() << "no error";
            } catch (const jet::JetError& e) {
                EXPECT_EQ(e.description(), said);
            }
        }
    }
    // The untouched original still lists its table, so the header rewrites are the only difference
    // between it and the refused files.
    EXPECT_EQ(drivers::mdbTables(sound), QStringList{t.name});
}

} // namespace
