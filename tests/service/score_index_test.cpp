// The ordered score multiset against a plain sorted list, and the boards in memory against the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "service/Database.h"
#include "service/Leaderboard.h"
#include "service/ScoreIndex.h"
#include "tests/support/TestFiles.h"

namespace {

// The index's counts and size against the sorted list, at the list's values, beside them and beyond
// both ends.
void expectAgrees(const service::ScoreIndex& index, const std::vector<double>& sorted, std::mt19937& random) {
    ASSERT_EQ(index.size(), static_cast<long long>(sorted.size()));
    std::vector<double> probes = {-1e18, 1e18, 0};
    for (int i = 0; i < 60 && !sorted.empty(); ++i) {
        const double v = sorted[random() % sorted.size()];
        probes.insert(probes.end(), {v, v - 0.5, v + 0.5, std::nextafter(v, 1e300)});
    }
    for (double v : probes) {
        const long long below = std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
        const long long above = sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), v);
        SCOPED_TRACE(v);
        ASSERT_EQ(index.countBelow(v), below);
        ASSERT_EQ(index.countAbove(v), above);
    }
}

// Random inserts and removals (some of scores that are not there), growing past many blocks, churning,
// then draining to empty, for spreads from all ties to the whole int range.
TEST(ScoreIndex, CountsAgreeWithASortedListWhateverTheSpread) {
    struct Case {
        const char* name;
        std::function<double(std::mt19937&)> draw;
        // How the first 3 000 scores come in, if at all: in one piece, streamed in order or not
        // (sealing sorts them), or streamed in runs read at once and joined, in order or not.
        enum { None, Assign, Sorted, Unsorted, Runs, RunsOutOfOrder } first;
    };
    const Case cases[] = {
        {"one value", [](std::mt19937&) { return 5.0; }, Case::None},
        {"many ties", [](std::mt19937& r) { return static_cast<double>(r() % 20); }, Case::Assign},
        {"whole int range", [](std::mt19937& r) { return static_cast<double>(r() % 2147483648u); },
         Case::Sorted},
        {"coin balances",
         [](std::mt19937& r) { return std::floor(std::lognormal_distribution<double>(8.0, 1.5)(r)); },
         Case::Runs},
        {"ties in runs out of order", [](std::mt19937& r) { return static_cast<double>(r() % 40); },
         Case::RunsOutOfOrder},
        {"fractions and negatives",
         [](std::mt19937& r) { return std::uniform_real_distribution<double>(-1e6, 1e6)(r); },
         Case::Unsorted},
        {"rising only",
         [](std::mt19937& r) {
             static double next = 0;
             return next += r() % 3;
         },
         Case::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        service::ScoreIndex index;
        std::vector<double> sorted;
        if (c.first != Case::None) {
            std::vector<double> first;
            for (int i = 0; i < 3000; ++i) first.push_back(c.draw(random));
            sorted = first;
            std::sort(sorted.begin(), sorted.end());
            if (c.first == Case::Assign) {
                index.assign(first);
            } else if (c.first == Case::Runs || c.first == Case::RunsOutOfOrder) {
                // Cut anywhere, as a read's ranges may fall: an empty run, ties on both sides of a cut.
                const size_t cuts[] = {0, 0, 700, 1500, 1501, 3000};
                std::vector<service::ScoreIndex> runs(std::size(cuts) - 1);
                for (size_t k = 0; k < runs.size(); ++k)
                    for (size_t i = cuts[k]; i < cuts[k + 1]; ++i) runs[k].append(sorted[i]);
                if (c.first == Case::RunsOutOfOrder) std::reverse(runs.begin(), runs.end());
                for (auto& run : runs) index.append(std::move(run));
                index.seal();
            } else {
                for (double v : c.first == Case::Sorted ? sorted : first) index.append(v);
                index.seal();
            }
        }
        const auto step = [&](int insertPercent) {
            const int roll = static_cast<int>(random() % 100);
            if (roll < insertPercent || sorted.empty()) {
                const double v = c.draw(random);
                index.insert(v);
                sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), v), v);
            } else if (roll < 95) {
                const size_t at = random() % sorted.size();
                ASSERT_TRUE(index.erase(sorted[at]));
                sorted.erase(sorted.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                const double absent = sorted.back() + 1;
                ASSERT_FALSE(index.erase(absent));
            }
        };
        for (const int insertPercent : {80, 50, 0}) {
            // The last round drains the index to empty.
            for (int i = 0; insertPercent == 0 ? !sorted.empty() : i < 8000; ++i) {
                ASSERT_NO_FATAL_FAILURE(step(insertPercent));
                if (i % 500 == 0) ASSERT_NO_FATAL_FAILURE(expectAgrees(index, sorted, random));
            }
            ASSERT_NO_FATAL_FAILURE(expectAgrees(index, sorted, random));
        }
        EXPECT_EQ(index.size(), 0);
    }
}

// Streamed in order, as the storage hands a board over, with nothing beside the index.
TEST(ScoreIndex, TenMillionScoresTakeAboutNineBytesEach) {
    service::ScoreIndex index;
    for (long long i = 0; i < 10000000; ++i) index.append(static_cast<double>(i * 214));
    index.seal();
    EXPECT_LT(index.bytes(), 100u << 20);
    EXPECT_EQ(index.countAbove(-1), 10000000);
    EXPECT_EQ(index.countBelow(214.0 * 5000000), 5000000);
}

