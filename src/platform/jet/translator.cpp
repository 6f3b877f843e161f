// The dialect translator: the statements' shapes (SELECT, INSERT, UPDATE,
// DELETE, the DDL, SELECT ... INTO and the tables of other databases). The
// expressions in them are typed by sql_types and written by sql_emit. See
// translator.h for what it mends.
#include "platform/jet/translator.h"

#include "platform/jet/error.h"
#include "platform/jet/schema.h"
#include "platform/jet/sql_emit.h"
#include "platform/jet/sql_parse.h"
#include "platform/jet/sql_types.h"
#include "platform/jet/value.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace jet {
namespace {

using namespace sql;

// ---- statement shapes -------------------------------------------------------

size_t findWord(const Toks& v, const char* w, size_t from = 0, int atDepth = 0)
{
    // Depth is counted from the first token even when the search starts later, so a match must sit
    // at true nesting level atDepth; for "SELECT (SELECT x FROM a) FROM b" the FROM inside the
    // parentheses is at depth 1 and the outer FROM is the one returned.
    int depth = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].t == T::LParen)
            ++depth;
        else if (v[i].t == T::RParen)
            --depth;
        else if (i >= from && depth == atDepth && v[i].is(w))
            return i;
    }
    // SIZE_MAX is the not-found answer; callers compare against it before using the index.
    return SIZE_MAX;
}

Toks slice(const Toks& v, size_t a, size_t b)
{
    // Both bounds are clamped to the vector's size, so an out-of-range or inverted range gives an
    // empty Toks rather than an invalid iterator range.
    a = std::min(a, v.size());
    b = std::min(b, v.size());
    return a < b ? Toks(v.begin() + static_cast<long>(a), v.begin() + static_cast<long>(b)) : Toks();
}

// Word tokens count as names too, so callers that must reject a keyword in a name's place test for
// that keyword themselves.
bool isNameTok(const Tok& t) { return t.t == T::Name || t.t == T::Word; }

