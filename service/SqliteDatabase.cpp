#include "service/SqliteDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "service/BackupDocument.h"

namespace service {

namespace {

// The file holds password hashes and the outbox's mails: the owner alone reads it. SQLite gives its
// WAL and shared-memory files the mode of the database file; ones left from before are narrowed too.
void keepPrivate(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;  // SQLite's own open names the fault
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!narrowed) throw std::runtime_error(path + ": cannot make the file private to its owner");
    for (const char* suffix : {"-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0600);
}

}  // namespace

// A cached prepared statement, reset and cleared of its bindings when the wrapper goes.
class SqliteDatabase::Statement {
public:
    Statement(SqliteDatabase& owner, std::string_view sql) : db_(owner.db_), stmt_(owner.cache_->get(sql)) {}
    ~Statement() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement& bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, double value) {
        sqlite3_bind_double(stmt_, i, value);
        return *this;
    }
    Statement& bind(int i, long long value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    // True while a row is there.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        const int detail = sqlite3_extended_errcode(db_);
        if (detail == SQLITE_CONSTRAINT_PRIMARYKEY || detail == SQLITE_CONSTRAINT_UNIQUE)
            throw IdTaken(std::string("step: ") + sqlite3_errmsg(db_));
        throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(db_));
    }
    std::string text(int column) const {
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    int changes() const { return sqlite3_changes(db_); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A write transaction taken up front (BEGIN IMMEDIATE), so two writers never deadlock on an upgrade;
// rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(SqliteDatabase& owner) : db_(owner.db_) {
        if (owner.writers_) lock_ = std::unique_lock<std::mutex>(*owner.writers_);
        owner.requireSameFile();
        run("BEGIN IMMEDIATE");
    }
    ~WriteTransaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        run("COMMIT");
        done_ = true;
    }

private:
    void run(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown";
            sqlite3_free(error);
            throw std::runtime_error(std::string(sql) + ": " + message);
        }
    }
    sqlite3* db_;
    std::unique_lock<std::mutex> lock_;
    bool done_ = false;
};

// Checkpoints the write-ahead log of one file every few milliseconds on its own thread and connection.
// A checkpoint copies the committed pages back into the database file and syncs it, which takes as long
// as a commit of a few dozen score posts; done by the writer whose commit fills the log (SQLite's
// default), every so many commits would wait for it. A passive checkpoint waits for nobody: readers
// and the writer go on meanwhile. But the log starts over from its beginning only when a writer finds
// it wholly copied back, which under a steady stream of commits never happens by chance: once it is
// long, the few frames left are copied with the writers held off, and the next commit starts it over.
class WalCheckpointer {
public:
    // Log frames (pages) after which the writers wait for one short checkpoint: 16 MiB.
    static constexpr int kRestartFrames = 4096;

    WalCheckpointer(const std::string& path, std::mutex* writers) : writers_(writers) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        // A connection finds the log only once it has read the file.
        sqlite3_busy_timeout(db_, 10000);
        if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                         nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~WalCheckpointer() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool running() const { return db_ != nullptr; }

    // The one checkpointer of the file PATH, shared by the connections of a pool.
    static std::shared_ptr<WalCheckpointer> of(const std::string& path, std::mutex* writers) {
        static std::mutex lock;
        static std::map<std::string, std::weak_ptr<WalCheckpointer>> byPath;
        std::lock_guard<std::mutex> guard(lock);
        auto found = byPath[path].lock();
        if (!found) {
            found = std::make_shared<WalCheckpointer>(path, writers);
            if (!found->running()) return nullptr;
            byPath[path] = found;
        }
        return found;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(lock_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(50));
            if (stop_) break;
            lock.unlock();
            int frames = 0, copied = 0;
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
            if (frames >= kRestartFrames) {
                std::lock_guard<std::mutex> held(*writers_);
                sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
            lock.lock();
        }
    }

