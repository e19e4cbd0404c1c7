#pragma once
// The service's storage: accounts, devices, backups, the leaderboard and the mail outbox, in an SQLite
// file or a PostgreSQL database behind the same interface. Every statement has bound parameters.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// The schema version this build writes; older files are migrated forward when opened.
inline constexpr int kSchemaVersion = 7;

// Seconds a mailed password works (and its mail waits in the outbox) after it was asked for.
inline constexpr long long kResetLifetime = 24 * 3600;

// The backups an account keeps besides its best one: the latest this many activations.
inline constexpr int kBackupHistory = 10;

// How a board seeded for tests and benchmarks spreads its scores: as coin balances (log-normal, most
// players a few thousand), or uniformly over the whole int range.
enum class Spread { Coins, Uniform };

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

// What a score post did to one board row: the score it held (none for a new row) and the one it holds.
struct BoardChange {
    std::string game;
    std::string period;
    std::optional<double> old;
    double scr = 0;
};

// Why a write did not take: an id the service made is already taken (another process or an unlucky
// draw made the same). The caller draws a fresh id and tries again.
struct IdTaken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The service's storage: one connection to the database, used by one thread at a time. Every method
// throws std::runtime_error (or IdTaken) when the database refuses or cannot be reached; the service
// answers those with a failure.
class Database {
public:
    virtual ~Database() = default;

    virtual int schemaVersion() = 0;

    // Accounts. createAccount is false when the user name is taken (IdTaken when the pid is).
    virtual bool createAccount(const Account& account) = 0;
    virtual std::optional<Account> accountByUid(const std::string& uid) = 0;
    virtual std::optional<Account> accountByPid(const std::string& pid) = 0;
    // The earliest account with the address.
    virtual std::optional<Account> accountByEmail(const std::string& email) = 0;
    // Empty passHash keeps the stored one. False for an unknown pid.
    virtual bool updateProfile(const Account& account) = 0;
    // A password reset: PASSHASH works beside the account's own until EXPIRES (seconds since 1970),
    // replacing an earlier one still waiting, and the mail that carries it joins the outbox at NOW.
    // Mails queued more than kResetLifetime before NOW leave the outbox then.
    virtual void offerReset(const std::string& pid, const std::string& passHash, long long expires,
                            const std::string& to, const std::string& subject, const std::string& body,
                            long long now) = 0;
    // The hash of the account's mailed password while it works.
    virtual std::optional<std::string> pendingReset(const std::string& pid, long long now) = 0;
    // One of the two passwords was used: the mailed one, when USEDHASH is its hash, becomes the
    // account's own; either way the other is dropped (an empty USEDHASH keeps the account's own).
    virtual void settleReset(const std::string& pid, const std::string& usedHash) = 0;

    // Referrals. A new installation gets its uid and key (IdTaken when either is taken); when it came
    // through a link, REFERRER is the key of that link, and its owner in the same game earns COINS for
    // it in the same transaction: once per installation, never for its own, and at most PER_DAY
    // installations on one DAY.
    enum class Credit { NotReferred, Credited, UnknownKey, OwnKey, DayFull };
    virtual Credit createReferral(const std::string& uid, const std::string& game, const std::string& key,
                                  const std::string& referrer = "", long long day = 0, int perDay = 0,
                                  int coins = 0) = 0;
    // The coins waiting for the referral uid, paid out (set to 0) in the same transaction; nothing for
    // an unknown uid.
    virtual std::optional<int> takeReferralBonus(const std::string& uid, const std::string& game) = 0;
    virtual void addReferralBonus(const std::string& uid, int coins) = 0;

