// Recordsets over a key snapshot; see recordset.h for the states.
#include "platform/jet/recordset.h"

#include "platform/jet/connection.h"
#include "platform/jet/database.h"
#include "platform/jet/error.h"
#include "platform/jet/schema.h"
#include "platform/jet/thread_check.h"
#include "platform/jet/translator.h"

#include <sqlite3.h>

#include <cstring>

namespace jet {
namespace {

int tempCounter = 0;

[[noreturn]] void noCurrent() { throw JetError(errNoCurrentRecord, QStringLiteral("No current record.")); }

} // namespace

// Builds from dialect SQL, which is translated against the connection's column types; knownRows is
// passed on only when the select has to be copied into a temp table.
Recordset::Recordset(std::shared_ptr<Connection> c, const QString& sql, int type, RowFeed* knownRows)
    : conn_(std::move(c)), sql_(sql), type_(type)
{
    QB_JET_CALL(conn_);
    build(knownRows);
}

// Takes text already in SQLite's dialect, so translation is skipped; the type is always
// dbOpenSnapshot, so the result is never updatable.
Recordset::Recordset(std::shared_ptr<Connection> c, const SqliteText& sql)
    : conn_(std::move(c)), sqliteSql_(sql.sql), type_(dbOpenSnapshot)
{
    QB_JET_CALL(conn_);
    build();
}

// Any error from close is dropped here, so a recordset can be destroyed without throwing.
Recordset::~Recordset()
{
    try {
        close();
    } catch (...) {
    }
}

// Chooses between two sources. A plain select of one table is read in place, and its where, order
// and top parts are kept so loadKeys can rebuild the key list. Anything else, such as a join, is
// first copied into a temp table and read as SELECT * from it, read-only.
void Recordset::build(RowFeed* knownRows)
{
    Translated t;
    if (!sqliteSql_.isEmpty()) {
        t.kind = StatementKind::Select;
        t.sql = sqliteSql_;
    } else {
        // The columns' types, for the operators and comparisons that depend on them.
        t = translate(sql_, conn_->columnsByName());
    }
    if (t.kind != StatementKind::Select)
        throw JetError(errSyntax, QStringLiteral("A recordset needs a SELECT statement: ") + sql_.simplified());
    // Only a single-table select with no external tables reads the base table directly; external
    // tables are refused here rather than copied.
    if (t.singleTable && t.externals.empty()) {
        table_ = conn_->tableName(t.baseTable);
        if (table_.isEmpty())
            throw JetError(errNoTable, QStringLiteral("The database engine cannot find the input table or query '%1'. "
                                                      "Make sure it exists and that its name is spelled correctly.")
                                           .arg(t.baseTable));
        selectList_ = t.selectList;
        where_ = t.whereClause;
        order_ = t.orderClause;
        topRows_ = t.topRows;
        updatable_ = type_ == dbOpenDynaset || type_ == dbOpenTable;
    } else {
        if (!t.externals.empty())
            throw JetError(errSyntax, QStringLiteral("Open external tables through Database::openRecordset."));
        // Each copied result gets its own temp table name, e.g. qb_rs_1 for the first and qb_rs_2
        // for the next, from a counter that only grows.
        table_ = QStringLiteral("qb_rs_%1").arg(++tempCounter);
        createTableFromSelect(*conn_, QStringLiteral("temp"), table_, t.sql, knownRows, t.itemTypes, t.countColumns);
        tempTable_ = true;
        selectList_ = QStringLiteral("*");
        updatable_ = false;
    }
    // Holds the table for this recordset's lifetime; close and the temp branch of requery release
    // it with -1.
    conn_->holdTable(table_, 1);
    // Field descriptions from the row fetch statement.
    const QString from = tempTable_ ? QStringLiteral("temp.") + quoteName(table_) : quoteName(table_);
    // This statement reads one row by rowid. rowAt uses it when a page's keys are not ascending,
    // and here its result columns give the field list.
    fetch_ = std::make_unique<Stmt>(conn_.get(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(selectList_, from));
    const ColumnList base = conn_->columns(table_);
    fields_.clear();
    for (int i = 0; i < fetch_->columnCount(); ++i) {
        Field f;
        f.name = fetch_->columnName(i);
        // SQLite reports an origin name only for a result column that is a plain table column;
        // expressions give null and fall through to the declared type below.
        const char* origin = sqlite3_column_origin_name(fetch_->get(), i);
        const QString decl = fetch_->declType(i);
        if (origin) {
            const QString o = QString::fromUtf8(origin);
            for (const ColumnInfo& c : base)
                if (c.name == o) {
                    f.type = c.type;
                    f.size = c.size;
                    f.attributes = c.attributes;
                }
            // An autoincrement column gets no sourceColumn, so setValue refuses to write it, even
            // though the field is still marked updatable.
            if (updatable_ && !(f.attributes & dbAutoIncrField))
                f.sourceColumn = o;
            if (updatable_)
                f.attributes |= dbUpdatableField;
        } else if (!decl.isEmpty()) {
            // An expression column with a declared type gets its type, size and attributes from
            // that declaration.
            const ColumnInfo c = columnFromDecl(f.name, decl, false);
            f.type = c.type;
            f.size = c.size;
            f.attributes = c.attributes;
        } else {
            f.type = 0;   // by storage class
        }
        fields_.push_back(f);
    }
    // Keys are loaded last, once fields_ exists for the rows that rowAt will build.
    loadKeys();
}

// Snapshots the rowids in the recordset's order; later reads fetch rows by these keys. Ties are
// broken by rowid so the order is stable, e.g. an order of Name becomes ORDER BY Name, rowid, and
// TOP n becomes LIMIT n.
void Recordset::loadKeys()
{
    const QString from = tempTable_ ? QStringLiteral("temp.") + quoteName(table_) : quoteName(table_);
    QString q = QStringLiteral("SELECT rowid FROM ") + from;
    if (!where_.isEmpty())
        q += QLatin1String(" WHERE ") + where_;
    q += QLatin1String(" ORDER BY ") + (order_.isEmpty() ? QStringLiteral("rowid") : order_ + QLatin1String(", rowid"));
    if (!topRows_.isEmpty())
        q += QLatin1String(" LIMIT ") + topRows_;
    Stmt s(conn_.get(), q);
    keys_.clear();
    while (s.step())
        keys_.push_back(s.int64(0));
    // The key list is fixed at this point, so spare capacity is returned; memoryUse counts
    // capacity, not size.
    keys_.shrink_to_fit();
    // Cached pages are indexed by position, so they are dropped with the old keys. An empty result
    // leaves the position at -1 (BOF), and any pending edit is discarded.
    pages_.clear();
    pos_ = keys_.empty() ? -1 : 0;
    deleted_ = false;
    mode_ = Mode::None;
}

// A null connection marks the recordset as closed, so a second call does nothing.
void Recordset::close()
{
    if (!conn_)
        return;
    {
        // Let go before the connection may go with the last recordset.
        QB_JET_CALL(conn_);
        conn_->holdTable(table_, -1);
        fetch_.reset();
        fetchRange_.reset();
        if (tempTable_) {
            try {
                // A failed drop of the temp table is ignored, so close still finishes releasing
                // the recordset.
                conn_->exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteName(table_));
            } catch (...) {
            }
        }
    }
    // The keys and cached rows are cleared after the connection is released, since they no longer
    // refer to a live table.
    conn_.reset();
    keys_.clear();
    pages_.clear();
}

void Recordset::requery()
{
    QB_JET_CALL(conn_);
    if (!conn_)
        throw JetError(3420, QStringLiteral("Object invalid or no longer set."));
    // A copied result is rebuilt in full: the old temp table is released and dropped, then build
    // reruns the select into a new temp table with a new name and without knownRows.
    if (tempTable_) {
        conn_->holdTable(table_, -1);
        fetch_.reset();
        fetchRange_.reset();
        conn_->exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteName(table_));
        tempTable_ = false;
        build();
        return;
    }
    // A direct table keeps its fields and statements and only re-reads its keys.
    loadKeys();
}

