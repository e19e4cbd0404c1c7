#pragma once
// The boards in memory, one ScoreIndex per game and period, so a rank costs O(log n) whatever the
// board's length and spread. A board is read from the storage the first time it is asked for and kept
// in agreement with it by the changes of each committed score post. The storage stays the truth: a
// board can be dropped and read again at any time.
//
// Ranks share ties: a score's rank is 1 + the number of scores strictly better (higher, or lower on an
// ascending board).
//
// Threads: many readers at once; the changes of commits are applied one commit at a time, in the
// order the storage committed them, and a board is read from the storage only between two commits,
// so its scan holds every commit either whole or not at all.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "service/Database.h"
#include "service/ScoreIndex.h"

namespace service {

class Leaderboard {
public:
    // What takes the scores of one run of a board's read.
    using Runs = std::function<std::function<void(double)>(size_t run)>;
    // Reads every score of the board (game, period) as the storage holds it now, in one run or several
    // at once: RUNS(0), RUNS(1), … are called in turn on the scan's thread before any score, and each
    // returns what takes that run's scores, in ascending order, from one thread at a time. Every score
    // of a run is at or below every score of the next.
    using Scan = std::function<void(const std::string& game, const std::string& period, const Runs& runs)>;

    // NOW gives seconds (for when boards were last asked for); a day's or week's board not asked for in
    // IDLESECONDS is dropped. The all-time boards stay.
    Leaderboard(Scan scan, std::function<long long()> now, long long idleSeconds = 3600);

    // The rank SCR has on the board, which is read from the storage first when it is not in memory.
    long long rank(const std::string& game, const std::string& period, double scr, bool asc);
    // The number of scores on the board (read first like rank).
    long long size(const std::string& game, const std::string& period);

    // A write to the storage that changes boards: WRITE commits and fills in what it changed, and the
    // changes are applied before any other commit's or any board is read. Score posts go through here.
    template <typename Write>
    auto commit(Write&& write) {
        std::lock_guard<std::mutex> order(order_);
        std::vector<BoardChange> changes;
        auto result = write(changes);
        applyInOrder(changes);
        return result;
    }
    // Changes committed elsewhere (e.g. another process on the same storage), in commit order. A
    // change to a board not in memory is nothing to do: the board is read whole when asked for.
    void apply(const std::vector<BoardChange>& changes);
    // Reads the board from the storage again now when it is in memory (after changes were missed).
    void rebuild(const std::string& game, const std::string& period);
    // Reads the board now unless it is in memory (e.g. the all-time board at start, so no player waits
    // for it); as cheap as a look-up when it is.
    void load(const std::string& game, const std::string& period);
    // Drops every board; each is read again when next asked for.
    void clear();

    // Boards in memory and the bytes their indexes take.
    size_t boardsInMemory() const;
    size_t bytes() const;

private:
    struct Board {
        mutable std::shared_mutex lock;
        ScoreIndex index;
        std::atomic<long long> asked{0};  // when it was last asked for (NOW's seconds)
    };
    using Key = std::pair<std::string, std::string>;

    // The board in memory, read from the storage when it is not (ORDER_ is taken for that).
    std::shared_ptr<Board> board(const std::string& game, const std::string& period);
    std::shared_ptr<Board> find(const Key& key) const;
    // Reads the board; ORDER_ is held.
    std::shared_ptr<Board> read(const Key& key);
    void applyInOrder(const std::vector<BoardChange>& changes);
    void dropIdle(long long now);

    Scan scan_;
    std::function<long long()> now_;
    long long idleSeconds_;
    std::mutex order_;  // commits and board reads, one at a time
    mutable std::shared_mutex mapLock_;
    std::map<Key, std::shared_ptr<Board>> boards_;
    std::atomic<long long> swept_{0};
};

}  // namespace service