/// Splits at depth-0 commas.
std::vector<Toks> splitCommas(const Toks& v)
{
    // Starts with one empty part so the first item has somewhere to go; the parentheses themselves
    // stay inside their part, and only commas at depth 0 split.
    std::vector<Toks> parts(1);
    int depth = 0;
    for (const Tok& t : v) {
        if (t.t == T::LParen)
            ++depth;
        else if (t.t == T::RParen)
            --depth;
        if (depth == 0 && t.t == T::Comma) {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(t);
    }
    // Empty input yields no parts at all, but "a,,b" or a trailing comma yields an empty part that
    // callers then reject or see.
    if (parts.size() == 1 && parts[0].empty())
        parts.clear();
    return parts;
}

QStringList nameList(const Toks& inParens, const QString& sql)
{
    QStringList names;
    // Each comma-separated part must be exactly one name token, so "(a, b)" gives [a, b], while
    // "(a.b)", "(f(a))" or an empty slot between commas fails.
    for (const Toks& p : splitCommas(inParens)) {
        if (p.size() != 1 || !isNameTok(p[0]))
            fail(QStringLiteral("Expected a column name"), sql);
        names << p[0].text;
    }
    return names;
}

/// The tokens between the parentheses starting at v[open].
size_t matchParen(const Toks& v, size_t open, const QString& sql)
{
    // v[open] is expected to be the '('; the counter reaches 0 again at its partner, and the index
    // of that ')' is what is returned.
    int depth = 0;
    for (size_t i = open; i < v.size(); ++i) {
        if (v[i].t == T::LParen)
            ++depth;
        else if (v[i].t == T::RParen && --depth == 0)
            return i;
    }
    // fail is relied on not to return, since the function has no value to give when the
    // parentheses never close.
    fail(QStringLiteral("Missing )"), sql);
}

/// Type words at v[i..]: "TEXT", "TEXT (255)", "COUNTER"; advances i.
ColumnInfo parseColumnType(const Toks& v, size_t& i, const QString& sql)
{
    if (i >= v.size() || v[i].t != T::Word)
        fail(QStringLiteral("Expected a column type"), sql);
    QString word = v[i].text;
    ++i;
    // -1 stands for "no size given" when handed to parseTypeName.
    int size = -1;
    if (i < v.size() && v[i].t == T::LParen) {
        const size_t close = matchParen(v, i, sql);
        // A size is read only when exactly one number sits in the parentheses: "TEXT (255)" gives
        // 255, while "DECIMAL (10, 2)" skips the parentheses and leaves -1.
        if (close == i + 2 && v[i + 1].t == T::Num)
            size = v[i + 1].text.toInt();
        i = close + 1;
    }
    auto c = parseTypeName(word, size);
    if (!c)
        fail(QStringLiteral("Unknown field type '") + word + QLatin1Char('\''), sql);
    return *c;
}

Translated translateCreateTable(const Toks& v, const QString& sql)
{
    // CREATE TABLE name ( col type [NOT NULL] [PRIMARY KEY], ..., CONSTRAINT n PRIMARY KEY (a, b) )
    Translated r;
    r.kind = StatementKind::CreateTable;
    // Tokens 0 to 3 are CREATE, TABLE, the name and '('; fewer than five tokens cannot even hold
    // the closing ')'.
    if (v.size() < 5 || !isNameTok(v[2]) || v[3].t != T::LParen)
        fail(QStringLiteral("Syntax error in CREATE TABLE statement"), sql);
    r.table = v[2].text;
    const size_t close = matchParen(v, 3, sql);
    // The closing parenthesis must be the statement's last token; anything after it is a syntax
    // error.
    if (close + 1 != v.size())
        fail(QStringLiteral("Syntax error in CREATE TABLE statement"), sql);
    QStringList pk;
    // Keys are lower-cased so that NOT NULL is matched to its column without regard to case.
    QSet<QString> notNull;
    std::vector<QStringList> uniques;
    bool autoKeySeen = false;
    for (const Toks& item : splitCommas(slice(v, 4, close))) {
        if (item.empty())
            fail(QStringLiteral("Syntax error in field definition"), sql);
        size_t i = 0;
        // A table-level item: optional CONSTRAINT name, then PRIMARY KEY or UNIQUE with a
        // parenthesised column list.
        if (item[0].is("CONSTRAINT") || item[0].is("PRIMARY") || item[0].is("UNIQUE")) {
            if (item[0].is("CONSTRAINT")) {
                if (item.size() < 2)
                    fail(QStringLiteral("Syntax error in CONSTRAINT clause"), sql);
                // Only one constraint name is kept per statement; a later CONSTRAINT clause,
                // table- or column-level, replaces an earlier one.
                r.constraintName = item[1].text;
                i = 2;
            }
            bool isPk = false;
            if (i + 1 < item.size() && item[i].is("PRIMARY") && item[i + 1].is("KEY")) {
                isPk = true;
                i += 2;
            } else if (i < item.size() && item[i].is("UNIQUE")) {
                ++i;
            } else {
                fail(QStringLiteral("Syntax error in CONSTRAINT clause"), sql);
            }
            if (i >= item.size() || item[i].t != T::LParen)
                fail(QStringLiteral("Syntax error in CONSTRAINT clause"), sql);
            const size_t cl = matchParen(item, i, sql);
            const QStringList cols = nameList(slice(item, i + 1, cl), sql);
            if (isPk) {
                // A second table-level PRIMARY KEY is refused, whereas a column-level PRIMARY KEY
                // further down replaces pk without this check.
                if (!pk.isEmpty())
                    fail(QStringLiteral("Primary key already exists"), sql);
                pk = cols;
            } else {
                uniques.push_back(cols);
            }
            continue;
        }
        if (!isNameTok(item[0]))
            fail(QStringLiteral("Syntax error in field definition"), sql);
        i = 1;
        ColumnInfo c = parseColumnType(item, i, sql);
        c.name = item[0].text;
        // Column names are compared without case, so "Id" and "ID" in one table are refused with a
        // JetError rather than through fail.
        for (const ColumnInfo& other : r.columns)
            if (other.name.compare(c.name, Qt::CaseInsensitive) == 0)
                throw JetError(errSyntax, QStringLiteral("Field '%1' already exists in table '%2'.").arg(c.name, r.table));
        while (i < item.size()) {
            // Column-level words may come in any order and repeat; NULL alone is accepted and
            // changes nothing.
            if (item[i].is("NOT") && i + 1 < item.size() && item[i + 1].is("NULL")) {
                notNull.insert(c.name.toLower());
                i += 2;
            } else if (item[i].is("NULL")) {
                ++i;
            } else if (item[i].is("CONSTRAINT") && i + 1 < item.size()) {
                r.constraintName = item[i + 1].text;
                i += 2;
            } else if (item[i].is("PRIMARY") && i + 1 < item.size() && item[i + 1].is("KEY")) {
                pk = QStringList{c.name};
                i += 2;
            } else if (item[i].is("UNIQUE")) {
                uniques.push_back(QStringList{c.name});
                ++i;
            } else {
                fail(QStringLiteral("Syntax error in field definition"), sql);
            }
        }
        // At most one column may carry dbAutoIncrField; a second one fails even if the first is
        // not part of the key.
        if (c.attributes & dbAutoIncrField) {
            if (autoKeySeen)
                fail(QStringLiteral("Only one auto-increment field is allowed"), sql);
            autoKeySeen = true;
        }
        r.columns.push_back(c);
    }
    if (r.columns.empty())
        fail(QStringLiteral("A table needs at least one field"), sql);
    // Every key column must be one of the defined columns, case-insensitively; UNIQUE column lists
    // are not checked here.
    for (const QString& k : pk) {
        bool found = false;
        for (const ColumnInfo& c : r.columns)
            found = found || c.name.compare(k, Qt::CaseInsensitive) == 0;
        if (!found)
            fail(QStringLiteral("Key field '") + k + QStringLiteral("' is not in the table"), sql);
    }
    // Build the SQLite statement.
    QStringList defs;
    // pkDone records that some column definition already carries the key, so no separate PRIMARY
    // KEY clause is added afterwards.
    bool pkDone = false;
    for (const ColumnInfo& c : r.columns) {
        const bool inPk = pk.contains(c.name, Qt::CaseInsensitive);
        // The counter column carries the key itself only when no key is declared or the key is
        // exactly that column; in a composite key it is an ordinary counter and the key goes into
        // a table clause.
        const bool autoKey = (c.attributes & dbAutoIncrField)
                             && (pk.isEmpty() || (pk.size() == 1 && inPk));
        if (autoKey)
            pkDone = true;
        // A whole-number key of its own is the table's row number: rows are
        // stored in key order and found by it, with no separate index to
        // keep beside them.
        if (!autoKey && c.type == dbLong && pk.size() == 1 && inPk) {
            pkDone = true;
            defs << quoteName(c.name) + QStringLiteral(" INTEGER PRIMARY KEY NOT NULL");
            continue;
        }
        // Key columns are always written NOT NULL, whether or not the statement said so.
        defs << columnDefinition(c, inPk || notNull.contains(c.name.toLower()), autoKey);
    }
    // Reached for a composite key, or for a single key column that is neither the counter nor a
    // dbLong, e.g. PRIMARY KEY (a, b) adds "PRIMARY KEY (a, b)" with both names quoted.
    if (!pk.isEmpty() && !pkDone) {
        QStringList q;
        for (const QString& k : pk)
            q << quoteName(k);
        defs << QStringLiteral("PRIMARY KEY (%1)").arg(q.join(QLatin1String(", ")));
    }
    // Each UNIQUE list becomes its own clause; repeated lists are not merged.
    for (const QStringList& u : uniques) {
        QStringList q;
        for (const QString& k : u)
            q << quoteName(k);
        defs << QStringLiteral("UNIQUE (%1)").arg(q.join(QLatin1String(", ")));
    }
    // keyColumns keeps the key names as the statement spelt them.
    r.keyColumns = pk;
    r.sql = QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteName(r.table), defs.join(QLatin1String(", ")));
    return r;
}

