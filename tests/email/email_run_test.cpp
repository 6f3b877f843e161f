/*
 * Exercises the e-mail column run and what builds on its results. validateColumn checks each
 * filled cell of one tblData column and writes one tblEMails row per cell under the cell's
 * LumacorPrimK. It trims padded cells last and returns counts, valid groups and invalid rows.
 * countsQuery, openCounts, the invalid list and the filters then read those tables, and the
 * correction calls refuse a run that isCurrent no longer accepts. The fixture builds tblData,
 * tblEMails and a Z_ccTLD holding uk and fr in a temporary work database, and fillValues keys the
 * rows 1..n in order. Many tests compare what is shown from the run's own rows with what the
 * engine's query gives.
 */
#include "email/email_run.h"
#include "email/settings_lists.h"

#include "common/general.h"
#include "email/address_check.h"
#include "email/column_run.h"
#include "email/counts_model.h"
#include "platform/jet/connection.h"
#include "platform/jet/database.h"
#include "platform/jet/error.h"

#include <QTemporaryDir>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <gtest/gtest.h>

using namespace email;

namespace {

QString q(const char* s)
{
    // Test literals are UTF-8, so multi-byte sequences in them become single characters.
    return QString::fromUtf8(s);
}

// com, net and org are generic; uk and fr are country codes.
DomainLists standardLists()
{
    // These codes match the rows SetUp puts in Z_ccTLD, so counts by country can join a code to
    // its name.
    return DomainLists({"com", "net", "org"}, {{"uk", "United Kingdom"}, {"fr", "France"}});
}

/// A recordset as a list shows it: a line of field names and types, then
/// each row as "a|b|c", Null shown as <null>.
QStringList listed(jet::Recordset& rs)
{
    QStringList out;
    QStringList head;
    // Each field's type number is part of the header, so two lists with equal values but
    // differently typed fields differ.
    for (int i = 0; i < rs.fieldCount(); ++i)
        head << rs.field(i).name + QLatin1Char(':') + QString::number(rs.field(i).type);
    out << head.join(QLatin1Char('|'));
    for (; !rs.eof(); rs.moveNext()) {
        QStringList row;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const jet::Value v = rs.value(i);
            row << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

/// A working database with tblData (Name, Email and a narrow Short column,
/// then the key) and the two e-mail work tables as the workbench makes them.
class EmailRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = jet::Database::open(dir.filePath(QStringLiteral("work.sys")), true);
        // No key yet: fillValues appends LumacorPrimK once the rows exist. Short is 16 characters
        // wide for the bulk-failure test, and Notes is a memo column for cells longer than any
        // address column.
        db.execute(QStringLiteral("CREATE TABLE tblData ([Name] TEXT(255), [Email] TEXT(255), [Short] TEXT(16), "
                                  "[Notes] LONGTEXT)"),
                   jet::dbFailOnError);
        // Each check result is one row keyed by the tblData key; the test of narrower tables drops
        // and remakes this table.
        db.execute(QStringLiteral(
                       "CREATE TABLE tblEMails (LumacorPrimK LONG, IsValid YESNO, Account TEXT(255), SubDomain TEXT(255), "
                       "Domain TEXT(255), Country TEXT(2), Suggest1 TEXT(255), Suggest2 TEXT(255), Suggest3 TEXT(255), "
                       "Suggest4 TEXT(255),  Suggest5 TEXT(255), CONSTRAINT pk PRIMARY KEY (LumacorPrimK));"),
                   jet::dbFailOnError);
        // The primary key is on the code; the counts-list test drops it to list a code twice.
        db.execute(QStringLiteral("CREATE TABLE Z_ccTLD (ccTLD TEXT(2), ccTLD_Name TEXT(255), CONSTRAINT pk PRIMARY KEY (ccTLD));"),
                   jet::dbFailOnError);
        db.execute(QStringLiteral("INSERT INTO Z_ccTLD (ccTLD, ccTLD_Name) VALUES ('uk', 'United Kingdom')"));
        db.execute(QStringLiteral("INSERT INTO Z_ccTLD (ccTLD, ccTLD_Name) VALUES ('fr', 'France')"));
    }
    void TearDown() override { db.close(); }

    /// Fills tblData's column with the values, Name "r1".."rn", in one
    /// transaction, and keys the table.
    void fillValues(const char* column, const std::vector<jet::Value>& cells)
    {
        // Writes through the connection's own prepared statement in one BEGIN and COMMIT. Each
        // value is bound rather than written into the SQL, so Null, numbers and zero characters
        // reach the cell as values.
        jet::Connection& c = db.connection();
        c.exec(QStringLiteral("BEGIN"));
        {
            jet::Stmt ins(&c, QStringLiteral("INSERT INTO tblData (Name, \"%1\") VALUES (?1, ?2)").arg(q(column)));
            int n = 0;
            for (const jet::Value& cell : cells) {
                ins.bind(1, jet::Value(QStringLiteral("r%1").arg(++n)));
                ins.bind(2, cell);
                // reset lets the one prepared statement take the next row's bindings.
                ins.step();
                ins.reset();
            }
        }
        c.exec(QStringLiteral("COMMIT"));
        // Every test follows writes made straight through the connection with bump. The suggestion
        // test leaves it out on purpose, and its run stays current.
        c.bump();
        // The auto-increment key is added after the rows, so it numbers them 1..n in insertion
        // order: key 1 is Name r1.
        db.appendField(QStringLiteral("tblData"),
                       jet::FieldDef{QStringLiteral("LumacorPrimK"), jet::dbLong, 4, jet::dbAutoIncrField, 0});
    }

    /// The same with text cells (nullptr for Null).
    void fill(const char* column, std::initializer_list<const char*> cells)
    {
        std::vector<jet::Value> values;
        for (const char* cell : cells)
            values.push_back(cell ? jet::Value(q(cell)) : jet::Value());
        fillValues(column, values);
    }

    EmailRun run(const QString& column = QStringLiteral("Email"))
    {
        // EXPECT rather than ASSERT: a failed run is reported with its error text, its run is
        // still returned, and the test goes on to its checks.
        RunResult r = validateColumn(db, column, lists, specials);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.run;
    }

    /// The rows of a query as "a|b|c" lines, Null shown as <null>.
    QStringList rows(const QString& sql)
    {
        QStringList out;
        // A snapshot recordset, read from the first row to eof. Null cells show as <null> so they
        // differ from empty text.
        auto rs = db.openRecordset(sql, jet::dbOpenSnapshot);
        while (!rs->eof()) {
            QStringList cells;
            for (int i = 0; i < rs->fieldCount(); ++i) {
                const jet::Value v = rs->value(i);
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            out << cells.join(QLatin1Char('|'));
            rs->moveNext();
        }
        return out;
    }

    QStringList emailsTable()
    {
        // Inner join: only cells that got a check row appear, in key order.
        return rows(QStringLiteral("SELECT D.Name, D.Email, E.IsValid, E.Suggest1 FROM tblData D "
                                   "INNER JOIN tblEMails E ON D.LumacorPrimK=E.LumacorPrimK ORDER BY D.LumacorPrimK"));
    }

    QStringList column(const char* name)
    {
        // Every row of tblData, with or without a check row, in key order.
        return rows(QStringLiteral("SELECT [%1] FROM tblData ORDER BY LumacorPrimK").arg(q(name)));
    }

    QTemporaryDir dir;
    jet::Database db;
    DomainLists lists = standardLists();
    // These are fields rather than constants, so a test may replace the lists before running, as
    // the oversized test does.
    QString specials = defaultSpecialChars();
};

} // namespace

TEST_F(EmailRunTest, RunWritesOneRowPerFilledCellAndTrimsTheCell)
{
    struct Case { const char* cell; const char* row; const char* cellAfter; };
    // Rows read IsValid|Account|SubDomain|Domain|Country|Suggest1. On a generic domain the country
    // is empty and the last label is the domain ("mail.example" and "com"). On a country code the
    // label before the code is the domain ("co" in co.uk, "example" in example.uk). The account is
    // lower-cased and loses its blank ("sdesk") while the cell keeps it. A blank cell still gets
    // an invalid row and becomes empty, and an unknown code (zz) keeps only the account. A missing
    // "@" or dot is suggested back.
    const Case cases[] = {
        {"  Sales.Desk@Mail.Example.COM ", "True|sales.desk|mail.example|com||<null>", "Sales.Desk@Mail.Example.COM"},
        {"sales@example.co.uk", "True|sales|example|co|uk|<null>", "sales@example.co.uk"},
        {"sales@example.uk", "True|sales||example|uk|<null>", "sales@example.uk"},
        {"s desk@example.fr", "True|sdesk||example|fr|<null>", "s desk@example.fr"},
        {"   ", "False|<null>|<null>|<null>|<null>|<null>", ""},
        {"infoexample.com", "False|<null>|<null>|<null>|<null>|info@example.com", "infoexample.com"},
        {"sales@examplecom", "False|sales|<null>|<null>|<null>|sales@example.com", "sales@examplecom"},
        {"sales@example.zz", "False|sales|<null>|<null>|<null>|<null>", "sales@example.zz"},
        {"a@@example.com", "False|<null>|<null>|<null>|<null>|<null>", "a@@example.com"},
        {" @example.com", "False||<null>|<null>|<null>|<null>", "@example.com"},
    };
    // Null and "" get no row.
    fill("Email", {cases[0].cell, cases[1].cell, nullptr, cases[2].cell, cases[3].cell, cases[4].cell, "",
                   cases[5].cell, cases[6].cell, cases[7].cell, cases[8].cell, cases[9].cell});

    // Of the twelve cells, Null and "" get no row, leaving ten. The last six cases are invalid.
    // Three cells are trimmed: case 0, case 4 (blanks to empty) and case 9.
    const EmailRun r = run();
    EXPECT_EQ(r.column, QStringLiteral("Email"));
    EXPECT_EQ(r.rows, 10);
    EXPECT_EQ(r.invalid, 6);
    EXPECT_EQ(r.trimmed, 3);
    EXPECT_EQ(r.oversized, 0);
    // The table has not changed since the run, so its results are current for that column.
    EXPECT_TRUE(isCurrent(db, r, QStringLiteral("Email")));

    const QStringList stored = rows(QStringLiteral(
        "SELECT D.Email, E.IsValid, E.Account, E.SubDomain, E.Domain, E.Country, E.Suggest1, E.Suggest2, E.Suggest3, "
        "E.Suggest4, E.Suggest5 FROM tblData D INNER JOIN tblEMails E ON D.LumacorPrimK=E.LumacorPrimK "
        "ORDER BY D.LumacorPrimK"));
    ASSERT_EQ(stored.size(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(cases[i].cell);
        EXPECT_EQ(stored[i], q(cases[i].cellAfter) + QLatin1Char('|') + q(cases[i].row)
                                 + QStringLiteral("|<null>|<null>|<null>|<null>"));
    }
    // Keys 3 and 7 hold the Null cell and the empty cell.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tblEMails WHERE LumacorPrimK IN (3, 7)")),
              QStringList{QStringLiteral("0")});
}

// The run takes the cells whose text the engine's length() finds filled,
// whatever the column's type: a number has digits, a text its characters up
// to the first zero character.
TEST_F(EmailRunTest, EveryFilledCellOfAnyTypeGetsARowAndNoOther)
{
    db.execute(QStringLiteral("ALTER TABLE tblData ADD COLUMN [Amount] DOUBLE"), jet::dbFailOnError);
    struct Case { jet::Value cell; const char* column; const char* row; };
    // The zero character shows the length rule. As the first character it makes the cell count as
    // empty, with no row. As the last character the cell is filled and checked, and the stored
    // cell keeps it (shown as <0>). Numbers are checked as their digits and are never valid. A
    // single blank is filled, trims to empty and is invalid.
    const Case cases[] = {
        {jet::Value(), "Amount", nullptr},
        {jet::Value(42), "Amount", "42|False"},
        {jet::Value(-0.5), "Amount", "-0.5|False"},
        {jet::Value(), "Email", nullptr},
        {jet::Value(QString()), "Email", nullptr},
        {jet::Value(QString(QChar(0)) + QStringLiteral("a@example.com")), "Email", nullptr},
        {jet::Value(QStringLiteral("a@example.com") + QChar(0)), "Email", "a@example.com<0>|False"},
        {jet::Value(QStringLiteral("a@example.com")), "Email", "a@example.com|True"},
        {jet::Value(QStringLiteral(" ")), "Email", "|False"},
    };
    // Each case is its own tblData row with its value in one column and Null in the other, so case
    // i is key i+1 in both runs.
    std::vector<jet::Value> amounts, emails;
    for (const Case& c : cases) {
        const bool amount = std::string(c.column) == "Amount";
        amounts.push_back(amount ? c.cell : jet::Value());
        emails.push_back(amount ? jet::Value() : c.cell);
    }
    fillValues("Email", emails);
    jet::Connection& conn = db.connection();
    {
        // Amount is set after fillValues has keyed the rows, matching each value to key i+1.
        jet::Stmt set(&conn, QStringLiteral("UPDATE tblData SET Amount = ?1 WHERE LumacorPrimK = ?2"));
        for (size_t i = 0; i < amounts.size(); ++i) {
            set.bind(1, amounts[i]);
            set.bind(2, jet::Value(static_cast<int>(i + 1)));
            set.step();
            set.reset();
        }
        conn.bump();
    }
    // Each run replaces the previous run's rows, so each column is compared alone.
    for (const char* column : {"Amount", "Email"}) {
        SCOPED_TRACE(column);
        const EmailRun r = run(q(column));
        QStringList expected;
        for (size_t i = 0; i < std::size(cases); ++i)
            if (std::string(cases[i].column) == column && cases[i].row)
                expected << QStringLiteral("%1|").arg(i + 1) + q(cases[i].row);
        QStringList stored = rows(QStringLiteral(
            "SELECT D.LumacorPrimK, D.[%1], E.IsValid FROM tblData D INNER JOIN tblEMails E "
            "ON D.LumacorPrimK=E.LumacorPrimK ORDER BY D.LumacorPrimK").arg(q(column)));
        for (QString& line : stored)
            line.replace(QChar(0), QStringLiteral("<0>"));
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(r.rows, expected.size());
    }
}

TEST_F(EmailRunTest, RunReplacesTheResultsOfTheLastColumn)
{
    fill("Email", {"a@example.com", "b@example.com", "bad"});
    jet::Connection& c = db.connection();
    c.exec(QStringLiteral("UPDATE tblData SET Notes = 'only@example.net' WHERE LumacorPrimK = 2"));
    c.bump();
    // The Email run writes three rows; the Notes run must leave only its own.
    run();
    // The column is named in lower case; the run reports it as tblData spells it.
    const EmailRun notes = run(QStringLiteral("notes"));
    EXPECT_EQ(notes.column, QStringLiteral("Notes"));
    EXPECT_EQ(notes.rows, 1);
    // Only key 2 has a Notes cell, and net is its generic domain.
    EXPECT_EQ(rows(QStringLiteral("SELECT LumacorPrimK, Domain FROM tblEMails")), QStringList{QStringLiteral("2|net")});
}

TEST_F(EmailRunTest, PartsTooLongForTheirColumnsAreStoredNull)
{
    // A memo column holds cells no address column could: the run keeps going
    // and stores Null where a value does not fit; a 255-character value fits.
    const QString acc255 = QString(255, u'a');
    const QString acc256 = QString(256, u'b');
    // The correction of "…@xxcom" adds a dot: from a 249-character account it
    // is 256 characters long, from a 248-character one exactly 255.
    const QString acc249 = QString(249, u'c');
    const QString acc248 = QString(248, u'd');
    struct Case { QString cell; QString row; };
    // Five cells, three of them oversized. The 256-character account is stored Null. The
    // 256-character correction is stored Null even though its row's account fits. The code "abc"
    // is accepted by the lists given below, but the two-character Country column cannot hold it.
    // The 255-character account and the 255-character correction both fit.
    const Case cases[] = {
        {acc255 + QStringLiteral("@example.com"), QStringLiteral("True|") + acc255 + QStringLiteral("|example|com||<null>")},
        {acc256 + QStringLiteral("@example.com"), QStringLiteral("True|<null>|example|com||<null>")},
        {acc249 + QStringLiteral("@xxcom"), QStringLiteral("False|") + acc249 + QStringLiteral("|<null>|<null>|<null>|<null>")},
        {acc248 + QStringLiteral("@xxcom"),
         QStringLiteral("False|") + acc248 + QStringLiteral("|<null>|<null>|<null>|") + acc248 + QStringLiteral("@xx.com")},
        // A country code too long for the country column (a hand-edited list).
        {QStringLiteral("ab@example.abc"), QStringLiteral("True|ab||example|<null>|<null>")},
    };
    // Only com is generic and abc is a country code, so example.abc checks as valid with "example"
    // as its domain.
    lists = DomainLists({"com"}, {{"abc", "Too long a code"}});
    std::vector<jet::Value> cells;
    for (const Case& k : cases)
        cells.push_back(jet::Value(k.cell));
    fillValues("Notes", cells);

    const EmailRun r = run(QStringLiteral("Notes"));
    EXPECT_EQ(r.rows, 5);
    EXPECT_EQ(r.oversized, 3);
    const QStringList stored = rows(QStringLiteral(
        "SELECT IsValid, Account, SubDomain, Domain, Country, Suggest1 FROM tblEMails ORDER BY LumacorPrimK"));
    ASSERT_EQ(stored.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored[i], cases[i].row) << "row " << i + 1;
}

TEST_F(EmailRunTest, ColumnChecksHoldAfterTheRunAndOnNarrowerColumns)
{
    // The run's own insert may go without the column checks only because its
    // values always meet them; a tblEMails with narrower columns keeps them,
    // and the checks are back on for every statement after the run.
    struct Case {
        const char* table;   // tblEMails as made by hand or an older version
        bool ok;
    };
    // None of these tables has Suggest2 to Suggest5, yet the run succeeds where the widths allow.
    // A one-character Country cannot hold "uk" and a three-character Account cannot hold "anna",
    // so those runs fail and leave the table empty. Memo columns take any length.
    const Case cases[] = {
        {"CREATE TABLE tblEMails (LumacorPrimK LONG, IsValid YESNO, Account TEXT(255), SubDomain TEXT(255), "
         "Domain TEXT(255), Country TEXT(2), Suggest1 TEXT(255), CONSTRAINT pk PRIMARY KEY (LumacorPrimK))",
         true},
        {"CREATE TABLE tblEMails (LumacorPrimK LONG, IsValid YESNO, Account TEXT(255), SubDomain TEXT(255), "
         "Domain TEXT(255), Country TEXT(1), Suggest1 TEXT(255), CONSTRAINT pk PRIMARY KEY (LumacorPrimK))",
         false},
        {"CREATE TABLE tblEMails (LumacorPrimK LONG, IsValid YESNO, Account TEXT(3), SubDomain TEXT(255), "
         "Domain TEXT(255), Country TEXT(2), Suggest1 TEXT(255), CONSTRAINT pk PRIMARY KEY (LumacorPrimK))",
         false},
        {"CREATE TABLE tblEMails (LumacorPrimK LONG, IsValid YESNO, Account LONGTEXT, SubDomain TEXT(255), "
         "Domain LONGTEXT, Country TEXT(2), Suggest1 TEXT(255), CONSTRAINT pk PRIMARY KEY (LumacorPrimK))",
         true},
    };
    fill("Email", {"anna@mail.example.uk", "bad"});
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(++n);
        db.execute(QStringLiteral("DROP TABLE tblEMails"), jet::dbFailOnError);
        db.execute(q(k.table), jet::dbFailOnError);
        const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials);
        EXPECT_EQ(r.ok, k.ok) << r.error.toStdString();
        const QStringList stored = rows(QStringLiteral("SELECT LumacorPrimK, Account, Country FROM tblEMails ORDER BY 1"));
        EXPECT_EQ(stored, k.ok ? QStringList({"1|anna|uk", "2|<null>|<null>"}) : QStringList()) << stored.join(' ').toStdString();
        jet::Connection& c = db.connection();
        // Whatever the run did, a later statement that breaks a width or a column's type must
        // still be refused.
        EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO tblEMails (LumacorPrimK, Country) VALUES (9, 'abc')")),
                     jet::JetError);
        EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO tblEMails (LumacorPrimK) VALUES ('nine')")), jet::JetError);
    }
}