// The boards of one file in memory; the clock is the test's.
class Boards : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testsupport::makeTempFolder("pemko-boards");
        db_ = service::openDatabase(folder_ + "/boards.db");
        boards_ = std::make_unique<service::Leaderboard>(
            [this](const std::string& game, const std::string& period,
                   const service::Leaderboard::Runs& runs) {
                ++scans_;
                db_->scanBoard(game, period, runs(0));
            },
            [this] { return now_; }, 3600);
    }
    void TearDown() override {
        boards_.reset();
        db_.reset();
        std::filesystem::remove_all(folder_);
    }
    bool post(const std::string& did, double scr, long long day = 20500) {
        return boards_->commit([&](std::vector<service::BoardChange>& changes) {
            // Inside the commit, as the boards' reads are: the file's one connection serves one
            // thread at a time.
            if (!db_->deviceExists(did, "g")) db_->createDevice(did, "g");
            return db_->submitScore({"g", did, "n", "c", "c", scr, ""}, day, day / 7, &changes);
        });
    }

    std::string folder_;
    std::unique_ptr<service::Database> db_;
    std::unique_ptr<service::Leaderboard> boards_;
    long long now_ = 1000000;
    int scans_ = 0;
};

// A day's board nobody asks for any more leaves memory; the all-time board stays. Asked for again,
// the day's board is read with what was posted meanwhile.
TEST_F(Boards, IdleDayBoardsLeaveMemoryAndComeBackWhole) {
    ASSERT_TRUE(post("a", 10));
    const std::string day = service::periodKey("daily", 20500, 20500 / 7);
    EXPECT_EQ(boards_->rank("g", day, 10, false), 1);
    EXPECT_EQ(boards_->rank("g", "all", 10, false), 1);
    EXPECT_EQ(boards_->boardsInMemory(), 2u);
    now_ += 1800;
    EXPECT_EQ(boards_->rank("g", "all", 10, false), 1);
    EXPECT_EQ(boards_->boardsInMemory(), 2u);
    now_ += 3600;
    EXPECT_EQ(boards_->rank("g", "all", 10, false), 1);
    EXPECT_EQ(boards_->boardsInMemory(), 1u);
    ASSERT_TRUE(post("b", 20));  // not in memory: nothing to apply
    const int scans = scans_;
    EXPECT_EQ(boards_->rank("g", day, 10, false), 2);
    EXPECT_EQ(scans_, scans + 1);
    EXPECT_EQ(boards_->rank("g", "all", 10, false), 2);
}

// Changes from elsewhere are applied; one that does not fit what the board holds (a change was missed)
// makes the board be read from the file again instead of counting wrong.
TEST_F(Boards, ChangesFromElsewhereApplyAndAMissedOneRereadsTheBoard) {
    ASSERT_TRUE(post("a", 10));
    ASSERT_TRUE(post("b", 30));
    EXPECT_EQ(boards_->rank("g", "all", 10, false), 2);
    // Another process moved "a" to 40 and told us.
    db_->submitScore({"g", "a", "n", "c", "c", 40, ""}, 20500, 20500 / 7);
    boards_->apply({{"g", "all", 10.0, 40}});
    EXPECT_EQ(boards_->rank("g", "all", 40, false), 1);
    EXPECT_EQ(boards_->rank("g", "all", 30, false), 2);
    // It moved "b" to 50 and "a" to 5, but the first notice was lost.
    db_->submitScore({"g", "b", "n", "c", "c", 50, ""}, 20500, 20500 / 7);
    db_->submitScore({"g", "a", "n", "c", "c", 5, ""}, 20500, 20500 / 7);
    boards_->apply({{"g", "all", 40.0, 5}});
    boards_->apply({{"g", "all", 77.0, 6}});  // a score the board never held
    EXPECT_EQ(boards_->rank("g", "all", 50, false), 1);
    EXPECT_EQ(boards_->rank("g", "all", 5, false), 2);
    EXPECT_EQ(boards_->size("g", "all"), 2);
    // And a rebuild reads a board that is in memory again.
    db_->submitScore({"g", "a", "n", "c", "c", 60, ""}, 20500, 20500 / 7);
    boards_->rebuild("g", "all");
    EXPECT_EQ(boards_->rank("g", "all", 60, false), 1);
}

// Readers rank while posts commit and while a board is read for the first time; at the end the
// boards agree with the file.
TEST_F(Boards, ReadersAndCommitsAtOnceEndInAgreement) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(post("d" + std::to_string(i), i));
    std::atomic<bool> done{false};
    std::atomic<long long> worst{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 random(t);
            while (!done) {
                const long long r = boards_->rank("g", t % 2 ? "all" : "w2928", random() % 400, false);
                worst = std::max(worst.load(), r);
            }
        });
    }
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(post("d" + std::to_string(random() % 300), random() % 400));
    done = true;
    for (auto& r : readers) r.join();
    EXPECT_LE(worst.load(), 301);
    auto fresh = service::Leaderboard(
        [this](const std::string& game, const std::string& period, const service::Leaderboard::Runs& runs) {
            db_->scanBoard(game, period, runs(0));
        },
        [] { return 0LL; });
    for (const char* period : {"all", "w2928"}) {
        for (double scr : {0.0, 57.0, 199.0, 250.0, 399.0}) {
            EXPECT_EQ(boards_->rank("g", period, scr, false), fresh.rank("g", period, scr, false));
            EXPECT_EQ(boards_->rank("g", period, scr, true), fresh.rank("g", period, scr, true));
        }
    }
}

}  // namespace
