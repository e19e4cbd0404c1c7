#include <algorithm>

#include "service/Database.h"
#include "service/PgDatabase.h"
#include "service/SqliteDatabase.h"

namespace service {

bool isPostgresUrl(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::string shownDatabase(const std::string& where) {
    if (!isPostgresUrl(where)) return where;
    std::string shown = where;
    // postgresql://user:PASSWORD@host/… and …?password=PASSWORD&…
    const size_t scheme = shown.find("://") + 3;
    const size_t at = shown.find('@', scheme);
    const size_t slash = shown.find('/', scheme);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        const size_t colon = shown.find(':', scheme);
        if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
    }
    for (size_t from = shown.find('?'); from != std::string::npos && from < shown.size();) {
        const size_t end = std::min(shown.find('&', from + 1), shown.size());
        if (shown.compare(from + 1, 9, "password=") == 0) shown.replace(from + 10, end - from - 10, "***");
        from = shown.find('&', from + 1);
    }
    return shown;
}

std::unique_ptr<Database> openDatabase(const std::string& where, const DatabaseOptions& options) {
    if (isPostgresUrl(where)) return std::make_unique<PgDatabase>(where, options);
    return std::make_unique<SqliteDatabase>(where, options.writers);
}

int outboxCount(Database& db) {
    return db.countOutbox();
}

void seedBoard(Database& db, const std::string& game, const std::string& period, long long n, unsigned seed,
               Spread spread) {
    db.seed(game, period, n, seed, spread);
}

std::string periodKey(const std::string& report, long long day, long long week) {
    if (report == "daily") return "d" + std::to_string(day);
    if (report == "weekly") return "w" + std::to_string(week);
    return "all";
}

}  // namespace service