// ---- moving ---------------------------------------------------------------------

void Recordset::requireCurrent() const
{
    // A deleted current record reports 3167 before the position is checked, so the caller sees
    // that it was deleted rather than "no current record".
    if (deleted_)
        throw JetError(3167, QStringLiteral("Record is deleted."));
    // Position -1 is BOF and keys_.size() is EOF; neither has a current record.
    if (pos_ < 0 || pos_ >= static_cast<long>(keys_.size()))
        noCurrent();
}

void Recordset::moveFirst()
{
    QB_JET_CALL(conn_);
    if (keys_.empty())
        noCurrent();
    cancelUpdate();
    pos_ = 0;
    deleted_ = false;
}

void Recordset::moveLast()
{
    QB_JET_CALL(conn_);
    if (keys_.empty())
        noCurrent();
    // A forward-only recordset that is past its last record cannot go back to it.
    if (type_ == dbOpenForwardOnly && pos_ > static_cast<long>(keys_.size()) - 1)
        noCurrent();
    cancelUpdate();
    pos_ = static_cast<long>(keys_.size()) - 1;
    deleted_ = false;
}

void Recordset::moveNext()
{
    QB_JET_CALL(conn_);
    cancelUpdate();
    if (deleted_) {
        // deleteRecord erased the key, so pos_ already holds the next record and only the deleted
        // flag is cleared.
        deleted_ = false;   // the next record has moved into the deleted one's place
        return;
    }
    if (eof())
        noCurrent();
    // This may reach keys_.size(), which is EOF.
    ++pos_;
}

