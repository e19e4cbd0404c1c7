#include "service/PgDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <tuple>

#include "service/BackupDocument.h"
#include "service/BoardFeed.h"

namespace service {

namespace {

// A transaction run more often than this as a deadlock's victim fails.
constexpr int kTransactionAttempts = 5;

// Every process that opens the database takes this lock for its migration, so two that start at once
// never both create the tables.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7262010420)";

// What the server answered instead of a result. LOST: the connection is gone with it.
struct PgError : std::runtime_error {
    PgError(const std::string& message, std::string code, bool lost)
        : std::runtime_error(message), state(std::move(code)), connectionLost(lost) {}
    // Deadlock victims and serialization failures succeed when run again.
    bool retryable() const { return state == "40P01" || state == "40001"; }
    std::string state;
    bool connectionLost;
};

std::string firstLine(const char* text) {
    std::string line = text ? text : "";
    line = line.substr(0, line.find('\n'));
    return line.empty() ? "unknown error" : line;
}

}  // namespace

// A result that has rows or none; cleared when it goes.
class PgDatabase::Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const { return PQntuples(result_); }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<size_t>(PQgetlength(result_, row, column)));
    }
    double real(int row, int column) const { return std::strtod(PQgetvalue(result_, row, column), nullptr); }
    long long integer(int row, int column) const {
        return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
    }
    // The rows an INSERT, UPDATE or DELETE touched.
    long long changes() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }

private:
    PGresult* result_;
};

PgDatabase::Params& PgDatabase::Params::operator<<(const std::string& text) {
    values_.push_back(text);
    return *this;
}

PgDatabase::Params& PgDatabase::Params::operator<<(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);  // read back as the same double
    values_.emplace_back(text);
    return *this;
}

PgDatabase::Params& PgDatabase::Params::operator<<(long long value) {
    values_.push_back(std::to_string(value));
    return *this;
}

PgDatabase::PgDatabase(const std::string& url, const DatabaseOptions& options)
    : url_(url), options_(options) {
    connect();
    migrate();
}

PgDatabase::~PgDatabase() {
    drop();
}

void PgDatabase::drop() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    prepared_.clear();
    inTransaction_ = false;
}

void PgDatabase::connect() {
    drop();
    // These come before the URL, so what the URL sets wins. The URL itself (it may carry a password)
    // is never part of a message.
    const std::string connectTimeout = std::to_string(std::max(2, options_.connectSeconds));
    // A server gone silent (a cable cut, not a restart) is noticed by TCP within these limits.
    const std::string userTimeout = std::to_string(options_.statementMs + 5000);
    const char* keys[] = {"connect_timeout",  "tcp_user_timeout", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "application_name", "dbname",          nullptr};
    const char* values[] = {connectTimeout.c_str(), userTimeout.c_str(), "10",   "3", "3",
                            "pemko-service",        url_.c_str(),        nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = conn_ ? firstLine(PQerrorMessage(conn_)) : "out of memory";
        drop();
        throw std::runtime_error("PostgreSQL: " + message);
    }
    // The server's notices ("… already exists, skipping") are not the service's to print.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // Statements, lock waits among them, and a transaction left open are bounded.
    const std::string settings =
        "SET statement_timeout = " + std::to_string(options_.statementMs) +
        "; SET idle_in_transaction_session_timeout = " + std::to_string(options_.statementMs * 2) +
        "; SET TIME ZONE 'UTC'";
    command(settings.c_str());
}

namespace {

std::vector<const char*> pointers(const std::vector<std::string>& values) {
    std::vector<const char*> out;
    out.reserve(values.size());
    for (const std::string& value : values) out.push_back(value.c_str());
    return out;
}

bool succeeded(PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

void PgDatabase::command(const char* sql) {
    if (!conn_) connect();
    PGresult* result = PQexec(conn_, sql);
    if (!succeeded(result)) fail(result);
    PQclear(result);
}

const std::string& PgDatabase::prepare(std::string_view sql) {
    if (!conn_) connect();
    auto it = prepared_.find(std::string(sql));
    if (it != prepared_.end()) return it->second;
    const std::string name = "s" + std::to_string(prepared_.size() + 1);
    PGresult* result = PQprepare(conn_, name.c_str(), std::string(sql).c_str(), 0, nullptr);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) fail(result);
    PQclear(result);
    return prepared_.emplace(std::string(sql), name).first->second;
}

void PgDatabase::fail(PGresult* result) {
    const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = code ? code : "";
    const std::string message =
        "PostgreSQL: " + firstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    PQclear(result);
    const bool lost = PQstatus(conn_) == CONNECTION_BAD;
    if (lost) drop();
    if (state == "23505") throw IdTaken(message);  // a unique key: only the ids the service draws can clash
    throw PgError(message, state, lost);
}

PgDatabase::Result PgDatabase::execute(std::string_view sql, const Params& params) {
    const std::string& name = prepare(sql);
    const std::vector<const char*> values = pointers(params.values());
    PGresult* result = PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                                      nullptr, nullptr, 0);
    if (!succeeded(result)) fail(result);
    return Result(result);
}