TEST_F(EmailRunTest, PartsBeyondAsciiAreStoredAsTheyAre)
{
    // Accented letters, a character outside the first plane and a lone
    // surrogate half: each part reaches its column with the text the check gave.
    struct Case { QString cell; const char* row; };
    // Valid parts are lower-cased, accented letters too. A character beyond the first plane in the
    // account, or an accented letter in the domain, makes the address invalid, but the account is
    // still written as checked. The lone half's row is compared separately below.
    const Case cases[] = {
        {QStringLiteral("Jos\u00E9@Example.com"), "True|jos\u00E9|example|com|"},
        {QStringLiteral("Zo\u00EB@mail.shop.fr"), "True|zo\u00EB|mail|shop|fr"},
        {QString::fromUtf8("a\xF0\x9F\x98\x80" "b@example.com"), "False|a\xF0\x9F\x98\x80" "b|<null>|<null>|<null>"},
        {QStringLiteral("ab@ex\u00E4mple.com"), "False|ab|<null>|<null>|<null>"},
        {QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y@example.com"), nullptr},
    };
    std::vector<jet::Value> cells;
    for (const Case& k : cases)
        cells.push_back(jet::Value(k.cell));
    fillValues("Email", cells);
    run();
    const QStringList stored = rows(QStringLiteral("SELECT IsValid, Account, SubDomain, Domain, Country FROM tblEMails "
                                                   "ORDER BY LumacorPrimK"));
    ASSERT_EQ(stored.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stored[i], QString::fromUtf8(cases[i].row)) << "row " << i + 1 << " " << stored[i].toStdString();
    // The lone half is stored as the engine stores any such text.
    jet::Stmt s(&db.connection(), QStringLiteral("SELECT Account = ?1 FROM tblEMails WHERE LumacorPrimK = 5"));
    const QString expected = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
    // The expected text takes a UTF-8 round trip, and the engine's own = compares it with the
    // stored account. The test therefore does not depend on what the round trip makes of the half.
    s.bind(1, jet::Value(QString::fromUtf8(expected.toUtf8())));
    ASSERT_TRUE(s.step());
    // 1 means the two texts are equal.
    EXPECT_EQ(s.int64(0), 1) << stored[4].toStdString();
}

TEST_F(EmailRunTest, FailedRunChangesNothing)
{
    fill("Email", {" a@example.com", "bad", "c@example.com "});
    const EmailRun first = run();
    // Trim the cells back to padded ones, then make every later write of
    // tblData fail: the run's trim comes last, after all of tblEMails is written.
    jet::Connection& c = db.connection();
    c.exec(QStringLiteral("UPDATE tblData SET Email = ' x@example.com' WHERE LumacorPrimK = 1"));
    // With row 1 padded again and row 3's check deleted, tblEMails differs from what the run would
    // write, so a rollback is visible.
    c.exec(QStringLiteral("DELETE FROM tblEMails WHERE LumacorPrimK = 3"));
    // Any UPDATE of tblData now aborts. The run gets through writing tblEMails and fails at its
    // trim, and that failure must take back those writes too.
    c.exec(QStringLiteral("CREATE TRIGGER qb_test_fail BEFORE UPDATE ON tblData BEGIN SELECT RAISE(ABORT, 'forced failure'); END"));
    c.bump();
    const QStringList before = emailsTable();
    const QStringList cellsBefore = column("Email");

    const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.error.contains(QStringLiteral("forced failure"))) << r.error.toStdString();
    EXPECT_EQ(emailsTable(), before);
    EXPECT_EQ(column("Email"), cellsBefore);
    // tblData was edited after the first run, so the first run's results are no longer current.
    EXPECT_FALSE(isCurrent(db, first, QStringLiteral("Email")));

    // A column that does not exist fails too, with a message, and leaves the earlier rows.
    const RunResult missing = validateColumn(db, QStringLiteral("Mail"), lists, specials);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_EQ(emailsTable(), before);
}

