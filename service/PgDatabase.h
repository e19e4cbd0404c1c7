#pragma once
// The service's tables in a PostgreSQL database, through libpq, for deployments with several service
// processes on one database. A PgDatabase is one connection, used by one thread at a time; every
// statement is prepared once per connection with bound parameters.
//
// Transactions run at READ COMMITTED. Where a read decides a write (a referrer's credits of the day,
// the bonus paid out, an account's backup history) the row it depends on is locked first (FOR UPDATE),
// so concurrent writers of the same player queue instead of deciding on the same old value; a
// transaction chosen as a deadlock's victim is run again. A connection that breaks (the server
// restarted) is made anew at its next use; a statement that is the first of its transaction, or a
// read on its own, is then sent again, since nothing of it can have taken effect.
#include <libpq-fe.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/Database.h"

namespace service {

class PgDatabase final : public Database {
public:
    // Connects and creates or migrates the tables; throws std::runtime_error (never naming a password).
    PgDatabase(const std::string& url, const DatabaseOptions& options);
    ~PgDatabase() override;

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

    class Result;
    // The values of a statement's parameters, as text.
    class Params {
    public:
        Params& operator<<(const std::string& text);
        Params& operator<<(double value);
        Params& operator<<(long long value);
        const std::vector<std::string>& values() const { return values_; }

    private:
        std::vector<std::string> values_;
    };

private:
    int countOutbox() override;
    void seed(const std::string& game, const std::string& period, long long n, unsigned seed,
              Spread spread) override;

    void connect();
    void drop();
    // SQL, prepared on this connection at its first use, run with PARAMS. Outside a transaction run()
    // is for reads only: it sends the statement again on a new connection when the old one broke.
    Result run(std::string_view sql, const Params& params = Params());
    Result execute(std::string_view sql, const Params& params);
    // Several statements sent at once, their results in order; the first error is thrown.
    struct Statement {
        std::string_view sql;
        Params params;
        bool plain = false;  // sent as it is (COMMIT), not prepared
    };
    std::vector<Result> executeAll(const std::vector<Statement>& statements);
    // The name of SQL's statement on this connection, prepared at its first use.
    const std::string& prepare(std::string_view sql);
    // Throws what RESULT (or the connection) says went wrong.
    [[noreturn]] void fail(PGresult* result);
    void command(const char* sql);
    // Runs BODY in a transaction, again when it was a deadlock's victim; BODY returns its result.
    // SEPARATE: BEGIN and COMMIT are round trips of their own. SENT: BEGIN goes out with BODY's first
    // round of statements (executeAll), and BODY sends COMMIT itself with its last.
    enum class Rounds { separate, sent };
    template <typename Body>
    auto transact(Body body, Rounds rounds = Rounds::separate);
    void migrate();
    void scoreStoredBackups();
    std::optional<Account> accountWhere(std::string_view sql, const std::string& value);

    std::string url_;
    DatabaseOptions options_;
    PGconn* conn_ = nullptr;
    bool inTransaction_ = false;
    bool beginPending_ = false;  // the transaction's BEGIN goes out with the next round
    std::unordered_map<std::string, std::string> prepared_;  // SQL text to its statement's name
};

}  // namespace service