Translated translateAlter(const Toks& v, const QString& sql)
{
    Translated r;
    // Tokens 0 to 2 are ALTER, TABLE and the name; the check guarantees tokens 3 and 4 exist
    // before they are read.
    if (v.size() < 5 || !isNameTok(v[2]))
        fail(QStringLiteral("Syntax error in ALTER TABLE statement"), sql);
    r.table = v[2].text;
    size_t i = 3;
    if (v[i].is("ADD")) {
        ++i;
        if (v[i].is("COLUMN"))
            ++i;
        // ADD CONSTRAINT / PRIMARY KEY / UNIQUE: only kind, constraint name and key columns are
        // filled, and r.sql is left unset for these kinds.
        if (v[i].is("CONSTRAINT") || v[i].is("PRIMARY") || v[i].is("UNIQUE")) {
            if (v[i].is("CONSTRAINT")) {
                if (i + 1 >= v.size())
                    fail(QStringLiteral("Syntax error in CONSTRAINT clause"), sql);
                r.constraintName = v[i + 1].text;
                i += 2;
            }
            if (i + 1 < v.size() && v[i].is("PRIMARY") && v[i + 1].is("KEY")) {
                r.kind = StatementKind::AddPrimaryKey;
                i += 2;
            } else if (i < v.size() && v[i].is("UNIQUE")) {
                r.kind = StatementKind::AddUnique;
                ++i;
            } else {
                fail(QStringLiteral("Syntax error in CONSTRAINT clause"), sql);
            }
            if (i >= v.size() || v[i].t != T::LParen)
                fail(QStringLiteral("Syntax error in CONSTRAINT clause"), sql);
            const size_t cl = matchParen(v, i, sql);
            if (cl + 1 != v.size())
                fail(QStringLiteral("Syntax error in CONSTRAINT clause"), sql);
            r.keyColumns = nameList(slice(v, i + 1, cl), sql);
            return r;
        }
        // For ADD [COLUMN] name type, only the column description is returned; r.sql is not set
        // here either.
        r.kind = StatementKind::AddColumn;
        if (!isNameTok(v[i]))
            fail(QStringLiteral("Syntax error in field definition"), sql);
        ColumnInfo c;
        const QString name = v[i].text;
        ++i;
        c = parseColumnType(v, i, sql);
        c.name = name;
        while (i < v.size()) {
            if (v[i].is("NULL") || v[i].is("NOT"))
                ++i;   // NOT NULL on an added column cannot hold for existing rows; the engine ignores it too
            else
                fail(QStringLiteral("Syntax error in field definition"), sql);
        }
        r.columns.push_back(c);
        return r;
    }
    // Three DROP forms are accepted: DROP COLUMN name, DROP CONSTRAINT name, and a bare DROP name,
    // which is read as a column.
    if (v[i].is("DROP")) {
        ++i;
        if (i < v.size() && v[i].is("COLUMN")) {
            ++i;
            if (i + 1 != v.size() || !isNameTok(v[i]))
                fail(QStringLiteral("Syntax error in ALTER TABLE statement"), sql);
            r.kind = StatementKind::DropColumn;
            r.column = v[i].text;
            return r;
        }
        if (i < v.size() && v[i].is("CONSTRAINT")) {
            if (i + 2 != v.size())
                fail(QStringLiteral("Syntax error in ALTER TABLE statement"), sql);
            r.kind = StatementKind::DropConstraint;
            r.constraintName = v[i + 1].text;
            return r;
        }
        if (i + 1 == v.size() && isNameTok(v[i])) {
            r.kind = StatementKind::DropColumn;
            r.column = v[i].text;
            return r;
        }
    }
    // Any other ALTER form, including ADD or DROP with trailing tokens, ends here.
    fail(QStringLiteral("Syntax error in ALTER TABLE statement"), sql);
}

/// Analyses a translated-ready SELECT for a single updatable table.
void analyseSelect(const Toks& v, const Emitter& em, Translated& r)
{
    // SELECT [list] FROM name [alias] [WHERE ...] [ORDER BY ...]
    if (v.empty() || !v[0].is("SELECT"))
        return;
    // Only a FROM at depth 0 counts, so a subquery's FROM in the select list is never taken for
    // the main one.
    const size_t from = findWord(v, "FROM");
    if (from == SIZE_MAX || from + 1 >= v.size())
        return;
    // TOP n keeps the table's own rows (SELECT TOP 1 * reads a table's field definitions).
    size_t first = 1;
    // "SELECT TOP 5 a FROM t" stores "5" in topRows and starts the list scan at token 3.
    if (v.size() > 3 && v[1].is("TOP") && v[2].t == T::Num) {
        r.topRows = v[2].text;
        first = 3;
    }
    // The select list must be plain column names, commas and *; anything that computes a value
    // makes the result not writable back to one table.
    for (size_t i = first; i < from; ++i) {
        const Tok& t = v[i];
        // column AS name: still the table's column, written through under its new name
        if (t.is("AS") && isNameTok(v[i - 1]) && i + 1 < from && isNameTok(v[i + 1])) {
            ++i;
            continue;
        }
        // Parentheses (function calls, subqueries), operators other than *, literals, DISTINCT and
        // a stray AS all stop the analysis; * passes because it is an Op that is explicitly let
        // through.
        if (t.is("DISTINCT") || t.is("DISTINCTROW") || t.is("TOP") || t.t == T::LParen || t.t == T::Op
            || t.is("AS") || t.t == T::Str || t.t == T::Num || t.t == T::Date) {
            if (!(t.op("*")))
                return;
        }
    }
    // The table must be a plain name, not a path or connection string naming another database.
    if (!isNameTok(v[from + 1]) || (v[from + 1].t == T::Name && isExternalSpec(v[from + 1].text)))
        return;
    size_t i = from + 2;
    if (i < v.size() && v[i].t == T::Word && !v[i].is("WHERE") && !v[i].is("ORDER"))
        return;   // an alias or a join: leave it to the general road
    const size_t where = findWord(v, "WHERE", from);
    const size_t order = findWord(v, "ORDER", from);
    // Grouping, HAVING or UNION at depth 0 after FROM means the rows do not map one-to-one onto
    // the table's rows.
    if (findWord(v, "GROUP", from) != SIZE_MAX || findWord(v, "HAVING", from) != SIZE_MAX
        || findWord(v, "UNION", from) != SIZE_MAX)
        return;
    // After the table name only WHERE or ORDER may follow; any other token, such as a Name alias,
    // ends the analysis.
    if (i < v.size() && i != where && i != order)
        return;
    // Example: "SELECT a, b AS c FROM t WHERE x = 1 ORDER BY a" gives baseTable t, selectList "a,
    // b AS c", whereClause "x = 1" and orderClause "a".
    r.singleTable = true;
    r.baseTable = v[from + 1].text;
    r.selectList = em.render(slice(v, first, from));
    if (where != SIZE_MAX)
        r.whereClause = em.render(slice(v, where + 1, order == SIZE_MAX ? v.size() : order));
    if (order != SIZE_MAX)
        r.orderClause = em.render(slice(v, order, v.size())).mid(QStringLiteral("ORDER BY ").size());
}

