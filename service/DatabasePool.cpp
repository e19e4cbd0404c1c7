#include "service/DatabasePool.h"

#include <algorithm>
#include <stdexcept>

namespace service {

DatabasePool::DatabasePool(Open open, int size, std::chrono::milliseconds wait)
    : open_(std::move(open)), size_(std::max(1, size)), wait_(wait) {}

DatabasePool::Lease DatabasePool::lease() {
    std::unique_lock<std::mutex> lock(lock_);
    const bool free =
        returned_.wait_for(lock, wait_, [this] { return !idle_.empty() || open_count_ < size_; });
    if (!free) throw std::runtime_error("no database connection became free in time");
    if (!idle_.empty()) {
        std::unique_ptr<Database> db = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(db));
    }
    // A new connection is opened outside the lock: others may lease and give back meanwhile.
    ++open_count_;
    lock.unlock();
    try {
        return Lease(*this, open_());
    } catch (...) {
        lock.lock();
        --open_count_;
        lock.unlock();
        returned_.notify_one();
        throw;
    }
}

void DatabasePool::keep(std::unique_ptr<Database> db) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++open_count_;
        idle_.push_back(std::move(db));
    }
    returned_.notify_one();
}

void DatabasePool::giveBack(std::unique_ptr<Database> db) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        idle_.push_back(std::move(db));
    }
    returned_.notify_one();
}

DatabasePool::Lease::~Lease() {
    if (db_) pool_.giveBack(std::move(db_));
}

}  // namespace service