    sqlite3* db_ = nullptr;
    std::mutex* writers_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

SqliteDatabase::SqliteDatabase(const std::string& path, std::mutex* writers)
    : path_(path), writers_(writers) {
    keepPrivate(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) file_ = {st.st_dev, st.st_ino};
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error(path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 10000);
    cache_ = std::make_unique<StatementCache>(db_);
    exec("PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL keeps every commit across a crash of the process; only a power loss may take
    // the last commits back.
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    migrate();
    if (writers && (checkpointer_ = WalCheckpointer::of(path, writers))) exec("PRAGMA wal_autocheckpoint=0");
}

SqliteDatabase::~SqliteDatabase() {
    cache_.reset();
    sqlite3_close(db_);
}

// A file removed or replaced under the service would take every later write with it at the next
// start: writes are refused instead, and the error says why.
void SqliteDatabase::requireSameFile() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        throw std::runtime_error(path_ +
                                 ": the database file was removed while the service ran; writes are "
                                 "refused until it is restarted");
    if (std::pair<unsigned long long, unsigned long long>{st.st_dev, st.st_ino} != file_)
        throw std::runtime_error(path_ +
                                 ": the database file was replaced while the service ran; writes are "
                                 "refused until it is restarted");
}

void SqliteDatabase::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error(path_ + ": " + message);
    }
}