/// One table of a FROM clause: a name with an optional [AS] alias.
bool isPlainTable(const Toks& part)
{
    // Parenthesised subqueries fail because their first token is '(', not a name; external
    // database specs are refused as well.
    if (part.empty() || part.size() > 3 || !isNameTok(part[0]) || part[0].is("SELECT")
        || (part[0].t == T::Name && isExternalSpec(part[0].text)))
        return false;
    // Two tokens must be "name alias"; "name AS" with no alias is refused.
    if (part.size() == 2)
        return isNameTok(part[1]) && !part[1].is("AS");
    if (part.size() == 3)
        return part[1].is("AS") && isNameTok(part[2]);
    return true;
}

/// "A RIGHT JOIN B ON c" of two plain tables becomes "B LEFT JOIN A ON c":
/// the same rows, but SQLite runs a RIGHT JOIN with A as its outer loop and
/// scans B once for every row of A when B has no index on the join columns,
/// where the LEFT JOIN looks A up by its key for each row of B. Left as it is
/// when the select list has a bare * (its column order would change) or
/// the FROM clause joins more than two tables.
void swapRightJoin(Toks& v)
{
    const size_t from = findWord(v, "FROM");
    const size_t join = from == SIZE_MAX ? SIZE_MAX : findWord(v, "JOIN", from);
    // Exactly one JOIN at depth 0, with at least one table token and RIGHT between FROM and JOIN;
    // a second JOIN leaves the statement as it is.
    if (join == SIZE_MAX || join < from + 3 || findWord(v, "JOIN", join + 1) != SIZE_MAX)
        return;
    // "RIGHT OUTER JOIN" is accepted too; the OUTER token is dropped from the rewritten form.
    size_t right = join - 1;
    if (v[right].is("OUTER"))
        --right;
    if (!v[right].is("RIGHT"))
        return;
    const size_t on = findWord(v, "ON", join);
    if (on == SIZE_MAX)
        return;
    // Any * at depth 0 in the select list stops the swap, so "t.*" and "a * 2" leave the statement
    // unchanged as well as a bare *.
    int depth = 0;
    for (size_t k = 0; k < from; ++k) {
        if (v[k].t == T::LParen)
            ++depth;
        else if (v[k].t == T::RParen)
            --depth;
        else if (depth == 0 && v[k].op("*"))
            return;
    }
    // a is the left table with its alias, from FROM up to RIGHT; b is the right table up to ON.
    const Toks a = slice(v, from + 1, right);
    const Toks b = slice(v, join + 1, on);
    if (!isPlainTable(a) || !isPlainTable(b))
        return;
    // Example: "SELECT a.x FROM a RIGHT JOIN b ON a.k = b.k" becomes "SELECT a.x FROM b LEFT JOIN
    // a ON a.k = b.k"; the ON condition and everything after it are kept unchanged.
    Toks out = slice(v, 0, from + 1);
    out.insert(out.end(), b.begin(), b.end());
    out.push_back(Tok{T::Word, QStringLiteral("LEFT"), v[right].pos});
    out.push_back(v[join]);
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), v.begin() + static_cast<long>(on), v.end());
    v = std::move(out);
}

Translated translateSelect(Toks v, const QString& sql)
{
    // The swap runs first so both the INTO detection and the rendered SQL see the rewritten join.
    swapRightJoin(v);
    Translated r;
    r.kind = StatementKind::Select;
    const size_t into = findWord(v, "INTO");
    const size_t from = findWord(v, "FROM");
    // INTO counts only when it comes before the main FROM, or when there is no FROM, as in "SELECT
    // 1 INTO t".
    if (into != SIZE_MAX && (from == SIZE_MAX || into < from)) {
        r.kind = StatementKind::SelectInto;
        size_t i = into + 1;
        if (i >= v.size() || !isNameTok(v[i]))
            fail(QStringLiteral("Expected a table name after INTO"), sql);
        // "INTO spec.name" keeps the part before the dot as intoSpec and the part after it as the
        // new table's name.
        if (i + 2 < v.size() && v[i + 1].t == T::Dot && isNameTok(v[i + 2])) {
            r.intoSpec = v[i].text;
            r.intoName = v[i + 2].text;
            i += 3;
        } else {
            r.intoName = v[i].text;
            i += 1;
        }
        // The INTO clause is removed, so r.sql is a plain SELECT and the new table is left to the
        // caller through intoName.
        v.erase(v.begin() + static_cast<long>(into), v.begin() + static_cast<long>(i));
    }
    Emitter em{&r.externals, sql};
    r.sql = em.render(v);
    // Single-table analysis is tried only for a plain SELECT that names no external database, and
    // it works on the rewritten tokens.
    if (r.kind == StatementKind::Select && r.externals.empty()) {
        Emitter plain{nullptr, sql};
        analyseSelect(v, plain, r);
    }
    return r;
}

