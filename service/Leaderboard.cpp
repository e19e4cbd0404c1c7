/*
 * Answers rank and size questions from score indexes held in memory, one board per game and
 * period. A board is built by a storage scan when first asked for, then kept current by the
 * changes passed to apply. Builds and changes take turns under order_, so a change cannot slip in
 * between a scan and the board's entry in the map. The map has its own lock and so has each
 * board's index, which lets questions run side by side.
 */
#include "service/Leaderboard.h"

#include <deque>

namespace service {

namespace {

// Idle boards are looked for at most this often (seconds).
constexpr long long kSweepEvery = 60;

}  // namespace

Leaderboard::Leaderboard(Scan scan, std::function<long long()> now, long long idleSeconds)
    : scan_(std::move(scan)), now_(std::move(now)), idleSeconds_(idleSeconds) {}

std::shared_ptr<Leaderboard::Board> Leaderboard::find(const Key& key) const {
    std::shared_lock<std::shared_mutex> lock(mapLock_);
    auto it = boards_.find(key);
    return it == boards_.end() ? nullptr : it->second;
}

// The caller holds order_. The board is filled before it enters the map, so its own lock is not
// needed here; a board it replaces lives on for those still holding it.
std::shared_ptr<Leaderboard::Board> Leaderboard::read(const Key& key) {
    auto board = std::make_shared<Board>();
    std::deque<ScoreIndex> runs;  // a deque: the runs already handed out stay where they are
    scan_(key.first, key.second, [&runs](size_t) {
        ScoreIndex& run = runs.emplace_back();
        return [&run](double scr) { run.append(scr); };
    });
    for (ScoreIndex& run : runs) board->index.append(std::move(run));
    board->index.seal();
    board->asked = now_();
    std::unique_lock<std::shared_mutex> lock(mapLock_);
    boards_[key] = board;
    return board;
}

std::shared_ptr<Leaderboard::Board> Leaderboard::board(const std::string& game, const std::string& period) {
    const long long now = now_();
    dropIdle(now);
    const Key key{game, period};
    auto found = find(key);
    if (!found) {
        std::lock_guard<std::mutex> order(order_);
        // Another thread may have built the board while this one waited for order_, and a second
        // scan would be wasted.
        found = find(key);
        if (!found) found = read(key);
    }
    found->asked.store(now, std::memory_order_relaxed);
    return found;
}

long long Leaderboard::rank(const std::string& game, const std::string& period, double scr, bool asc) {
    auto b = board(game, period);
    std::shared_lock<std::shared_mutex> lock(b->lock);
    // With no score counted ahead the rank is 1, also on an empty board.
    return 1 + (asc ? b->index.countBelow(scr) : b->index.countAbove(scr));
}

long long Leaderboard::size(const std::string& game, const std::string& period) {
    auto b = board(game, period);
    std::shared_lock<std::shared_mutex> lock(b->lock);
    return b->index.size();
}

void Leaderboard::applyInOrder(const std::vector<BoardChange>& changes) {
    for (const auto& change : changes) {
        if (change.old && *change.old == change.scr) continue;
        const Key key{change.game, change.period};
        auto b = find(key);
        if (!b) continue;
        std::unique_lock<std::shared_mutex> lock(b->lock);
        if (change.old && !b->index.erase(*change.old)) {
            // The board no longer agrees with the storage (a change was missed): it is read again
            // when next asked for.
            lock.unlock();
            // The board's lock is let go first because bytes() takes the map's lock and then a
            // board's; the opposite order here could deadlock.
            std::unique_lock<std::shared_mutex> map(mapLock_);
            auto it = boards_.find(key);
            // A sweep or clear() does not take order_ and may have removed the board meanwhile.
            if (it != boards_.end() && it->second == b) boards_.erase(it);
            continue;
        }
        b->index.insert(change.scr);
    }
}

void Leaderboard::apply(const std::vector<BoardChange>& changes) {
    std::lock_guard<std::mutex> order(order_);
    applyInOrder(changes);
}

void Leaderboard::rebuild(const std::string& game, const std::string& period) {
    std::lock_guard<std::mutex> order(order_);
    const Key key{game, period};
    if (find(key)) read(key);
}

void Leaderboard::load(const std::string& game, const std::string& period) {
    board(game, period);
}

void Leaderboard::clear() {
    std::unique_lock<std::shared_mutex> lock(mapLock_);
    boards_.clear();
}

void Leaderboard::dropIdle(long long now) {
    long long last = swept_.load(std::memory_order_relaxed);
    // The exchange lets one thread sweep when several arrive together. With a last sweep at 100, a
    // call at 159 returns and one at 160 sweeps.
    if (now - last < kSweepEvery || !swept_.compare_exchange_strong(last, now)) return;
    std::unique_lock<std::shared_mutex> lock(mapLock_);
    for (auto it = boards_.begin(); it != boards_.end();) {
        // Only questions and loads count as use, not changes. At 1000 with idleSeconds_ 300, a
        // board asked for at 699 goes and one at 700 stays.
        const bool idle = it->first.second != "all" &&
                          it->second->asked.load(std::memory_order_relaxed) < now - idleSeconds_;
        it = idle ? boards_.erase(it) : std::next(it);
    }
}

size_t Leaderboard::boardsInMemory() const {
    std::shared_lock<std::shared_mutex> lock(mapLock_);
    return boards_.size();
}

size_t Leaderboard::bytes() const {
    std::shared_lock<std::shared_mutex> lock(mapLock_);
    size_t total = 0;
    for (const auto& [key, b] : boards_) {
        std::shared_lock<std::shared_mutex> board(b->lock);
        total += b->index.bytes();
    }
    return total;
}

}  // namespace service
