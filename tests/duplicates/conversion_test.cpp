// Convert and Clear Selection over tblSpecSearch1, and the filter of one
// duplicate group.
#include "duplicates/conversion.h"

#include "platform/jet/error.h"
#include "platform/jet/recordset.h"
#include "platform/jet/types.h"
#include "workdb.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using jet::Value;

// Each test gets a new work.db in its own temporary folder, with the work tables made by
// testdb::makeWorkTables.
class Conversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = jet::Database::open(dir.filePath(QStringLiteral("work.db")), true);
        testdb::makeWorkTables(db);
    }

    // Adds one row of tblSpecSearch1: two values, their counts and their Convert marks. Each value
    // is put inside a double-quoted SQL literal, so a value must not contain a double quote.
    // .arg(mark1, c2) fills %3 and %4 in one call. The counts are stored as quoted text, which is
    // why counts() compares strings.
    void pair(const QString& c1, int n1, const QString& c2, int n2, const QString& mark1 = {}, const QString& mark2 = {})
    {
        db.execute(QStringLiteral("INSERT INTO tblSpecSearch1 (Column1, Count1, Convert1, Column2, Count2, Convert2) "
                                  "VALUES (\"%1\", \"%2\", \"%3\", \"%4\", \"%5\", \"%6\")")
                       .arg(c1).arg(n1).arg(mark1, c2).arg(n2).arg(mark2),
                   jet::dbFailOnError);
    }

    // Reads one column of tblData as text in key order, so a test can compare both the values and
    // which record holds each one.
    QStringList column(const QString& name)
    {
        QStringList out;
        for (auto rs = db.openRecordset(QStringLiteral("SELECT [%1] FROM tblData ORDER BY LumacorPrimK").arg(name),
                                        jet::dbOpenSnapshot);
             !rs->eof(); rs->moveNext())
            out << rs->value(0).toString();
        return out;
    }

    // Reads the first matching row only, so each test keeps at most one pair with a given Column1.
    std::pair<QString, QString> counts(const QString& c1)
    {
        auto rs = db.openRecordset(QStringLiteral("SELECT Count1, Count2 FROM tblSpecSearch1 WHERE Column1=\"%1\"").arg(c1),
                                   jet::dbOpenSnapshot);
        return {rs->value(0).toString(), rs->value(1).toString()};
    }

    QTemporaryDir dir;
    jet::Database db;
};

TEST_F(Conversion, MarkedValuesTakeTheirPartnersAndTheCountsMove)
{
    struct Case {
        const char* mark1;
        const char* mark2;
        QStringList names;
        std::pair<QString, QString> counts;
    };
    // A mark on Column1 turns every Smyth into Smith and moves its count: Count1 drops to 0 and
    // Count2 becomes 1 + 3 = 4. A mark on Column2 works the other way, giving 4 and 0.
    const Case cases[] = {
        {"X", "", {"Smith", "Smith", "Smith", "Smith", "Jones"}, {"0", "4"}},
        {"", "X", {"Smyth", "Smyth", "Smyth", "Smyth", "Jones"}, {"4", "0"}},
        // Both sides: Column1's records go to Column2, then all of them back to Column1.
        {"X", "X", {"Smyth", "Smyth", "Smyth", "Smyth", "Jones"}, {"4", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mark1) + "/" + c.mark2);
        // The data and the pairs are rebuilt for each case, so one case's conversion cannot change
        // the next.
        if (db.hasTable(QStringLiteral("tblData")))
            db.execute(QStringLiteral("DROP TABLE tblData"));
        db.execute(QStringLiteral("DELETE FROM tblSpecSearch1"));
        testdb::makeData(db, {"[Name] TEXT(50)"}, {{"Smyth"}, {"Smith"}, {"Smith"}, {"Smith"}, {"Jones"}});
        pair("Smyth", 1, "Smith", 3, QString::fromLatin1(c.mark1), QString::fromLatin1(c.mark2));
        const neardup::ConversionResult r = neardup::convertMarkedPairs(db, QStringLiteral("Name"));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.message, QLatin1String(neardup::kConversionSucceeded));
        EXPECT_EQ(column(QStringLiteral("Name")), c.names);
        EXPECT_EQ(counts(QStringLiteral("Smyth")), c.counts);

        // The marks stay; a second Convert finds nothing left to move.
        ASSERT_TRUE(neardup::convertMarkedPairs(db, QStringLiteral("Name")).ok);
        EXPECT_EQ(column(QStringLiteral("Name")), c.names);
        EXPECT_EQ(counts(QStringLiteral("Smyth")), c.counts);
    }
}

// The LONG column matches the texts "1234" and "1254" by value. Record 1 becomes 1254, and 99 is
// in no pair, so it stays.
TEST_F(Conversion, NumberColumnsCompareThroughTheirType)
{
    testdb::makeData(db, {"[Code] LONG", "[Name] TEXT(50)"}, {{1234, "a"}, {1254, "b"}, {1254, "c"}, {99, "d"}});
    pair("1234", 1, "1254", 2, "X");
    ASSERT_TRUE(neardup::convertMarkedPairs(db, QStringLiteral("Code")).ok);
    EXPECT_EQ(column(QStringLiteral("Code")), (QStringList{"1254", "1254", "1254", "99"}));
}

