#include "platform/jet/connection.h"
#include "platform/jet/database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

/// The first column of the first row of sql on the peer, as text; the
/// engine's message when the statement fails.
std::string firstValue(const jet::ReadPeer& peer, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(peer.handle(), sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return std::string("error: ") + sqlite3_errmsg(peer.handle());
    }
    const int rc = sqlite3_step(st);
    std::string out;
    if (rc == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else if (rc != SQLITE_DONE)
        out = std::string("error: ") + sqlite3_errmsg(peer.handle());
    sqlite3_finalize(st);
    return out;
}

// A peer runs the statements the connection runs on the same tables: the
// text columns compare as the engine compares text, and the engine's own
// functions are there. It writes nothing.
TEST(ReadPeer, ReadsTheFileAsTheConnectionDoesAndWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    jet::Database db = jet::Database::open(dir.filePath(QStringLiteral("work.sys")), true);
    db.execute(QStringLiteral("CREATE TABLE People ([Name] TEXT(50), [Town] TEXT(50))"), jet::dbFailOnError);
    for (const char* row : {"('Ann', 'Austin')", "('ANN', 'Boston')", "('Bob', 'austin')"})
        db.execute(QStringLiteral("INSERT INTO People (Name, Town) VALUES %1").arg(QLatin1String(row)), jet::dbFailOnError);

    const jet::ReadPeer peer(db.connection());
    struct Case { const char* sql; const char* value; };
    const Case cases[] = {
        {"SELECT count(*) FROM People WHERE Name = 'ann'", "2"},
        {"SELECT count(DISTINCT Town) FROM People", "2"},
        {"SELECT jet_mid(Name, 2, 1) FROM People WHERE Town = 'BOSTON'", "N"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstValue(peer, c.sql), c.value) << c.sql;

    EXPECT_EQ(firstValue(peer, "DELETE FROM People").rfind("error: ", 0), 0u);
    EXPECT_EQ(firstValue(peer, "SELECT count(*) FROM People"), "3");
}

} // namespace
