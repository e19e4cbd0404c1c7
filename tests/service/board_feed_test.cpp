// The board feed on a real PostgreSQL: what a writing transaction sends, and two feeds (two service
// processes) whose boards agree with the table after every acknowledged write, through concurrent
// writers, boards read while writes go on, and a lost connection.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "service/BoardFeed.h"
#include "tests/support/Postgres.h"

namespace {

using service::BoardChange;
using service::BoardFeed;
using service::Snapshot;

TEST(BoardFeedPayload, ChangesComeBackAsTheyWent) {
    const std::vector<std::vector<BoardChange>> cases = {
        {{"pemko", "all", std::nullopt, 10}},
        {{"pemko", "d20000", 10, 20}, {"pemko", "w2857", std::nullopt, 0.5}},
        // Names with the separators in them, and scores that need every digit.
        {{"a:b 1\n2", "all", 3, 4}, {"", "", 1e300, 0.1 + 0.2}, {"späť", "all", -1.5, 2147483647}},
    };
    for (const auto& changes : cases) {
        const auto payloads = service::boardFeedPayloads(changes);
        ASSERT_EQ(payloads.size(), 1u);
        const auto back = service::parseBoardFeedPayload(payloads[0]);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->size(), changes.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ((*back)[i].game, changes[i].game);
            EXPECT_EQ((*back)[i].period, changes[i].period);
            EXPECT_EQ((*back)[i].old, changes[i].old);
            EXPECT_EQ((*back)[i].scr, changes[i].scr);
        }
    }
    EXPECT_TRUE(service::boardFeedPayloads({}).empty());
}

TEST(BoardFeedPayload, ALargeTransactionSplitsUnderTheLimitAndNoTwoPayloadsAreEqual) {
    // The same change many times over: PostgreSQL delivers equal payloads of one transaction once.
    std::vector<BoardChange> changes(2000, BoardChange{std::string(60, 'g'), "all", 5, 6});
    const auto payloads = service::boardFeedPayloads(changes);
    ASSERT_GT(payloads.size(), 1u);
    std::set<std::string> distinct(payloads.begin(), payloads.end());
    EXPECT_EQ(distinct.size(), payloads.size());
    size_t total = 0;
    for (const auto& p : payloads) {
        EXPECT_LT(p.size() + 40, 8000u);  // with "c XID " in front
        total += service::parseBoardFeedPayload(p)->size();
    }
    EXPECT_EQ(total, changes.size());
}

TEST(BoardFeedPayload, MalformedPayloadsAreRefused) {
    ASSERT_TRUE(service::parseBoardFeedPayload("0\n5:pemko3:all - 1\n"));
    for (const char* text :
         {"", "x\n", "0\n5:pemko3:all 1\n", "0\n5:pemko3:all -1\n", "0\n9:pemko3:all - 1\n",
          "0\n5:pemko3:all - 1", "0\n5:pemko3:all - 1x\n", "0\n99999999999999999999:a"}) {
        EXPECT_FALSE(service::parseBoardFeedPayload(text)) << text;
    }
}

TEST(BoardFeedSnapshot, SeesWhatCommittedBeforeIt) {
    const auto s = Snapshot::parse("100:110:103,105");
    ASSERT_TRUE(s);
    const struct {
        unsigned long long xid;
        bool seen;
    } cases[] = {{1, true},    {99, true},  {100, true},  {103, false}, {104, true},
                 {105, false}, {109, true}, {110, false}, {111, false}};
    for (const auto& c : cases) EXPECT_EQ(s->sees(c.xid), c.seen) << c.xid;
    EXPECT_TRUE(Snapshot::parse("5:5:"));
    for (const char* bad : {"", "5", "5:4:", "a:b:", "1:9:3,", "1:9:x"})
        EXPECT_FALSE(Snapshot::parse(bad)) << bad;
}

