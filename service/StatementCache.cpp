/*
 * Prepares a statement on a miss and finalizes every kept one at destruction, so the cache must go
 * before its connection closes.
 */
#include "service/StatementCache.h"

#include <stdexcept>

namespace service {

StatementCache::~StatementCache() {
    for (auto& entry : statements_) sqlite3_finalize(entry.second);
}

sqlite3_stmt* StatementCache::get(std::string_view sql) {
    if (const auto it = statements_.find(sql); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db_));
    // The map's key views this copy, as the caller's text may be gone by the next lookup.
    const std::string& text = texts_.emplace_back(sql);
    statements_.emplace(std::string_view(text), stmt);
    return stmt;
}

}  // namespace service
