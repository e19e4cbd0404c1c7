#pragma once
// The service's one SQLite file (WAL): accounts, devices, backups, the leaderboard and the mail outbox.
// Every statement is prepared with bound parameters. A Database is one connection, used by one thread at a
// time; the service keeps a pool of them on the same file, and SQLite serialises the writers.
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/StatementCache.h"

namespace service {

// The schema version this build writes; older files are migrated forward when opened.
inline constexpr int kSchemaVersion = 5;

// Seconds a mailed password works (and its mail waits in the outbox) after it was asked for.
inline constexpr long long kResetLifetime = 24 * 3600;

// The backups an account keeps besides its best one: the latest this many activations.
inline constexpr int kBackupHistory = 10;

struct Account {
    std::string pid;
    std::string uid;
    std::string passHash;
    std::string name;
    std::string email;
    std::string city;
    std::string cont;
};

struct BoardRow {
    std::string did;
    std::string name;
    std::string city;
    std::string cont;
    double scr = 0;
};

// One activation of an account's backup: the device it came from, the score it restores, when.
struct BackupRecord {
    std::string did;
    double scr = 0;
    long long saved = 0;
    std::string backup;
};

struct ScoreEntry {
    std::string game;
    std::string did;
    std::string name;
    std::string city;
    std::string cont;
    double scr = 0;
    std::string backup;  // empty: keep the stored one
};

class Database {
public:
    // Opens (creating and migrating when needed); throws std::runtime_error with the path named.
    // WRITERS, when given, is held by every write transaction of every connection that shares it: the
    // writers of one process then queue on it instead of polling SQLite's lock.
    explicit Database(const std::string& path, std::mutex* writers = nullptr);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    int schemaVersion();

    // Accounts. createAccount is false when the user name is taken.
    bool createAccount(const Account& account);
    std::optional<Account> accountByUid(const std::string& uid);
    std::optional<Account> accountByPid(const std::string& pid);
    std::optional<Account> accountByEmail(const std::string& email);
    // Empty passHash keeps the stored one. False for an unknown pid.
    bool updateProfile(const Account& account);
    // A password reset: PASSHASH works beside the account's own until EXPIRES (seconds since 1970),
    // replacing an earlier one still waiting, and the mail that carries it joins the outbox at NOW.
    // Mails queued more than kResetLifetime before NOW leave the outbox then.
    void offerReset(const std::string& pid, const std::string& passHash, long long expires,
                    const std::string& to, const std::string& subject, const std::string& body,
                    long long now);
    // The hash of the account's mailed password while it works.
    std::optional<std::string> pendingReset(const std::string& pid, long long now);
    // One of the two passwords was used: the mailed one, when USEDHASH is its hash, becomes the
    // account's own; either way the other is dropped (an empty USEDHASH keeps the account's own).
    void settleReset(const std::string& pid, const std::string& usedHash);

    // Referrals. A new installation gets its uid and key; when it came through a link, REFERRER is
    // the key of that link, and its owner in the same game earns COINS for it in the same transaction:
    // once per installation, never for its own, and at most PER_DAY installations on one DAY.
    enum class Credit { NotReferred, Credited, UnknownKey, OwnKey, DayFull };
    Credit createReferral(const std::string& uid, const std::string& game, const std::string& key,
                          const std::string& referrer = "", long long day = 0, int perDay = 0, int coins = 0);
    // The coins waiting for the referral uid, paid out (set to 0) in the same transaction; nothing for
    // an unknown uid.
    std::optional<int> takeReferralBonus(const std::string& uid, const std::string& game);
    void addReferralBonus(const std::string& uid, int coins);

    // Devices, scores and backups.
    void createDevice(const std::string& did, const std::string& game);
    bool deviceExists(const std::string& did, const std::string& game);
    // Posts the score on the all-time, the day's and the week's board, and keeps a non-empty backup;
    // false for an unknown device.
    bool submitScore(const ScoreEntry& entry, long long day, long long week);
    // Several posts in one transaction (one commit for all); each result as submitScore's.
    std::vector<bool> submitScores(const std::vector<const ScoreEntry*>& entries, long long day,
                                   long long week);
    // Ties the device's backup to the account at time NOW (seconds since 1970): it joins the account's
    // history (the latest kBackupHistory activations) and becomes the account's backup unless that one
    // restores a higher score. False when the device has no backup or the pid is unknown.
    bool activateBackup(const std::string& game, const std::string& did, const std::string& pid,
                        long long now);
    // The account's backup: the highest score it has activated (the latest of equal ones).
    std::optional<std::string> backupOf(const std::string& game, const std::string& pid);
    // The account's history, newest first.
    std::vector<BackupRecord> backupHistory(const std::string& game, const std::string& pid);

    // The device's 1-based rank on a board (descending, or ascending when asc), or nothing.
    std::optional<long long> rank(const std::string& game, const std::string& period, const std::string& did,
                                  bool asc);
    // The first COUNT rows of the board.
    std::vector<BoardRow> top(const std::string& game, const std::string& period, int count, bool asc);
    // The COUNT rows up to and including the device's own (the players just ahead of it); the first
    // COUNT rows when the device has no row.
    std::vector<BoardRow> ahead(const std::string& game, const std::string& period, const std::string& did,
                                int count, bool asc);
    long long boardSize(const std::string& game, const std::string& period);

private:
    class Statement;
    friend class WriteTransaction;
    // What only tests and benchmarks do, kept out of the class.
    friend int outboxCount(Database& db);
    friend void seedBoard(Database& db, const std::string& game, const std::string& period, long long n,
                          unsigned seed);
    void exec(const char* sql);
    void migrate();
    void scoreStoredBackups();
    void adjustBucket(const std::string& game, const std::string& period, double scr, int delta);
    void postOn(const ScoreEntry& entry, const std::string& period);
    bool postScore(const ScoreEntry& entry, long long day, long long week);
    std::optional<Account> accountWhere(std::string_view sql, const std::string& value);

    void requireSameFile();

    sqlite3* db_ = nullptr;
    std::string path_;
    std::pair<unsigned long long, unsigned long long> file_;  // device and inode of the file opened
    std::mutex* writers_ = nullptr;
    // Every statement is prepared once per connection and kept, found by its text.
    std::unique_ptr<StatementCache> cache_;
};

int outboxCount(Database& db);
void seedBoard(Database& db, const std::string& game, const std::string& period, long long n, unsigned seed);

// The key of a board: "all", "d<days since 1970>" or "w<weeks since 1970>".
std::string periodKey(const std::string& report, long long day, long long week);

}  // namespace service
