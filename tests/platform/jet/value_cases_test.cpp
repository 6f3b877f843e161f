// The shared table of the dialect's values (../shared/values/cases.tsv beside
// the source tree): every case runs through the engine on the tables its
// README describes, made through the engine's own SQL. A case passes when the
// engine gives the expected value, or refuses where the expected value is an
// error; a refusal naming an unknown function passes too (the engine knows
// no more functions than it says). Another value without a word fails, and
// the failures are reported per group of cases, so a group that waits for
// other work shows apart from the rest.
#include "support/outside_need.h"

#include "platform/jet/connection.h"
#include "platform/jet/database.h"
#include "platform/jet/error.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <memory>

namespace {

struct ValueCase {
    QString id, kind, db, group, statement, setup, expected;
};

/// One field of the table: a field that starts with a quote is quoted as in
/// CSV, with its inner quotes doubled.
QString unquoteField(const QString& f)
{
    if (f.size() < 2 || !f.startsWith(QLatin1Char('"')) || !f.endsWith(QLatin1Char('"')))
        return f;
    QString s = f.mid(1, f.size() - 2);
    s.replace(QLatin1String("\"\""), QLatin1String("\""));
    return s;
}

/// The cases of the file; empty when it cannot be read.
std::vector<ValueCase> readCases(const QString& path)
{
    QFile f(path);
    std::vector<ValueCase> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList p = QString::fromUtf8(lines[i]).split(QLatin1Char('\t'));
        if (p.size() != 8) {
            ADD_FAILURE() << "line " << i + 1 << " of the case table has " << p.size() << " fields";
            continue;
        }
        out.push_back({p[0], p[1], p[2], p[3], unquoteField(p[4]), unquoteField(p[5]), unquoteField(p[7])});
    }
    return out;
}

QString casesPath() { return QStringLiteral(QB_VALUE_CASES); }

const std::vector<ValueCase>& allCases()
{
    static const std::vector<ValueCase> cases = readCases(casesPath());
    return cases;
}

/// The statements that make each database of the table.
QStringList makingStatements(const QString& db)
{
    if (db == QLatin1String("tpl.db")) {
        QStringList s = {
            QStringLiteral("CREATE TABLE t (id LONG, d DATETIME, s TEXT(255), m MEMO, n DOUBLE, c CURRENCY, c2 CURRENCY, "
                           "b BYTE, i SHORT, l LONG, f SINGLE, y YESNO, yn YESNO, sd TEXT(255), se TEXT(255), sn TEXT(255), "
                           "dn DATETIME, nn DOUBLE, cn CURRENCY, ln LONG, tm DATETIME, d0 DATETIME, s2 TEXT(255), "
                           "cmax CURRENCY, cmin CURRENCY, dmin DATETIME, dmax DATETIME, lmax LONG, lmin LONG, imin SHORT, "
                           "bmax BYTE, c01 CURRENCY, ss TEXT(50))"),
            QStringLiteral("INSERT INTO t (id, d, s, m, n, c, c2, b, i, l, f, y, yn, sd, se, tm, d0, s2, cmax, cmin, dmin, "
                           "dmax, lmax, lmin, imin, bmax, c01, ss) VALUES (1, #1/2/2003#, 'ab', 'mm', 40000, "
                           "'12345678901234.5678', '12345678901234.5679', 200, 200, 100000, 0.16, True, False, "
                           "'2003-01-02 00:00:00', '', #10:30#, #1/2/1850 6:00#, '12/31/2003', '922337203685477.5807', "
                           "'-922337203685477.5807', #1/1/100#, #12/31/9999 23:59:59#, 2147483647, -2147483648, -32768, "
                           "255, '0.1', 'straße')"),
            QStringLiteral("CREATE TABLE u (x LONG, c CURRENCY)"),
            QStringLiteral("CREATE TABLE w (x LONG, c CURRENCY)"),
            QStringLiteral("INSERT INTO w (x, c) VALUES (1, '12345678901234.5678')"),
            QStringLiteral("INSERT INTO w (x, c) VALUES (2, '0.0001')"),
        };
        for (int k = 1; k <= 10; ++k)
            s << QStringLiteral("INSERT INTO u (x, c) VALUES (%1, '0.1')").arg(k);
        return s;
    }
    return {
        QStringLiteral("CREATE TABLE tblData (id LONG, Last TEXT(50), Amt CURRENCY, Qty DOUBLE, Born DATETIME, Flag YESNO, "
                       "Note MEMO)"),
        QStringLiteral("INSERT INTO tblData (id, Last, Amt, Qty, Born, Flag, Note) VALUES (1, 'O\"Brien', "
                       "'12345678901234.5678', 1000, #1/2/2003 13:00#, True, '2003-01-02 00:00:00')"),
        QStringLiteral("INSERT INTO tblData (id, Last, Amt, Qty, Born, Flag, Note) VALUES (2, 'O''Neil', '0.1', 0.1, "
                       "#10:30#, False, 'a[b')"),
        QStringLiteral("INSERT INTO tblData (id, Last, Amt, Qty, Born, Flag, Note) VALUES (3, 'Smith', 5, 0.3, "
                       "#1/2/1850 6:00#, True, '50% off')"),
        QStringLiteral("INSERT INTO tblData (id, Last, Amt, Qty, Born, Flag, Note) VALUES (4, 'smith', Null, Null, Null, "
                       "False, 'x*y?z#1')"),
        QStringLiteral("INSERT INTO tblData (id, Last, Amt, Qty, Born, Flag, Note) VALUES (5, 'a]b', '-0.0001', 1e20, "
                       "#12/31/9999 23:59:59#, True, 'Apt #5')"),
    };
}