// Each number type compares the pair's text with its values as the column
// stores them: a Single keeps 0.16 as the shortest decimal of its float, so
// its cast must give that decimal too, or no row would match and the
// conversion would claim success having changed nothing.
TEST_F(Conversion, EveryNumberTypeFindsItsValuesAsStored)
{
    // For each type, "wrong" fills records 1 and 3 and "right" fills record 2. After conversion
    // all three hold "right", and the counts become 0 and 2 + 1 = 3. The record holding 7 is never
    // touched.
    const struct { const char* type; const char* wrong; const char* right; } cases[] = {
        {"SINGLE", "0.16", "0.15"}, {"DOUBLE", "0.16", "0.15"}, {"CURRENCY", "0.16", "0.15"},
        {"BYTE", "16", "15"}, {"SHORT", "16", "15"}, {"LONG", "16", "15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        if (db.hasTable(QStringLiteral("tblData")))
            db.execute(QStringLiteral("DROP TABLE tblData"));
        db.execute(QStringLiteral("DELETE FROM tblSpecSearch1"));
        const QString wrong = QString::fromLatin1(c.wrong), right = QString::fromLatin1(c.right);
        testdb::makeData(db, {QStringLiteral("[N] %1").arg(QLatin1String(c.type))},
                         {{Value(wrong)}, {Value(right)}, {Value(wrong)}, {Value("7")}});
        // Counts 2 and 1 agree with the data, so the conversion's check that all counted records
        // were found succeeds.
        pair(wrong, 2, right, 1, QStringLiteral("X"));
        const neardup::ConversionResult r = neardup::convertMarkedPairs(db, QStringLiteral("N"));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.message, QLatin1String(neardup::kConversionSucceeded));
        EXPECT_EQ(column(QStringLiteral("N")), (QStringList{right, right, right, "7"}));
        EXPECT_EQ(counts(wrong), (std::pair<QString, QString>{"0", "3"}));

        // A pair whose records the column no longer holds as counted: the
        // conversion is undone and says so.
        db.execute(QStringLiteral("DELETE FROM tblSpecSearch1"));
        // The pair claims 2 records hold 7, but only one does. The found count falls short, so the
        // update is rolled back and the message quotes both numbers.
        pair(QStringLiteral("7"), 2, right, 3, QStringLiteral("X"));
        const neardup::ConversionResult short_ = neardup::convertMarkedPairs(db, QStringLiteral("N"));
        EXPECT_FALSE(short_.ok);
        EXPECT_EQ(short_.message, QStringLiteral("Only 1 of the 2 records holding the marked values were found in the "
                                                 "column [N]. Nothing was converted."));
        EXPECT_EQ(column(QStringLiteral("N")), (QStringList{right, right, right, "7"}));
        // The counts stay as inserted, 2 and 3, because nothing was converted.
        EXPECT_EQ(counts(QStringLiteral("7")), (std::pair<QString, QString>{"2", "3"}));
    }
}