    // Devices, scores and backups. createDevice throws IdTaken when the did is taken.
    virtual void createDevice(const std::string& did, const std::string& game) = 0;
    virtual bool deviceExists(const std::string& did, const std::string& game) = 0;
    // Posts the score on the all-time, the day's and the week's board, and keeps a non-empty backup;
    // false for an unknown device. CHANGES, when given, gains each board row the post wrote (the score
    // it held before, if any, and the new one), once the transaction committed.
    virtual bool submitScore(const ScoreEntry& entry, long long day, long long week,
                             std::vector<BoardChange>* changes = nullptr) = 0;
    // Several posts in one transaction (one commit for all); each result as submitScore's, CHANGES in
    // the order of the writes.
    virtual std::vector<bool> submitScores(const std::vector<const ScoreEntry*>& entries, long long day,
                                           long long week, std::vector<BoardChange>* changes = nullptr) = 0;
    // Ties the device's backup to the account at time NOW (seconds since 1970): it joins the account's
    // history (the latest kBackupHistory activations) and becomes the account's backup unless that one
    // restores a higher score. False when the device has no backup or the pid is unknown.
    virtual bool activateBackup(const std::string& game, const std::string& did, const std::string& pid,
                                long long now) = 0;
    // The account's backup: the highest score it has activated (the latest of equal ones).
    virtual std::optional<std::string> backupOf(const std::string& game, const std::string& pid) = 0;
    // The score an account's backup gives back whose document is BACKUP (the highest when several
    // accounts hold it): what a restore with that document handed out. Nothing when no account has it.
    virtual std::optional<double> restoredScore(const std::string& game, const std::string& backup) = 0;
    // The account's history, newest first.
    virtual std::vector<BackupRecord> backupHistory(const std::string& game, const std::string& pid) = 0;

    // The device's score on a board, or nothing. (Ranks are counted in memory: Leaderboard.)
    virtual std::optional<double> boardScore(const std::string& game, const std::string& period,
                                             const std::string& did) = 0;
    // Calls EACH with every score on a board, in ascending order, all from one snapshot.
    virtual void scanBoard(const std::string& game, const std::string& period,
                           const std::function<void(double)>& each) = 0;
    // The games that have an all-time board.
    virtual std::vector<std::string> boardGames() = 0;
    // The first COUNT rows of the board, ties in did order.
    virtual std::vector<BoardRow> top(const std::string& game, const std::string& period, int count,
                                      bool asc) = 0;
    // The COUNT rows up to and including the device's own (the players just ahead of it); the first
    // COUNT rows when the device has no row.
    virtual std::vector<BoardRow> ahead(const std::string& game, const std::string& period,
                                        const std::string& did, int count, bool asc) = 0;

protected:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

private:
    // What only tests and benchmarks do, kept out of the interface the service uses.
    friend int outboxCount(Database& db);
    friend void seedBoard(Database& db, const std::string& game, const std::string& period, long long n,
                          unsigned seed, Spread spread);
    virtual int countOutbox() = 0;
    virtual void seed(const std::string& game, const std::string& period, long long n, unsigned seed,
                      Spread spread) = 0;
};

// Whether WHERE names a PostgreSQL database (postgresql://… or postgres://…) rather than a file.
bool isPostgresUrl(const std::string& where);

// WHERE as the log may show it: a PostgreSQL URL with its password, if any, masked.
std::string shownDatabase(const std::string& where);

// How a connection is opened.
struct DatabaseOptions {
    // An SQLite file: held by every write transaction of every connection that shares it.
    std::mutex* writers = nullptr;
    // PostgreSQL: a statement that runs longer (waits for locks included) is cancelled and fails; a
    // connection not made within connectSeconds fails (at least 2: libpq's own minimum).
    int statementMs = 5000;
    int connectSeconds = 3;
};

// The database WHERE names, opened (created and migrated when needed): a PostgreSQL URL or an SQLite
// file.
std::unique_ptr<Database> openDatabase(const std::string& where, const DatabaseOptions& options = {});

// The mails waiting to be sent.
int outboxCount(Database& db);
// Bulk loading for benchmarks: N devices "seed0", "seed1", ... with scores from the generator on one
// board, in one transaction.
void seedBoard(Database& db, const std::string& game, const std::string& period, long long n, unsigned seed,
               Spread spread = Spread::Coins);

// The key of a board: "all", "d<days since 1970>" or "w<weeks since 1970>".
std::string periodKey(const std::string& report, long long day, long long week);

}  // namespace service
