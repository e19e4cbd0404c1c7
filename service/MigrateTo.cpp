#include "service/MigrateTo.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

#include "service/Database.h"
#include "service/PgDatabase.h"
#include "service/SqliteDatabase.h"

namespace service {

namespace {

// Every table of the current schema with its columns, parents before the tables that refer to them.
// The names are the same in both backends.
struct Table {
    const char* name;
    const char* columns;
};
constexpr Table kTables[] = {
    {"players", "pid, uid, pass_hash, name, email, city, cont, created"},
    {"devices", "did, game, backup, created, backup_scr"},
    {"backups", "game, pid, backup, did, saved, scr"},
    {"board", "game, period, did, name, city, cont, scr"},
    {"referrals", "uid, game, key, bonus"},
    {"outbox", "id, recipient, subject, body, queued"},
    {"backup_history", "id, game, pid, did, backup, scr, saved"},
    {"referral_credits", "referred, referrer, day, coins"},
    {"resets", "pid, pass_hash, expires"},
};
// The tables whose ids PostgreSQL draws from a sequence, which must go on after the copied ids.
constexpr const char* kNumbered[] = {"outbox", "backup_history"};

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
struct PgCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementCloser>;
using PgHandle = std::unique_ptr<PGconn, PgCloser>;

StatementHandle prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    return StatementHandle(stmt);
}

std::string pgMessage(PGconn* conn, PGresult* result) {
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    message = message.substr(0, message.find('\n'));
    return "PostgreSQL: " + (message.empty() ? std::string("unknown error") : message);
}

// A statement of our own text (no outside value in it) whose result is checked and dropped, or
// whose first value is returned.
std::string pgRun(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string message = pgMessage(conn, result);
        PQclear(result);
        throw std::runtime_error(message);
    }
    std::string value = status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    return value;
}

long long sqliteCount(sqlite3* db, const std::string& table) {
    StatementHandle s = prepare(db, "SELECT count(*) FROM " + table);
    return sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -1;
}

// One value in COPY's text form: \N for NULL, and backslash, tab, newline and carriage return escaped,
// so that no value can end its field or its row.
void appendValue(std::string& line, sqlite3_stmt* row, int column) {
    switch (sqlite3_column_type(row, column)) {
        case SQLITE_NULL:
            line += "\\N";
            return;
        case SQLITE_INTEGER:
            line += std::to_string(sqlite3_column_int64(row, column));
            return;
        case SQLITE_FLOAT: {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(row, column));
            line += text;
            return;
        }
        default:
            break;
    }
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
    const int size = sqlite3_column_bytes(row, column);
    for (int i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == '\\')
            line += "\\\\";
        else if (c == '\t')
            line += "\\t";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
}

long long copyTable(sqlite3* file, PGconn* conn, const Table& table) {
    {
        PGresult* started =
            PQexec(conn, (std::string("COPY ") + table.name + " (" + table.columns + ") FROM STDIN").c_str());
        const bool copying = started && PQresultStatus(started) == PGRES_COPY_IN;
        const std::string message = copying ? "" : pgMessage(conn, started);
        PQclear(started);
        if (!copying) throw std::runtime_error(std::string(table.name) + ": " + message);
    }
    StatementHandle rows = prepare(file, std::string("SELECT ") + table.columns + " FROM " + table.name);
    const int columns = sqlite3_column_count(rows.get());
    long long copied = 0;
    std::string chunk;
    const auto send = [&] {
        if (PQputCopyData(conn, chunk.data(), static_cast<int>(chunk.size())) != 1)
            throw std::runtime_error(pgMessage(conn, nullptr));
        chunk.clear();
    };
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (c) chunk += '\t';
            appendValue(chunk, rows.get(), c);
        }
        chunk += '\n';
        ++copied;
        if (chunk.size() > (1 << 20)) send();
    }
    if (rc != SQLITE_DONE) {
        PQputCopyEnd(conn, "the source could not be read");
        PQclear(PQgetResult(conn));
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(file));
    }
    if (!chunk.empty()) send();
    if (PQputCopyEnd(conn, nullptr) != 1) throw std::runtime_error(pgMessage(conn, nullptr));
    PGresult* result = PQgetResult(conn);
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::string message = ok ? "" : pgMessage(conn, result);
    PQclear(result);
    while (PGresult* more = PQgetResult(conn)) PQclear(more);
    if (!ok) throw std::runtime_error(std::string(table.name) + ": " + message);
    return copied;
}

}  // namespace

std::vector<std::pair<std::string, long long>> migrateToPostgres(const std::string& from,
                                                                 const std::string& url) {
    // A mistyped name would otherwise be made into an empty file, and nothing copied with success.
    if (::access(from.c_str(), F_OK) != 0) throw std::runtime_error(from + ": no such file");
    // Both at the current version first: the file migrated forward, the database's tables made.
    { SqliteDatabase migrated(from); }
    { PgDatabase made(url, DatabaseOptions()); }

    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(from.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        SqliteHandle closing(raw);
        throw std::runtime_error(from + ": " + (raw ? sqlite3_errmsg(raw) : "cannot be opened"));
    }
    SqliteHandle file(raw);
    sqlite3_busy_timeout(file.get(), 10000);
    // A file with a table this build does not copy would lose it.
    {
        std::set<std::string> known;
        for (const Table& table : kTables) known.insert(table.name);
        StatementHandle names = prepare(
            file.get(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        while (sqlite3_step(names.get()) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0));
            if (!known.count(name))
                throw std::runtime_error(from + ": table " + name + " is not known to this build");
        }
    }
    // One read transaction: the copy is of one moment of the file, even while a service writes it.
    if (sqlite3_exec(file.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(file.get()));

    PgHandle conn(PQconnectdb(url.c_str()));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(pgMessage(conn.get(), nullptr));
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    pgRun(conn.get(), "BEGIN");
    // Nobody writes the tables while they are filled, and a database with rows is left as it is.
    std::string all;
    for (const Table& table : kTables) all += std::string(all.empty() ? "" : ", ") + table.name;
    pgRun(conn.get(), "LOCK TABLE " + all + " IN ACCESS EXCLUSIVE MODE");
    for (const Table& table : kTables)
        if (pgRun(conn.get(), std::string("SELECT count(*) FROM (SELECT 1 FROM ") + table.name +
                                  " LIMIT 1) AS first_row") != "0")
            throw std::runtime_error(std::string("the PostgreSQL database is not empty: table ") +
                                     table.name + " has rows; nothing was copied");

    std::vector<std::pair<std::string, long long>> copied;
    for (const Table& table : kTables)
        copied.emplace_back(table.name, copyTable(file.get(), conn.get(), table));
    for (const char* table : kNumbered)
        pgRun(conn.get(), std::string("SELECT setval(pg_get_serial_sequence('") + table + "', 'id'), " +
                              "coalesce(max(id), 0) + 1, false) FROM " + table);
    // Every table holds as many rows as the file's before anything is committed.
    for (const auto& [table, rows] : copied) {
        const long long there = std::stoll(pgRun(conn.get(), "SELECT count(*) FROM " + table));
        const long long here = sqliteCount(file.get(), table);
        if (there != rows || here != rows)
            throw std::runtime_error("table " + table + ": " + std::to_string(here) + " rows in the file, " +
                                     std::to_string(there) + " in PostgreSQL; nothing was copied");
    }
    pgRun(conn.get(), "COMMIT");
    sqlite3_exec(file.get(), "COMMIT", nullptr, nullptr, nullptr);
    return copied;
}

}  // namespace service
