#pragma once
// The prepared statements of one SQLite connection, each prepared once and kept, found by its SQL
// text: two statements are the same statement only when their texts are the same, wherever the texts
// are stored.
#include <sqlite3.h>

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace service {

class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement of SQL, prepared at its first use; throws std::runtime_error when it cannot be.
    sqlite3_stmt* get(std::string_view sql);

private:
    sqlite3* db_;
    std::list<std::string> texts_;  // the keys' own copies: a list keeps them where they are
    std::unordered_map<std::string_view, sqlite3_stmt*> statements_;
};

}  // namespace service