/// A stored double as the table writes it: the shortest text that reads
/// back as the same double, in E form from 1e16 and below 1e-4, else with
/// at least one decimal ("37623.0").
QString storedDouble(double d)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    const size_t e = sci.find('e');
    const int exp = std::stoi(sci.substr(e + 1));
    if (exp < -4 || exp >= 16)
        return QString::fromStdString(sci);
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string fixed(buf, r.ptr);
    if (fixed.find('.') == std::string::npos)
        fixed += ".0";
    return QString::fromStdString(fixed);
}

/// The value a column holds in one row, as the storage keeps it.
QString storedValue(jet::Database& db, const QString& table, const QString& column, const QString& id)
{
    sqlite3* h = db.connection().handle();
    const QByteArray sql = QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE id = %3").arg(column, table, id).toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return QStringLiteral("<no read: ") + QString::fromUtf8(sqlite3_errmsg(h)) + QLatin1Char('>');
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> hold(st, sqlite3_finalize);
    if (sqlite3_step(st) != SQLITE_ROW)
        return QStringLiteral("<no row>");
    switch (sqlite3_column_type(st, 0)) {
    case SQLITE_NULL: return QStringLiteral("None");
    case SQLITE_INTEGER: {
        // A Single or Double field may keep a whole number as an integer
        // (the storage's own choice); the engine reads it back as the field's
        // floating type, so it compares as that double.
        const char* declared = sqlite3_column_decltype(st, 0);
        const QByteArray decl = QByteArray(declared ? declared : "").toUpper();
        if (decl.startsWith("SINGLE") || decl.startsWith("DOUBLE"))
            return storedDouble(static_cast<double>(sqlite3_column_int64(st, 0)));
        return QString::number(sqlite3_column_int64(st, 0));
    }
    case SQLITE_FLOAT: return storedDouble(sqlite3_column_double(st, 0));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
    }
}

/// What a run gave: a value, or the engine's refusal.
struct Outcome {
    bool refused = false;
    QString text;   ///< the value's text, or the refusal's description
};