// Date and Yes/No columns compare through CDATE and CBOOL: the pair texts are
// the values as the search wrote them (the engine's text of each value).
TEST_F(Conversion, DateAndYesNoColumnsCompareThroughTheirCasts)
{
    testdb::makeData(db, {"[Born] DATETIME", "[Member] YESNO", "[Name] TEXT(50)"},
                     {{jet::Value(jet::DateTime{37623.0}), true, "a"},    // 1/2/2003
                      {jet::Value(jet::DateTime{37624.5}), false, "b"},   // 1/3/2003 12:00:00 PM
                      {jet::Value(jet::DateTime{37624.5}), false, "c"},
                      {jet::Value(), true, "d"}});
    // The two 12:00 PM records become 1/2/2003, matching record 1. The Null date matches neither
    // text and reads back empty.
    pair("1/3/2003 12:00:00 PM", 2, "1/2/2003", 1, "X");
    const auto dates = neardup::convertMarkedPairs(db, QStringLiteral("Born"));
    ASSERT_TRUE(dates.ok) << dates.message.toStdString();
    EXPECT_EQ(column(QStringLiteral("Born")), (QStringList{"1/2/2003", "1/2/2003", "1/2/2003", ""}));

    db.execute(QStringLiteral("DELETE FROM tblSpecSearch1"), jet::dbFailOnError);
    // Texts "0" and "-1" are the engine's text for No and Yes. Marking Column1 turns the two No
    // records into Yes, so all four read True.
    pair("0", 2, "-1", 2, "X");
    const auto flags = neardup::convertMarkedPairs(db, QStringLiteral("Member"));
    ASSERT_TRUE(flags.ok) << flags.message.toStdString();
    EXPECT_EQ(column(QStringLiteral("Member")), (QStringList{"True", "True", "True", "True"}));

    // A pair text the cast cannot read fails inside the savepoint: nothing changes.
    db.execute(QStringLiteral("DELETE FROM tblSpecSearch1"), jet::dbFailOnError);
    // "soon" cannot be cast to a date, so the engine's own type error becomes the message.
    pair("soon", 1, "1/2/2003", 3, "X");
    const auto refused = neardup::convertMarkedPairs(db, QStringLiteral("Born"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("Data type mismatch in criteria expression."));
    // The dates are as the first conversion left them: the failed one changed nothing.
    EXPECT_EQ(column(QStringLiteral("Born")), (QStringList{"1/2/2003", "1/2/2003", "1/2/2003", ""}));
}

TEST_F(Conversion, NothingMarkedOrAFailureChangesNothing)
{
    // Two records whose When cells are all Null; the DATETIME column is used later as a column
    // that cannot be compared with text.
    testdb::makeData(db, {"[Name] TEXT(50)", "[When] DATETIME"}, {{"Smyth", Value()}, {"Smith", Value()}});
    pair("Smyth", 1, "Smith", 1, "X");
    // clearMarks removes the X inserted just above, so nothing is left to convert.
    neardup::clearMarks(db);
    neardup::ConversionResult r = neardup::convertMarkedPairs(db, QStringLiteral("Name"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QLatin1String(neardup::kNothingToConvert));

    // Both sides are marked again so that every step of the conversion would run.
    db.execute(QStringLiteral("UPDATE tblSpecSearch1 SET Convert1='X', Convert2='X'"));
    for (int failAt = 2; failAt <= 4; ++failAt) {
        SCOPED_TRACE(failAt);
        neardup::ConversionOptions o;
        // The hook is called with each step number. Throwing at step 2, 3 or 4 must leave ok
        // false, carry the exception's text as the message, and leave the data and the counts as
        // they were.
        o.beforeStep = [failAt](int step) {
            if (step == failAt)
                throw std::runtime_error("disk full");
        };
        r = neardup::convertMarkedPairs(db, QStringLiteral("Name"), o);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QLatin1String("disk full"));
        EXPECT_EQ(column(QStringLiteral("Name")), (QStringList{"Smyth", "Smith"}));
        EXPECT_EQ(counts(QStringLiteral("Smyth")), (std::pair<QString, QString>{"1", "1"}));
    }

    // A column the engine cannot compare with text, and one that is not there.
    EXPECT_FALSE(neardup::convertMarkedPairs(db, QStringLiteral("When")).ok);
    EXPECT_FALSE(neardup::convertMarkedPairs(db, QStringLiteral("Nope")).ok);
    // Neither refused call touched the Name column.
    EXPECT_EQ(column(QStringLiteral("Name")), (QStringList{"Smyth", "Smith"}));
}

TEST_F(Conversion, GroupFilterFindsExactlyTheGroupsRecords)
{
    // The records get keys 1 to 8 in this order. Record 3 has an empty Name and record 4 a Null
    // one; record 5 differs from 4 only by Qty 0; record 6 holds a double quote that the filter
    // must escape.
    testdb::makeData(db, {"[Name] TEXT(50)", "[Qty] LONG", "[Born] DATETIME", "[Ok] YESNO"},
                     {
                         {"Ann", 5, jet::DateTime{30000.5}, true},
                         {"Ann", 5, jet::DateTime{30000.5}, true},
                         {"", Value(), Value(), false},
                         {Value(), Value(), Value(), false},
                         {Value(), 0, Value(), false},
                         {"Say \"hi\"", 1, Value(), Value()},
                         // A time with milliseconds, shown as the second after it.
                         {"Bo", 2, jet::DateTime{30000.5 + 700 / 86400000.0}, true},
                         {"Bo", 2, jet::DateTime{30000.5 + 700 / 86400000.0}, true},
                     });
    // Each column comes with its type, so groupFilter can write a term that suits the type, for
    // example for dates and Null numbers.
    const std::vector<dupes::Column> cols = {
        {"Name", jet::dbText}, {"Qty", jet::dbLong}, {"Born", jet::dbDate}, {"Ok", jet::dbBoolean}};
    struct Case {
        std::vector<Value> values;
        std::vector<qint64> keys;
    };
    // Each case lists one group's values and the keys its filter must find, no more and no fewer.
    const Case cases[] = {
        {{"Ann", 5, jet::DateTime{30000.5}, true}, {1, 2}},
        // An empty text cell is Null or ""; an empty number cell is only Null.
        {{Value(), Value(), Value(), false}, {3, 4}},
        {{"Say \"hi\"", 1, Value(), Value()}, {6}},
        {{"Bo", 2, jet::DateTime{30000.5 + 700 / 86400000.0}, true}, {7, 8}},
    };
    for (const Case& c : cases) {
        const QString where = dupes::groupFilter(cols, c.values);
        SCOPED_TRACE(where.toStdString());
        // Each term ends in a blank, so the joins read "  AND ".
        EXPECT_EQ(where.count(QLatin1String("  AND ")), 3);
        EXPECT_EQ(testdb::longs(db, QStringLiteral("SELECT LumacorPrimK FROM tblData WHERE ") + where), c.keys);
    }
    // A single column gives one term and no join.
    EXPECT_EQ(dupes::groupFilter({{"Name", jet::dbText}}, {Value("Ann")}).count(QLatin1String("  AND ")), 0);
}

} // namespace
