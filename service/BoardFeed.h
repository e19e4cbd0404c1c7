#pragma once
// Keeps a process's in-memory boards in step with the boards in PostgreSQL when several service
// processes share one database.
//
// Every transaction that changes board rows sends, before it commits, the changes as notifications
// on the channel "pemko_board" (boardFeedPayloads, sent with kBoardFeedNotify); PostgreSQL delivers
// notifications in commit order. Each process listens on a connection of its own before it reads any
// board; a board is read in one snapshot, and of the changes that follow, those whose transaction
// that snapshot already saw are skipped. A process that loses the connection listens again and has
// every board read anew.
//
// sync() makes a read agree with every write acknowledged before it, whichever process took the
// write: it sends a marker notification of its own and waits until the marker comes back, by which
// time every change committed before it has been applied. Readers that ask at the same time share
// one marker.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/Database.h"

namespace service {

// The statement a writing transaction runs once per payload, with the payload as $1.
inline constexpr const char* kBoardFeedNotify =
    "SELECT pg_notify('pemko_board', 'c ' || pg_current_xact_id()::text || ' ' || $1)";

// The changes of one transaction as notification payloads (each well under PostgreSQL's 8000-byte
// limit), in order.
std::vector<std::string> boardFeedPayloads(const std::vector<BoardChange>& changes);
// The changes in a payload boardFeedPayloads made (without the "c XID " that kBoardFeedNotify
// prefixes); nothing when it is not one.
std::optional<std::vector<BoardChange>> parseBoardFeedPayload(std::string_view payload);

// Which transactions a snapshot saw, from PostgreSQL's text form "xmin:xmax:xip,...".
class Snapshot {
public:
    static std::optional<Snapshot> parse(std::string_view text);
    // Whether a transaction that committed saw its commit inside this snapshot.
    bool sees(unsigned long long xid) const;

private:
    unsigned long long xmin_ = 0;
    unsigned long long xmax_ = 0;
    std::vector<unsigned long long> running_;
};

// How a board is read: a board of many scores in ranges of them at once, by up to READERS
// connections (the first one the feed keeps, the others opened for the read), one for every
// SCORESPERREADER scores or so. The server's scan of its index, not the transfer, takes most of a
// read's time, so the ranges are what make it quick; six keep four processes with their pools of 16
// within the server's default of 100 connections even while all of them read at once.
struct BoardReading {
    size_t readers = 6;
    long long scoresPerReader = 250000;
};

class BoardFeed {
public:
    // What the feed does to the process's boards, from the feed's thread. apply gets each change
    // committed anywhere, in commit order, except those a board's own read already held; missed says
    // changes may have been lost (the connection broke): every board must be read again.
    struct Sink {
        std::function<void(const BoardChange&)> apply;
        std::function<void()> missed;
        std::function<void(const std::string& level, const std::string& text)> log;
    };

    // Starts listening on the database URL in a thread of its own.
    BoardFeed(std::string url, Sink sink, BoardReading reading = {});
    ~BoardFeed();
    BoardFeed(const BoardFeed&) = delete;
    BoardFeed& operator=(const BoardFeed&) = delete;

    // Waits until every change committed before the call has been applied; false when that did not
    // happen within TIMEOUT, and at once while the feed has lost the database.
    bool sync(std::chrono::milliseconds timeout);
    // Waits up to TIMEOUT until the feed listens; false if it does not.
    bool waitListening(std::chrono::milliseconds timeout);

    // What takes the scores of one run of a board's read.
    using Runs = std::function<std::function<void(double)>(size_t run)>;
    // Reads every score of the board from one snapshot, which later changes are held against, in one
    // or more runs at once: RUNS(0), RUNS(1), … are called in turn on this thread before any score, and
    // each returns what takes that run's scores, in ascending order, from one thread (several runs
    // are filled at once, on threads of the read's own). Every score of a run is at or below every
    // score of the next. Throws std::runtime_error when the database cannot be read.
    void scan(const std::string& game, const std::string& period, const Runs& runs);

    // Runs READ, which may read boards (through scan) and ask them, while no change is applied: a
    // board's read and the changes that follow it then never cross.
    template <typename Read>
    auto read(Read&& read) {
        std::shared_lock<std::shared_mutex> guard(applying_);
        return read();
    }

private:
    class Connection;
    bool scanOnce(const std::string& game, const std::string& period, const Runs& runs, bool& started,
                  std::string& error);
    // How a board is read: where its runs part (the lowest score of each run after the first), and
    // whether the server counts equal scores instead of sending each.
    struct Plan {
        std::vector<double> lows;
        bool counted = false;
    };
    std::optional<Plan> planRead(Connection& db, const std::string& game, const std::string& period,
                                 long long pages);
    // Up to COUNT more connections for a read, each in a transaction on the snapshot named EXPORTED:
    // those that could be made.
    std::vector<std::unique_ptr<Connection>> helpers(size_t count, const std::string& exported);
    void run();
    bool listen(Connection& db);
    bool serve(Connection& db);
    void handle(std::string_view payload);
    void note(const std::string& level, const std::string& text);

    std::string url_;
    Sink sink_;
    BoardReading reading_;
    std::string token_;  // names this feed's markers among every process's
    int wake_[2] = {-1, -1};

    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool listening_ = false;
    unsigned long long wanted_ = 0;  // the marker the latest reader waits for
    unsigned long long sent_ = 0;    // the latest marker sent
    unsigned long long seen_ = 0;    // the latest marker back

    std::shared_mutex applying_;  // held shared by readers, alone by each change applied
    std::mutex scanLock_;         // the scan connection and the snapshots
    std::unique_ptr<Connection> scanner_;
    std::map<std::pair<std::string, std::string>, Snapshot> snapshots_;  // each board's last read

    std::thread thread_;
};

}  // namespace service
