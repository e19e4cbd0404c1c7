// The service's prepared statements are found by their text, not by where the text is stored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "service/StatementCache.h"

namespace {

TEST(StatementCache, ATextAtAnotherTextsOldAddressGetsItsOwnStatement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    {
        service::StatementCache cache(db);
        // One buffer holds one query, then another: the second must not get the first's statement.
        std::string text = "SELECT 1";
        sqlite3_stmt* first = cache.get(text.c_str());
        text.replace(text.size() - 1, 1, "2");
        sqlite3_stmt* second = cache.get(text.c_str());
        EXPECT_NE(first, second);
        EXPECT_STREQ(sqlite3_sql(second), "SELECT 2");
        // The same text, from anywhere, is the statement prepared before.
        EXPECT_EQ(cache.get(std::string("SELECT 1")), first);
        EXPECT_THROW(cache.get("SELECT FROM"), std::runtime_error);
    }
    sqlite3_close(db);
}

}  // namespace
