// The drivers that come with the engine, and their registration. The one for
// the engine's own database files reads and writes through a second
// connection on that file. A bare "[file].[table]" may also name an Access
// .mdb file: such files are told by their header, read by the mdb reader and
// written by the Jet writer (a new table in a database it made, such as a
// copy of an export template); any other file written to is a database of
// the engine's own.
#include "platform/drivers/builtin.h"

#include "platform/drivers/jet_writer.h"
#include "platform/drivers/mdb_reader.h"
#include "platform/drivers/text_html.h"

#include "platform/jet/connection.h"
#include "platform/jet/error.h"
#include "platform/jet/schema.h"

#include <QFileInfo>

namespace drivers {
namespace {

class EngineReader : public RowReader {
public:
    EngineReader(std::shared_ptr<jet::Connection> c, const QString& tableName) : conn_(std::move(c))
    {
        const QString real = conn_->tableName(tableName);
        if (real.isEmpty())
            throw jet::JetError(jet::errNoTable,
                                QStringLiteral("The database engine cannot find the input table or query '%1'. "
                                               "Make sure it exists and that its name is spelled correctly.")
                                    .arg(tableName));
        cols_ = conn_->columns(real);
        stmt_ = jet::Stmt(conn_.get(), QStringLiteral("SELECT * FROM ") + jet::quoteName(real));
    }
    const jet::ColumnList& columns() const override { return cols_; }
    bool next(std::vector<jet::Value>& row) override
    {
        if (!stmt_.step())
            return false;
        row.resize(cols_.size());
        for (size_t i = 0; i < cols_.size(); ++i)
            row[i] = stmt_.value(static_cast<int>(i), cols_[i].type);
        return true;
    }

private:
    std::shared_ptr<jet::Connection> conn_;
    jet::ColumnList cols_;
    jet::Stmt stmt_;
};

class EngineDriver : public Driver {
public:
    std::unique_ptr<RowReader> read(const Spec& spec, const QString& t) override
    {
        if (isJetFile(spec.database))
            return readMdbTable(spec.database, t);
        return std::make_unique<EngineReader>(jet::Connection::open(spec.database), t);
    }
    void write(const Spec& spec, const QString& t, const jet::ColumnList& columns, const RowSource& rows) override
    {
        if (isJetFile(spec.database)) {
            writeJetTable(spec.database, t, columns, rows);
            return;
        }
        auto c = jet::Connection::open(spec.database, !QFileInfo::exists(spec.database));
        if (!c->tableName(t).isEmpty())
            throw jet::JetError(jet::errTableExists, QStringLiteral("Table '%1' already exists.").arg(t));
        QStringList defs, marks;
        for (const jet::ColumnInfo& col : columns) {
            defs << jet::columnDefinition(col, false, false);
            marks << QStringLiteral("?");
        }
        c->inSavepoint(QStringLiteral("qb_write"), [&] {
            c->exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(jet::quoteName(t), defs.join(QLatin1String(", "))));
            jet::Stmt ins(c.get(), QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(jet::quoteName(t), marks.join(QLatin1Char(','))));
            std::vector<jet::Value> row;
            while (rows(row)) {
                for (size_t i = 0; i < columns.size(); ++i)
                    ins.bind(static_cast<int>(i + 1), i < row.size() ? jet::coerce(row[i], columns[i].type) : jet::Value());
                ins.step();
                ins.reset();
            }
        });
    }
    QStringList tables(const Spec& spec) override
    {
        if (isJetFile(spec.database))
            return mdbTables(spec.database);
        return jet::Connection::open(spec.database)->tables();
    }
};

} // namespace

void registerBuiltinDrivers()
{
    registerDriver(QString(), std::make_shared<EngineDriver>());
    registerExcelDrivers();
    registerTextDriver();
    registerHtmlDriver();
}

} // namespace drivers