Translated translateUpdate(const Toks& v, const QString& sql, const ColumnsOf& columnsOf, const StatementColumns& cols)
{
    Translated r;
    r.kind = StatementKind::Update;
    // SET must follow at least one target token; "UPDATE SET ..." fails.
    const size_t set = findWord(v, "SET");
    if (set == SIZE_MAX || set < 2)
        fail(QStringLiteral("Syntax error in UPDATE statement"), sql);
    // WHERE is searched from SET on, so a WHERE inside the target, or inside a parenthesised
    // value, is not taken for the statement's.
    const size_t where = findWord(v, "WHERE", set);
    const Toks target = slice(v, 1, set);
    Emitter em{&r.externals, sql};

    // The target is the statement's first table, joined or not.
    ColumnList targetColumns;
    // Column types come from the first target table only; without columnsOf, every type lookup
    // gives 0.
    if (columnsOf && !target.empty() && isNameTok(target[0]))
        targetColumns = columnsOf(target[0].text);
    // 0 stands for an unknown column, which needsPut is then asked about with that type.
    auto typeOf = [&](const QString& column) {
        for (const ColumnInfo& c : targetColumns)
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return c.type;
        return 0;
    };

    // SET a.x = e, y = f: the target's columns stand unqualified in SQLite.
    QStringList assigns;
    // Each "column = value" at depth 0; the first '=' splits it, so "x = a = b" assigns the
    // comparison "a = b" to x.
    for (Toks a : splitCommas(slice(v, set + 1, where))) {
        size_t eq = SIZE_MAX;
        for (size_t k = 0; k < a.size(); ++k)
            if (a[k].op("=")) {
                eq = k;
                break;
            }
        if (eq == SIZE_MAX || eq == 0)
            fail(QStringLiteral("Syntax error in UPDATE statement"), sql);
        Toks lhs = slice(a, 0, eq);
        // "a.x" becomes "x", since SQLite's UPDATE takes the target's columns unqualified.
        if (lhs.size() == 3 && lhs[1].t == T::Dot)
            lhs = slice(lhs, 2, 3);
        if (lhs.size() != 1 || !isNameTok(lhs[0]))
            fail(QStringLiteral("Syntax error in UPDATE statement"), sql);
        Toks value = slice(a, eq + 1, a.size());
        // The value is rewritten for the target column's type only when needsPut asks for it; an
        // empty value is left for the final render.
        if (const int type = typeOf(lhs[0].text); !value.empty() && needsPut(type, value, 0, value.size(), cols))
            wrapPut(value, 0, value.size(), type, cols);
        assigns << quoteName(lhs[0].text) + QLatin1String(" = ") + em.render(value);
    }
    // Rendered after the assignments through the same Emitter, so external tables are collected in
    // statement order.
    const QString whereText = where == SIZE_MAX ? QString() : em.render(slice(v, where + 1, v.size()));

    // A JOIN anywhere in the target selects the joined form below; its absence selects plain
    // UPDATE.
    size_t join = SIZE_MAX;
    for (size_t k = 0; k < target.size(); ++k)
        if (target[k].is("JOIN")) {
            join = k;
            break;
        }
    // A table part is "name", "name alias" or "name AS alias"; more tokens fail.
    auto tableAndAlias = [&](const Toks& part, QString& table, QString& alias) {
        if (part.empty() || !isNameTok(part[0]))
            fail(QStringLiteral("Syntax error in UPDATE statement"), sql);
        table = part[0].text;
        size_t k = 1;
        if (k < part.size() && part[k].is("AS"))
            ++k;
        if (k < part.size()) {
            if (k + 1 != part.size() || !isNameTok(part[k]))
                fail(QStringLiteral("Syntax error in UPDATE statement"), sql);
            alias = part[k].text;
        }
    };
    QString table, alias;
    // Example: "UPDATE t AS u SET u.x = 1 WHERE y = 2" gives "UPDATE t AS u SET x = 1 WHERE y =
    // 2", with names quoted.
    if (join == SIZE_MAX) {
        tableAndAlias(target, table, alias);
        r.table = table;
        r.sql = QStringLiteral("UPDATE ") + quoteName(table)
                + (alias.isEmpty() ? QString() : QLatin1String(" AS ") + quoteName(alias))
                + QLatin1String(" SET ") + assigns.join(QLatin1String(", "))
                + (whereText.isEmpty() ? QString() : QLatin1String(" WHERE ") + whereText);
        return r;
    }
    // A JOIN preceded by INNER, or standing bare, is accepted; LEFT or RIGHT is refused, since
    // only matching rows can be updated through SQLite's UPDATE ... FROM.
    size_t joinStart = join;
    if (joinStart > 0 && target[joinStart - 1].is("INNER"))
        --joinStart;
    else if (joinStart > 0 && (target[joinStart - 1].is("LEFT") || target[joinStart - 1].is("RIGHT")))
        fail(QStringLiteral("Only INNER JOIN is supported in UPDATE"), sql);
    tableAndAlias(slice(target, 0, joinStart), table, alias);
    size_t on = SIZE_MAX;
    for (size_t k = join; k < target.size(); ++k)
        if (target[k].is("ON")) {
            on = k;
            break;
        }
    // The tokens from ON to SET are taken as the join condition.
    if (on == SIZE_MAX)
        fail(QStringLiteral("JOIN without ON"), sql);
    QString table2, alias2;
    tableAndAlias(slice(target, join + 1, on), table2, alias2);
    const QString cond = em.render(slice(target, on + 1, target.size()));
    r.table = table;
    // Example: "UPDATE a INNER JOIN b ON a.k = b.k SET a.x = b.y WHERE b.z > 0" gives "UPDATE a
    // SET x = b.y FROM b WHERE (a.k = b.k) AND (b.z > 0)".
    r.sql = QStringLiteral("UPDATE ") + quoteName(table)
            + (alias.isEmpty() ? QString() : QLatin1String(" AS ") + quoteName(alias))
            + QLatin1String(" SET ") + assigns.join(QLatin1String(", ")) + QLatin1String(" FROM ")
            + quoteName(table2) + (alias2.isEmpty() ? QString() : QLatin1String(" AS ") + quoteName(alias2))
            + QLatin1String(" WHERE (") + cond + QLatin1Char(')')
            + (whereText.isEmpty() ? QString() : QLatin1String(" AND (") + whereText + QLatin1Char(')'));
    return r;
}