std::vector<PgDatabase::Result> PgDatabase::executeAll(const std::vector<Statement>& statements) {
    std::vector<Result> results;
    if (statements.empty()) return results;
    std::vector<const std::string*> names;
    for (const Statement& s : statements) names.push_back(s.plain ? nullptr : &prepare(s.sql));
    // All of them go out at once and the answers are read after: one round trip to the server and
    // one wake-up of its session, where each statement on its own costs both. A transaction begun
    // with transact(..., Rounds::sent) begins with the first round.
    if (PQenterPipelineMode(conn_) != 1) fail(nullptr);
    const bool begins = beginPending_;
    bool sending =
        !begins || PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    size_t sent = 0;
    for (; sending && sent < statements.size(); ++sent) {
        const Statement& s = statements[sent];
        const std::vector<const char*> values = pointers(s.params.values());
        sending = names[sent]
                      ? PQsendQueryPrepared(conn_, names[sent]->c_str(), static_cast<int>(values.size()),
                                            values.data(), nullptr, nullptr, 0) == 1
                      : PQsendQueryParams(conn_, std::string(s.sql).c_str(), static_cast<int>(values.size()),
                                          nullptr, values.data(), nullptr, nullptr, 0) == 1;
        if (!sending) break;
    }
    const bool synced = PQpipelineSync(conn_) == 1;
    // Each statement's answer is one result and a null; after an error the rest are "aborted". The
    // first error is the one to report, once the pipeline is read to its end.
    PGresult* error = nullptr;
    bool broken = !synced;
    const size_t answers = sent + (begins ? 1 : 0);
    for (size_t i = 0; i < answers && !broken; ++i) {
        PGresult* result = PQgetResult(conn_);
        if (!result) {
            broken = true;
            break;
        }
        if (succeeded(result)) {
            if (begins && i == 0)
                PQclear(result);
            else
                results.emplace_back(result);
        } else if (!error && PQresultStatus(result) != PGRES_PIPELINE_ABORTED) {
            error = result;
        } else {
            PQclear(result);
        }
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    }
    if (!broken) {
        PGresult* sync = PQgetResult(conn_);
        broken = !sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
        PQclear(sync);
    }
    if (broken || PQexitPipelineMode(conn_) != 1) {
        PQclear(error);
        // The connection cannot be trusted with what is left unread: it is made anew.
        const std::string message = "PostgreSQL: " + firstLine(PQerrorMessage(conn_));
        drop();
        throw PgError(message, "", true);
    }
    if (error || sent < statements.size()) fail(error);
    beginPending_ = false;
    return results;
}

PgDatabase::Result PgDatabase::run(std::string_view sql, const Params& params) {
    if (inTransaction_) return execute(sql, params);
    // Outside a transaction only reads run: one sent on a connection that turned out broken is sent
    // again on a new one.
    try {
        return execute(sql, params);
    } catch (const PgError& e) {
        if (!e.connectionLost) throw;
    }
    return execute(sql, params);
}

template <typename Body>
auto PgDatabase::transact(Body body, Rounds rounds) {
    for (int attempt = 1;; ++attempt) {
        if (rounds == Rounds::sent) {
            if (!conn_) connect();  // before the transaction is marked: a new connection starts outside one
            beginPending_ = true;
        } else {
            try {
                command("BEGIN");
            } catch (const PgError& e) {
                if (!e.connectionLost) throw;
                command("BEGIN");  // on a new connection: the old one broke before anything was done
            }
        }
        inTransaction_ = true;
        try {
            auto result = body();
            inTransaction_ = false;
            if (rounds == Rounds::separate) command("COMMIT");
            return result;
        } catch (const PgError& e) {
            inTransaction_ = false;
            // A connection that broke in the round that began the transaction did nothing: the
            // transaction is run again on a new one.
            const bool lostAtBegin = e.connectionLost && beginPending_;
            beginPending_ = false;
            if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
            if (!(e.retryable() || lostAtBegin) || attempt == kTransactionAttempts) throw;
        } catch (...) {
            inTransaction_ = false;
            beginPending_ = false;
            if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
            throw;
        }
    }
}