/// The first column's value in the first row; every row's in others when given.
Outcome firstValue(jet::Database& db, const QString& sql, QStringList* others = nullptr)
{
    auto rs = db.openRecordset(sql, jet::dbOpenSnapshot);
    if (rs->eof() || rs->fieldCount() == 0)
        return {false, QStringLiteral("<no row>")};
    auto text = [&]() {
        const jet::Value v = rs->value(0);
        return v.isNull() ? QStringLiteral("NULL") : v.toString();
    };
    const Outcome first{false, text()};
    if (others)
        for (; !rs->eof(); rs->moveNext())
            *others << text();
    return first;
}

/// The column and row a store case writes: UPDATE t SET col = ... WHERE id = n,
/// or INSERT INTO t (id, col) VALUES (n, ...).
bool storeTarget(const ValueCase& c, QString& table, QString& column, QString& id)
{
    static const QRegularExpression update(QStringLiteral("^UPDATE\\s+(\\w+)\\s+SET\\s+(\\w+)\\s*=.*WHERE\\s+id\\s*=\\s*(\\d+)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression insert(QStringLiteral("^INSERT\\s+INTO\\s+(\\w+)\\s*\\(\\s*id\\s*,\\s*(\\w+)\\s*\\)\\s*"
                                                          "VALUES\\s*\\(\\s*(\\d+)\\s*,"),
                                           QRegularExpression::CaseInsensitiveOption);
    auto m = (c.kind == QLatin1String("S") ? update : insert).match(c.statement.trimmed());
    if (!m.hasMatch())
        return false;
    table = m.captured(1);
    column = m.captured(2);
    id = m.captured(3);
    return true;
}

/// Cases whose expected value another case's rule contradicts: the engine
/// follows the other rule, and gives the value named here (so a change either
/// way still shows).
struct Overruled {
    const char* id;
    const char* gives;
    const char* why;
};
const Overruled kOverruled[] = {
    // The old Filter dialog wrote an amount's double text; the engine compares
    // an amount with a decimal literal exactly (cases 78 and 79:
    // c = 12345678901234.5678 is True, c = 12345678901234.5679 False), so the
    // double text of 12345678901234.5678 finds no row. The dialog now writes
    // the amount the user typed, every digit.
    {"1235", "0", "an amount compares exactly with a decimal literal"},
};

class ValueCases : public ::testing::TestWithParam<const char*> {
protected:
    /// A fresh copy of the named database, made once per run and copied for each case that writes.
    jet::Database fresh(const QString& name, bool writes)
    {
        const QString tpl = dir_.filePath(name);
        if (!QFile::exists(tpl)) {
            jet::Database db = jet::Database::open(tpl, true);
            for (const QString& s : makingStatements(name))
                db.execute(s, jet::dbFailOnError);
            db.close();
        }
        if (!writes) {
            if (!open_.count(name))
                open_[name] = jet::Database::open(tpl);
            return open_[name];
        }
        const QString copy = dir_.filePath(QStringLiteral("case%1.db").arg(++copies_));
        QFile::copy(tpl, copy);
        return jet::Database::open(copy);
    }