void Recordset::movePrevious()
{
    QB_JET_CALL(conn_);
    if (type_ == dbOpenForwardOnly)
        throw JetError(3219, QStringLiteral("Invalid operation."));
    cancelUpdate();
    deleted_ = false;
    if (bof())
        noCurrent();
    --pos_;
}

// Moves relative to the current record and clamps the result to the range -1 to n. After a delete
// at position 3, move(2) targets 3+2-1 = 4, because index 3 already holds the first record after
// the deleted one. With n = 10 and position 8, move(5) stops at 10, which is EOF.
void Recordset::move(long rows)
{
    QB_JET_CALL(conn_);
    cancelUpdate();
    if (keys_.empty() && rows != 0)
        noCurrent();
    const long n = static_cast<long>(keys_.size());
    long target = pos_ + rows - ((deleted_ && rows > 0) ? 1 : 0);
    deleted_ = false;
    if (target < -1)
        target = -1;
    if (target > n)
        target = n;
    pos_ = target;
}

// Gives -1 at BOF and EOF, as there is then no record to number.
long Recordset::absolutePosition() const
{
    if (pos_ < 0 || pos_ >= static_cast<long>(keys_.size()))
        return -1;
    return pos_;
}

void Recordset::setAbsolutePosition(long pos)
{
    QB_JET_CALL(conn_);
    if (pos < 0 || pos >= static_cast<long>(keys_.size()))
        throw JetError(3001, QStringLiteral("Invalid argument."));
    cancelUpdate();
    pos_ = pos;
    deleted_ = false;
}

// A bookmark is the record's rowid as 8 bytes in the machine's byte order; setBookmark reads it
// back the same way.
QByteArray Recordset::bookmark() const
{
    requireCurrent();
    const qint64 k = keys_[static_cast<size_t>(pos_)];
    return QByteArray(reinterpret_cast<const char*>(&k), sizeof k);
}

void Recordset::setBookmark(const QByteArray& b)
{
    QB_JET_CALL(conn_);
    if (b.size() != sizeof(qint64))
        throw JetError(3159, QStringLiteral("Not a valid bookmark."));
    qint64 k = 0;
    std::memcpy(&k, b.constData(), sizeof k);
    cancelUpdate();
    // Nearby first: a bookmark usually points close to where we are.
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == k) {
            pos_ = static_cast<long>(i);
            deleted_ = false;
            return;
        }
    throw JetError(3159, QStringLiteral("Not a valid bookmark."));
}

// ---- finding --------------------------------------------------------------------