TEST_F(EmailRunTest, CancelledRunRollsBackAndReportsProgress)
{
    // Cancels as soon as the run reports any progress, so the run stops after its start and at
    // least one step.
    struct StopAtOnce : common::Progress {
        void start(qint64 total) override { started = total; }
        void step(qint64 done) override { last = done; }
        bool cancelled() const override { return last > 0; }
        qint64 started = -1, last = 0;
    } stop;
    std::vector<jet::Value> cells;
    // Every cell is padded, so any trim that was kept would show in the count below.
    for (int i = 0; i < 5000; ++i)
        cells.push_back(jet::Value(QStringLiteral(" u%1@example.com").arg(i)));
    fillValues("Email", cells);

    const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials, stop);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(stop.started, 5000);
    EXPECT_GT(stop.last, 0);
    // Jet's LIKE uses * as its wildcard: all 5000 cells still begin with a blank, and tblEMails is
    // empty.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tblEMails")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tblData WHERE Email LIKE ' *'")), QStringList{QStringLiteral("5000")});
}

TEST_F(EmailRunTest, CountsGroupTheValidAddressesByTheTickedParts)
{
    // Six valid addresses, the double quote in o"neil included; the last two are invalid (an
    // unknown code, and no @).
    fill("Email", {"ann@example.com", "bob@example.com", "ann@mail.example.com", "cara@shop.co.uk", "dan@shop.fr",
                   "o\"neil@example.com", "bad@example.zz", "broken"});
    run();
    struct Case { std::vector<int> ticks; std::vector<std::pair<int, const char*>> filters; bool filtered; QStringList expected; };
    const Case cases[] = {
        // No part: one row, the number of valid addresses.
        {{}, {}, false, {"6"}},
        {{3}, {}, false, {"co|1", "com|4", "shop|1"}},
        {{2, 3}, {}, false, {"example|com|3", "mail.example|com|1", "shop|co|1", "|shop|1"}},
        // Generic domains have an empty code and count under 'USA'.
        {{4}, {}, false, {"|USA|4", "fr|France|1", "uk|United Kingdom|1"}},
        {{1}, {{1, "a*"}}, true, {"ann|2"}},
        // A double quote in a pattern is doubled for the engine.
        {{1}, {{1, "o\"*"}}, true, {"o\"neil|1"}},
        {{4}, {{5, "U*"}}, true, {"|USA|4", "uk|United Kingdom|1"}},
        // A filter box of an unticked part is not read.
        {{3}, {{1, "zzz"}}, false, {"co|1", "com|4", "shop|1"}},
    };
    for (const Case& k : cases) {
        CountsChoice choice;
        for (int t : k.ticks)
            choice.ticked[size_t(t)] = true;
        for (const auto& [box, text] : k.filters)
            choice.filter[size_t(box)] = q(text);
        const QString sql = countsQuery(choice);
        SCOPED_TRACE(sql.toStdString());
        // A choice counts as filtered only when a ticked part's box holds a pattern, as the last
        // case shows.
        EXPECT_EQ(countsFiltered(choice), k.filtered);
        QStringList got = rows(sql), expected = k.expected;
        // Both sides are sorted because the query sets no order.
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected);
    }
}

