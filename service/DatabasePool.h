#pragma once
// The connections of one service process: at most SIZE open at once, each lent to one request at a
// time. A request that finds every connection lent waits at most WAIT for one and then fails, so a
// slow or unreachable database costs a failure answer, never a thread stuck for good.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "service/Database.h"

namespace service {

class DatabasePool {
public:
    using Open = std::function<std::unique_ptr<Database>()>;
    DatabasePool(Open open, int size, std::chrono::milliseconds wait);

    // A connection for as long as the lease lives; throws std::runtime_error when none is free within
    // the wait or a new one cannot be opened.
    class Lease {
    public:
        Lease(Lease&& other) noexcept : pool_(other.pool_), db_(std::move(other.db_)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Database* operator->() const { return db_.get(); }
        Database& operator*() const { return *db_; }

    private:
        friend class DatabasePool;
        Lease(DatabasePool& pool, std::unique_ptr<Database> db) : pool_(pool), db_(std::move(db)) {}
        DatabasePool& pool_;
        std::unique_ptr<Database> db_;
    };
    Lease lease();
    // Hands over a connection opened already (the one the service opened first).
    void keep(std::unique_ptr<Database> db);

    int size() const { return size_; }

private:
    void giveBack(std::unique_ptr<Database> db);

    Open open_;
    const int size_;
    const std::chrono::milliseconds wait_;
    std::mutex lock_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Database>> idle_;
    int open_count_ = 0;  // idle and lent
};

}  // namespace service
