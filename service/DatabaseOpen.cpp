#include "service/Database.h"
#include "service/SqliteDatabase.h"

namespace service {

bool isPostgresUrl(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> openDatabase(const std::string& where, std::mutex* writers) {
    return std::make_unique<SqliteDatabase>(where, writers);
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