TEST_F(EmailRunTest, CountsListGivesTheRowsOfItsQuery)
{
    // The counts list may count the parts ahead of its query; whatever the
    // parts hold (spellings that differ only in case, Null and empty parts,
    // invalid rows, codes missing from Z_ccTLD or listed twice in it) it shows
    // exactly the query's rows, fields and order.
    struct Row { int valid; const char* account; const char* sub; const char* domain; const char* country; };
    // valid is -1 for true and 0 for false. The rows include a Null sub-domain, a Null country, a
    // code (zz) missing from Z_ccTLD and an invalid row (fay).
    const std::vector<Row> plain = {
        {-1, "ann", "", "example", ""},   {-1, "bob", "", "example", ""},   {-1, "cy", "mail", "example", "uk"},
        {-1, "dee", nullptr, "shop", "fr"}, {-1, "eve", "", "shop", "fr"},   {0, "fay", "", "example", "uk"},
        {-1, "gus", "", "zone", "zz"},    {-1, "hal", "", "zone", nullptr}, {-1, "ann", "", "shop", "uk"},
    };
    std::vector<Row> mixed = plain;
    // Variants of existing groups that differ only in case: Ann at Example/UK, and ivy's "Mail"
    // sub-domain.
    mixed.push_back({-1, "Ann", "", "Example", "UK"});
    mixed.push_back({-1, "ivy", "Mail", "example", "Uk"});
    mixed.push_back({-1, "jo", "mail", "example", "uk"});
    struct Case {
        const std::vector<Row>* rows;
        bool twiceListed;   // Z_ccTLD without its key, "uk" listed twice
        std::vector<int> ticks;
        std::vector<std::pair<int, const char*>> filters;
        CountsSort sort;
    };
    // Sort is {column, descending}. The twiceListed cases come last because the keyless Z_ccTLD
    // they make is never put back.
    const Case cases[] = {
        {&plain, false, {3}, {}, {0, false}},
        {&plain, false, {3}, {}, {1, true}},
        {&plain, false, {2, 3}, {}, {2, true}},
        {&plain, false, {4}, {}, {1, false}},
        {&plain, false, {2, 3, 4}, {}, {4, true}},
        {&plain, false, {3, 4}, {{3, "*o*"}, {5, "U*"}}, {0, false}},
        {&plain, false, {1, 3}, {}, {0, false}},
        {&plain, false, {}, {}, {0, false}},
        {&mixed, false, {3}, {}, {0, false}},
        {&mixed, false, {2, 3, 4}, {}, {3, true}},
        {&mixed, false, {4}, {{4, "u*"}}, {2, false}},
        {&mixed, false, {1, 2, 3, 4}, {}, {4, true}},
        {&plain, true, {3, 4}, {}, {0, false}},
        {&plain, true, {4}, {}, {2, true}},
    };
    jet::Connection& c = db.connection();
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(++n);
        // Each case writes its own rows straight into tblEMails; no run is made.
        c.exec(QStringLiteral("DELETE FROM tblEMails"));
        {
            jet::Stmt ins(&c, QStringLiteral("INSERT INTO tblEMails (LumacorPrimK, IsValid, Account, SubDomain, Domain, "
                                             "Country) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
            int key = 0;
            for (const Row& r : *k.rows) {
                ins.bindInt(1, ++key);
                ins.bindInt(2, r.valid);
                const char* texts[] = {r.account, r.sub, r.domain, r.country};
                for (int i = 0; i < 4; ++i)
                    ins.bind(i + 3, texts[i] ? jet::Value(q(texts[i])) : jet::Value());
                ins.step();
                ins.reset();
            }
        }
        if (k.twiceListed) {
            db.execute(QStringLiteral("DROP TABLE Z_ccTLD"), jet::dbFailOnError);
            db.execute(QStringLiteral("CREATE TABLE Z_ccTLD (ccTLD TEXT(2), ccTLD_Name TEXT(255))"), jet::dbFailOnError);
            db.execute(QStringLiteral("INSERT INTO Z_ccTLD (ccTLD, ccTLD_Name) VALUES ('uk', 'United Kingdom')"));
            db.execute(QStringLiteral("INSERT INTO Z_ccTLD (ccTLD, ccTLD_Name) VALUES ('UK', 'Great Britain')"));
            db.execute(QStringLiteral("INSERT INTO Z_ccTLD (ccTLD, ccTLD_Name) VALUES ('fr', 'France')"));
        }
        c.bump();
        CountsChoice choice;
        for (int t : k.ticks)
            choice.ticked[size_t(t)] = true;
        for (const auto& [box, text] : k.filters)
            choice.filter[size_t(box)] = q(text);
        // The engine's own rows for the sorted query are the expected list.
        const QString sql = sortedCountsQuery(countsQuery(choice), k.sort);
        SCOPED_TRACE(sql.toStdString());
        auto direct = db.openRecordset(sql, jet::dbOpenSnapshot);
        const QStringList expected = listed(*direct);
        // Closes the direct recordset before the list opens another.
        direct.reset();
        // openCounts is given the sort as a function applied to the query it builds.
        auto shown = openCounts(db, choice, [&](const QString& query) { return sortedCountsQuery(query, k.sort); });
        ASSERT_TRUE(shown);
        EXPECT_EQ(listed(*shown), expected);
        EXPECT_GT(expected.size(), 1);
        shown.reset();
        // The same list from the valid rows counted as a run writes them.
        std::map<std::array<std::optional<std::string>, 3>, qint64> counted;
        for (const Row& r : *k.rows) {
            if (r.valid == 0)
                continue;
            std::array<std::optional<std::string>, 3> parts;
            const char* texts[] = {r.sub, r.domain, r.country};
            for (int i = 0; i < 3; ++i)
                if (texts[i])
                    parts[size_t(i)] = texts[i];
            ++counted[parts];
        }
        ValidGroups groups;
        for (const auto& [parts, n] : counted)
            groups.push_back(ValidGroup{parts, n});
        // Given the groups, the list must still give exactly the query's rows.
        auto fromRun = openCounts(
            db, choice, [&](const QString& query) { return sortedCountsQuery(query, k.sort); }, &groups);
        ASSERT_TRUE(fromRun);
        EXPECT_EQ(listed(*fromRun), expected);
        fromRun.reset();
        // Neither way of opening the list removes tblEMails.
        EXPECT_TRUE(c.tables().contains(QStringLiteral("tblEMails"), Qt::CaseInsensitive));
    }
}

TEST_F(EmailRunTest, LongRunWritesEachCellsOwnResultAndCountsWhatItWrote)
{
    // Enough cells for many batches checked side by side: every row of
    // tblEMails must still be the check of its own cell, trims must land on
    // their own rows, and the run's counts must be those of what it wrote.
    const char* const shapes[] = {"user%1@example.com", " padded%1@shop.fr ", "bad%1@example.zz", "Mixed%1@Mail.Example.CO.UK",
                                  "nodomain%1", "x%1@EXAMPLE.com", "%1@sub.shop.fr", "a@@b%1.com", "tab%1@example.com\t"};
    const int count = 30011;
    std::vector<jet::Value> cells;
    for (int i = 0; i < count; ++i) {
        // Every 97th cell empty or Null: those get no row.
        const QString cell = i % 97 == 5 ? QString() : QString::fromLatin1(shapes[(i * 7) % 9]).arg(i % 500);
        cells.push_back(i % 194 == 5 ? jet::Value() : jet::Value(cell));
    }
    fillValues("Email", cells);
    const QStringList before = column("Email");

    const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    const QStringList written = rows(QStringLiteral("SELECT D.LumacorPrimK, E.IsValid, E.Account, E.SubDomain, E.Domain, "
                                                    "E.Country, E.Suggest1 FROM tblData D INNER JOIN tblEMails E ON "
                                                    "D.LumacorPrimK=E.LumacorPrimK ORDER BY D.LumacorPrimK"));
    QStringList expected;
    qint64 invalid = 0;
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] == QLatin1String("<null>") || before[i].isEmpty())
            continue;
        // Each expected row is checkEmail's result for the trimmed cell, built apart from the run.
        const EmailCheck k = checkEmail(trimBlanks(before[i]).toString(), lists, specials, true);
        invalid += !k.isValid;
        auto text = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("<null>"); };
        expected << QStringList{QString::number(i + 1), k.isValid ? QStringLiteral("True") : QStringLiteral("False"),
                                text(k.account), text(k.subDomain), text(k.domain), text(k.country), text(k.suggestion)}
                        .join(QLatin1Char('|'));
    }
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(r.run.rows, expected.size());
    EXPECT_EQ(r.run.invalid, invalid);
    // Each padded cell trimmed in its own row, every other cell as it was.
    const QStringList after = column("Email");
    ASSERT_EQ(after.size(), before.size());
    qint64 trimmed = 0;
    for (int i = 0; i < before.size(); ++i) {
        // Null stays Null. Every other cell must equal its trimmed text, and a cell whose text
        // changes counts as trimmed.
        const QString want = before[i] == QLatin1String("<null>") ? before[i] : trimBlanks(before[i]).toString();
        trimmed += want != before[i];
        EXPECT_EQ(after[i], want) << "row " << i + 1;
    }
    EXPECT_GT(trimmed, 0);
    EXPECT_EQ(r.run.trimmed, trimmed);

    const CountsSort sort{0, false};
    // For each set of ticks, the list from the run's groups must equal the list from tblEMails.
    for (const std::vector<int>& ticks : std::vector<std::vector<int>>{{3}, {2, 3}, {4}, {2, 3, 4}, {3, 4}}) {
        CountsChoice choice;
        for (int t : ticks)
            choice.ticked[size_t(t)] = true;
        auto sorted = [&](const QString& query) { return sortedCountsQuery(query, sort); };
        auto fromTable = openCounts(db, choice, sorted);
        auto fromRun = openCounts(db, choice, sorted, &r.groups);
        ASSERT_TRUE(fromTable && fromRun);
        QStringList a, b;
        for (auto* rs : {fromTable.get(), fromRun.get()}) {
            QStringList& out = rs == fromTable.get() ? a : b;
            while (!rs->eof()) {
                QStringList cells;
                for (int i = 0; i < rs->fieldCount(); ++i)
                    cells << rs->value(i).toString();
                out << cells.join(QLatin1Char('|'));
                rs->moveNext();
            }
        }
        EXPECT_GT(a.size(), 1);
        EXPECT_EQ(b, a);
    }
}