Translated translateDelete(const Toks& v, const QString& sql)
{
    // DELETE [*|t.*] FROM t [INNER JOIN ...] [WHERE ...]
    Translated r;
    r.kind = StatementKind::Delete;
    // FROM must be followed by a table name; "DELETE * FROM" alone fails.
    const size_t from = findWord(v, "FROM");
    if (from == SIZE_MAX || from + 1 >= v.size() || !isNameTok(v[from + 1]))
        fail(QStringLiteral("Syntax error in DELETE statement"), sql);
    Emitter em{&r.externals, sql};
    const Toks rest = slice(v, from + 1, v.size());
    bool joined = false;
    // Any JOIN token after FROM sends the statement to the joined form below.
    for (const Tok& t : rest)
        joined = joined || t.is("JOIN");
    if (!joined) {
        const size_t where = findWord(rest, "WHERE");
        size_t k = 1;
        // Without a join, only "FROM t" or "FROM t WHERE ..." is accepted; an alias or a second
        // table fails.
        if (k < rest.size() && k != where)
            fail(QStringLiteral("Syntax error in DELETE statement"), sql);
        r.table = rest[0].text;
        r.sql = QStringLiteral("DELETE FROM ") + quoteName(r.table)
                + (where == SIZE_MAX ? QString() : QLatin1String(" WHERE ") + em.render(slice(rest, where + 1, rest.size())));
        return r;
    }
    // DELETE t.* FROM t INNER JOIN u ON ...: delete the rows of the named table.
    QString target;
    // The table to delete from is named by "t.*" directly before FROM; "DELETE * FROM a INNER JOIN
    // b ..." has no such name and fails.
    if (from >= 3 && v[from - 1].op("*") && v[from - 2].t == T::Dot)
        target = v[from - 3].text;
    if (target.isEmpty())
        fail(QStringLiteral("Specify the table containing the records you want to delete"), sql);
    QString table = rest[0].text;
    QString alias;
    // The first table's alias is the word after it, unless that word is INNER, LEFT or AS; "AS x"
    // is read through to x.
    if (rest.size() > 1 && isNameTok(rest[1]) && !rest[1].is("INNER") && !rest[1].is("LEFT") && !rest[1].is("AS"))
        alias = rest[1].text;
    else if (rest.size() > 2 && rest[1].is("AS"))
        alias = rest[2].text;
    // The named table must be the first table or its alias, compared without case.
    if (target.compare(table, Qt::CaseInsensitive) != 0 && target.compare(alias, Qt::CaseInsensitive) != 0)
        fail(QStringLiteral("Only the first table of a join can be deleted from"), sql);
    r.table = table;
    // Example: "DELETE a.* FROM a INNER JOIN b ON a.k = b.k WHERE b.z = 1" gives "DELETE FROM a
    // WHERE rowid IN (SELECT a.rowid FROM a INNER JOIN b ON a.k = b.k WHERE b.z = 1)".
    r.sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT %2.rowid FROM %3)")
                .arg(quoteName(table), quoteName(alias.isEmpty() ? table : alias), em.render(rest));
    return r;
}


// INSERT INTO t SELECT ...: the engine fills the columns of t named like the
// select list's columns (an alias, or the column itself), not by position, so
// the column list is written out for SQLite. Each value is also passed through
// jet_store, so that a whole number reaching a text column is written "24" as
// the engine writes it; the explicit JETCI keeps DISTINCT and GROUP BY over the
// wrapped values without case.
void insertSelectByName(Toks& v, const QString& sql)
{
    // Token 3 follows "INSERT INTO t"; an explicit column list there is skipped so that sel lands
    // on SELECT.
    size_t sel = 3;
    if (sel < v.size() && v[sel].t == T::LParen)
        sel = matchParen(v, sel, sql) + 1;
    if (sel >= v.size() || !v[sel].is("SELECT"))
        return;
    // selectItems gives each select-list item as a [begin, end) token range, used below as such.
    auto items = selectItems(v, sel);
    bool star = false;
    QStringList names;
    for (const auto& [a, b] : items) {
        if (a < b && v[b - 1].op("*")) {
            star = true;
            continue;
        }
        // "x AS y" is named y, and "x" or "t.x" is named x; any other expression has no name,
        // which an empty string marks.
        if (b >= a + 2 && v[b - 2].is("AS") && isNameTok(v[b - 1]))
            names << v[b - 1].text;
        else if (a < b && isNameTok(v[b - 1]) && (b == a + 1 || v[b - 2].t == T::Dot))
            names << v[b - 1].text;
        else
            names << QString();
    }
    // Wrap from the last item back, so the earlier positions stay valid.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const auto [a, b] = *it;
        if (a >= b || v[b - 1].op("*"))
            continue;
        // An alias stays outside the wrapping, so "b AS c" becomes "jet_store(b) COLLATE JETCI AS
        // c".
        const size_t end = (b >= a + 2 && v[b - 2].is("AS")) ? b - 2 : b;
        const int pos = v[a].pos;
        // The closing tokens go in first, at the item's end, so that the index a of its start is
        // still right for the opening tokens.
        v.insert(v.begin() + static_cast<long>(end),
                 {Tok{T::RParen, QStringLiteral(")"), pos}, Tok{T::Word, QStringLiteral("COLLATE"), pos},
                  Tok{T::Word, QStringLiteral("JETCI"), pos}});
        v.insert(v.begin() + static_cast<long>(a),
                 {Tok{T::Word, QStringLiteral("jet_store"), pos}, Tok{T::LParen, QStringLiteral("("), pos}});
    }
    // The column list is written only when none was given, there is no *, and every item has a
    // name; otherwise the insert stays positional, though already wrapped.
    if (sel != 3 || star || names.contains(QString()))
        return;
    // Example: "INSERT INTO t SELECT a, b + 1 AS c FROM s" gains "(a, c)" after t; the new tokens
    // borrow the table name's position.
    Toks list{Tok{T::LParen, QStringLiteral("("), v[2].pos}};
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i)
            list.push_back(Tok{T::Comma, QStringLiteral(","), v[2].pos});
        list.push_back(Tok{T::Name, names[i], v[2].pos});
    }
    list.push_back(Tok{T::RParen, QStringLiteral(")"), v[2].pos});
    v.insert(v.begin() + 3, list.begin(), list.end());
}

