/*
 * Tests runCaseConversion over a list built by listfixture from a handful of names. They check
 * that each mode converts only the rows that the pattern or the all flag selects, and that the
 * result reports the outcome, the message and, for Proper Case, the count of rows written. Other
 * cases check refused columns, an empty selection, one-to-one character mapping and cancellation.
 * Most cases build a fresh database, so no conversion sees the results of an earlier one.
 */
#include "cleaning/case_run.h"

#include "list_fixture.h"

#include <gtest/gtest.h>

using namespace cleaning;
using listfixture::Row;

namespace {

// Puts the same value in the first two fields of a Row and leaves the other three null.
Row named(std::optional<QString> name) { return Row{name, name, std::nullopt, std::nullopt, std::nullopt}; }

// Covers a null and an empty value, accented letters, a value already in Proper Case, the
// exception words, both prefixes and an embedded double quote.
const std::vector<std::optional<QString>> kNames = {
    u"john mcdonald"_qs, u"ANNA O'NEIL"_qs, std::nullopt, u""_qs, u"\u00E9mile z\u00F6LLER"_qs,
    u"Already Proper"_qs, u"ibm usa"_qs, u"alpha"_qs, u"O\"Brien smith"_qs,
};

class CaseRun : public listfixture::ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        db = open(QStringLiteral("work.sys"));
        std::vector<Row> rows;
        for (const auto& n : kNames)
            rows.push_back(named(n));
        listfixture::makeList(db, rows);
    }

    // Always targets the Name column, with the prefixes Mc and O' and the exceptions IBM and USA;
    // with all true every row is taken and the pattern is ignored.
    CaseRequest request(CaseMode mode, const QString& pattern = QString(), bool all = true) const
    {
        return CaseRequest{QStringLiteral("Name"), mode, pattern, all, {u"Mc"_qs, u"O'"_qs}, {u"IBM"_qs, u"USA"_qs}};
    }

    jet::Database db;
};

TEST_F(CaseRun, ConvertsTheSelectedValuesOnly)
{
    const QString null = QStringLiteral("<null>");
    const struct {
        CaseMode mode;
        QString pattern;
        bool all;
        QStringList expected;
        // A value of -1 skips the count check. For Proper over every row it is 6: null, the empty
        // value and "Already Proper" already match their converted form.
        qint64 changed;   // Proper Case: rows written back
    } cases[] = {
        {CaseMode::Upper, {}, true,
         {u"JOHN MCDONALD"_qs, u"ANNA O'NEIL"_qs, null, u""_qs, u"\u00C9MILE Z\u00D6LLER"_qs, u"ALREADY PROPER"_qs,
          u"IBM USA"_qs, u"ALPHA"_qs, u"O\"BRIEN SMITH"_qs}, -1},
        // A pattern with the answer Yes still takes every row.
        {CaseMode::Lower, u"a*"_qs, true,
         {u"john mcdonald"_qs, u"anna o'neil"_qs, null, u""_qs, u"\u00E9mile z\u00F6ller"_qs, u"already proper"_qs,
          u"ibm usa"_qs, u"alpha"_qs, u"o\"brien smith"_qs}, -1},
        {CaseMode::Upper, u"a*"_qs, false,
         {u"john mcdonald"_qs, u"ANNA O'NEIL"_qs, null, u""_qs, u"\u00E9mile z\u00F6LLER"_qs, u"ALREADY PROPER"_qs,
          u"ibm usa"_qs, u"ALPHA"_qs, u"O\"Brien smith"_qs}, -1},
        {CaseMode::Proper, {}, true,
         {u"John McDonald"_qs, u"Anna O'Neil"_qs, null, u""_qs, u"\u00C9mile Z\u00F6ller"_qs, u"Already Proper"_qs,
          u"IBM USA"_qs, u"Alpha"_qs, u"O\"Brien Smith"_qs}, 6},
        // The filter's double quote is doubled into the literal, not a break out of it.
        {CaseMode::Proper, u"O\"B*"_qs, false,
         {u"john mcdonald"_qs, u"ANNA O'NEIL"_qs, null, u""_qs, u"\u00E9mile z\u00F6LLER"_qs, u"Already Proper"_qs,
          u"ibm usa"_qs, u"alpha"_qs, u"O\"Brien Smith"_qs}, 1},
    };
    // The "a*" case with all false shows a pattern that ignores letter case: it selects "ANNA
    // O'NEIL", "Already Proper" and "alpha", and leaves "émile zöLLER" alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        // The file name comes from the case's index in the array, so every case starts from kNames
        // unconverted.
        jet::Database fresh = open(QStringLiteral("case%1.sys").arg(&c - cases));
        std::vector<Row> rows;
        for (const auto& n : kNames)
            rows.push_back(named(n));
        listfixture::makeList(fresh, rows);
        const CaseResult r = runCaseConversion(fresh, request(c.mode, c.pattern, c.all));
        ASSERT_EQ(r.outcome, CaseOutcome::Done) << r.message.toStdString();
        EXPECT_EQ(r.message, u"Conversion Successful."_qs);
        EXPECT_EQ(listfixture::column(fresh, QStringLiteral("Name")), c.expected);
        // Only Proper Case reports how many rows it wrote back.
        if (c.changed >= 0) {
            EXPECT_EQ(r.changed, c.changed);
        }
        // The other text columns are never touched.
        EXPECT_EQ(listfixture::column(fresh, QStringLiteral("Notes")), listfixture::column(db, QStringLiteral("Notes")));
    }
}