namespace {

/// A column's cells for many batches: addresses valid and not, padded ones
/// (trimmed by the run), and every 97th cell empty or Null (no row).
std::vector<jet::Value> manyCells(int count)
{
    const char* const shapes[] = {"user%1@example.com", " padded%1@shop.fr ", "bad%1@example.zz", "nodomain%1",
                                  "x%1@EXAMPLE.com", "a@@b%1.com"};
    std::vector<jet::Value> cells;
    cells.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // The same rule as the long test, over six shapes: index (i*7)%6 and number i%500.
        const QString cell = i % 97 == 5 ? QString() : QString::fromLatin1(shapes[(i * 7) % 6]).arg(i % 500);
        cells.push_back(i % 194 == 5 ? jet::Value() : jet::Value(cell));
    }
    return cells;
}

/// What a run must leave for cells (keys 1..n): each filled cell's check as
/// "key|valid|account|subdomain|domain|country|suggestion", then each cell of
/// tblData after the run as "key|cell".
QStringList expectedRun(const std::vector<jet::Value>& cells, const DomainLists& lists, const QString& specials)
{
    QStringList rows, after;
    // Checks are cached by trimmed text because the cells repeat.
    std::map<QString, QString> checked;
    auto text = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("<null>"); };
    for (size_t i = 0; i < cells.size(); ++i) {
        const QString key = QString::number(i + 1);
        // A Null cell gets no check row but still shows in tblData as <null>.
        if (cells[i].isNull()) {
            after << key + QStringLiteral("|<null>");
            continue;
        }
        const QString cell = cells[i].toString();
        const QString trimmed = trimBlanks(cell).toString();
        after << key + QLatin1Char('|') + trimmed;
        // An empty cell is listed in tblData but gets no check row. A blank cell is checked, since
        // only "" is skipped here.
        if (cell.isEmpty())
            continue;
        auto at = checked.find(trimmed);
        if (at == checked.end()) {
            const EmailCheck k = checkEmail(trimmed, lists, specials, true);
            // IsValid is -1 or 0, the numbers storedRun reads back with int64.
            at = checked.emplace(trimmed, QStringList{k.isValid ? QStringLiteral("-1") : QStringLiteral("0"),
                                                      text(k.account), text(k.subDomain), text(k.domain),
                                                      text(k.country), text(k.suggestion)}
                                              .join(QLatin1Char('|')))
                     .first;
        }
        rows << key + QLatin1Char('|') + at->second;
    }
    // Check rows come first, then one line per cell, the order storedRun gives.
    return rows + after;
}

/// tblEMails row by row, then the column of tblData, as expectedRun gives them.
QStringList storedRun(jet::Database& db, const char* column)
{
    QStringList out;
    jet::Connection& c = db.connection();
    auto cell = [](jet::Stmt& s, int i) {
        // Each part is read as text, with Null shown as <null>, to match expectedRun.
        const jet::Value v = s.value(i, jet::dbText);
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    };
    jet::Stmt e(&c, QStringLiteral("SELECT LumacorPrimK, IsValid, Account, SubDomain, Domain, Country, Suggest1 "
                                   "FROM tblEMails ORDER BY LumacorPrimK"));
    while (e.step()) {
        QStringList row{QString::number(e.int64(0)), QString::number(e.int64(1))};
        for (int i = 2; i < 7; ++i)
            row << cell(e, i);
        out << row.join(QLatin1Char('|'));
    }
    jet::Stmt d(&c, QStringLiteral("SELECT LumacorPrimK, [%1] FROM tblData ORDER BY LumacorPrimK").arg(q(column)));
    while (d.step())
        out << QString::number(d.int64(0)) + QLatin1Char('|') + cell(d, 1);
    return out;
}

} // namespace