const std::unordered_set<qint64>& Recordset::matches(const QString& criteria)
{
    // Reuses the last set of matching rowids while the criteria are the same and the connection's
    // generation is unchanged, that is, while there has been no write through bump since.
    if (criteria == findCriteria_ && findGen_ == conn_->generation())
        return findSet_;
    const QString from = tempTable_ ? QStringLiteral("temp.") + quoteName(table_) : quoteName(table_);
    // The table's column types: a date column compares with a number by its serial,
    // a Currency column by its amount.
    const ColumnList columns = tempTable_ ? ColumnList() : conn_->columns(table_);
    // This query does not apply the recordset's own filter; findFrom only looks up keys that are
    // in the snapshot, which limits the matches to it.
    Stmt s(conn_.get(), QStringLiteral("SELECT rowid FROM %1 WHERE (%2)").arg(from, translateExpression(criteria, columns)));
    findSet_.clear();
    while (s.step())
        findSet_.insert(s.int64(0));
    findCriteria_ = criteria;
    findGen_ = conn_->generation();
    return findSet_;
}

// Walks positions from start in the given step and stops at the first key in the match set. When
// nothing matches, NoMatch is set and the position is left as it was.
void Recordset::findFrom(long start, int step, const QString& criteria)
{
    QB_JET_CALL(conn_);
    if (!conn_)
        throw JetError(3420, QStringLiteral("Object invalid or no longer set."));
    cancelUpdate();
    const auto& set = matches(criteria);
    noMatch_ = true;
    if (set.empty())
        return;
    const long n = static_cast<long>(keys_.size());
    for (long i = start; i >= 0 && i < n; i += step) {
        if (set.count(keys_[static_cast<size_t>(i)])) {
            pos_ = i;
            deleted_ = false;
            noMatch_ = false;
            return;
        }
    }
}

// The search starts at the first record and goes forward.
void Recordset::findFirst(const QString& c) { findFrom(0, 1, c); }
// The search starts at the last record and goes backward.
void Recordset::findLast(const QString& c) { findFrom(static_cast<long>(keys_.size()) - 1, -1, c); }
void Recordset::findNext(const QString& c)
{
    // After a delete, pos_ already holds the next record, so the search starts there; from BOF it
    // starts at 0.
    findFrom(deleted_ ? pos_ : (pos_ < 0 ? 0 : pos_ + 1), 1, c);
}
void Recordset::findPrevious(const QString& c)
{
    // From EOF the search starts at the last record; from BOF the start is -2, so the loop never
    // runs and nothing is found.
    findFrom(pos_ >= static_cast<long>(keys_.size()) ? static_cast<long>(keys_.size()) - 1 : pos_ - 1, -1, c);
}

// ---- fields ---------------------------------------------------------------------

const Recordset::Field& Recordset::field(int i) const
{
    if (i < 0 || i >= static_cast<int>(fields_.size()))
        throw JetError(errNoField, QStringLiteral("Item not found in this collection."));
    return fields_[static_cast<size_t>(i)];
}

int Recordset::fieldIndex(const QString& name) const
{
    // Names are compared case-insensitively, and the first match wins.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int Recordset::fieldOrThrow(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw JetError(errNoField, QStringLiteral("Item not found in this collection."));
    return i;
}