int PgDatabase::schemaVersion() {
    Result r = run("SELECT version FROM schema_version");
    return r.rows() ? static_cast<int>(r.integer(0, 0)) : 0;
}

void PgDatabase::migrate() {
    transact([this] {
        command(kMigrationLock);
        command("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        Result current = execute("SELECT version FROM schema_version", {});
        const int version = current.rows() ? static_cast<int>(current.integer(0, 0)) : 0;
        if (version > kSchemaVersion)
            throw std::runtime_error("PostgreSQL: schema version " + std::to_string(version) +
                                     " is newer than this service (" + std::to_string(kSchemaVersion) + ")");
        // The tables and their versions as the SQLite file has them; a board's dids compare byte by
        // byte there, so here too whatever the database's collation.
        if (version < 1) {
            command(R"(
                CREATE TABLE players (
                    pid text PRIMARY KEY,
                    uid text NOT NULL UNIQUE,
                    pass_hash text NOT NULL,
                    name text NOT NULL DEFAULT '',
                    email text NOT NULL DEFAULT '',
                    city text NOT NULL DEFAULT '',
                    cont text NOT NULL DEFAULT '',
                    created bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint);
                CREATE INDEX players_email ON players(email);
                CREATE TABLE devices (
                    did text PRIMARY KEY,
                    game text NOT NULL,
                    backup text NOT NULL DEFAULT '',
                    created bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint);
                CREATE TABLE backups (
                    game text NOT NULL,
                    pid text NOT NULL REFERENCES players(pid),
                    backup text NOT NULL,
                    did text NOT NULL,
                    saved bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint,
                    PRIMARY KEY (game, pid));
                CREATE TABLE board (
                    game text NOT NULL,
                    period text NOT NULL,
                    did text COLLATE "C" NOT NULL,
                    name text NOT NULL,
                    city text NOT NULL,
                    cont text NOT NULL,
                    scr double precision NOT NULL,
                    PRIMARY KEY (game, period, did));
                CREATE INDEX board_rank ON board(game, period, scr);
                CREATE TABLE referrals (
                    uid text PRIMARY KEY,
                    game text NOT NULL,
                    key text NOT NULL UNIQUE,
                    bonus bigint NOT NULL DEFAULT 0);
                CREATE TABLE outbox (
                    id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
                    recipient text NOT NULL,
                    subject text NOT NULL,
                    body text NOT NULL,
                    queued bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint);
            )");
        }
        // Version 2 added per-bucket and per-point counts of the boards, which version 6 drops again.
        if (version < 3) {
            command(R"(
                ALTER TABLE devices ADD COLUMN backup_scr double precision NOT NULL DEFAULT 0;
                ALTER TABLE backups ADD COLUMN scr double precision NOT NULL DEFAULT 0;
                CREATE TABLE backup_history (
                    id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
                    game text NOT NULL,
                    pid text NOT NULL REFERENCES players(pid),
                    did text NOT NULL,
                    backup text NOT NULL,
                    scr double precision NOT NULL,
                    saved bigint NOT NULL);
                CREATE INDEX backup_history_account ON backup_history(game, pid, id);
            )");
            scoreStoredBackups();
            command(R"(
                INSERT INTO backup_history (game, pid, did, backup, scr, saved)
                    SELECT game, pid, did, backup, scr, saved FROM backups ORDER BY game, pid;
            )");
        }
        if (version < 4) {
            command(R"(
                CREATE TABLE referral_credits (
                    referred text PRIMARY KEY REFERENCES referrals(uid),
                    referrer text NOT NULL REFERENCES referrals(uid),
                    day bigint NOT NULL,
                    coins bigint NOT NULL,
                    CHECK (referred <> referrer));
                CREATE INDEX referral_credits_day ON referral_credits(referrer, day);
            )");
        }
        if (version < 5) {
            command(R"(
                CREATE TABLE resets (
                    pid text PRIMARY KEY REFERENCES players(pid),
                    pass_hash text NOT NULL,
                    expires bigint NOT NULL);
            )");
        }
        if (version < 6) {
            // Version 6: ranks are counted in memory; the per-bucket and per-point counts go.
            command("DROP TABLE IF EXISTS buckets; DROP TABLE IF EXISTS points");
        }
        if (version < 7) {
            // Version 7: an account's backup is found by its document (by digest: a document may be
            // longer than a B-tree entry), for the score a restore handed out.
            command("CREATE INDEX IF NOT EXISTS backups_document ON backups(game, md5(backup))");
        }
        if (version != kSchemaVersion) {
            command("DELETE FROM schema_version");
            execute("INSERT INTO schema_version (version) VALUES ($1)",
                    Params() << static_cast<long long>(kSchemaVersion));
        }
        return true;
    });
}

// Backups stored before their scores were kept get the score their document restores (0 when it
// cannot be read, so any readable backup wins over it).
void PgDatabase::scoreStoredBackups() {
    {
        Result r = execute("SELECT did, backup FROM devices WHERE backup <> ''", {});
        for (int i = 0; i < r.rows(); ++i)
            execute("UPDATE devices SET backup_scr = $1 WHERE did = $2",
                    Params() << backupScore(r.text(i, 1)).value_or(0.0) << r.text(i, 0));
    }
    Result r = execute("SELECT game, pid, backup FROM backups", {});
    for (int i = 0; i < r.rows(); ++i)
        execute("UPDATE backups SET scr = $1 WHERE game = $2 AND pid = $3",
                Params() << backupScore(r.text(i, 2)).value_or(0.0) << r.text(i, 0) << r.text(i, 1));
}

bool PgDatabase::createAccount(const Account& a) {
    return transact([&] {
        return execute(
                   "INSERT INTO players (pid, uid, pass_hash, name, email, city, cont) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (uid) DO NOTHING",
                   Params() << a.pid << a.uid << a.passHash << a.name << a.email << a.city << a.cont)
                   .changes() == 1;
    });
}

std::optional<Account> PgDatabase::accountWhere(std::string_view sql, const std::string& value) {
    Result r = run(sql, Params() << value);
    if (!r.rows()) return std::nullopt;
    return Account{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3),
                   r.text(0, 4), r.text(0, 5), r.text(0, 6)};
}