// The run reads the column on a handle of its own while the connection
// writes, until the connection wants the file to itself; then the connection
// reads on from there. A page cache of a few pages makes it want the file
// after a few hundred rows are written, long before a list longer than any
// read-ahead is read: every cell is still checked once, in its own row.
TEST_F(EmailRunTest, RunReadsEveryCellWhenTheConnectionWantsTheFileToItself)
{
    const std::vector<jet::Value> cells = manyCells(150000);
    fillValues("Email", cells);
    // Ten pages of cache, so the connection needs the file long before the 150000 cells are read.
    db.connection().exec(QStringLiteral("PRAGMA cache_size = 10"));

    const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList expected = expectedRun(cells, lists, specials);
    const QStringList stored = storedRun(db, "Email");
    ASSERT_EQ(stored.size(), expected.size());
    EXPECT_EQ(stored, expected);
    // expectedRun adds one tblData line per cell; what remains is the check rows.
    EXPECT_EQ(r.run.rows, qint64(expected.size()) - qint64(cells.size()));
}

// Inside a transaction of the connection the list holds what the transaction
// changed, not yet in the file: the run checks those cells.
TEST_F(EmailRunTest, RunInsideATransactionChecksTheCellsAsTheTransactionLeftThem)
{
    std::vector<jet::Value> cells = manyCells(6000);
    fillValues("Email", cells);
    jet::Connection& c = db.connection();
    c.exec(QStringLiteral("BEGIN"));
    // Left uncommitted while the run works: the run must see these changes.
    c.exec(QStringLiteral("UPDATE tblData SET Email = 'changed' || LumacorPrimK || '@example.net' WHERE LumacorPrimK % 3 = 0"));
    c.bump();
    for (size_t i = 2; i < cells.size(); i += 3)
        cells[i] = jet::Value(QStringLiteral("changed%1@example.net").arg(i + 1));

    const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(storedRun(db, "Email"), expectedRun(cells, lists, specials));
    // Commits only after the run's results have been compared.
    c.exec(QStringLiteral("COMMIT"));
}

// A list may have columns named as the engine names the row number; the run
// reads past them, in more than one batch.
TEST_F(EmailRunTest, ColumnsNamedAsTheRowNumberDoNotStopTheRun)
{
    const std::vector<jet::Value> cells = manyCells(9000);
    const std::vector<QStringList> cases = {
        {QStringLiteral("rowid")},
        {QStringLiteral("ROWID"), QStringLiteral("_rowid_")},
        {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")},
    };
    for (const QStringList& names : cases) {
        SCOPED_TRACE(names.join(QLatin1Char(' ')).toStdString());
        // tblData is remade for each case with the extra columns, then filled and keyed again.
        db.execute(QStringLiteral("DROP TABLE tblData"), jet::dbFailOnError);
        QString defs = QStringLiteral("[Name] TEXT(255), [Email] TEXT(255)");
        for (const QString& n : names)
            defs += QStringLiteral(", [%1] TEXT(20)").arg(n);
        db.execute(QStringLiteral("CREATE TABLE tblData (%1)").arg(defs), jet::dbFailOnError);
        fillValues("Email", cells);

        const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(storedRun(db, "Email"), expectedRun(cells, lists, specials));
    }
}

// Thousands of groups, each of many rows, as a list of many sub-domains
// brings: the run's own counts stay those of the table it wrote.
TEST_F(EmailRunTest, RunCountsManyGroupsAsTheTableHoldsThem)
{
    std::vector<jet::Value> cells;
    for (int i = 0; i < 12000; ++i) {
        // i%3 picks the shape and i%1700 the host. Since 3 and 1700 share no factor, the pairs
        // repeat only every 5100 cells, so 12000 cells give 5100 groups, 1700 per shape. The
        // groups are host5.example under com, desk5 under shop.fr and shop5 under uk.
        const QString shape = i % 3 == 0 ? QStringLiteral("a%1@host%2.example.com")
            : i % 3 == 1                 ? QStringLiteral("b%1@desk%2.shop.fr")
                                         : QStringLiteral("c%1@shop%2.uk");
        cells.push_back(jet::Value(shape.arg(i).arg(i % 1700)));
    }
    fillValues("Email", cells);
    const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(r.groups.size(), 4000u);

    const CountsSort sort{0, false};
    auto sorted = [&](const QString& query) { return sortedCountsQuery(query, sort); };
    for (const std::vector<int>& ticks : std::vector<std::vector<int>>{{2, 3, 4}, {3}, {2}, {4}}) {
        CountsChoice choice;
        for (int t : ticks)
            choice.ticked[size_t(t)] = true;
        auto fromTable = openCounts(db, choice, sorted);
        auto fromRun = openCounts(db, choice, sorted, &r.groups);
        ASSERT_TRUE(fromTable && fromRun);
        const QStringList expected = listed(*fromTable);
        EXPECT_GT(expected.size(), 2);   // the names and at least two rows
        EXPECT_EQ(listed(*fromRun), expected);
    }
}

TEST_F(EmailRunTest, RefreshLeavesTheConnectionsReadSettingAsItFoundIt)
{
    fill("Email", {"ann@example.com", "broken", "cy@shop.fr"});
    jet::Connection& c = db.connection();
    auto mapLimit = [&] {
        jet::Stmt s(&c, QStringLiteral("PRAGMA mmap_size"));
        return s.step() ? s.int64(0) : qint64(-1);
    };
    struct Case { const char* column; qint64 limit; bool ok; };
    const Case cases[] = {
        {"Email", 0, true},
        {"Email", 65536, true},
        {"Missing", 0, false},
        {"Missing", 65536, false},
    };
    // A working run and a failing run must both leave mmap_size as it was, for either starting
    // value.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.column) + " " + std::to_string(k.limit));
        c.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(k.limit));
        const qint64 before = mapLimit();
        CountsModel counts;
        counts.setHeaders({QStringLiteral("Domain"), QStringLiteral("Count")});
        ResultViews views{nullptr, &counts, {}};
        CountsChoice choice;
        choice.ticked[3] = true;
        InvalidSort sort{4, false};
        const RunResult r = validateAndShow(db, q(k.column), lists, specials, choice, CountsSort{}, sort, views);
        EXPECT_EQ(r.ok, k.ok) << r.error.toStdString();
        EXPECT_EQ(mapLimit(), before);
        // A fresh model ends each case with two rows, com and shop. This holds even for the
        // missing column, whose cases come after the Email runs have written tblEMails.
        EXPECT_EQ(counts.rowCount(), 2);
    }
}

TEST(EmailTexts, CountsQueryText)
{
    CountsChoice choice;
    choice.ticked[1] = choice.ticked[4] = choice.ticked[5] = choice.ticked[6] = true;
    choice.filter[1] = QStringLiteral("a*");
    choice.filter[5] = QStringLiteral("U*");
    // The name is shown as 'USA' where a code has no Z_ccTLD row, and the RIGHT JOIN keeps those
    // rows. Patterns are double-quoted, and only valid rows are counted.
    EXPECT_EQ(countsQuery(choice),
              QStringLiteral("SELECT  Account ,  E.Country AS Country, IIF(ISNULL(CCTLD_Name),'USA',CCTLD_Name) ,  "
                             "COUNT(*) AS Count FROM Z_ccTLD Z RIGHT JOIN tblEmails E ON Z.ccTLD=E.Country "
                             "WHERE IsValid=TRUE  AND Account LIKE \"a*\"  AND IIF(ISNULL(CCTLD_Name),'USA',CCTLD_Name) "
                             "LIKE \"U*\"  GROUP BY  Account ,  E.Country, ccTLD_Name "));
    // With nothing ticked, only the number of valid rows is given.
    EXPECT_EQ(countsQuery(CountsChoice{}),
              QStringLiteral("SELECT  COUNT(*) AS Count FROM Z_ccTLD Z RIGHT JOIN tblEmails E ON Z.ccTLD=E.Country "
                             "WHERE IsValid=TRUE  "));
}