// Rows are read and cached in pages of kPage positions; a change of the connection's generation
// drops every cached page.
const std::vector<Value>& Recordset::rowAt(long pos) const
{
    QB_JET_CALL(conn_);
    if (cacheGen_ != conn_->generation()) {
        pages_.clear();
        cacheGen_ = conn_->generation();
    }
    const long page = pos / kPage;
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        // When 64 pages are cached, the whole cache is dropped before the new page is read.
        if (pages_.size() >= 64)
            pages_.clear();   // a bounded cache: about 16k rows at most
        std::vector<std::vector<Value>> rows;
        const long first = page * kPage;
        const long last = std::min<long>(first + kPage, static_cast<long>(keys_.size()));
        rows.reserve(static_cast<size_t>(last - first));
        // Keys in ascending order and close together (an unsorted list, or a
        // light filter): one range scan reads the whole page.
        const qint64 lo = keys_[static_cast<size_t>(first)];
        const qint64 hi = keys_[static_cast<size_t>(last - 1)];
        // A single range scan is used only if the page's keys span at most 4*kPage rowids and
        // strictly increase.
        bool ascending = hi - lo <= 4 * kPage;
        for (long p = first + 1; ascending && p < last; ++p)
            ascending = keys_[static_cast<size_t>(p)] > keys_[static_cast<size_t>(p - 1)];
        if (ascending) {
            if (!fetchRange_) {
                const QString from = tempTable_ ? QStringLiteral("temp.") + quoteName(table_) : quoteName(table_);
                fetchRange_ = std::make_unique<Stmt>(
                    conn_.get(), QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid")
                                     .arg(selectList_, from));
            }
            fetchRange_->reset();
            fetchRange_->bindInt(1, lo);
            fetchRange_->bindInt(2, hi);
            long p = first;
            while (p < last && fetchRange_->step()) {
                const qint64 k = fetchRange_->int64(0);
                // Merges the scan with the keys: a snapshot key that the scan skipped gets a row
                // of empty Values.
                while (p < last && keys_[static_cast<size_t>(p)] < k) {
                    rows.emplace_back(fields_.size());   // gone since the snapshot
                    ++p;
                }
                if (p < last && keys_[static_cast<size_t>(p)] == k) {
                    std::vector<Value> row(fields_.size());
                    for (size_t i = 0; i < fields_.size(); ++i)
                        row[i] = fetchRange_->value(static_cast<int>(i + 1), fields_[i].type);
                    rows.push_back(std::move(row));
                    ++p;
                }
            }
            // Snapshot keys above the last row the scan returned are also filled with empty rows.
            while (p++ < last)
                rows.emplace_back(fields_.size());
            fetchRange_->reset();
            it = pages_.insert(page, std::move(rows));
            return (*it)[static_cast<size_t>(pos - page * kPage)];
        }
        for (long p = first; p < last; ++p) {
            fetch_->reset();
            fetch_->bindInt(1, keys_[static_cast<size_t>(p)]);
            std::vector<Value> row(fields_.size());
            // A key whose row no longer exists keeps a row of empty Values.
            if (fetch_->step()) {
                for (size_t i = 0; i < fields_.size(); ++i)
                    row[i] = fetch_->value(static_cast<int>(i), fields_[i].type);
            }
            rows.push_back(std::move(row));
        }
        fetch_->reset();
        it = pages_.insert(page, std::move(rows));
    }
    return (*it)[static_cast<size_t>(pos - page * kPage)];
}

qint64 Recordset::memoryUse() const
{
    // An estimate built from capacities: each text adds 2 bytes per character plus 32, and each
    // find match adds 24 bytes.
    qint64 bytes = static_cast<qint64>(keys_.capacity() * sizeof(qint64));
    for (const auto& page : pages_)
        for (const auto& row : page) {
            bytes += static_cast<qint64>(row.capacity() * sizeof(Value));
            for (const Value& v : row)
                if (const QString* s = v.textPtr())
                    bytes += s->capacity() * 2 + 32;
        }
    return bytes + static_cast<qint64>(findSet_.size() * 24);
}

Value Recordset::value(int i) const
{
    QB_JET_CALL(conn_);
    // Called for its index check, which throws for a bad field index.
    field(i);
    // During Edit or AddNew, reads come from the edit buffer rather than the stored row.
    if (mode_ != Mode::None)
        return buffer_[static_cast<size_t>(i)];
    requireCurrent();
    return rowAt(pos_)[static_cast<size_t>(i)];
}

Value Recordset::value(const QString& name) const { return value(fieldOrThrow(name)); }