std::optional<Account> PgDatabase::accountByUid(const std::string& uid) {
    return accountWhere("SELECT pid, uid, pass_hash, name, email, city, cont FROM players WHERE uid = $1",
                        uid);
}

std::optional<Account> PgDatabase::accountByPid(const std::string& pid) {
    return accountWhere("SELECT pid, uid, pass_hash, name, email, city, cont FROM players WHERE pid = $1",
                        pid);
}

std::optional<Account> PgDatabase::accountByEmail(const std::string& email) {
    return accountWhere(
        "SELECT pid, uid, pass_hash, name, email, city, cont FROM players WHERE email = $1 ORDER BY created "
        "LIMIT 1",
        email);
}

bool PgDatabase::updateProfile(const Account& a) {
    return transact([&] {
        const bool found = execute(
                               "UPDATE players SET name = $1, email = $2, city = $3, cont = $4, "
                               "pass_hash = CASE WHEN $5 = '' THEN pass_hash ELSE $5 END WHERE pid = $6",
                               Params() << a.name << a.email << a.city << a.cont << a.passHash << a.pid)
                               .changes() == 1;
        // A password the player chose replaces any mailed one still waiting.
        if (found && !a.passHash.empty()) execute("DELETE FROM resets WHERE pid = $1", Params() << a.pid);
        return found;
    });
}

void PgDatabase::offerReset(const std::string& pid, const std::string& passHash, long long expires,
                            const std::string& to, const std::string& subject, const std::string& body,
                            long long now) {
    transact([&] {
        execute(
            "INSERT INTO resets (pid, pass_hash, expires) VALUES ($1, $2, $3) ON CONFLICT (pid) DO UPDATE "
            "SET pass_hash = excluded.pass_hash, expires = excluded.expires",
            Params() << pid << passHash << expires);
        // A mail nobody took within a day carries a password that no longer works.
        execute("DELETE FROM outbox WHERE queued < $1", Params() << now - kResetLifetime);
        execute("INSERT INTO outbox (recipient, subject, body, queued) VALUES ($1, $2, $3, $4)",
                Params() << to << subject << body << now);
        return true;
    });
}