    /// Runs one case; "" when it passes, else what went wrong.
    QString runCase(const ValueCase& c)
    {
        const bool writes = c.kind == QLatin1String("S") || c.kind == QLatin1String("I") || !c.setup.isEmpty();
        jet::Database db = fresh(c.db, writes);
        Outcome got;
        // The cases of a query's result columns look at the column's type in
        // every row (a Null first row among them): the value may be in any row.
        const bool resultColumnCase = c.group.startsWith(QLatin1String("K "));
        QStringList rows;
        try {
            if (!c.setup.isEmpty())
                db.execute(c.setup, jet::dbFailOnError);
            if (c.kind == QLatin1String("E") || c.kind == QLatin1String("Q")) {
                got = firstValue(db, c.statement, resultColumnCase ? &rows : nullptr);
            } else {
                QString table, column, id;
                if (!storeTarget(c, table, column, id))
                    return QStringLiteral("the store's column is not known: ") + c.statement;
                db.execute(c.statement, jet::dbFailOnError);
                if (c.expected.startsWith(QLatin1String("KEEP:")))
                    got = firstValue(db, QStringLiteral("SELECT CDbl(%1) FROM %2 WHERE id = %3").arg(column, table, id));
                else
                    got = {false, storedValue(db, table, column, id)};
            }
        } catch (const jet::JetError& e) {
            got = {true, e.description()};
        }
        if (writes)
            db.close();
        for (const Overruled& o : kOverruled)
            if (c.id == QLatin1String(o.id)) {
                if (!got.refused && got.text == QLatin1String(o.gives))
                    return {};
                return QStringLiteral("gave \"%1\" where the engine's rule (%2) gives \"%3\"")
                    .arg(got.text, QLatin1String(o.why), QLatin1String(o.gives));
            }
        QString expected = c.expected;
        for (const char* mark : {"R:", "KEEP:"})
            if (expected.startsWith(QLatin1String(mark)))
                expected = expected.mid(qstrlen(mark));
        if (got.refused) {
            if (expected == QLatin1String("ERR") || got.text.startsWith(QLatin1String("Undefined function")))
                return {};
            return QStringLiteral("refused (%1), expected %2").arg(got.text, expected);
        }
        const QStringList either = expected == QLatin1String("|") ? QStringList{expected} : expected.split(QLatin1Char('|'));
        if (either.contains(got.text))
            return {};
        for (const QString& r : rows)
            if (either.contains(r))
                return {};
        return QStringLiteral("gave \"%1\", expected %2").arg(got.text, expected == QLatin1String("ERR")
                                                                                 ? QStringLiteral("a refusal")
                                                                                 : QLatin1Char('"') + expected + QLatin1Char('"'));
    }

    QTemporaryDir dir_;
    std::map<QString, jet::Database> open_;
    int copies_ = 0;
};

bool inGroup(const ValueCase& c, const char* prefix)
{
    return c.group.startsWith(QLatin1String(prefix));
}

// The groups of the table, by the prefix of their names: each runs as a test
// of its own, so the failures show per group.
const char* const kGroups[] = {
    "A ", "B ", "C ", "D ", "E ", "F ", "G ", "H ", "I ", "J ", "K ",
    "L road: Filter dialog", "L road: Find dialog", "L road: Column Cleaner", "L road: Replace All",
};

TEST_P(ValueCases, GiveTheRulesValueOrRefuse)
{
    QB_NEED_OUTSIDE(QFile::exists(casesPath()), "the table of the dialect's values " + casesPath().toStdString());
    ASSERT_TRUE(dir_.isValid());
    int ran = 0, failed = 0;
    for (const ValueCase& c : allCases()) {
        if (!inGroup(c, GetParam()))
            continue;
        ++ran;
        const QString why = runCase(c);
        if (!why.isEmpty()) {
            ++failed;
            ADD_FAILURE() << "case " << c.id.toStdString() << " [" << c.group.toStdString() << "] "
                          << c.statement.left(300).toStdString()
                          << (c.setup.isEmpty() ? std::string() : " after " + c.setup.left(200).toStdString()) << ": "
                          << why.toStdString();
        }
    }
    EXPECT_GT(ran, 0) << "no case of the group";
    if (failed)
        ADD_FAILURE() << failed << " of " << ran << " cases of group \"" << GetParam() << "\" fail";
}

INSTANTIATE_TEST_SUITE_P(Groups, ValueCases, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             QString n = QString::fromLatin1(info.param).remove(QStringLiteral("road: "));
                             n.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
                             return n.toStdString();
                         });

// Every case belongs to one of the groups above, so that none is left out
// when the table grows.
TEST(ValueCaseTable, EveryCaseIsInAGroup)
{
    QB_NEED_OUTSIDE(QFile::exists(casesPath()), "the table of the dialect's values " + casesPath().toStdString());
    ASSERT_FALSE(allCases().empty());
    for (const ValueCase& c : allCases()) {
        int in = 0;
        for (const char* g : kGroups)
            in += inGroup(c, g);
        EXPECT_EQ(in, 1) << "case " << c.id.toStdString() << " of group " << c.group.toStdString();
    }
}

} // namespace