void Recordset::setValue(int i, const Value& v)
{
    QB_JET_CALL(conn_);
    const Field& f = field(i);
    if (mode_ == Mode::None)
        throw JetError(errUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (f.sourceColumn.isEmpty())
        throw JetError(3164, QStringLiteral("Field cannot be updated."));
    // The value is coerced to the field's type first; the length check applies only to text
    // fields. For example, with a size of 10, an 11-character string is refused.
    Value c = coerce(v, f.type);
    if (f.type == dbText && c.isText() && c.textPtr()->size() > f.size)
        throw JetError(errFieldTooSmall, QStringLiteral("The field is too small to accept the amount of data you "
                                                        "attempted to add.  Try inserting or pasting less data."));
    buffer_[static_cast<size_t>(i)] = std::move(c);
    dirty_[static_cast<size_t>(i)] = true;
}

void Recordset::setValue(const QString& name, const Value& v) { setValue(fieldOrThrow(name), v); }

// ---- editing --------------------------------------------------------------------

void Recordset::edit()
{
    QB_JET_CALL(conn_);
    if (!updatable_)
        throw JetError(errNotUpdatable, QStringLiteral("Cannot update.  Database or object is read-only."));
    requireCurrent();
    // The edit buffer starts as a copy of the current row, read through the page cache.
    buffer_ = rowAt(pos_);
    dirty_.assign(fields_.size(), false);
    mode_ = Mode::Edit;
}

void Recordset::addNew()
{
    QB_JET_CALL(conn_);
    if (!updatable_)
        throw JetError(errNotUpdatable, QStringLiteral("Cannot update.  Database or object is read-only."));
    buffer_.assign(fields_.size(), Value());
    dirty_.assign(fields_.size(), false);
    // The position is saved so that cancelUpdate and update can return to it after AddNew.
    savedPos_ = pos_;
    mode_ = Mode::Add;
}

void Recordset::cancelUpdate()
{
    QB_JET_CALL(conn_);
    // Only an AddNew changes the saved position. Each move calls this, so a pending edit is
    // dropped without error.
    if (mode_ == Mode::Add)
        pos_ = savedPos_;
    mode_ = Mode::None;
    buffer_.clear();
    dirty_.clear();
}

void Recordset::update()
{
    QB_JET_CALL(conn_);
    if (mode_ == Mode::None)
        throw JetError(errUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    QStringList cols;
    std::vector<size_t> idx;
    // Only fields set through setValue are written.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (dirty_[i]) {
            cols << quoteName(fields_[i].sourceColumn);
            idx.push_back(i);
        }
    if (mode_ == Mode::Edit) {
        if (!idx.empty()) {
            QStringList sets;
            for (const QString& c : cols)
                sets << c + QLatin1String(" = ?");
            Stmt s(conn_.get(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(quoteName(table_), sets.join(QLatin1String(", "))));
            int b = 1;
            for (size_t i : idx)
                s.bind(b++, buffer_[i]);
            // The record is updated by its snapshot rowid, bound after the field values.
            s.bindInt(b, keys_[static_cast<size_t>(pos_)]);
            s.step();
            // Advancing the generation makes every recordset on this connection drop its cached
            // pages and find results.
            conn_->bump();
        }
        lastModified_ = bookmark();
        mode_ = Mode::None;
    } else {
        QString q;
        if (idx.empty()) {
            // If no field was set, a row of defaults is inserted.
            q = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteName(table_));
        } else {
            QStringList marks;
            for (size_t k = 0; k < idx.size(); ++k)
                marks << QStringLiteral("?");
            q = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quoteName(table_), cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        }
        Stmt s(conn_.get(), q);
        int b = 1;
        for (size_t i : idx)
            s.bind(b++, buffer_[i]);
        s.step();
        const qint64 key = sqlite3_last_insert_rowid(conn_->handle());
        // The new key is added to the end of the snapshot whatever the sort order, and the
        // position returns to where AddNew began. If the recordset was empty, the new record
        // becomes current.
        keys_.push_back(key);
        conn_->bump();
        lastModified_ = QByteArray(reinterpret_cast<const char*>(&key), sizeof key);
        mode_ = Mode::None;
        pos_ = savedPos_;
        if (pos_ < 0 && keys_.size() == 1)
            pos_ = 0;
    }
    buffer_.clear();
    dirty_.clear();
}

void Recordset::deleteRecord()
{
    QB_JET_CALL(conn_);
    if (!updatable_)
        throw JetError(errNotUpdatable, QStringLiteral("Cannot update.  Database or object is read-only."));
    if (mode_ != Mode::None)
        cancelUpdate();
    requireCurrent();
    // Deletes the current record from the table by its rowid.
    Stmt s(conn_.get(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteName(table_)));
    s.bindInt(1, keys_[static_cast<size_t>(pos_)]);
    s.step();
    // After the erase, pos_ holds the next record; deleted_ makes reads throw 3167 until the next
    // move.
    keys_.erase(keys_.begin() + pos_);
    conn_->bump();
    deleted_ = true;
}

} // namespace jet