// A connection that writes board rows as the service's storage does: the old score read under the
// row's lock, the new one written, the change sent in the same transaction.
class Writer {
public:
    explicit Writer(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
    }
    ~Writer() { PQfinish(conn_); }

    void exec(const char* sql) {
        PGresult* r = PQexec(conn_, sql);
        const auto status = PQresultStatus(r);
        const std::string error = PQresultErrorMessage(r);
        PQclear(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(error);
    }
    PGresult* query(const char* sql, std::vector<std::string> params) {
        std::vector<const char*> values;
        for (auto& p : params) values.push_back(p.c_str());
        PGresult* r = PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
            const std::string error = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(error);
        }
        return r;
    }

    // Posts SCR for DID on the boards PERIODS, in one transaction.
    void post(const std::string& game, const std::vector<std::string>& periods, const std::string& did,
              double scr) {
        exec("BEGIN");
        std::vector<BoardChange> changes;
        for (const auto& period : periods) {
            PGresult* r =
                query("SELECT scr FROM board WHERE game = $1 AND period = $2 AND did = $3 FOR UPDATE",
                      {game, period, did});
            std::optional<double> old;
            if (PQntuples(r) == 1) old = std::strtod(PQgetvalue(r, 0, 0), nullptr);
            PQclear(r);
            PQclear(
                query("INSERT INTO board (game, period, did, scr) VALUES ($1, $2, $3, $4) ON CONFLICT "
                      "(game, period, did) DO UPDATE SET scr = excluded.scr",
                      {game, period, did, std::to_string(scr)}));
            changes.push_back({game, period, old, scr});
        }
        for (const auto& payload : service::boardFeedPayloads(changes))
            PQclear(query(service::kBoardFeedNotify, {payload}));
        exec("COMMIT");
    }

    std::multiset<double> board(const std::string& game, const std::string& period) {
        PGresult* r = query("SELECT scr FROM board WHERE game = $1 AND period = $2", {game, period});
        std::multiset<double> scores;
        for (int i = 0; i < PQntuples(r); ++i) scores.insert(std::strtod(PQgetvalue(r, i, 0), nullptr));
        PQclear(r);
        return scores;
    }

private:
    PGconn* conn_;
};

// One process's boards: read whole through the feed when first asked for, then changed by it.
class Boards {
public:
    explicit Boards(const std::string& url, service::BoardReading reading = {})
        : feed_(url,
                {[this](const BoardChange& c) { apply(c); },
                 [this] {
                     boards_.clear();
                     ++missed_;
                 },
                 [](const std::string&, const std::string&) {}},
                reading) {}

    // The board as this process answers from it, after a sync (which fails at once while the feed
    // has lost the database: then again, for up to 5 s).
    std::multiset<double> board(const std::string& game, const std::string& period) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!feed_.sync(std::chrono::seconds(5))) {
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("no sync");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return feed_.read([&] {
            std::lock_guard<std::mutex> guard(lock_);
            auto it = boards_.find({game, period});
            if (it == boards_.end()) {
                std::multiset<double> scores;
                std::mutex runs;
                feed_.scan(game, period, [&](size_t) {
                    return [&](double s) {
                        std::lock_guard<std::mutex> one(runs);
                        scores.insert(s);
                    };
                });
                it = boards_.emplace(std::make_pair(game, period), std::move(scores)).first;
            }
            return it->second;
        });
    }
    BoardFeed& feed() { return feed_; }
    int missed() const { return missed_; }

private:
    void apply(const BoardChange& c) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = boards_.find({c.game, c.period});
        if (it == boards_.end()) return;
        if (c.old) {
            auto old = it->second.find(*c.old);
            ASSERT_NE(old, it->second.end()) << "a change to a score the board does not hold";
            it->second.erase(old);
        }
        it->second.insert(c.scr);
    }

    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::multiset<double>> boards_;
    std::atomic<int> missed_{0};
    BoardFeed feed_;  // last: its thread stops before the boards go
};

class BoardFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        url_ = testsupport::PostgresServer::shared().freshDatabase();
        Writer(url_).exec(
            "CREATE TABLE board (game TEXT NOT NULL, period TEXT NOT NULL, did TEXT NOT NULL, "
            "scr DOUBLE PRECISION NOT NULL, PRIMARY KEY (game, period, did))");
    }
    std::string url_;
};

TEST_F(BoardFeedTest, TwoProcessesAgreeWithTheTableAfterEveryWrite) {
    // One reads its boards in ranges on several connections, the other in one.
    Boards a(url_, {4, 10}), b(url_, {1, 10});
    ASSERT_TRUE(a.feed().waitListening(std::chrono::seconds(10)));
    ASSERT_TRUE(b.feed().waitListening(std::chrono::seconds(10)));
    Writer check(url_);
    // Rows before either process reads the board, then writers through both while one reads.
    Writer seed(url_);
    for (int i = 0; i < 50; ++i) seed.post("pemko", {"all", "d1"}, "seed" + std::to_string(i), i % 7);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            Writer writer(url_);
            std::mt19937 random(w);
            while (!stop) {
                // Few devices, so the same row changes from several writers at once.
                writer.post("pemko", {"all", "d1"}, "dev" + std::to_string(random() % 20), random() % 50);
                ++written;
            }
        });
    }
    // Readers meet the writes mid-way: the first read of "all" and of "d1" happens while rows change.
    while (written < 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int round = 0; round < 30; ++round) {
        Boards& reader = round % 2 ? a : b;
        const auto seen = reader.board("pemko", round % 3 ? "all" : "d1");
        EXPECT_GT(seen.size(), 0u);
    }
    stop = true;
    for (auto& t : writers) t.join();
    // After the last acknowledged write each process answers what the table holds.
    for (Boards* p : {&a, &b})
        for (const char* period : {"all", "d1"})
            EXPECT_EQ(p->board("pemko", period), check.board("pemko", period));

    // A write through one connection, read at once through the other process.
    Writer one(url_);
    for (int i = 0; i < 200; ++i) {
        one.post("pemko", {"all"}, "dev" + std::to_string(i % 30), 1000 + i);
        ASSERT_EQ(b.board("pemko", "all"), check.board("pemko", "all")) << i;
    }
}

// What a read hands over, run by run.
std::vector<std::vector<double>> readRuns(BoardFeed& feed, const std::string& game,
                                          const std::string& period) {
    std::deque<std::vector<double>> runs;
    feed.scan(game, period, [&](size_t run) {
        EXPECT_EQ(run, runs.size());
        std::vector<double>& into = runs.emplace_back();
        return [&into](double s) { into.push_back(s); };
    });
    return {runs.begin(), runs.end()};
}