std::optional<std::string> PgDatabase::pendingReset(const std::string& pid, long long now) {
    Result r = run("SELECT pass_hash FROM resets WHERE pid = $1 AND expires > $2", Params() << pid << now);
    if (!r.rows()) return std::nullopt;
    return r.text(0, 0);
}

void PgDatabase::settleReset(const std::string& pid, const std::string& usedHash) {
    transact([&] {
        if (!usedHash.empty())
            execute("UPDATE players SET pass_hash = $1 WHERE pid = $2", Params() << usedHash << pid);
        execute("DELETE FROM resets WHERE pid = $1", Params() << pid);
        return true;
    });
}

Database::Credit PgDatabase::createReferral(const std::string& uid, const std::string& game,
                                            const std::string& key, const std::string& referrer,
                                            long long day, int perDay, int coins) {
    return transact([&] {
        execute("INSERT INTO referrals (uid, game, key) VALUES ($1, $2, $3)", Params() << uid << game << key);
        Credit credit = referrer.empty() ? Credit::NotReferred : Credit::UnknownKey;
        std::string owner;
        if (!referrer.empty()) {
            // The owner's row stays locked to the end: installations referred by one player at the
            // same time are counted against the day's limit one after the other.
            Result r = execute("SELECT uid FROM referrals WHERE key = $1 AND game = $2 FOR UPDATE",
                               Params() << referrer << game);
            if (r.rows()) owner = r.text(0, 0);
        }
        if (!owner.empty() && owner == uid) credit = Credit::OwnKey;
        if (!owner.empty() && owner != uid) {
            Result r = execute("SELECT count(*) FROM referral_credits WHERE referrer = $1 AND day = $2",
                               Params() << owner << day);
            credit = r.integer(0, 0) < perDay ? Credit::Credited : Credit::DayFull;
        }
        if (credit == Credit::Credited) {
            execute("INSERT INTO referral_credits (referred, referrer, day, coins) VALUES ($1, $2, $3, $4)",
                    Params() << uid << owner << day << static_cast<long long>(coins));
            execute("UPDATE referrals SET bonus = bonus + $1 WHERE uid = $2",
                    Params() << static_cast<long long>(coins) << owner);
        }
        return credit;
    });
}

std::optional<int> PgDatabase::takeReferralBonus(const std::string& uid, const std::string& game) {
    return transact([&] {
        std::optional<int> bonus;
        // Locked, so two requests at once never both pay the same coins out.
        Result r = execute("SELECT bonus FROM referrals WHERE uid = $1 AND game = $2 FOR UPDATE",
                           Params() << uid << game);
        if (r.rows()) bonus = static_cast<int>(r.integer(0, 0));
        if (bonus && *bonus > 0) execute("UPDATE referrals SET bonus = 0 WHERE uid = $1", Params() << uid);
        return bonus;
    });
}

void PgDatabase::addReferralBonus(const std::string& uid, int coins) {
    transact([&] {
        return execute("UPDATE referrals SET bonus = bonus + $1 WHERE uid = $2",
                       Params() << static_cast<long long>(coins) << uid)
            .changes();
    });
}

void PgDatabase::createDevice(const std::string& did, const std::string& game) {
    transact([&] {
        return execute("INSERT INTO devices (did, game) VALUES ($1, $2)", Params() << did << game).changes();
    });
}

bool PgDatabase::deviceExists(const std::string& did, const std::string& game) {
    return run("SELECT 1 FROM devices WHERE did = $1 AND game = $2", Params() << did << game).rows() > 0;
}

namespace {

// A post's first statement: the device's row, which then stays locked to the end, so that posts of
// one device, from any process, never read each other's old scores. A backup's score is the one its
// document restores; a document that cannot be read counts with the score posted beside it.
constexpr const char* kPostDevice =
    "UPDATE devices SET backup = CASE WHEN $1 = '' THEN backup ELSE $1 END, "
    "backup_scr = CASE WHEN $1 = '' THEN backup_scr ELSE $4 END WHERE did = $2 AND game = $3";
// Its second, once the device is locked: the three boards in one statement, which reports the scores
// they held before.
constexpr const char* kPostBoards =
    "WITH old AS (SELECT period, scr FROM board WHERE game = $1 AND did = $2 AND period IN ($3, $4, $5)), "
    "written AS (INSERT INTO board (game, period, did, name, city, cont, scr) VALUES "
    "($1, $3, $2, $6, $7, $8, $9), ($1, $4, $2, $6, $7, $8, $9), ($1, $5, $2, $6, $7, $8, $9) "
    "ON CONFLICT (game, period, did) DO UPDATE SET name = excluded.name, city = excluded.city, "
    "cont = excluded.cont, scr = excluded.scr) "
    "SELECT period, scr FROM old";

}  // namespace

