// The game service on loopback: ranks and top lists with ten million scores stored (spread uniformly
// over the int range, and as players' coin balances spread), score posts on a board of a million from
// 32 clients, and a bounded load run of 200 concurrent clients with 20 000 mixed requests. Beside the
// ranks, the same scores in Redis (when `redis-server` is installed; bench/service/redis_compare.sh
// installs it and runs both). Latency percentiles are reported as counters (p50_ms, p99_ms); no figure
// is asserted.
//
// The big databases are made once under /tmp (a few minutes for ten million) and reused by later runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
// A board the figures are taken on: made once, then reused (a ".ready" file beside it says it is whole).
struct BigBoard {
    const char* file;
    long long scores;
    service::Spread spread;
};
const BigBoard kUniform10M{"/tmp/pemko-bench-ranks-10m-uniform.db", 10000000, service::Spread::Uniform};
const BigBoard kCoins10M{"/tmp/pemko-bench-ranks-10m-coins.db", 10000000, service::Spread::Coins};
const BigBoard kCoins1M{"/tmp/pemko-bench-ranks-1m-coins.db", 1000000, service::Spread::Coins};

using Clock = std::chrono::steady_clock;

// A service on a free loopback port, serving on its own thread.
class Running {
public:
    explicit Running(const std::string& database, bool fastHash = true) {
        const auto started = Clock::now();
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
        // The posts give random players random scores: the rise is checked, but every one fits.
        config.scoreRisePerHour = 1e15;
        config.connectionsPerClient = 0;
        service_ = std::make_unique<service::Service>(config);
        port_ = service_->bind("127.0.0.1", 0);
        thread_ = std::thread([this] { service_->run(); });
        httplib::Client probe("127.0.0.1", port_);
        while (!probe.Post("/", "", "text/plain")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        startSeconds_ = std::chrono::duration<double>(Clock::now() - started).count();
    }
    // From the constructor to the first answer: opening the database and reading the all-time boards.
    double startSeconds() const { return startSeconds_; }
    ~Running() {
        service_->stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    std::unique_ptr<service::Service> service_;
    std::thread thread_;
    int port_ = 0;
    double startSeconds_ = 0;
};

httplib::Headers auth() {
    return {{"VarnoAuth", "Basic " + kCredential}};
}

void removeDatabase(const std::string& db);

// The big board's file: devices "seed0" ... on the all-time board of "pemko".
std::string made(const BigBoard& board) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const std::string ready = std::string(board.file) + ".ready";
    if (!std::filesystem::exists(ready)) {
        removeDatabase(board.file);
        const auto start = Clock::now();
        service::seedBoard(*service::openDatabase(board.file), "pemko", "all", board.scores, 1, board.spread);
        std::ofstream(ready) << std::chrono::duration<double>(Clock::now() - start).count() << " s\n";
    }
    return board.file;
}

// A client that keeps its connection and sends each request at once, as the game's host does.
void keepConnection(httplib::Client& client) {
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
}

// A database with its write-ahead log and shared-memory files.
void removeDatabase(const std::string& db) {
    for (const char* suffix : {"", "-wal", "-shm", ".ready"}) std::filesystem::remove(db + suffix);
}

void percentiles(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// A process's resident memory now, in MB.
double residentMB(const std::string& process) {
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// This process's peak resident memory, in MB.
double peakMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The memory a child process holds of its own, in MB: what it shares with this one is counted here.
double privateMB(const std::string& process) {
    std::ifstream rollup("/proc/" + process + "/smaps_rollup");
    double kb = 0;
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
            kb += std::stod(line.substr(line.find(':') + 1));
    return kb / 1024.0;
}

// This process's resident memory with that of its children, the service's password hash helpers.
double residentMB() {
    double mb = residentMB("self");
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    for (std::string child; children >> child;) mb += privateMB(child);
    return mb;
}

// One request per iteration, sequentially, from one client with a kept-alive connection.
void queryBigBoard(benchmark::State& state, const BigBoard& board,
                   const std::function<std::string(std::mt19937&)>& body, const char* path) {
    Running running(made(board));
    state.counters["start_s"] = running.startSeconds();
    state.counters["rss_mb"] = residentMB();  // the service with the board in memory
    state.counters["peak_rss_mb"] = peakMB();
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

// A random seeded device of the board.
std::string seeded(const BigBoard& board, std::mt19937& random) {
    return "seed" + std::to_string(random() % static_cast<unsigned long long>(board.scores));
}

void BM_RankWithTenMillionScores(benchmark::State& state, const BigBoard& board) {
    queryBigBoard(
        state, board,
        [&board](std::mt19937& random) {
            return "{\"game\":\"pemko\",\"devID\":\"" + seeded(board, random) +
                   "\",\"asc\":0,\"ahead\":2,\"report\":\"all\"}";
        },
        "/Score.svc/Rest/myrank");
}
BENCHMARK_CAPTURE(BM_RankWithTenMillionScores, uniform, kUniform10M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5000);
BENCHMARK_CAPTURE(BM_RankWithTenMillionScores, coins, kCoins10M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5000);

// The top 100 with the asking device's rank.
void BM_Top100WithTenMillionScores(benchmark::State& state, const BigBoard& board) {
    queryBigBoard(
        state, board,
        [&board](std::mt19937& random) {
            return "{\"game\":\"pemko\",\"report\":\"all\",\"did\":\"" + seeded(board, random) +
                   "\",\"count\":100,\"asc\":0,\"cat\":1}";
        },
        "/Score.svc/Rest/topscores");
}
BENCHMARK_CAPTURE(BM_Top100WithTenMillionScores, uniform, kUniform10M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3000);
BENCHMARK_CAPTURE(BM_Top100WithTenMillionScores, coins, kCoins10M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3000);

// A Redis server of its own on a free loopback port, with no persistence, ended with the benchmark.
class Redis {
public:
    Redis() {
        port_ = freePort();
        pid_ = fork();
        if (pid_ == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            const std::string port = std::to_string(port_);
            execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save",
                   "", "--appendonly", "no", "--daemonize", "no", "--loglevel", "warning",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && fd_ < 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            connectTo();
        }
    }
    ~Redis() {
        if (fd_ >= 0) ::close(fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool up() const { return fd_ >= 0; }
    // Sends a command without waiting for its reply.
    void send(const std::vector<std::string>& words) {
        std::string out = "*" + std::to_string(words.size()) + "\r\n";
        for (const auto& w : words) out += "$" + std::to_string(w.size()) + "\r\n" + w + "\r\n";
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(fd_, out.data() + at, out.size() - at);
            if (n <= 0) throw std::runtime_error("redis: write failed");
            at += static_cast<size_t>(n);
        }
    }
    // Reads one reply whole; an integer reply's value, else its element count or 0.
    long long reply() {
        const std::string head = line();
        if (head.empty() || head[0] == '-') throw std::runtime_error("redis: " + head);
        if (head[0] == ':') return std::stoll(head.substr(1));
        if (head[0] == '$') {
            const long long n = std::stoll(head.substr(1));
            if (n >= 0) bytes(static_cast<size_t>(n) + 2);
            return n;
        }
        if (head[0] == '*') {
            const long long n = std::stoll(head.substr(1));
            for (long long i = 0; i < n; ++i) reply();
            return n;
        }
        return 0;
    }
    long long call(const std::vector<std::string>& words) {
        send(words);
        return reply();
    }

private:
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
        ::close(s);
        return ntohs(a.sin_port);
    }
    void connectTo() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return;
        }
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fd_ = s;
    }
    void fill() {
        char chunk[65536];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) throw std::runtime_error("redis: connection lost");
        in_.append(chunk, static_cast<size_t>(n));
    }
    std::string line() {
        size_t end;
        while ((end = in_.find("\r\n", at_)) == std::string::npos) fill();
        std::string text = in_.substr(at_, end - at_);
        at_ = end + 2;
        compact();
        return text;
    }
    void bytes(size_t n) {
        while (in_.size() - at_ < n) fill();
        at_ += n;
        compact();
    }
    void compact() {
        if (at_ > (1 << 20)) {
            in_.erase(0, at_);
            at_ = 0;
        }
    }
    int port_ = 0;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string in_;
    size_t at_ = 0;
};

// The board's devices and scores from its file, into a sorted set "board" of a fresh Redis.
void loadRedis(Redis& redis, const BigBoard& board) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(made(board).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT did, scr FROM board WHERE game = 'pemko' AND period = 'all'", -1, &stmt,
                       nullptr);
    std::vector<std::string> words = {"ZADD", "board"};
    int pending = 0;
    const auto flush = [&] {
        if (words.size() > 2) {
            redis.send(words);
            ++pending;
        }
        words.resize(2);
        if (pending >= 64) {
            for (; pending > 0; --pending) redis.reply();
        }
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", sqlite3_column_double(stmt, 1));
        words.emplace_back(number);
        words.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        if (words.size() >= 2 + 2 * 1000) flush();
    }
    flush();
    for (; pending > 0; --pending) redis.reply();
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

// ZREVRANK of a random device (the iterations), then 3 000 times ZREVRANGE 0 99 WITHSCORES, over one
// connection, one request at a time.
void BM_RedisOnTheSameScores(benchmark::State& state, const BigBoard& board) {
    Redis redis;
    if (!redis.up()) {
        state.SkipWithError("redis-server is not installed (bench/service/redis_compare.sh installs it)");
        for (auto _ : state) {
        }
        return;
    }
    const auto loading = Clock::now();
    loadRedis(redis, board);
    state.counters["load_s"] = std::chrono::duration<double>(Clock::now() - loading).count();
    state.counters["members"] = static_cast<double>(redis.call({"ZCARD", "board"}));
    std::mt19937 random(3);
    std::vector<double> ms;
    for (auto _ : state) {
        const std::vector<std::string> command{"ZREVRANK", "board", seeded(board, random)};
        const auto start = Clock::now();
        redis.call(command);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    percentiles(state, ms);
    std::vector<double> top;
    for (int i = 0; i < 3000; ++i) {
        const auto start = Clock::now();
        redis.call({"ZREVRANGE", "board", "0", "99", "WITHSCORES"});
        top.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(top.begin(), top.end());
    state.counters["top100_p50_ms"] = top[top.size() / 2];
    state.counters["top100_p99_ms"] = top[top.size() * 99 / 100];
}
BENCHMARK_CAPTURE(BM_RedisOnTheSameScores, uniform, kUniform10M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5000);
BENCHMARK_CAPTURE(BM_RedisOnTheSameScores, coins, kCoins10M)->Unit(benchmark::kMillisecond)->Iterations(5000);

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

// Score posts from 32 clients at once over kept-alive connections, for random players of a board of a
// million; requests/s is the figure.
void BM_ScoreSubmission(benchmark::State& state) {
    Running running(made(kCoins1M));
    const int clients = 32, perClient = 1000;
    std::atomic<long> errors{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", running.port());
                keepConnection(client);
                std::mt19937 random(static_cast<unsigned>(c));
                for (int i = 0; i < perClient; ++i) {
                    auto res =
                        client.Post("/Score.svc/Rest/backup", auth(),
                                    scoreBody(seeded(kCoins1M, random), static_cast<int>(random() % 50000)),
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

// 100 logins at once at the interactive argon2id cost, while one more client asks for top lists: the
// peak resident memory (the service runs in this process, its hashes in its helper processes, counted
// with it), the logins answered and turned away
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