int SqliteDatabase::schemaVersion() {
    Statement s(*this, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

void SqliteDatabase::migrate() {
    WriteTransaction tx(*this);
    const int version = schemaVersion();
    if (version > kSchemaVersion)
        throw std::runtime_error(path_ + ": schema version " + std::to_string(version) +
                                 " is newer than this service (" + std::to_string(kSchemaVersion) + ")");
    if (version < 1) {
        exec(R"(
            CREATE TABLE players (
                pid TEXT PRIMARY KEY,
                uid TEXT NOT NULL UNIQUE,
                pass_hash TEXT NOT NULL,
                name TEXT NOT NULL DEFAULT '',
                email TEXT NOT NULL DEFAULT '',
                city TEXT NOT NULL DEFAULT '',
                cont TEXT NOT NULL DEFAULT '',
                created INTEGER NOT NULL DEFAULT (unixepoch()));
            CREATE INDEX players_email ON players(email);
            CREATE TABLE devices (
                did TEXT PRIMARY KEY,
                game TEXT NOT NULL,
                backup TEXT NOT NULL DEFAULT '',
                created INTEGER NOT NULL DEFAULT (unixepoch()));
            CREATE TABLE backups (
                game TEXT NOT NULL,
                pid TEXT NOT NULL REFERENCES players(pid),
                backup TEXT NOT NULL,
                did TEXT NOT NULL,
                saved INTEGER NOT NULL DEFAULT (unixepoch()),
                PRIMARY KEY (game, pid));
            CREATE TABLE board (
                game TEXT NOT NULL,
                period TEXT NOT NULL,
                did TEXT NOT NULL,
                name TEXT NOT NULL,
                city TEXT NOT NULL,
                cont TEXT NOT NULL,
                scr REAL NOT NULL,
                PRIMARY KEY (game, period, did));
            CREATE INDEX board_rank ON board(game, period, scr);
            CREATE TABLE referrals (
                uid TEXT PRIMARY KEY,
                game TEXT NOT NULL,
                key TEXT NOT NULL UNIQUE,
                bonus INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE outbox (
                id INTEGER PRIMARY KEY,
                recipient TEXT NOT NULL,
                subject TEXT NOT NULL,
                body TEXT NOT NULL,
                queued INTEGER NOT NULL DEFAULT (unixepoch()));
        )");
    }
    // Version 2 added per-bucket and per-point counts of the boards, which version 6 drops again.
    if (version < 3) {
        // Version 3: an account keeps its earlier backups, and each backup the score it restores, so a
        // backup from a fresh device never replaces a better one.
        exec(R"(
            ALTER TABLE devices ADD COLUMN backup_scr REAL NOT NULL DEFAULT 0;
            ALTER TABLE backups ADD COLUMN scr REAL NOT NULL DEFAULT 0;
            CREATE TABLE backup_history (
                id INTEGER PRIMARY KEY,
                game TEXT NOT NULL,
                pid TEXT NOT NULL REFERENCES players(pid),
                did TEXT NOT NULL,
                backup TEXT NOT NULL,
                scr REAL NOT NULL,
                saved INTEGER NOT NULL);
            CREATE INDEX backup_history_account ON backup_history(game, pid, id);
        )");
        scoreStoredBackups();
        exec(R"(
            INSERT INTO backup_history (game, pid, did, backup, scr, saved)
                SELECT game, pid, did, backup, scr, saved FROM backups;
        )");
    }
    if (version < 4) {
        // Version 4: the installations that came through a referral link, each paid to its referrer
        // once.
        exec(R"(
            CREATE TABLE referral_credits (
                referred TEXT PRIMARY KEY REFERENCES referrals(uid),
                referrer TEXT NOT NULL REFERENCES referrals(uid),
                day INTEGER NOT NULL,
                coins INTEGER NOT NULL,
                CHECK (referred != referrer));
            CREATE INDEX referral_credits_day ON referral_credits(referrer, day);
        )");
    }
    if (version < 5) {
        // Version 5: a mailed password waits beside the account's own until one of them is used.
        exec(R"(
            CREATE TABLE resets (
                pid TEXT PRIMARY KEY REFERENCES players(pid),
                pass_hash TEXT NOT NULL,
                expires INTEGER NOT NULL);
        )");
    }
    if (version < 6) {
        // Version 6: ranks are counted in memory; the per-bucket and per-point counts go.
        exec(R"(
            DROP TABLE IF EXISTS buckets;
            DROP TABLE IF EXISTS points;
        )");
    }
    if (version < 7) {
        // Version 7: an account's backup is found by its document, for the score a restore handed out.
        exec("CREATE INDEX IF NOT EXISTS backups_document ON backups(game, backup)");
    }
    exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    tx.commit();
}

// Backups stored before their scores were kept get the score their document restores (0 when it
// cannot be read, so any readable backup wins over it).
void SqliteDatabase::scoreStoredBackups() {
    const struct {
        const char* select;
        const char* update;
    } tables[] = {
        {"SELECT rowid, backup FROM devices WHERE backup != ''",
         "UPDATE devices SET backup_scr = ? WHERE rowid = ?"},
        {"SELECT rowid, backup FROM backups", "UPDATE backups SET scr = ? WHERE rowid = ?"},
    };
    for (const auto& table : tables) {
        std::vector<std::pair<long long, double>> scores;
        {
            Statement s(*this, table.select);
            while (s.step()) scores.emplace_back(s.integer(0), backupScore(s.text(1)).value_or(0.0));
        }
        for (const auto& [row, scr] : scores) {
            Statement s(*this, table.update);
            s.bind(1, scr).bind(2, row);
            s.step();
        }
    }
}

bool SqliteDatabase::createAccount(const Account& a) {
    WriteTransaction tx(*this);
    Statement s(
        *this,
        "INSERT INTO players (pid, uid, pass_hash, name, email, city, cont) VALUES (?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(uid) DO NOTHING");
    s.bind(1, a.pid)
        .bind(2, a.uid)
        .bind(3, a.passHash)
        .bind(4, a.name)
        .bind(5, a.email)
        .bind(6, a.city)
        .bind(7, a.cont);
    s.step();
    const bool created = s.changes() == 1;
    tx.commit();
    return created;
}

std::optional<Account> SqliteDatabase::accountWhere(std::string_view sql, const std::string& value) {
    Statement s(*this, sql);
    s.bind(1, value);
    if (!s.step()) return std::nullopt;
    return Account{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6)};
}

std::optional<Account> SqliteDatabase::accountByUid(const std::string& uid) {
    return accountWhere("SELECT pid, uid, pass_hash, name, email, city, cont FROM players WHERE uid = ?",
                        uid);
}

std::optional<Account> SqliteDatabase::accountByPid(const std::string& pid) {
    return accountWhere("SELECT pid, uid, pass_hash, name, email, city, cont FROM players WHERE pid = ?",
                        pid);
}

std::optional<Account> SqliteDatabase::accountByEmail(const std::string& email) {
    return accountWhere(
        "SELECT pid, uid, pass_hash, name, email, city, cont FROM players WHERE email = ? ORDER BY created "
        "LIMIT 1",
        email);
}

bool SqliteDatabase::updateProfile(const Account& a) {
    WriteTransaction tx(*this);
    Statement s(*this,
                "UPDATE players SET name = ?, email = ?, city = ?, cont = ?, "
                "pass_hash = CASE WHEN ?5 = '' THEN pass_hash ELSE ?5 END WHERE pid = ?");
    s.bind(1, a.name).bind(2, a.email).bind(3, a.city).bind(4, a.cont).bind(5, a.passHash).bind(6, a.pid);
    s.step();
    const bool found = s.changes() == 1;
    if (found && !a.passHash.empty()) {
        // A password the player chose replaces any mailed one still waiting.
        Statement drop(*this, "DELETE FROM resets WHERE pid = ?");
        drop.bind(1, a.pid);
        drop.step();
    }
    tx.commit();
    return found;
}

void SqliteDatabase::offerReset(const std::string& pid, const std::string& passHash, long long expires,
                                const std::string& to, const std::string& subject, const std::string& body,
                                long long now) {
    WriteTransaction tx(*this);
    {
        Statement s(
            *this,
            "INSERT INTO resets (pid, pass_hash, expires) VALUES (?, ?, ?) "
            "ON CONFLICT(pid) DO UPDATE SET pass_hash = excluded.pass_hash, expires = excluded.expires");
        s.bind(1, pid).bind(2, passHash).bind(3, expires);
        s.step();
    }
    {
        // A mail nobody took within a day carries a password that no longer works.
        Statement s(*this, "DELETE FROM outbox WHERE queued < ?");
        s.bind(1, now - kResetLifetime);
        s.step();
    }
    Statement s(*this, "INSERT INTO outbox (recipient, subject, body, queued) VALUES (?, ?, ?, ?)");
    s.bind(1, to).bind(2, subject).bind(3, body).bind(4, now);
    s.step();
    tx.commit();
}

std::optional<std::string> SqliteDatabase::pendingReset(const std::string& pid, long long now) {
    Statement s(*this, "SELECT pass_hash FROM resets WHERE pid = ? AND expires > ?");
    s.bind(1, pid).bind(2, now);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

void SqliteDatabase::settleReset(const std::string& pid, const std::string& usedHash) {
    WriteTransaction tx(*this);
    if (!usedHash.empty()) {
        Statement s(*this, "UPDATE players SET pass_hash = ? WHERE pid = ?");
        s.bind(1, usedHash).bind(2, pid);
        s.step();
    }
    Statement s(*this, "DELETE FROM resets WHERE pid = ?");
    s.bind(1, pid);
    s.step();
    tx.commit();
}

Database::Credit SqliteDatabase::createReferral(const std::string& uid, const std::string& game,
                                                const std::string& key, const std::string& referrer,
                                                long long day, int perDay, int coins) {
    WriteTransaction tx(*this);
    {
        Statement s(*this, "INSERT INTO referrals (uid, game, key) VALUES (?, ?, ?)");
        s.bind(1, uid).bind(2, game).bind(3, key);
        s.step();
    }
    Credit credit = referrer.empty() ? Credit::NotReferred : Credit::UnknownKey;
    std::string owner;
    if (!referrer.empty()) {
        Statement s(*this, "SELECT uid FROM referrals WHERE key = ? AND game = ?");
        s.bind(1, referrer).bind(2, game);
        if (s.step()) owner = s.text(0);
    }
    if (!owner.empty() && owner == uid) credit = Credit::OwnKey;
    if (!owner.empty() && owner != uid) {
        long long today = 0;
        {
            Statement s(*this, "SELECT count(*) FROM referral_credits WHERE referrer = ? AND day = ?");
            s.bind(1, owner).bind(2, day);
            if (s.step()) today = s.integer(0);
        }
        credit = today < perDay ? Credit::Credited : Credit::DayFull;
    }
    if (credit == Credit::Credited) {
        {
            Statement s(*this,
                        "INSERT INTO referral_credits (referred, referrer, day, coins) VALUES (?, ?, ?, ?)");
            s.bind(1, uid).bind(2, owner).bind(3, day).bind(4, static_cast<long long>(coins));
            s.step();
        }
        Statement s(*this, "UPDATE referrals SET bonus = bonus + ? WHERE uid = ?");
        s.bind(1, static_cast<long long>(coins)).bind(2, owner);
        s.step();
    }
    tx.commit();
    return credit;
}

std::optional<int> SqliteDatabase::takeReferralBonus(const std::string& uid, const std::string& game) {
    WriteTransaction tx(*this);
    std::optional<int> bonus;
    {
        Statement s(*this, "SELECT bonus FROM referrals WHERE uid = ? AND game = ?");
        s.bind(1, uid).bind(2, game);
        if (s.step()) bonus = static_cast<int>(s.integer(0));
    }
    if (bonus && *bonus > 0) {
        Statement s(*this, "UPDATE referrals SET bonus = 0 WHERE uid = ?");
        s.bind(1, uid);
        s.step();
    }
    tx.commit();
    return bonus;
}

void SqliteDatabase::addReferralBonus(const std::string& uid, int coins) {
    WriteTransaction tx(*this);
    Statement s(*this, "UPDATE referrals SET bonus = bonus + ? WHERE uid = ?");
    s.bind(1, static_cast<long long>(coins)).bind(2, uid);
    s.step();
    tx.commit();
}

void SqliteDatabase::createDevice(const std::string& did, const std::string& game) {
    WriteTransaction tx(*this);
    Statement s(*this, "INSERT INTO devices (did, game) VALUES (?, ?)");
    s.bind(1, did).bind(2, game);
    s.step();
    tx.commit();
}

bool SqliteDatabase::deviceExists(const std::string& did, const std::string& game) {
    Statement s(*this, "SELECT 1 FROM devices WHERE did = ? AND game = ?");
    s.bind(1, did).bind(2, game);
    return s.step();
}

// Writes the row and returns the score it held before.
std::optional<double> SqliteDatabase::postOn(const ScoreEntry& e, const std::string& period) {
    // The row is found once; an existing one is rewritten by its rowid, with no second look-up.
    std::optional<double> old;
    long long row = 0;
    {
        Statement s(*this, "SELECT rowid, scr FROM board WHERE game = ? AND period = ? AND did = ?");
        s.bind(1, e.game).bind(2, period).bind(3, e.did);
        if (s.step()) {
            row = s.integer(0);
            old = s.real(1);
        }
    }
    if (old) {
        Statement s(*this, "UPDATE board SET name = ?, city = ?, cont = ?, scr = ? WHERE rowid = ?");
        s.bind(1, e.name).bind(2, e.city).bind(3, e.cont).bind(4, e.scr).bind(5, row);
        s.step();
    } else {
        Statement s(
            *this,
            "INSERT INTO board (game, period, did, name, city, cont, scr) VALUES (?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, e.game).bind(2, period).bind(3, e.did).bind(4, e.name).bind(5, e.city).bind(6, e.cont).bind(
            7, e.scr);
        s.step();
    }
    return old;
}

bool SqliteDatabase::postScore(const ScoreEntry& e, long long day, long long week,
                               std::vector<BoardChange>* changes) {
    {
        // A backup's score is the one its document restores; a document that cannot be read counts
        // with the score posted beside it.
        const double backupScr = e.backup.empty() ? 0.0 : backupScore(e.backup).value_or(e.scr);
        Statement s(*this,
                    "UPDATE devices SET backup = CASE WHEN ?1 = '' THEN backup ELSE ?1 END, "
                    "backup_scr = CASE WHEN ?1 = '' THEN backup_scr ELSE ?4 END "
                    "WHERE did = ?2 AND game = ?3");
        s.bind(1, e.backup).bind(2, e.did).bind(3, e.game).bind(4, backupScr);
        s.step();
        if (s.changes() != 1) return false;
    }
    for (const std::string& period :
         {std::string("all"), periodKey("daily", day, week), periodKey("weekly", day, week)}) {
        const auto old = postOn(e, period);
        if (changes) changes->push_back({e.game, period, old, e.scr});
    }
    return true;
}

bool SqliteDatabase::submitScore(const ScoreEntry& e, long long day, long long week,
                                 std::vector<BoardChange>* changes) {
    return submitScores({&e}, day, week, changes).front();
}

std::vector<bool> SqliteDatabase::submitScores(const std::vector<const ScoreEntry*>& entries, long long day,
                                               long long week, std::vector<BoardChange>* changes) {
    WriteTransaction tx(*this);
    std::vector<bool> posted;
    std::vector<BoardChange> made;
    posted.reserve(entries.size());
    for (const ScoreEntry* e : entries) posted.push_back(postScore(*e, day, week, changes ? &made : nullptr));
    tx.commit();
    if (changes) changes->insert(changes->end(), made.begin(), made.end());
    return posted;
}

bool SqliteDatabase::activateBackup(const std::string& game, const std::string& did, const std::string& pid,
                                    long long now) {
    WriteTransaction tx(*this);
    std::string backup;
    double scr = 0;
    {
        Statement s(*this, "SELECT backup, backup_scr FROM devices WHERE did = ? AND game = ?");
        s.bind(1, did).bind(2, game);
        if (!s.step()) return false;
        backup = s.text(0);
        scr = s.real(1);
    }
    if (backup.empty()) return false;
    {
        Statement s(*this, "SELECT 1 FROM players WHERE pid = ?");
        s.bind(1, pid);
        if (!s.step()) return false;
    }
    // The same backup activated again from the same device is one entry of the history, made newer.
    long long latest = 0;
    {
        Statement s(*this,
                    "SELECT id FROM backup_history WHERE game = ? AND pid = ? AND did = ? AND backup = ? "
                    "AND id = (SELECT max(id) FROM backup_history WHERE game = ?1 AND pid = ?2)");
        s.bind(1, game).bind(2, pid).bind(3, did).bind(4, backup);
        if (s.step()) latest = s.integer(0);
    }
    if (latest) {
        Statement s(*this, "UPDATE backup_history SET saved = ? WHERE id = ?");
        s.bind(1, now).bind(2, latest);
        s.step();
    } else {
        {
            Statement s(
                *this,
                "INSERT INTO backup_history (game, pid, did, backup, scr, saved) VALUES (?, ?, ?, ?, ?, ?)");
            s.bind(1, game).bind(2, pid).bind(3, did).bind(4, backup).bind(5, scr).bind(6, now);
            s.step();
        }
        Statement s(*this,
                    "DELETE FROM backup_history WHERE game = ?1 AND pid = ?2 AND id <= "
                    "(SELECT id FROM backup_history WHERE game = ?1 AND pid = ?2 ORDER BY id DESC "
                    "LIMIT 1 OFFSET ?3)");
        s.bind(1, game).bind(2, pid).bind(3, static_cast<long long>(kBackupHistory));
        s.step();
    }
    // The account's backup is replaced only by one that gives back at least as much.
    Statement s(*this,
                "INSERT INTO backups (game, pid, backup, did, scr, saved) VALUES (?, ?, ?, ?, ?, ?) "
                "ON CONFLICT(game, pid) DO UPDATE SET backup = excluded.backup, did = excluded.did, "
                "scr = excluded.scr, saved = excluded.saved WHERE excluded.scr >= backups.scr");
    s.bind(1, game).bind(2, pid).bind(3, backup).bind(4, did).bind(5, scr).bind(6, now);
    s.step();
    tx.commit();
    return true;
}

std::optional<std::string> SqliteDatabase::backupOf(const std::string& game, const std::string& pid) {
    Statement s(*this, "SELECT backup FROM backups WHERE game = ? AND pid = ?");
    s.bind(1, game).bind(2, pid);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

std::optional<double> SqliteDatabase::restoredScore(const std::string& game, const std::string& backup) {
    Statement s(*this, "SELECT scr FROM backups WHERE game = ? AND backup = ? ORDER BY scr DESC LIMIT 1");
    s.bind(1, game).bind(2, backup);
    if (!s.step()) return std::nullopt;
    return s.real(0);
}

std::vector<BackupRecord> SqliteDatabase::backupHistory(const std::string& game, const std::string& pid) {
    Statement s(
        *this,
        "SELECT did, scr, saved, backup FROM backup_history WHERE game = ? AND pid = ? ORDER BY id DESC");
    s.bind(1, game).bind(2, pid);
    std::vector<BackupRecord> out;
    while (s.step()) out.push_back({s.text(0), s.real(1), s.integer(2), s.text(3)});
    return out;
}

std::optional<double> SqliteDatabase::boardScore(const std::string& game, const std::string& period,
                                                 const std::string& did) {
    Statement s(*this, "SELECT scr FROM board WHERE game = ? AND period = ? AND did = ?");
    s.bind(1, game).bind(2, period).bind(3, did);
    if (!s.step()) return std::nullopt;
    return s.real(0);
}

void SqliteDatabase::scanBoard(const std::string& game, const std::string& period,
                               const std::function<void(double)>& each) {
    // One statement reads one snapshot of the file, in order along the board's index.
    Statement s(*this, "SELECT scr FROM board WHERE game = ? AND period = ? ORDER BY scr");
    s.bind(1, game).bind(2, period);
    while (s.step()) each(s.real(0));
}

std::vector<std::string> SqliteDatabase::boardGames() {
    // One index seek per game, not a walk over every row.
    std::vector<std::string> games;
    for (;;) {
        Statement s(*this, "SELECT game FROM board WHERE game > ? AND period = 'all' ORDER BY game LIMIT 1");
        s.bind(1, games.empty() ? std::string() : games.back());
        if (!s.step()) break;
        games.push_back(s.text(0));
    }
    return games;
}

std::vector<BoardRow> SqliteDatabase::top(const std::string& game, const std::string& period, int count,
                                          bool asc) {
    std::vector<BoardRow> rows;
    const char* sql = asc ? "SELECT did, name, city, cont, scr FROM board WHERE game = ? AND period = ? "
                            "ORDER BY scr ASC, did LIMIT ?"
                          : "SELECT did, name, city, cont, scr FROM board WHERE game = ? AND period = ? "
                            "ORDER BY scr DESC, did LIMIT ?";
    Statement s(*this, sql);
    s.bind(1, game).bind(2, period).bind(3, static_cast<long long>(count));
    while (s.step()) rows.push_back(BoardRow{s.text(0), s.text(1), s.text(2), s.text(3), s.real(4)});
    return rows;
}

std::vector<BoardRow> SqliteDatabase::ahead(const std::string& game, const std::string& period,
                                            const std::string& did, int count, bool asc) {
    std::vector<BoardRow> rows;
    double scr = 0;
    BoardRow me;
    {
        Statement s(*this,
                    "SELECT did, name, city, cont, scr FROM board WHERE game = ? AND period = ? AND did = ?");
        s.bind(1, game).bind(2, period).bind(3, did);
        if (!s.step()) return top(game, period, count, asc);
        me = BoardRow{s.text(0), s.text(1), s.text(2), s.text(3), s.real(4)};
        scr = me.scr;
    }
    // The nearest rows beyond the player, read outward through the index, then shown best first with
    // ties as the top list orders them.
    const char* sql = asc ? "SELECT did, name, city, cont, scr FROM board WHERE game = ? AND period = ? "
                            "AND scr < ? ORDER BY scr DESC, did DESC LIMIT ?"
                          : "SELECT did, name, city, cont, scr FROM board WHERE game = ? AND period = ? "
                            "AND scr > ? ORDER BY scr ASC, did DESC LIMIT ?";
    Statement s(*this, sql);
    s.bind(1, game).bind(2, period).bind(3, scr).bind(4, static_cast<long long>(count > 0 ? count - 1 : 0));
    while (s.step()) rows.push_back(BoardRow{s.text(0), s.text(1), s.text(2), s.text(3), s.real(4)});
    std::vector<BoardRow> ordered(rows.rbegin(), rows.rend());
    if (count > 0) ordered.push_back(me);
    return ordered;
}

// --- for tests and benchmarks ------------------------------------------------------------------------

// The mails waiting to be sent.
int SqliteDatabase::countOutbox() {
    Statement s(*this, "SELECT count(*) FROM outbox");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

// Bulk loading for benchmarks, in one transaction with the statements prepared once.
void SqliteDatabase::seed(const std::string& game, const std::string& period, long long n, unsigned seed,
                          Spread spread) {
    // The board's score index is made once at the end, from sorted scores, instead of row by row.
    exec("PRAGMA cache_size=-262144");
    WriteTransaction tx(*this);
    exec("DROP INDEX IF EXISTS board_rank");
    std::mt19937 random(seed);
    // Coin balances: most players hold a few thousand, a long tail far more.
    std::lognormal_distribution<double> coins(8.0, 1.5);
    std::uniform_int_distribution<long long> anyInt(0, 2147483647);
    for (long long i = 0; i < n; ++i) {
        const std::string did = "seed" + std::to_string(i);
        const double scr = spread == Spread::Uniform ? static_cast<double>(anyInt(random))
                                                     : std::min(2147483647.0, std::floor(coins(random)));
        {
            Statement s(*this, "INSERT OR IGNORE INTO devices (did, game) VALUES (?, ?)");
            s.bind(1, did).bind(2, game);
            s.step();
        }
        Statement s(*this,
                    "INSERT OR REPLACE INTO board (game, period, did, name, city, cont, scr) "
                    "VALUES (?, ?, ?, ?, 'City', 'Country', ?)");
        s.bind(1, game).bind(2, period).bind(3, did).bind(4, "Player " + std::to_string(i)).bind(5, scr);
        s.step();
    }
    exec("CREATE INDEX board_rank ON board(game, period, scr)");
    tx.commit();
}

}  // namespace service