/// The comma-separated items inside the parentheses at v[open], as [begin, end) ranges.
std::vector<std::pair<size_t, size_t>> parenItems(const Toks& v, size_t open, size_t close)
{
    std::vector<std::pair<size_t, size_t>> items;
    // Depth is counted from just inside the opening parenthesis, so only commas of this list split
    // items.
    size_t begin = open + 1;
    int depth = 0;
    for (size_t j = open + 1; j < close; ++j) {
        if (v[j].t == T::LParen)
            ++depth;
        else if (v[j].t == T::RParen)
            --depth;
        else if (depth == 0 && v[j].t == T::Comma) {
            items.emplace_back(begin, j);
            begin = j + 1;
        }
    }
    // The last item is always added, so "()" yields one empty item and "(1, f(2, 3))" yields two.
    items.emplace_back(begin, close);
    return items;
}

// INSERT INTO t [(columns)] VALUES (...)[, (...)] or SELECT ...: each value
// bound for a column that is not text passes through jet_put. The columns are
// those listed, else the table's in order; a select list with * is left to
// the table's own checks.
void convertInsertValues(Toks& v, const ColumnList& table, const QString& sql, const StatementColumns& cols)
{
    // Without the table's columns there are no types to convert to, so nothing is changed.
    if (table.empty())
        return;
    std::vector<int> types;
    size_t at = 3;
    if (at < v.size() && v[at].t == T::LParen) {
        const size_t close = matchParen(v, at, sql);
        for (const auto& [a, b] : parenItems(v, at, close)) {
            int type = 0;
            // A listed column maps to its table type only when it is a single name found in the
            // table; otherwise the type is 0.
            if (b == a + 1 && isNameTok(v[a]))
                for (const ColumnInfo& c : table)
                    if (c.name.compare(v[a].text, Qt::CaseInsensitive) == 0)
                        type = c.type;
            types.push_back(type);
        }
        at = close + 1;
    } else {
        // Without a list, values map to the table's columns in table order.
        for (const ColumnInfo& c : table)
            types.push_back(c.type);
    }
    if (at >= v.size())
        return;
    std::vector<std::pair<size_t, size_t>> values;   // every value, with its position among the columns
    std::vector<int> valueTypes;
    // VALUES may hold several rows; each row's items are paired with the column types by position.
    if (v[at].is("VALUES")) {
        for (size_t j = at + 1; j < v.size();) {
            // Anything other than '(' where a row should start ends the function before any value
            // is converted.
            if (v[j].t != T::LParen)
                return;
            const size_t close = matchParen(v, j, sql);
            const auto items = parenItems(v, j, close);
            // Items beyond the number of columns are skipped, as are columns with no value.
            for (size_t i = 0; i < items.size() && i < types.size(); ++i) {
                values.push_back(items[i]);
                valueTypes.push_back(types[i]);
            }
            j = close + 1;
            if (j < v.size() && v[j].t == T::Comma)
                ++j;
        }
    } else if (v[at].is("SELECT")) {
        // With UNION, the select lists would need converting one by one, so none is converted.
        if (findWord(v, "UNION", at) != SIZE_MAX)
            return;
        const auto items = selectItems(v, at);
        for (size_t i = 0; i < items.size(); ++i) {
            auto [a, b] = items[i];
            // A * item stops the whole conversion, because its columns cannot be paired with the
            // target's.
            if (a >= b || v[b - 1].op("*"))
                return;
            // The alias is trimmed off so that only the value expression is converted; after
            // insertSelectByName this range covers the jet_store wrapping.
            if (b >= a + 2 && v[b - 2].is("AS"))
                b -= 2;
            if (i < types.size()) {
                values.emplace_back(a, b);
                valueTypes.push_back(types[i]);
            }
        }
    } else {
        return;
    }
    // From the last value back, so that the earlier positions stay valid.
    for (size_t i = values.size(); i-- > 0;)
        if (values[i].first < values[i].second && needsPut(valueTypes[i], v, values[i].first, values[i].second, cols))
            wrapPut(v, values[i].first, values[i].second, valueTypes[i], cols);
}

} // namespace

bool isExternalSpec(const QString& t)
{
    // A separator or path character marks a connection string or file path; "Orders" is a plain
    // name, while a name ending in a database or sheet file extension also counts as external.
    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('=')) || t.contains(QLatin1Char('\\'))
        || t.contains(QLatin1Char('/')))
        return true;
    const QString l = t.toLower();
    return l.endsWith(QLatin1String(".mdb")) || l.endsWith(QLatin1String(".sys")) || l.endsWith(QLatin1String(".xls"))
           || l.endsWith(QLatin1String(".accdb")) || l.endsWith(QLatin1String(".db"));
}

QString dateLiteralToStored(const QString& inner)
{
    // Text that readDateText cannot read gives an empty string.
    const auto d = readDateText(inner);
    return d ? storedDate(*d) : QString();
}

