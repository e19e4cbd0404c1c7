// The game service on loopback: ranks and top lists with a million scores stored, score submission
// throughput, and a bounded load run of 200 concurrent clients with 20 000 mixed requests. Latency
// percentiles are reported as counters (p50_ms, p99_ms); no figure is asserted.
//
// The million-score database is made once under /tmp (about a minute) and reused by later runs.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service/Crypto.h"
#include "service/Database.h"
#include "service/Service.h"

namespace {

const std::string kCredential = "QUJDREVGR0hJSktM";
const std::string kModulus = std::string(86, 'A') + "==";
const long long kScores = 1000000;
const std::string kBigDatabase = "/tmp/pemko-bench-service-1m.db";

using Clock = std::chrono::steady_clock;

// A service on a free loopback port, serving on its own thread.
class Running {
public:
    explicit Running(const std::string& database, bool fastHash = true) {
        service::ServiceConfig config;
        config.database = database;
        config.credential = kCredential;
        config.modulus = kModulus;
        config.delement = kModulus;
        config.fastPasswordHash = fastHash;
        config.threads = 64;
        // Every client of the load runs comes from this machine's one address.
        config.devicesPerClient = config.signUpsPerClient = config.loginsPerClient = 0;
        config.postsPerClient = config.postsPerDevice = 0;
        service_ = std::make_unique<service::Service>(config);
        port_ = service_->bind("127.0.0.1", 0);
        thread_ = std::thread([this] { service_->run(); });
        httplib::Client probe("127.0.0.1", port_);
        while (!probe.Post("/", "", "text/plain")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Running() {
        service_->stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    std::unique_ptr<service::Service> service_;
    std::thread thread_;
    int port_ = 0;
};

httplib::Headers auth() {
    return {{"VarnoAuth", "Basic " + kCredential}};
}

// The big board: devices "seed0" ... on the all-time board, made once.
const std::string& bigDatabase() {
    static const std::string path = [] {
        bool ready = false;
        if (std::filesystem::exists(kBigDatabase)) {
            long long n = 0;
            service::openDatabase(kBigDatabase)->scanBoard("pemko", "all", [&n](double) { ++n; });
            ready = n == kScores;
        }
        if (!ready) {
            std::filesystem::remove(kBigDatabase);
            std::filesystem::remove(kBigDatabase + "-wal");
            std::filesystem::remove(kBigDatabase + "-shm");
            service::seedBoard(*service::openDatabase(kBigDatabase), "pemko", "all", kScores, 1);
        }
        return kBigDatabase;
    }();
    return path;
}

// A client that keeps its connection and sends each request at once, as the game's host does.
void keepConnection(httplib::Client& client) {
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
}

// A database with its write-ahead log and shared-memory files.
void removeDatabase(const std::string& db) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
}

void percentiles(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// One request per iteration, sequentially, from one client with a kept-alive connection.
void queryBigBoard(benchmark::State& state, const std::function<std::string(std::mt19937&)>& body,
                   const char* path) {
    Running running(bigDatabase());
    httplib::Client client("127.0.0.1", running.port());
    keepConnection(client);
    std::mt19937 random(3);
    std::vector<double> ms;
    long errors = 0;
    for (auto _ : state) {
        const std::string text = body(random);
        const auto start = Clock::now();
        auto res = client.Post(path, auth(), text, "application/json");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!res || res->status != 200 || res->body.find("\"success\"") == std::string::npos) ++errors;
    }
    percentiles(state, ms);
    state.counters["errors"] = static_cast<double>(errors);
}

void BM_RankWithAMillionScores(benchmark::State& state) {
    queryBigBoard(
        state,
        [](std::mt19937& random) {
            return "{\"game\":\"pemko\",\"devID\":\"seed" + std::to_string(random() % kScores) +
                   "\",\"asc\":0,\"ahead\":2,\"report\":\"all\"}";
        },
        "/Score.svc/Rest/myrank");
}
BENCHMARK(BM_RankWithAMillionScores)->Unit(benchmark::kMillisecond)->Iterations(2000);

void BM_Top100WithAMillionScores(benchmark::State& state) {
    queryBigBoard(
        state,
        [](std::mt19937& random) {
            return "{\"game\":\"pemko\",\"report\":\"all\",\"did\":\"seed" +
                   std::to_string(random() % kScores) + "\",\"count\":100,\"asc\":0,\"cat\":1}";
        },
        "/Score.svc/Rest/topscores");
}
BENCHMARK(BM_Top100WithAMillionScores)->Unit(benchmark::kMillisecond)->Iterations(2000);

// Registers N devices; their ids.
std::vector<std::string> devices(int port, int n) {
    httplib::Client client("127.0.0.1", port);
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) {
        auto res = client.Post("/Score.svc/Rest/devid", auth(), "{\"game\":\"pemko\"}", "application/json");
        const size_t at = res->body.find("\"devid\":\"");
        ids.push_back(res->body.substr(at + 9, 32));
    }
    return ids;
}

std::string scoreBody(const std::string& did, int score) {
    return "{\"game\":\"pemko\",\"did\":\"" + did +
           "\",\"name\":\"P\",\"city\":\"C\",\"cont\":\"N\",\"data\":"
           "\"eyJzY29yZSI6NTAwLjAsInNvdW5kIjoiMSJ9\",\"scr\":" +
           std::to_string(score) + "}";
}

// Score posts from 32 clients at once over kept-alive connections; requests/s is the figure.
void BM_ScoreSubmission(benchmark::State& state) {
    const std::string db = "/tmp/pemko-bench-submit.db";
    std::filesystem::remove(db);
    Running running(db);
    const int clients = 32, perClient = 500;
    const auto ids = devices(running.port(), clients);
    std::atomic<long> errors{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", running.port());
                keepConnection(client);
                for (int i = 0; i < perClient; ++i) {
                    auto res = client.Post("/Score.svc/Rest/backup", auth(), scoreBody(ids[c], i),
                                           "application/json");
                    if (!res || res->body.find("\"success\"") == std::string::npos) {
                        ++errors;
                        std::fprintf(stderr, "submit error: %s\n",
                                     res ? res->body.c_str() : httplib::to_string(res.error()).c_str());
                    }
                }
            });
        }
        for (auto& t : threads) t.join();
    }
    state.SetItemsProcessed(state.iterations() * clients * perClient);
    state.counters["errors"] = static_cast<double>(errors.load());
    removeDatabase(db);
}
BENCHMARK(BM_ScoreSubmission)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 200 clients at once, 100 requests each: logins, score posts, ranks, top lists and backups in a fixed
// mix. Afterwards every acknowledged score post is looked up in the database.
void BM_LoadTwoHundredClients(benchmark::State& state) {
    const std::string db = "/tmp/pemko-bench-load.db";
    std::filesystem::remove(db);
    Running running(db);
    const int clients = 200, perClient = 100;
    const auto ids = devices(running.port(), clients);
    service::AccountCipher cipher;
    cipher.setKeyPair(kModulus, kModulus);
    {
        httplib::Client client("127.0.0.1", running.port());
        client.Post("/users.svc/Rest/account1", auth(),
                    "{\"name\":\"" + cipher.seal("P") + "\",\"email\":\"" + cipher.seal("p@e") +
                        "\",\"uid\":\"" + cipher.seal("loaduser") + "\",\"pass\":\"" + cipher.seal("pw") +
                        "\",\"type\":1}",
                    "application/json");
    }
    const std::string login =
        "{\"uid\":\"" + cipher.seal("loaduser") + "\",\"pass\":\"" + cipher.seal("pw") + "\"}";
    std::mutex lock;
    std::vector<double> ms;
    std::vector<std::pair<std::string, int>> acknowledged;  // device, last acknowledged score
    std::atomic<long> errors{0};
    double seconds = 0;
    for (auto _ : state) {
        ms.clear();
        acknowledged.clear();
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", running.port());
                keepConnection(client);
                client.set_read_timeout(30, 0);
                std::vector<double> mine;
                int last = -1;
                for (int i = 0; i < perClient; ++i) {
                    std::string path, body;
                    switch (i % 5) {
                        case 0:
                            path = "/users.svc/Rest/valid1";
                            body = login;
                            break;
                        case 1:
                            path = "/Score.svc/Rest/backup";
                            body = scoreBody(ids[c], c * 1000 + i);
                            break;
                        case 2:
                            path = "/Score.svc/Rest/myrank";
                            body = "{\"game\":\"pemko\",\"devID\":\"" + ids[c] +
                                   "\",\"asc\":0,\"ahead\":2,\"report\":\"all\"}";
                            break;
                        case 3:
                            path = "/Score.svc/Rest/topscores";
                            body = "{\"game\":\"pemko\",\"report\":\"" +
                                   std::string(i % 2 ? "daily" : "all") + "\",\"did\":\"" + ids[c] +
                                   "\",\"count\":10,\"asc\":0,\"cat\":" + (i % 3 ? "1" : "2") + "}";
                            break;
                        default:
                            path = "/Score.svc/Rest/backup";
                            body = scoreBody(ids[c], c * 1000 + i);
                            break;
                    }
                    const auto t0 = Clock::now();
                    auto res = client.Post(path.c_str(), auth(), body, "application/json");
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    const bool ok =
                        res && res->status == 200 && res->body.find("\"success\"") != std::string::npos;
                    if (!ok) {
                        ++errors;
                        std::fprintf(stderr, "load error: %s %s\n", path.c_str(),
                                     res ? res->body.c_str() : httplib::to_string(res.error()).c_str());
                    }
                    if (ok && path == "/Score.svc/Rest/backup") last = c * 1000 + i;
                }
                std::lock_guard<std::mutex> guard(lock);
                ms.insert(ms.end(), mine.begin(), mine.end());
                if (last >= 0) acknowledged.emplace_back(ids[c], last);
            });
        }
        for (auto& t : threads) t.join();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    // Every acknowledged write is there: each device's last acknowledged score is its stored one.
    long missing = 0;
    {
        sqlite3* raw = nullptr;
        sqlite3_open(db.c_str(), &raw);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, "SELECT scr FROM board WHERE game = 'pemko' AND period = 'all' AND did = ?",
                           -1, &stmt, nullptr);
        for (const auto& [did, score] : acknowledged) {
            sqlite3_bind_text(stmt, 1, did.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) != SQLITE_ROW || sqlite3_column_double(stmt, 0) != score) ++missing;
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
    }
    percentiles(state, ms);
    state.counters["requests_per_s"] = static_cast<double>(clients * perClient) / seconds;
    state.counters["errors"] = static_cast<double>(errors.load());
    state.counters["missing_writes"] = static_cast<double>(missing);
    removeDatabase(db);
}
BENCHMARK(BM_LoadTwoHundredClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The process's resident memory now, in MB.
double residentMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// 100 logins at once at the interactive argon2id cost, while one more client asks for top lists: the
// peak resident memory (the service runs in this process), the logins answered and turned away
// ("busy, try again"), and the top lists' p99.
void BM_HundredLoginsAtTheInteractiveCost(benchmark::State& state) {
    const std::string db = "/tmp/pemko-bench-logins.db";
    std::filesystem::remove(db);
    Running running(db, false);
    service::AccountCipher cipher;
    cipher.setKeyPair(kModulus, kModulus);
    httplib::Client setup("127.0.0.1", running.port());
    setup.Post("/users.svc/Rest/account1", auth(),
               "{\"name\":\"" + cipher.seal("P") + "\",\"email\":\"" + cipher.seal("p@e") + "\",\"uid\":\"" +
                   cipher.seal("loaduser") + "\",\"pass\":\"" + cipher.seal("pw") + "\",\"type\":1}",
               "application/json");
    const std::string login =
        "{\"uid\":\"" + cipher.seal("loaduser") + "\",\"pass\":\"" + cipher.seal("pw") + "\"}";
    double peak = 0, p99 = 0;
    std::atomic<int> valid{0}, busy{0};
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak, residentMB());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        std::vector<double> ms;
        std::thread lists([&] {
            httplib::Client client("127.0.0.1", running.port());
            while (!done) {
                const auto start = Clock::now();
                client.Post("/Score.svc/Rest/topscores", auth(),
                            "{\"game\":\"pemko\",\"report\":\"all\",\"did\":\"\",\"count\":100,\"asc\":0,"
                            "\"cat\":1}",
                            "application/json");
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
        std::vector<std::thread> clients;
        for (int c = 0; c < 100; ++c) {
            clients.emplace_back([&] {
                httplib::Client client("127.0.0.1", running.port());
                auto res = client.Post("/users.svc/Rest/valid1", auth(), login, "application/json");
                if (res && res->body.find("\"valid\":\"yes\"") != std::string::npos) ++valid;
                if (res && res->body.find("busy, try again") != std::string::npos) ++busy;
            });
        }
        for (auto& t : clients) t.join();
        done = true;
        sampler.join();
        lists.join();
        std::sort(ms.begin(), ms.end());
        if (!ms.empty()) p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["logins_valid"] = valid.load();
    state.counters["logins_busy"] = busy.load();
    state.counters["top_p99_ms"] = p99;
}
BENCHMARK(BM_HundredLoginsAtTheInteractiveCost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    service::initCrypto();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
