// Specifier parsing and the registry of the drivers of other databases. The
// engine looks a driver up here by the specifier's kind and never names one:
// the drivers register themselves (drivers::registerBuiltinDrivers(), which
// every program calls at its start, before any thread is running).
#include "platform/jet/external.h"

#include "platform/jet/error.h"

namespace drivers {

// Rebuilds the Value that each kind stands for; Utf8 text goes through textFromUtf8, so halves of
// surrogate pairs in the engine's form come back as themselves.
jet::Value CellView::value() const
{
    switch (kind) {
    case Kind::Null: return {};
    // Bool keeps its 1 or 0 in i.
    case Kind::Bool: return jet::Value(i != 0);
    case Kind::Long: return jet::Value(static_cast<long long>(i));
    case Kind::Double: return jet::Value(d);
    case Kind::Date: return jet::Value(jet::DateTime{d});
    case Kind::Currency: return jet::Value(jet::Currency{i});
    case Kind::Utf16: return jet::Value(utf16().toString());
    case Kind::Utf8: return jet::Value(jet::textFromUtf8(static_cast<const char*>(p), n));
    }
    return {};
}

// Only the fields the value's kind uses are set; the others keep whatever c held before. Text is
// not copied: p and n point into the Value's own QString, so the view lasts only while that Value
// lives unchanged.
void viewOf(const jet::Value& v, CellView& c)
{
    switch (v.kind()) {
    case jet::Kind::Null: c.kind = CellView::Kind::Null; break;
    case jet::Kind::Bool:
        c.kind = CellView::Kind::Bool;
        c.i = v.toBool() ? 1 : 0;
        break;
    case jet::Kind::Long:
        c.kind = CellView::Kind::Long;
        c.i = v.toLong();
        break;
    case jet::Kind::Double:
        c.kind = CellView::Kind::Double;
        c.d = v.toDouble();
        break;
    case jet::Kind::Date:
        c.kind = CellView::Kind::Date;
        c.d = v.toDate().serial;
        break;
    case jet::Kind::Currency:
        c.kind = CellView::Kind::Currency;
        c.i = v.currency().units;
        break;
    case jet::Kind::Text: {
        const QString& t = *v.textPtr();
        c.kind = CellView::Kind::Utf16;
        c.p = t.utf16();
        c.n = t.size();
        break;
    }
    }
}

bool RowReader::nextView(std::vector<CellView>& row)
{
    // The default reads a whole row into viewed_, a member, so the views it hands out point at
    // storage that lasts until the reader's next call.
    if (!next(viewed_))
        return false;
    // One view per value, the vector resized to the row's width.
    row.resize(viewed_.size());
    for (size_t i = 0; i < viewed_.size(); ++i)
        viewOf(viewed_[i], row[i]);
    return true;
}

namespace {

QHash<QString, std::shared_ptr<Driver>>& table()
{
    // A function-local static is built on its first use, so registering does not depend on the
    // order in which other statics are set up.
    static QHash<QString, std::shared_ptr<Driver>> t;
    return t;
}

} // namespace

Spec parseSpec(const QString& text)
{
    Spec s;
    // Example: "Excel 8.0;Database=F;HDR=Yes" gives kind "EXCEL 8.0", database "F" and option HDR
    // set to "Yes".
    const QStringList parts = text.split(QLatin1Char(';'));
    // With no semicolon, the whole trimmed text is a file name and the kind stays empty.
    if (parts.size() == 1) {
        s.database = text.trimmed();   // a bare file name
        return s;
    }
    // The kind is upper-cased here, as registerDriver does, so lookups ignore case; ";database=F"
    // gives the empty kind.
    s.kind = parts[0].trimmed().toUpper();
    for (int i = 1; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        // Empty parts, as from a trailing semicolon, are skipped.
        if (p.isEmpty())
            continue;
        const int eq = p.indexOf(QLatin1Char('='));
        if (eq < 0)
            throw jet::JetError(jet::errCannotOpen, QStringLiteral("Could not find installable ISAM."));
        const QString key = p.left(eq).trimmed().toUpper();
        const QString val = p.mid(eq + 1).trimmed();
        // Keys are compared in upper case; a repeated key keeps its last value, since
        // QHash::insert replaces.
        if (key == QLatin1String("DATABASE"))
            s.database = val;
        else
            s.options.insert(key, val);
    }
    // A specifier with a kind but no Database part is refused with the same error.
    if (s.database.isEmpty())
        throw jet::JetError(jet::errCannotOpen, QStringLiteral("Could not find installable ISAM."));
    return s;
}

// Registering a kind again replaces its driver.
void registerDriver(const QString& kind, std::shared_ptr<Driver> driver) { table().insert(kind.toUpper(), std::move(driver)); }

Driver& driverFor(const Spec& spec)
{
    // spec.kind is already upper case when it comes from parseSpec; a kind that nobody registered
    // fails.
    auto it = table().find(spec.kind);
    if (it == table().end())
        throw jet::JetError(jet::errCannotOpen, QStringLiteral("Could not find installable ISAM."));
    return **it;
}

} // namespace drivers