// A text shaped like a stored date is text: UPPERCASE and lowercase leave it
// as it is, and a pattern finds it by its own characters.
TEST_F(CaseRun, TextShapedLikeAStoredDateStaysItsText)
{
    const std::vector<std::optional<QString>> stamps = {u"2003-01-02 00:00:00"_qs, u"2004-05-06 07:08:09"_qs,
                                                        u"abc"_qs};
    for (const auto& [mode, pattern, expected] :
         {std::tuple{CaseMode::Upper, QString(), QStringList{u"2003-01-02 00:00:00"_qs, u"2004-05-06 07:08:09"_qs, u"ABC"_qs}},
          std::tuple{CaseMode::Lower, QString(), QStringList{u"2003-01-02 00:00:00"_qs, u"2004-05-06 07:08:09"_qs, u"abc"_qs}},
          std::tuple{CaseMode::Upper, u"2003-*"_qs, QStringList{u"2003-01-02 00:00:00"_qs, u"2004-05-06 07:08:09"_qs, u"abc"_qs}}}) {
        SCOPED_TRACE(pattern.toStdString());
        // Mode and "pattern empty" together tell the three tuples apart, so each gets its own
        // file.
        jet::Database fresh = open(QStringLiteral("stamps%1%2.sys").arg(int(mode)).arg(pattern.isEmpty()));
        std::vector<Row> rows;
        for (const auto& n : stamps)
            rows.push_back(named(n));
        listfixture::makeList(fresh, rows);
        // The all flag is true exactly when no pattern is given. "2003-*" then selects only the
        // first stamp, and "abc" stays lower case.
        const CaseResult r = runCaseConversion(fresh, request(mode, pattern, pattern.isEmpty()));
        ASSERT_EQ(r.outcome, CaseOutcome::Done) << r.message.toStdString();
        EXPECT_EQ(listfixture::column(fresh, QStringLiteral("Name")), expected);
    }
}

TEST_F(CaseRun, OnlyATextColumnNamedExactlyQualifies)
{
    const QStringList before = listfixture::column(db, QStringLiteral("Name"));
    // These are other columns, a name differing only in case, the key column, the column box's
    // placeholder text and the empty name. Each must be refused with the same outcome and message
    // in both modes.
    const QString refused[] = {u"Notes"_qs, u"Age"_qs, u"Born"_qs, u"name"_qs, u"LumacorPrimK"_qs,
                               u"Please Choose a Column"_qs, u""_qs};
    for (const QString& column : refused) {
        for (CaseMode mode : {CaseMode::Upper, CaseMode::Proper}) {
            CaseRequest r = request(mode);
            r.column = column;
            const CaseResult result = runCaseConversion(db, r);
            EXPECT_EQ(result.outcome, CaseOutcome::NotText) << column.toStdString();
            EXPECT_EQ(result.message, u"Only text fields can be converted."_qs);
        }
    }
    // After all 14 refused attempts (7 names by 2 modes), the Name column must be exactly as it
    // was.
    EXPECT_EQ(listfixture::column(db, QStringLiteral("Name")), before);
}