Translated translate(const QString& sql, const ColumnsOf& columnsOf, const ExternalColumnsOf& externalColumnsOf)
{
    Toks v = tokenize(sql);
    // Trailing semicolons are dropped; a semicolon anywhere else means a second statement and is
    // refused.
    while (!v.empty() && v.back().t == T::Semi)
        v.pop_back();
    if (v.empty())
        fail(QStringLiteral("Empty statement"), sql);
    for (const Tok& t : v)
        if (t.t == T::Semi)
            fail(QStringLiteral("Characters found after end of SQL statement"), sql);
    // Unknown functions are refused only in data statements; DDL is not checked for them.
    if (v[0].is("SELECT") || v[0].is("UPDATE") || v[0].is("DELETE") || v[0].is("INSERT"))
        refuseUnknownFunctions(v);
    // These rewrites change the tokens before any typing, so the column typing below sees the
    // rewritten expressions.
    rewritePower(v);
    rewriteConcat(v);
    rewriteWholeDivision(v);
    rewriteDivision(v);
    // Every column's type, for the places that depend on a value's type:
    // the tables' columns and those of the subqueries that stand as tables.
    StatementColumns typed = statementColumns(v, columnsOf, externalColumnsOf);
    // The derived counts are worked out before addDerivedTables adds further tables to typed.
    typed.derivedCounts = derivedAmountsCounted(v, typed);
    addDerivedTables(v, typed);
    dateTexts(v, typed);
    refuseTypeMismatches(v, typed);
    mixedResultsAsText(v, typed);
    // Select item types are taken at this point, after the mismatch checks and before
    // derivedAmountsAsCounts and the operator rewrites change the tokens.
    const std::vector<int> itemTypes = selectItemTypes(v, typed);
    derivedAmountsAsCounts(v, typed);
    // Every rewrite decides by the types: arithmetic, a date compared with a
    // number, AND, OR and NOT of Yes/No values, the values written.
    const StatementColumns& cols = typed;
    rewriteOperators(v, cols);
    datesComparedWithNumbers(v, cols);
    // Currency columns are told by their type wherever they stand.
    const StatementColumns& amounts = typed;
    // INSERT is left out here; it is handled after its own value conversion, with true as the last
    // argument.
    if (!v[0].is("INSERT"))
        currencyValues(v, amounts, false);
    // DDL skips the logic-word, collation and condition rewrites.
    if (v[0].is("SELECT") || v[0].is("UPDATE") || v[0].is("DELETE") || v[0].is("INSERT")) {
        rewriteLogicWords(v);
        collateComparisons(v, amounts);
        conditionValues(v, cols);
    }
    // head refers into v and is used only to choose a branch; it is not read after v is changed.
    const Tok& head = v[0];
    if (head.is("SELECT")) {
        // v is passed by value, so the swap and INTO removal inside translateSelect happen on a
        // copy.
        Translated r = translateSelect(v, sql);
        r.itemTypes = itemTypes;
        r.countColumns = typed.undeclaredCounts;
        return r;
    }
    if (head.is("UPDATE"))
        return translateUpdate(v, sql, columnsOf, cols);
    if (head.is("DELETE"))
        return translateDelete(v, sql);
    if (head.is("INSERT")) {
        // INSERT must be "INSERT INTO name ..."; the table name stays at token 2 for the helpers
        // below.
        if (v.size() < 3 || !v[1].is("INTO") || !isNameTok(v[2]))
            fail(QStringLiteral("Syntax error in INSERT INTO statement"), sql);
        Translated r;
        r.kind = StatementKind::Insert;
        r.table = v[2].text;
        // Order matters: the by-name column list added here is then read by convertInsertValues as
        // the statement's own list.
        insertSelectByName(v, sql);
        if (columnsOf)
            convertInsertValues(v, columnsOf(r.table), sql, cols);
        // Runs after the value conversion so that it sees the values already wrapped.
        currencyValues(v, amounts, true);
        Emitter em{&r.externals, sql};
        r.sql = em.render(v);
        return r;
    }
    if (head.is("CREATE") && v.size() > 1 && v[1].is("TABLE"))
        return translateCreateTable(v, sql);
    // "CREATE [UNIQUE] INDEX name ON table (columns)"; only kind, name, table and columns are
    // filled, with no r.sql.
    if (head.is("CREATE") && v.size() > 2 && (v[1].is("INDEX") || (v[1].is("UNIQUE") && v[2].is("INDEX")))) {
        Translated r;
        r.kind = StatementKind::CreateIndex;
        size_t i = 1;
        if (v[i].is("UNIQUE")) {
            r.unique = true;
            ++i;
        }
        ++i;
        if (i + 3 >= v.size() || !isNameTok(v[i]) || !v[i + 1].is("ON") || !isNameTok(v[i + 2]) || v[i + 3].t != T::LParen)
            fail(QStringLiteral("Syntax error in CREATE INDEX statement"), sql);
        r.constraintName = v[i].text;
        r.table = v[i + 2].text;
        const size_t cl = matchParen(v, i + 3, sql);
        Toks cols;
        // ASC and DESC are dropped, so the sort direction of each column is not kept.
        for (const Tok& t : slice(v, i + 4, cl))
            if (!t.is("ASC") && !t.is("DESC"))
                cols.push_back(t);
        r.keyColumns = nameList(cols, sql);
        return r;
    }
    if (head.is("ALTER") && v.size() > 1 && v[1].is("TABLE"))
        return translateAlter(v, sql);
    // Exactly "DROP TABLE name" is accepted; anything longer falls through to the final error.
    if (head.is("DROP") && v.size() == 3 && v[1].is("TABLE") && isNameTok(v[2])) {
        Translated r;
        r.kind = StatementKind::DropTable;
        r.table = v[2].text;
        r.sql = QStringLiteral("DROP TABLE ") + quoteName(r.table);
        return r;
    }
    // Exactly "DROP INDEX name ON table"; the two name tokens are taken without a type check, and
    // no r.sql is built.
    if (head.is("DROP") && v.size() == 5 && v[1].is("INDEX") && v[3].is("ON")) {
        Translated r;
        r.kind = StatementKind::DropIndex;
        r.constraintName = v[2].text;
        r.table = v[4].text;
        return r;
    }
    // Reached for any statement that none of the branches above accepts.
    fail(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'"), sql);
}

QString translateExpression(const QString& expr, const ColumnList& columns)
{
    // A lone expression gets the same rewrites as a statement, typed only by the given columns,
    // without derived tables or the statement-level typing.
    Toks v = tokenize(expr);
    refuseUnknownFunctions(v);
    rewritePower(v);
    rewriteConcat(v);
    rewriteWholeDivision(v);
    rewriteDivision(v);
    StatementColumns cols;
    // With no columns, cols stays empty and no column has a type.
    if (!columns.empty())
        cols.add(columns);
    dateTexts(v, cols);
    refuseTypeMismatches(v, cols);
    rewriteOperators(v, cols);
    datesComparedWithNumbers(v, cols);
    currencyValues(v, cols, false);
    rewriteLogicWords(v);
    collateComparisons(v, cols);
    // The condition rewrite is the expression form, since there is no WHERE clause to look for.
    conditionValuesOfCondition(v, cols);
    Emitter em{nullptr, expr};
    return em.render(v);
}

} // namespace jet