// Read in ranges on several connections, a board comes whole and in order, however its scores tie,
// and beside other boards of the same table.
TEST_F(BoardFeedTest, ABoardReadInRangesIsTheTableInOrder) {
    Writer writer(url_);
    const struct {
        const char* game;
        std::function<double(int)> score;
        int rows;
        size_t fewestRuns;
    } cases[] = {
        {"ties", [](int i) { return i < 300 ? i % 5 : i * 1.5; }, 400, 2},
        {"spread", [](int i) { return (i * 7919 % 1000) - 500.25; }, 1000, 4},
        {"one score", [](int) { return 42.0; }, 200, 1},
        {"empty", [](int) { return 0.0; }, 0, 1},
    };
    writer.exec("BEGIN");
    for (const auto& c : cases) {
        for (int i = 0; i < c.rows; ++i)
            PQclear(
                writer.query("INSERT INTO board (game, period, did, scr) VALUES ($1, 'all', $2, $3), ($1, "
                             "'d1', $2, $3 + 1000)",
                             {c.game, std::to_string(i), std::to_string(c.score(i))}));
    }
    writer.exec("COMMIT");
    Boards reader(url_, {4, 10});
    ASSERT_TRUE(reader.feed().waitListening(std::chrono::seconds(10)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        const auto runs = readRuns(reader.feed(), c.game, "all");
        EXPECT_GE(runs.size(), c.fewestRuns);
        EXPECT_LE(runs.size(), 4u);
        std::vector<double> whole;
        for (const auto& run : runs) {
            EXPECT_TRUE(std::is_sorted(run.begin(), run.end()));
            if (!whole.empty() && !run.empty()) EXPECT_LE(whole.back(), run.front());
            whole.insert(whole.end(), run.begin(), run.end());
        }
        const auto table = writer.board(c.game, "all");
        EXPECT_EQ(std::multiset<double>(whole.begin(), whole.end()), table);
    }
}

// With the server's connections used up, a read goes on with the connections it has.
TEST_F(BoardFeedTest, ARangedReadWithoutMoreConnectionsReadsOnOne) {
    Writer writer(url_);
    for (int i = 0; i < 100; ++i) writer.post("pemko", {"all"}, "d" + std::to_string(i), i % 9);
    // A role of its own with room for the feed's two connections and no more.
    PGresult* r = writer.query("SELECT 'reader_' || current_database()", {});
    const std::string role = PQgetvalue(r, 0, 0);
    PQclear(r);
    writer.exec(("CREATE ROLE " + role + " LOGIN CONNECTION LIMIT 2").c_str());
    writer.exec(("GRANT SELECT ON board TO " + role).c_str());
    std::string url = url_;
    url.replace(url.find("pemko@"), 5, role);
    {
        std::vector<std::string> lines;
        std::mutex lock;
        BoardFeed feed(url,
                       {[](const BoardChange&) {}, [] {},
                        [&](const std::string& level, const std::string& text) {
                            std::lock_guard<std::mutex> guard(lock);
                            lines.push_back(level + " " + text);
                        }},
                       {4, 10});
        ASSERT_TRUE(feed.waitListening(std::chrono::seconds(10)));
        const auto runs = readRuns(feed, "pemko", "all");
        EXPECT_GT(runs.size(), 1u);
        std::multiset<double> whole;
        for (const auto& run : runs) whole.insert(run.begin(), run.end());
        EXPECT_EQ(whole, writer.board("pemko", "all"));
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("W board read: 1 of ", 0) == 0; }),
                  lines.end());
    }
    writer.exec(("DROP OWNED BY " + role + "; DROP ROLE " + role).c_str());
}

TEST_F(BoardFeedTest, ALostConnectionReadsTheBoardsAgain) {
    Boards a(url_);
    ASSERT_TRUE(a.feed().waitListening(std::chrono::seconds(10)));
    Writer writer(url_);
    writer.post("pemko", {"all"}, "x", 1);
    EXPECT_EQ(a.board("pemko", "all"), writer.board("pemko", "all"));
    const int before = a.missed();
    // The listening session ends (a server restart looks the same); writes go on meanwhile.
    PQclear(
        writer.query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1 "
                     "AND datname = current_database()",
                     {"pemko-service board feed"}));
    for (int i = 0; i < 30; ++i) writer.post("pemko", {"all"}, "y" + std::to_string(i), i);
    EXPECT_EQ(a.board("pemko", "all"), writer.board("pemko", "all"));
    EXPECT_GT(a.missed(), before);
}

TEST_F(BoardFeedTest, SyncFailsWhileTheDatabaseIsOutOfReach) {
    Boards a("postgresql://pemko@/nosuchdb?host=/nonexistent&port=1");
    EXPECT_FALSE(a.feed().waitListening(std::chrono::milliseconds(300)));
    const auto start = std::chrono::steady_clock::now();
    // At once, not after the time-out: a request then fails instead of holding its connection.
    EXPECT_FALSE(a.feed().sync(std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
