#pragma once
// The service's SQLite file (WAL). A SqliteDatabase is one connection, used by one thread at a time;
// the service keeps a pool of them on the same file, and SQLite serialises the writers.
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/Database.h"
#include "service/StatementCache.h"

namespace service {

class WalCheckpointer;

class SqliteDatabase final : public Database {
public:
    // Opens (creating and migrating when needed); throws std::runtime_error with the path named.
    // WRITERS, when given, is held by every write transaction of every connection that shares it: the
    // writers of one process then queue on it instead of polling SQLite's lock, and the write-ahead
    // log is copied back into the file on a thread of its own, so no writer waits for that.
    explicit SqliteDatabase(const std::string& path, std::mutex* writers = nullptr);
    ~SqliteDatabase() override;

    int schemaVersion() override;
    bool createAccount(const Account& account) override;
    std::optional<Account> accountByUid(const std::string& uid) override;
    std::optional<Account> accountByPid(const std::string& pid) override;
    std::optional<Account> accountByEmail(const std::string& email) override;
    bool updateProfile(const Account& account) override;
    void offerReset(const std::string& pid, const std::string& passHash, long long expires,
                    const std::string& to, const std::string& subject, const std::string& body,
                    long long now) override;
    std::optional<std::string> pendingReset(const std::string& pid, long long now) override;
    void settleReset(const std::string& pid, const std::string& usedHash) override;
    Credit createReferral(const std::string& uid, const std::string& game, const std::string& key,
                          const std::string& referrer, long long day, int perDay, int coins) override;
    std::optional<int> takeReferralBonus(const std::string& uid, const std::string& game) override;
    void addReferralBonus(const std::string& uid, int coins) override;
    void createDevice(const std::string& did, const std::string& game) override;
    bool deviceExists(const std::string& did, const std::string& game) override;
    bool submitScore(const ScoreEntry& entry, long long day, long long week,
                     std::vector<BoardChange>* changes) override;
    std::vector<bool> submitScores(const std::vector<const ScoreEntry*>& entries, long long day,
                                   long long week, std::vector<BoardChange>* changes) override;
    bool activateBackup(const std::string& game, const std::string& did, const std::string& pid,
                        long long now) override;
    std::optional<std::string> backupOf(const std::string& game, const std::string& pid) override;
    std::optional<double> restoredScore(const std::string& game, const std::string& backup) override;
    std::vector<BackupRecord> backupHistory(const std::string& game, const std::string& pid) override;
    std::optional<double> boardScore(const std::string& game, const std::string& period,
                                     const std::string& did) override;
    void scanBoard(const std::string& game, const std::string& period,
                   const std::function<void(double)>& each) override;
    std::vector<std::string> boardGames() override;
    std::vector<BoardRow> top(const std::string& game, const std::string& period, int count,
                              bool asc) override;
    std::vector<BoardRow> ahead(const std::string& game, const std::string& period, const std::string& did,
                                int count, bool asc) override;

private:
    class Statement;
    friend class WriteTransaction;
    int countOutbox() override;
    void seed(const std::string& game, const std::string& period, long long n, unsigned seed,
              Spread spread) override;
    void exec(const char* sql);
    void migrate();
    void scoreStoredBackups();
    std::optional<double> postOn(const ScoreEntry& entry, const std::string& period);
    bool postScore(const ScoreEntry& entry, long long day, long long week, std::vector<BoardChange>* changes);
    std::optional<Account> accountWhere(std::string_view sql, const std::string& value);

    void requireSameFile();

    sqlite3* db_ = nullptr;
    std::string path_;
    std::pair<unsigned long long, unsigned long long> file_;  // device and inode of the file opened
    std::mutex* writers_ = nullptr;
    std::shared_ptr<WalCheckpointer> checkpointer_;  // shared by the connections of one pool
    // Every statement is prepared once per connection and kept, found by its text.
    std::unique_ptr<StatementCache> cache_;
};

}  // namespace service