bool PgDatabase::submitScore(const ScoreEntry& e, long long day, long long week,
                             std::vector<BoardChange>* changes) {
    return submitScores({&e}, day, week, changes).front();
}

std::vector<bool> PgDatabase::submitScores(const std::vector<const ScoreEntry*>& entries, long long day,
                                           long long week, std::vector<BoardChange>* changes) {
    // The devices' rows are locked in one order, by every process: two batches of the same devices
    // then queue instead of deadlocking. Posts of one device keep their order.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&entries](size_t a, size_t b) {
        return std::tie(entries[a]->did, entries[a]->game) < std::tie(entries[b]->did, entries[b]->game);
    });
    const std::string periods[] = {"all", periodKey("daily", day, week), periodKey("weekly", day, week)};
    std::vector<BoardChange> made;
    const std::vector<bool> posted = transact(
        [&] {
            // A transaction run again reports only what its last run wrote.
            made.clear();
            // The statements go out in three rounds, each all at once: the transaction's beginning and the
            // devices' rows (locked in ORDER); the boards of the devices found; the changes for every
            // process's boards, the commit and the record that waits for the disk.
            std::vector<Statement> devices;
            // A transaction that notifies holds a server-wide turn from its commit until that is on disk,
            // so waiting for the disk there would let one batch at a time commit, on every process. It
            // commits without waiting; the record below waits for the disk, together with every other
            // session's, before any post of the batch is acknowledged.
            devices.push_back({"SELECT set_config('synchronous_commit', 'off', true)", Params()});
            for (const size_t i : order) {
                const ScoreEntry& e = *entries[i];
                const double backupScr = e.backup.empty() ? 0.0 : backupScore(e.backup).value_or(e.scr);
                devices.push_back({kPostDevice, Params() << e.backup << e.did << e.game << backupScr});
            }
            const std::vector<Result> found = executeAll(devices);
            std::vector<bool> results(entries.size());
            std::vector<Statement> boards;
            for (size_t k = 0; k < order.size(); ++k) {
                const ScoreEntry& e = *entries[order[k]];
                results[order[k]] = found[k + 1].changes() == 1;
                if (!results[order[k]]) continue;
                boards.push_back({kPostBoards, Params()
                                                   << e.game << e.did << periods[0] << periods[1]
                                                   << periods[2] << e.name << e.city << e.cont << e.scr});
            }
            const std::vector<Result> written = executeAll(boards);
            size_t w = 0;
            for (const size_t i : order) {
                if (!results[i]) continue;
                const Result& r = written[w++];
                for (const std::string& period : periods) {
                    std::optional<double> old;
                    for (int row = 0; row < r.rows(); ++row)
                        if (r.text(row, 0) == period) old = r.real(row, 1);
                    made.push_back({entries[i]->game, period, old, entries[i]->scr});
                }
            }
            // Every process's boards follow the changes, in commit order (BoardFeed).
            std::vector<Statement> notes;
            for (const std::string& payload : boardFeedPayloads(made))
                notes.push_back({kBoardFeedNotify, Params() << payload});
            notes.push_back({"COMMIT", Params(), true});
            // Written and waited for with synchronous_commit on, in a transaction of its own after the
            // commit: once it is on disk, so is the batch before it. Never sent again on a new
            // connection: after a crash that one would wait for nothing lost.
            notes.push_back({"SELECT pg_logical_emit_message(true, 'pemko', 'flush')", Params()});
            executeAll(notes);
            return results;
        },
        Rounds::sent);
    if (changes) changes->insert(changes->end(), made.begin(), made.end());
    return posted;
}