TEST_F(EmailRunTest, ValidRowFilterPicksTheRowsOfOneCountsRow)
{
    fill("Email", {"ann@example.com", "ann@mail.example.com", "ann@example.uk", "ann@shop.co.uk", "ann@nowhere.zz",
                   "bob@example.com"});
    run();
    using Row = std::vector<std::pair<QString, QString>>;
    struct Case { Row shown; QStringList names; };
    // The Count column and the country name are ignored: "ann" with a count of 3 picks r1 to r4,
    // never the invalid r5.
    const Case cases[] = {
        {{{"Account", "ann"}, {"Count", "3"}}, {"r1", "r2", "r3", "r4"}},
        // An empty sub-domain matches only the addresses without one.
        {{{"Sub-domain", ""}, {"Domain", "example"}}, {"r3"}},
        // An empty code matches the addresses on generic domains; the name column adds nothing.
        {{{"Account", "ann"}, {"Tld", ""}, {"Country", "USA"}}, {"r1", "r2"}},
        {{{"Tld", "uk"}, {"Country", "United Kingdom"}}, {"r3", "r4"}},
        {{{"Account", "o\"neil"}}, {}},
    };
    for (const Case& k : cases) {
        const QString filter = validRowFilter(k.shown);
        SCOPED_TRACE(filter.toStdString());
        // The filter is a WHERE condition on tblData, so it is tried on the table itself.
        EXPECT_EQ(rows(QStringLiteral("SELECT Name FROM tblData WHERE ") + filter + QStringLiteral(" ORDER BY Name")), k.names);
    }
    const QString indent(18, u' ');
    // Exact text: an empty sub-domain also matches a Null one.
    EXPECT_EQ(validRowFilter({{QStringLiteral("Account"), QStringLiteral("ann")}, {QStringLiteral("Sub-domain"), QString()}}),
              QStringLiteral(" LumacorPrimK IN (SELECT LumacorPrimK ") + indent + QStringLiteral("FROM tblEMails ") + indent
                  + QStringLiteral("WHERE IsValid=TRUE  AND Account=\"ann\" AND (IIF(ISNULL(Subdomain),\"\",Subdomain)=\"\") )"));
}

TEST_F(EmailRunTest, InvalidListAndItsFilters)
{
    fill("Email", {"ok@example.com", "infoexample.com", "sales@examplecom", "x\"y@example.zz"});
    run();
    // Fresh results: "Possible Correction" descending (Null last).
    InvalidSort sort{4, false};
    // Clicking header 3 selects sort column 4, the one already sorted, and turns it to descending.
    // Header 2 selects column 3, ascending. Header 1 is refused and the sort stays.
    ASSERT_TRUE(clickInvalidHeader(sort, 3));
    EXPECT_EQ(sort.column, 4);
    EXPECT_TRUE(sort.descending);
    EXPECT_EQ(rows(invalidListSource(QStringLiteral("Email"), sort.column, sort.descending)),
              (QStringList{"3|3|sales@examplecom|sales@example.com", "2|2|infoexample.com|info@example.com",
                           "4|4|x\"y@example.zz|<null>"}));
    ASSERT_TRUE(clickInvalidHeader(sort, 2));
    EXPECT_EQ(sort.column, 3);
    EXPECT_FALSE(sort.descending);
    EXPECT_EQ(rows(invalidListSource(QStringLiteral("Email"), sort.column, sort.descending)).first(),
              QStringLiteral("2|2|infoexample.com|info@example.com"));
    EXPECT_FALSE(clickInvalidHeader(sort, 1));
    EXPECT_EQ(sort.column, 3);

    // The address's double quote is doubled inside the double-quoted literal.
    EXPECT_EQ(invalidAddressFilter(QStringLiteral("Email"), q("x\"y@example.zz")), q(" [Email]=\"x\"\"y@example.zz\""));
    EXPECT_EQ(rows(QStringLiteral("SELECT Name FROM tblData WHERE ") + invalidAddressFilter(QStringLiteral("Email"), q("x\"y@example.zz"))),
              QStringList{QStringLiteral("r4")});
    const QString indent(18, u' ');
    EXPECT_EQ(allInvalidFilter(), QStringLiteral(" LumacorPrimK IN (SELECT LumacorPrimK ") + indent
                                      + QStringLiteral("FROM tblEMails ") + indent + QStringLiteral("WHERE IsValid=FALSE) "));
    EXPECT_EQ(rows(QStringLiteral("SELECT Name FROM tblData WHERE ") + allInvalidFilter() + QStringLiteral("ORDER BY Name")),
              (QStringList{"r2", "r3", "r4"}));
}

TEST_F(EmailRunTest, InvalidListFromTheRunGivesTheRowsOfItsQuery)
{
    // The list shown right after a run is made from the run's own rows. Over
    // several batches of cells (trimmed cells, suggestions equal but for case,
    // Null suggestions, text beyond ASCII) it must be the query's list row for
    // row, in the engine's order for each sort, equal values in key order.
    const char* pool[] = {"infoexample.com", "  sales@examplecom ", "x\"y@example.zz", "ok@example.com", nullptr, "",
                          "Infoexample.com", "bad@@", "sales@examplecom", "\xc3\x84NN@example.zz", "b@example.zz",
                          "ann smith@examplecom", "INFOEXAMPLE.COM", "\tzed@examplecom"};
    std::vector<jet::Value> cells;
    for (int i = 0; i < 9000; ++i) {
        // The i/14 term shifts the index every fourteen cells. (i*7)%14 alone would give only 0
        // and 7; with the shift, i=14 gives 1 and i=15 gives 8, so every entry appears.
        const char* c = pool[(i * 7 + i / 14) % std::size(pool)];
        cells.push_back(c ? jet::Value(q(c)) : jet::Value());
    }
    fillValues("Email", cells);
    const InvalidSort sorts[] = {{4, true}, {4, false}, {3, false}, {3, true}};
    // Sorted afterwards, or by the run beside its last writes when told the sort.
    for (const bool byTheRun : {false, true})
    for (const InvalidSort& sort : sorts) {
        // Encodes the sort column, the direction and the mode in one number for the trace.
        SCOPED_TRACE(sort.column * 10 + sort.descending + (byTheRun ? 100 : 0));
        const RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials, common::noProgress(),
                                           byTheRun ? std::optional<InvalidSort>(sort) : std::nullopt);
        ASSERT_TRUE(r.ok);
        ASSERT_GT(r.run.invalid, 4096);
        EXPECT_EQ(qint64(r.invalid.rows.size()), r.run.invalid);
        // The run sorts its own invalid rows only when it is told the sort.
        EXPECT_EQ(r.invalid.sorted.has_value(), byTheRun);
        const auto known = invalidListRows(db, r.run, r.invalid, sort);
        ASSERT_TRUE(known);
        const QString source = invalidListSource(r.run.column, sort.column, sort.descending);
        // The known rows are handed to the recordset, which must list the same as the query opened
        // alone.
        auto fromRun = db.openRecordset(source, jet::dbOpenDynaset, known.get());
        auto fromQuery = db.openRecordset(source, jet::dbOpenDynaset);
        const QStringList expected = listed(*fromQuery);
        EXPECT_EQ(listed(*fromRun), expected);
        // A requery runs the query itself.
        fromRun->requery();
        EXPECT_EQ(listed(*fromRun), expected);
    }

    // Rows that no longer describe the list, or a cell that is not text, are
    // not used.
    RunResult r = validateColumn(db, QStringLiteral("Email"), lists, specials);
    ASSERT_TRUE(r.ok);
    // An edit through db.execute makes the run's rows stale, and invalidListRows refuses them.
    db.execute(QStringLiteral("UPDATE tblData SET Email = 'x' WHERE LumacorPrimK = 1"), jet::dbFailOnError);
    EXPECT_FALSE(invalidListRows(db, r.run, r.invalid, InvalidSort{4, true}));
    // A blob cell (x'41') is not text. The run still succeeds but marks its invalid rows as
    // incomplete.
    db.connection().exec(QStringLiteral("UPDATE tblData SET Email = x'41' WHERE LumacorPrimK = 2"));
    r = validateColumn(db, QStringLiteral("Email"), lists, specials);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.invalid.complete);
    EXPECT_FALSE(invalidListRows(db, r.run, r.invalid, InvalidSort{4, true}));
}