TEST_F(CaseRun, EmptySelection)
{
    const QStringList before = listfixture::column(db, QStringLiteral("Name"));
    // Proper Case has no record to start on and says so, as a failure.
    const CaseResult proper = runCaseConversion(db, request(CaseMode::Proper, u"zz*"_qs, false));
    // Proper Case reports an empty selection as its own outcome, and ok() is false for it.
    EXPECT_EQ(proper.outcome, CaseOutcome::NothingSelected);
    EXPECT_FALSE(proper.ok());
    // The statement of UPPERCASE simply changes nothing.
    const CaseResult upper = runCaseConversion(db, request(CaseMode::Upper, u"zz*"_qs, false));
    // UPPERCASE over the same empty selection still counts as Done.
    EXPECT_EQ(upper.outcome, CaseOutcome::Done);
    EXPECT_EQ(listfixture::column(db, QStringLiteral("Name")), before);
}

// Every mode maps one character to one, as the engine's UCase and LCase do:
// a character whose capital is two characters ("ß", the "ﬁ" ligature) stays
// as it is, so no value changes its length.
TEST_F(CaseRun, EveryModeMapsOneCharacterToOne)
{
    // Each value holds one character whose case mapping could be longer or special: the sharp s,
    // the fi ligature and a one-character digraph.
    const std::vector<std::optional<QString>> names = {u"Straße"_qs, u"\uFB01eld"_qs, u"ǆemal"_qs};
    const struct {
        CaseMode mode;
        QStringList expected;
    } cases[] = {
        {CaseMode::Upper, {u"STRAßE"_qs, u"\uFB01ELD"_qs, u"ǄEMAL"_qs}},
        {CaseMode::Lower, {u"straße"_qs, u"\uFB01eld"_qs, u"ǆemal"_qs}},
        {CaseMode::Proper, {u"Straße"_qs, u"\uFB01eld"_qs, u"Ǆemal"_qs}},
    };
    for (const auto& c : cases) {
        jet::Database fresh = open(QStringLiteral("one%1.sys").arg(&c - cases));
        std::vector<Row> rows;
        for (const auto& n : names)
            rows.push_back(named(n));
        listfixture::makeList(fresh, rows);
        const CaseResult r = runCaseConversion(fresh, request(c.mode));
        ASSERT_EQ(r.outcome, CaseOutcome::Done) << r.message.toStdString();
        EXPECT_EQ(listfixture::column(fresh, QStringLiteral("Name")), c.expected) << int(c.mode);
    }
}

// Stops the run once the first rows have been written.
class StopAfterFirst : public common::Progress {
public:
    void start(qint64 total) override { total_ = total; }
    void step(qint64 done) override { steps_.push_back(done); }
    // Cancelling as soon as any step is recorded makes the run stop right after its first chunk is
    // written.
    bool cancelled() const override { return !steps_.empty(); }
    qint64 total_ = 0;
    std::vector<qint64> steps_;
};

TEST_F(CaseRun, CancelLeavesTheColumnAsItWas)
{
    jet::Database big = open(QStringLiteral("big.sys"));
    std::vector<Row> rows;
    for (int i = 0; i < 10000; ++i)
        rows.push_back(named(QStringLiteral("name %1").arg(i)));
    listfixture::makeList(big, rows);
    const QStringList before = listfixture::column(big, QStringLiteral("Name"));

    StopAfterFirst stop;
    // Proper Case is used because each "name i" differs from "Name i", so every row has to be
    // written.
    const CaseResult r = runCaseConversion(big, request(CaseMode::Proper), stop);
    EXPECT_EQ(r.outcome, CaseOutcome::Cancelled);
    EXPECT_EQ(r.message, u"Operation cancelled."_qs);
    EXPECT_EQ(stop.total_, 10000);
    // Exactly one step shows the stop was seen after the first chunk and no later.
    ASSERT_EQ(stop.steps_.size(), 1u);
    EXPECT_LT(stop.steps_[0], 10000);   // stopped part way, after a chunk was written
    // The chunk already written is gone, so a cancelled run leaves the column as it was before the
    // run.
    EXPECT_EQ(listfixture::column(big, QStringLiteral("Name")), before);

    // Run to its end, every row is converted, across the chunks.
    common::Progress quiet;
    const CaseResult done = runCaseConversion(big, request(CaseMode::Proper), quiet);
    ASSERT_TRUE(done.ok());
    // All 10000 rows change, since each starts with a lower-case "name".
    EXPECT_EQ(done.changed, 10000);
    QStringList expected;
    for (int i = 0; i < 10000; ++i)
        expected << QStringLiteral("Name %1").arg(i);
    EXPECT_EQ(listfixture::column(big, QStringLiteral("Name")), expected);
}

} // namespace