bool PgDatabase::activateBackup(const std::string& game, const std::string& did, const std::string& pid,
                                long long now) {
    return transact([&] {
        std::string backup;
        double scr = 0;
        {
            Result r = execute("SELECT backup, backup_scr FROM devices WHERE did = $1 AND game = $2",
                               Params() << did << game);
            if (!r.rows()) return false;
            backup = r.text(0, 0);
            scr = r.real(0, 1);
        }
        if (backup.empty()) return false;
        // The account stays locked to the end: its activations change its history one at a time.
        if (!execute("SELECT 1 FROM players WHERE pid = $1 FOR UPDATE", Params() << pid).rows()) return false;
        // The same backup activated again from the same device is one entry of the history, made newer.
        long long latest = 0;
        {
            Result r = execute(
                "SELECT id FROM backup_history WHERE game = $1 AND pid = $2 AND did = $3 AND backup = $4 "
                "AND id = (SELECT max(id) FROM backup_history WHERE game = $1 AND pid = $2)",
                Params() << game << pid << did << backup);
            if (r.rows()) latest = r.integer(0, 0);
        }
        if (latest) {
            execute("UPDATE backup_history SET saved = $1 WHERE id = $2", Params() << now << latest);
        } else {
            execute(
                "INSERT INTO backup_history (game, pid, did, backup, scr, saved) "
                "VALUES ($1, $2, $3, $4, $5, $6)",
                Params() << game << pid << did << backup << scr << now);
            execute(
                "DELETE FROM backup_history WHERE game = $1 AND pid = $2 AND id <= "
                "(SELECT id FROM backup_history WHERE game = $1 AND pid = $2 ORDER BY id DESC "
                "LIMIT 1 OFFSET $3)",
                Params() << game << pid << static_cast<long long>(kBackupHistory));
        }
        // The account's backup is replaced only by one that gives back at least as much.
        execute(
            "INSERT INTO backups (game, pid, backup, did, scr, saved) VALUES ($1, $2, $3, $4, $5, $6) "
            "ON CONFLICT (game, pid) DO UPDATE SET backup = excluded.backup, did = excluded.did, "
            "scr = excluded.scr, saved = excluded.saved WHERE excluded.scr >= backups.scr",
            Params() << game << pid << backup << did << scr << now);
        return true;
    });
}

std::optional<std::string> PgDatabase::backupOf(const std::string& game, const std::string& pid) {
    Result r = run("SELECT backup FROM backups WHERE game = $1 AND pid = $2", Params() << game << pid);
    if (!r.rows()) return std::nullopt;
    return r.text(0, 0);
}

std::optional<double> PgDatabase::restoredScore(const std::string& game, const std::string& backup) {
    Result r = run(
        "SELECT scr FROM backups WHERE game = $1 AND md5(backup) = md5($2) AND backup = $2 ORDER BY scr DESC "
        "LIMIT 1",
        Params() << game << backup);
    if (!r.rows()) return std::nullopt;
    return r.real(0, 0);
}

std::vector<BackupRecord> PgDatabase::backupHistory(const std::string& game, const std::string& pid) {
    Result r =
        run("SELECT did, scr, saved, backup FROM backup_history WHERE game = $1 AND pid = $2 "
            "ORDER BY id DESC",
            Params() << game << pid);
    std::vector<BackupRecord> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.text(i, 0), r.real(i, 1), r.integer(i, 2), r.text(i, 3)});
    return out;
}

std::optional<double> PgDatabase::boardScore(const std::string& game, const std::string& period,
                                             const std::string& did) {
    Result r = run("SELECT scr FROM board WHERE game = $1 AND period = $2 AND did = $3",
                   Params() << game << period << did);
    if (!r.rows()) return std::nullopt;
    return r.real(0, 0);
}

void PgDatabase::scanBoard(const std::string& game, const std::string& period,
                           const std::function<void(double)>& each) {
    // One statement, so one snapshot, its rows taken as they come instead of all held at once.
    for (int attempt = 1;; ++attempt) {
        if (!conn_) connect();
        const std::string values[] = {game, period};
        const char* params[] = {values[0].c_str(), values[1].c_str()};
        bool sent =
            PQsendQueryParams(conn_, "SELECT scr FROM board WHERE game = $1 AND period = $2 ORDER BY scr", 2,
                              nullptr, params, nullptr, nullptr, 0) == 1;
        if (sent) PQsetSingleRowMode(conn_);
        bool read = false;
        std::string message = sent ? "" : firstLine(PQerrorMessage(conn_));
        while (PGresult* result = sent ? PQgetResult(conn_) : nullptr) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                read = true;
                try {
                    each(std::strtod(PQgetvalue(result, 0, 0), nullptr));
                } catch (...) {
                    PQclear(result);
                    drop();  // the rest of the rows are still on their way
                    throw;
                }
            } else if (status != PGRES_TUPLES_OK && message.empty()) {
                message = firstLine(PQresultErrorMessage(result));
            }
            PQclear(result);
        }
        if (message.empty()) return;
        const bool lost = PQstatus(conn_) == CONNECTION_BAD;
        if (lost) drop();
        // A connection found broken before any row came is replaced, and the scan sent again.
        if (!lost || read || attempt == 2) throw std::runtime_error("PostgreSQL: " + message);
    }
}