TEST_F(EmailRunTest, UseAllSuggestionsWritesOnlyRealSuggestions)
{
    fill("Email", {"ok@example.com", "infoexample.com", "sales@examplecom", "sales@example.zz"});
    const EmailRun r = run();
    // A suggestion of blanks counts as none (written behind the engine's back,
    // so the run stays current).
    db.connection().exec(QStringLiteral("UPDATE tblEMails SET Suggest1 = '   ' WHERE LumacorPrimK = 4"));

    // Keys 2 and 3 have suggestions, and key 4's blanks count as none, so two cells change.
    const ChangeResult done = useAllSuggestions(db, r, QStringLiteral("Email"));
    EXPECT_TRUE(done.ok) << done.reason.toStdString();
    EXPECT_EQ(done.rows, 2);
    EXPECT_EQ(column("Email"), (QStringList{"ok@example.com", "info@example.com", "sales@example.com", "sales@example.zz"}));
    EXPECT_FALSE(isCurrent(db, r, QStringLiteral("Email")));
    const EmailRun again = run();
    EXPECT_EQ(again.invalid, 1);
}

TEST_F(EmailRunTest, BlankAllInvalidNullsEveryInvalidAddress)
{
    fill("Email", {"ok@example.com", "infoexample.com", "sales@example.zz", "broken"});
    const EmailRun r = run();
    // The column is matched regardless of case.
    const ChangeResult done = blankAllInvalid(db, r, QStringLiteral("EMAIL"));
    EXPECT_TRUE(done.ok) << done.reason.toStdString();
    EXPECT_EQ(done.rows, 3);
    EXPECT_EQ(column("Email"), (QStringList{"ok@example.com", "<null>", "<null>", "<null>"}));
    const EmailRun again = run();
    // Nulled cells get no row, so one valid row is left.
    EXPECT_EQ(again.rows, 1);
    EXPECT_EQ(again.invalid, 0);
    EXPECT_TRUE(rows(invalidListSource(QStringLiteral("Email"), 4, true)).isEmpty());
}

TEST_F(EmailRunTest, BulkFailureLeavesEveryRowAsItWas)
{
    // Short holds 16 characters: the first correction fits, the second
    // ("info@examples.com", 17) does not, so neither may be written.
    fill("Short", {"infoexample.com", "infoexamples.com", "ok@example.com"});
    const EmailRun r = run(QStringLiteral("Short"));
    ASSERT_EQ(r.invalid, 2);
    const QStringList before = column("Short");
    const ChangeResult failed = useAllSuggestions(db, r, QStringLiteral("Short"));
    EXPECT_FALSE(failed.ok);
    // Not refused, because the run is current: the write itself failed, and the rollback leaves
    // both cells as they were.
    EXPECT_FALSE(failed.refused);
    EXPECT_TRUE(failed.reason.contains(QStringLiteral("too small"))) << failed.reason.toStdString();
    EXPECT_EQ(failed.rows, 0);
    EXPECT_EQ(column("Short"), before);
}

TEST_F(EmailRunTest, CorrectionsRefuseResultsThatAreNotCurrent)
{
    fill("Email", {"infoexample.com", "broken"});
    jet::Connection& c = db.connection();
    // Notes gets a cell with a suggestion too, so a correction aimed at Notes would have something
    // to write.
    c.exec(QStringLiteral("UPDATE tblData SET Notes = 'infoexample.org'"));
    c.bump();
    struct Case { const char* what; std::function<void(EmailRun&)> change; const char* column; };
    // Each case leaves a run that isCurrent rejects: an empty run, an Email run offered for Notes,
    // and an edit of tblData after the run.
    const Case cases[] = {
        {"never validated", [](EmailRun& r) { r = EmailRun{}; }, "Email"},
        {"another column typed in", [](EmailRun&) {}, "Notes"},
        {"tblData edited since", [this](EmailRun&) {
             db.execute(QStringLiteral("UPDATE tblData SET Name = 'x' WHERE LumacorPrimK = 2"), jet::dbFailOnError);
         }, "Email"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EmailRun r = run();
        k.change(r);
        const QStringList before = column("Email");
        const QStringList notesBefore = column("Notes");
        const QString col = q(k.column);
        EXPECT_FALSE(isCurrent(db, r, col));
        // All three corrections are refused and write nothing to either column.
        for (const ChangeResult& res : {useAllSuggestions(db, r, col), blankAllInvalid(db, r, col),
                                        applySuggestion(db, r, col, 1)}) {
            EXPECT_TRUE(res.refused);
            EXPECT_FALSE(res.ok);
            EXPECT_FALSE(res.reason.isEmpty());
        }
        EXPECT_EQ(column("Email"), before);
        EXPECT_EQ(column("Notes"), notesBefore);
    }
    // The same column spelt in another case is the same column.
    const EmailRun r = run();
    EXPECT_TRUE(isCurrent(db, r, QStringLiteral("email")));
}

TEST_F(EmailRunTest, SingleCorrectionMakesTheRowValid)
{
    fill("Email", {"infoexample.com", "sales@examplecom", "sales@example.zz", "ok@example.com"});
    EmailRun r = run();
    ASSERT_EQ(r.invalid, 3);

    // Applying the suggestion updates r in place: there is one fewer invalid row and the run stays
    // current, so a second click needs no new run.
    const ChangeResult one = applySuggestion(db, r, QStringLiteral("Email"), 1);
    EXPECT_TRUE(one.ok) << one.reason.toStdString();
    EXPECT_EQ(one.rows, 1);
    EXPECT_EQ(r.invalid, 2);
    EXPECT_TRUE(isCurrent(db, r, QStringLiteral("Email")));
    EXPECT_EQ(rows(QStringLiteral("SELECT IsValid, Account, SubDomain, Domain, Country, Suggest1 FROM tblEMails "
                                  "WHERE LumacorPrimK = 1")),
              QStringList{QStringLiteral("True|info|example|com||<null>")});

    // The run stays usable for the next double-click.
    EXPECT_TRUE(applySuggestion(db, r, QStringLiteral("Email"), 2).ok);
    // No suggestion, and an already valid row: nothing is written.
    for (qint64 key : {3, 4}) {
        const ChangeResult none = applySuggestion(db, r, QStringLiteral("Email"), key);
        EXPECT_TRUE(none.ok);
        EXPECT_EQ(none.rows, 0);
    }
    EXPECT_EQ(column("Email"), (QStringList{"info@example.com", "sales@example.com", "sales@example.zz", "ok@example.com"}));
    EXPECT_EQ(rows(invalidListSource(QStringLiteral("Email"), 4, true)), QStringList{QStringLiteral("3|3|sales@example.zz|<null>")});
    CountsChoice total;
    // Three valid rows now: keys 1, 2 and 4.
    EXPECT_EQ(rows(countsQuery(total)), QStringList{QStringLiteral("3")});
    // A key with no row is not ok.
    EXPECT_FALSE(applySuggestion(db, r, QStringLiteral("Email"), 99).ok);
}

TEST(EmailSettings, ListsComeFromTheSettingsArraysPastEmptySlots)
{
    general::gstrGTLDs = {};
    general::gstrCCTLDs = {};
    general::gintSpecChars = {};
    // Empty slots are passed over: com in slot 1 and net in slot 3 are both found.
    general::gstrGTLDs[1] = QStringLiteral("com");
    general::gstrGTLDs[3] = QStringLiteral("net");
    general::gstrCCTLDs[2] = {QStringLiteral("uk"), QStringLiteral("United Kingdom")};
    // The special characters come from the second entry of each slot, in slot order, giving "#!".
    general::gintSpecChars[1][1] = '#';
    general::gintSpecChars[2][1] = '!';
    general::gintSpecChars[2][2] = 1;

    const DomainLists lists = settingsDomainLists();
    EXPECT_TRUE(lists.isGeneric(u"com"));
    EXPECT_TRUE(lists.isGeneric(u"net"));
    EXPECT_TRUE(lists.isCountry(u"uk"));
    EXPECT_EQ(lists.countries().front().name, QStringLiteral("United Kingdom"));
    EXPECT_EQ(settingsSpecialChars(), QStringLiteral("#!"));
    // The arrays are global, so they are emptied again for later tests.
    general::gstrGTLDs = {};
    general::gstrCCTLDs = {};
    general::gintSpecChars = {};
}