std::vector<std::string> PgDatabase::boardGames() {
    // One index seek per game, not a walk over every row.
    std::vector<std::string> games;
    for (;;) {
        Result r = run("SELECT game FROM board WHERE game > $1 AND period = 'all' ORDER BY game LIMIT 1",
                       Params() << (games.empty() ? std::string() : games.back()));
        if (!r.rows()) break;
        games.push_back(r.text(0, 0));
    }
    return games;
}

namespace {

std::vector<BoardRow> boardRows(const PgDatabase::Result& r) {
    std::vector<BoardRow> rows;
    for (int i = 0; i < r.rows(); ++i)
        rows.push_back(BoardRow{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.real(i, 4)});
    return rows;
}

}  // namespace

std::vector<BoardRow> PgDatabase::top(const std::string& game, const std::string& period, int count,
                                      bool asc) {
    const char* sql = asc ? "SELECT did, name, city, cont, scr FROM board WHERE game = $1 AND period = $2 "
                            "ORDER BY scr ASC, did LIMIT $3"
                          : "SELECT did, name, city, cont, scr FROM board WHERE game = $1 AND period = $2 "
                            "ORDER BY scr DESC, did LIMIT $3";
    return boardRows(run(sql, Params() << game << period << static_cast<long long>(count)));
}

std::vector<BoardRow> PgDatabase::ahead(const std::string& game, const std::string& period,
                                        const std::string& did, int count, bool asc) {
    BoardRow me;
    {
        Result r =
            run("SELECT did, name, city, cont, scr FROM board WHERE game = $1 AND period = $2 AND did = $3",
                Params() << game << period << did);
        if (!r.rows()) return top(game, period, count, asc);
        me = boardRows(r).front();
    }
    // The nearest rows beyond the player, read outward, then shown best first with ties as the top
    // list orders them.
    const char* sql = asc ? "SELECT did, name, city, cont, scr FROM board WHERE game = $1 AND period = $2 "
                            "AND scr < $3 ORDER BY scr DESC, did DESC LIMIT $4"
                          : "SELECT did, name, city, cont, scr FROM board WHERE game = $1 AND period = $2 "
                            "AND scr > $3 ORDER BY scr ASC, did DESC LIMIT $4";
    const std::vector<BoardRow> rows = boardRows(
        run(sql, Params() << game << period << me.scr << static_cast<long long>(count > 0 ? count - 1 : 0)));
    std::vector<BoardRow> ordered(rows.rbegin(), rows.rend());
    if (count > 0) ordered.push_back(me);
    return ordered;
}

// --- for tests and benchmarks ------------------------------------------------------------------------

int PgDatabase::countOutbox() {
    return static_cast<int>(run("SELECT count(*) FROM outbox").integer(0, 0));
}

// Bulk loading for benchmarks, in one transaction.
void PgDatabase::seed(const std::string& game, const std::string& period, long long n, unsigned seed,
                      Spread spread) {
    transact([&] {
        std::mt19937 random(seed);
        // Coin balances: most players hold a few thousand, a long tail far more.
        std::lognormal_distribution<double> coins(8.0, 1.5);
        std::uniform_int_distribution<long long> anyInt(0, 2147483647);
        for (long long i = 0; i < n; ++i) {
            const std::string did = "seed" + std::to_string(i);
            const double scr = spread == Spread::Uniform ? static_cast<double>(anyInt(random))
                                                         : std::min(2147483647.0, std::floor(coins(random)));
            execute("INSERT INTO devices (did, game) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                    Params() << did << game);
            execute(
                "INSERT INTO board (game, period, did, name, city, cont, scr) "
                "VALUES ($1, $2, $3, $4, 'City', 'Country', $5) ON CONFLICT (game, period, did) "
                "DO UPDATE SET name = excluded.name, scr = excluded.scr",
                Params() << game << period << did << "Player " + std::to_string(i) << scr);
        }
        return true;
    });
}

}  // namespace service
