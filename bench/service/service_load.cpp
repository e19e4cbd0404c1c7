// service_load: the game's clients against one or several running service processes.
//
//   service_load --keys FILE --ports P1,P2,... [--clients 200] [--requests 100 | --seconds S]
//                [--acked FILE] [--failures FILE] [--pace MS] [--paths NAME,...] [--seeded N]
//
// Client c talks to the process on port P[c mod n], over one kept-alive connection, as the game's host
// does; when that process stops answering (killed, restarting) the client moves to the next port, as
// a reverse proxy would. Each client repeats a fixed mix: a login, a score post, its rank, a top list,
// a score post with a backup. One line of figures goes to standard output as JSON: requests, seconds,
// requests/s, p50/p99 (all and per path), failure answers and transport errors. A login answered
// "busy, try again" (the service's password work is full: here at the start, when every client logs in
// at once) is counted apart, as busy answers, and not as a failure: it is the answer the service is
// meant to give then, and the player tries again.
//
// --acked FILE gets one line per device: its id, the score of its last acknowledged post, and the
// scores of posts after it whose outcome is unknown; the stored score must be one of them. A post's
// outcome is unknown when no answer came, and also when a failure came: a service whose database went
// away while the commit was on its way cannot tell whether it reached the disk, and does not
// acknowledge the post.
//
// --failures FILE gets one line per failed request: seconds on the monotonic clock, the path, and what
// came back. --seconds runs for that long instead of a fixed count; --pace waits between a client's
// requests. --paths keeps only those paths of the mix (login, post, rank, top, backup); --seeded N asks
// the ranks of the seeded devices "seed0" ... "seedN-1", at random, instead of the clients' own.
#include <httplib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "service/Crypto.h"
#include "service/ServiceKeys.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string keys;
    std::vector<int> ports;
    int clients = 200;
    int requests = 100;
    double seconds = 0;
    int paceMs = 0;
    std::string acked;
    std::string failures;
    std::vector<int> paths;  // indexes into the mix; all of it when empty
    long long seeded = 0;
};

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

enum Path { kLogin, kPost, kRank, kTop, kBackup, kPaths };
const char* const kPathNames[kPaths] = {"login", "post", "rank", "top", "backup"};
const char* const kPathUrls[kPaths] = {"/users.svc/Rest/valid1", "/Score.svc/Rest/backup",
                                       "/Score.svc/Rest/myrank", "/Score.svc/Rest/topscores",
                                       "/Score.svc/Rest/backup"};

struct Device {
    std::string did;
    long long lastAcked = -1;
    std::vector<long long> unknown;  // posts after the last acknowledged one, not acknowledged
};

struct Totals {
    std::mutex lock;
    std::vector<double> ms[kPaths];
    long failureAnswers = 0;
    long busyAnswers = 0;
    long transportErrors = 0;
    long requests = 0;
    std::vector<std::string> failureLines;
};

class Load {
public:
    Load(const Options& options, const service::ServiceKeys& keys) : options_(options), keys_(keys) {
        cipher_.setKeyPair(keys.modulus, keys.delement);
        auth_ = {{"VarnoAuth", "Basic " + keys.credential}};
    }

    bool prepare() {
        // One account that every client logs in with, made on the first process (a second run on the
        // same database finds it taken, which is fine).
        httplib::Client client("127.0.0.1", options_.ports[0]);
        client.set_read_timeout(30, 0);
        client.Post("/users.svc/Rest/account1", auth_,
                    "{\"name\":\"" + cipher_.seal("P") + "\",\"email\":\"" + cipher_.seal("p@e") +
                        "\",\"uid\":\"" + cipher_.seal("loaduser") + "\",\"pass\":\"" + cipher_.seal("pw") +
                        "\",\"type\":1}",
                    "application/json");
        login_ = "{\"uid\":\"" + cipher_.seal("loaduser") + "\",\"pass\":\"" + cipher_.seal("pw") + "\"}";
        devices_.resize(options_.clients);
        for (int c = 0; c < options_.clients; ++c) {
            httplib::Client on("127.0.0.1", portOf(c, 0));
            on.set_read_timeout(30, 0);
            auto res = on.Post("/Score.svc/Rest/devid", auth_, "{\"game\":\"pemko\"}", "application/json");
            const size_t at = res ? res->body.find("\"devid\":\"") : std::string::npos;
            if (at == std::string::npos) {
                std::fprintf(stderr, "service_load: no device id from port %d: %s\n", portOf(c, 0),
                             res ? res->body.c_str() : httplib::to_string(res.error()).c_str());
                return false;
            }
            devices_[c].did = res->body.substr(at + 9, 32);
        }
        return true;
    }

    void run() {
        const auto start = Clock::now();
        const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(options_.seconds));
        std::vector<std::thread> threads;
        for (int c = 0; c < options_.clients; ++c) threads.emplace_back([this, c, end] { client(c, end); });
        for (auto& t : threads) t.join();
        seconds_ = std::chrono::duration<double>(Clock::now() - start).count();
    }

    void report() {
        std::string line = "{\"clients\":" + std::to_string(options_.clients) +
                           ",\"processes\":" + std::to_string(options_.ports.size()) +
                           ",\"requests\":" + std::to_string(totals_.requests) +
                           ",\"seconds\":" + fixed(seconds_) +
                           ",\"requests_per_s\":" + fixed(static_cast<double>(totals_.requests) / seconds_) +
                           ",\"failure_answers\":" + std::to_string(totals_.failureAnswers) +
                           ",\"busy_answers\":" + std::to_string(totals_.busyAnswers) +
                           ",\"transport_errors\":" + std::to_string(totals_.transportErrors);
        std::vector<double> all;
        for (auto& ms : totals_.ms) all.insert(all.end(), ms.begin(), ms.end());
        line += percentiles("", all);
        for (int p = 0; p < kPaths; ++p) line += percentiles(std::string(kPathNames[p]) + "_", totals_.ms[p]);
        std::printf("%s}\n", line.c_str());
        if (!options_.acked.empty()) {
            std::ofstream out(options_.acked);
            for (const Device& d : devices_) {
                out << d.did << ' ' << d.lastAcked;
                for (long long u : d.unknown) out << ' ' << u;
                out << '\n';
            }
        }
        if (!options_.failures.empty()) {
            std::ofstream out(options_.failures);
            for (const auto& l : totals_.failureLines) out << l << '\n';
        }
    }

private:
    int portOf(int client, int moves) const {
        return options_.ports[(client + moves) % options_.ports.size()];
    }

    static std::string fixed(double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", value);
        return text;
    }

    static std::string percentiles(const std::string& prefix, std::vector<double>& ms) {
        if (ms.empty()) return "";
        std::sort(ms.begin(), ms.end());
        auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * q))]; };
        return ",\"" + prefix + "p50_ms\":" + fixed(at(0.5)) + ",\"" + prefix +
               "p99_ms\":" + fixed(at(0.99)) + ",\"" + prefix + "max_ms\":" + fixed(ms.back());
    }

    std::string body(Path path, int c, long long score, std::mt19937& random) const {
        const std::string did =
            options_.seeded > 0 ? "seed" + std::to_string(random() % options_.seeded) : devices_[c].did;
        switch (path) {
            case kLogin:
                return login_;
            case kRank:
                return "{\"game\":\"pemko\",\"devID\":\"" + did +
                       "\",\"asc\":0,\"ahead\":2,\"report\":\"all\"}";
            case kTop:
                return "{\"game\":\"pemko\",\"report\":\"" + std::string(score % 2 ? "daily" : "all") +
                       "\",\"did\":\"" + did +
                       "\",\"count\":10,\"asc\":0,\"cat\":" + (score % 3 ? "1" : "2") + "}";
            default:
                // A plain post carries no backup document; the backup path carries the game's.
                return "{\"game\":\"pemko\",\"did\":\"" + did +
                       "\",\"name\":\"P\",\"city\":\"C\",\"cont\":\"N\",\"data\":\"" +
                       (path == kBackup ? "eyJzY29yZSI6NTAwLjAsInNvdW5kIjoiMSJ9" : "") +
                       "\",\"scr\":" + std::to_string(score) + "}";
        }
    }

    void client(int c, Clock::time_point end) {
        int moves = 0;
        auto connect = [&] {
            auto client = std::make_unique<httplib::Client>("127.0.0.1", portOf(c, moves));
            client->set_keep_alive(true);
            client->set_tcp_nodelay(true);
            client->set_connection_timeout(2, 0);
            client->set_read_timeout(10, 0);
            return client;
        };
        auto http = connect();
        std::vector<double> ms[kPaths];
        std::vector<std::string> failures;
        long failureAnswers = 0, busyAnswers = 0, transportErrors = 0, requests = 0;
        Device& device = devices_[c];
        std::mt19937 random(static_cast<unsigned>(c));
        std::vector<int> mix = options_.paths;
        if (mix.empty())
            for (int p = 0; p < kPaths; ++p) mix.push_back(p);
        for (long long i = 0;; ++i) {
            if (options_.seconds > 0 ? Clock::now() >= end : i >= options_.requests) break;
            const Path path = static_cast<Path>(mix[i % mix.size()]);
            // Scores rise with every post, so a later post never looks like an earlier one.
            const long long score = static_cast<long long>(c) * 1000000 + i;
            const auto t0 = Clock::now();
            auto res = http->Post(kPathUrls[path], auth_, body(path, c, score, random), "application/json");
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            ++requests;
            const bool post = path == kPost || path == kBackup;
            if (!res) {
                ++transportErrors;
                failures.push_back(fixed(monotonicSeconds()) + " " + kPathNames[path] + " port " +
                                   std::to_string(portOf(c, moves)) + ": " + httplib::to_string(res.error()));
                if (post) device.unknown.push_back(score);
                // The process is gone or restarting: the next request goes to the next one.
                ++moves;
                http = connect();
                continue;
            }
            ms[path].push_back(took);
            const bool ok = res->status == 200 && res->body.find("\"success\"") != std::string::npos;
            if (!ok && path == kLogin && res->body.find("\"busy, try again\"") != std::string::npos) {
                ++busyAnswers;
            } else if (!ok) {
                ++failureAnswers;
                failures.push_back(fixed(monotonicSeconds()) + " " + kPathNames[path] + " port " +
                                   std::to_string(portOf(c, moves)) + ": " + std::to_string(res->status) +
                                   " " + res->body.substr(0, 200));
                if (post) device.unknown.push_back(score);
            } else if (post) {
                device.lastAcked = score;
                device.unknown.clear();
            }
            if (options_.paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.paceMs));
        }
        std::lock_guard<std::mutex> guard(totals_.lock);
        for (int p = 0; p < kPaths; ++p)
            totals_.ms[p].insert(totals_.ms[p].end(), ms[p].begin(), ms[p].end());
        totals_.failureAnswers += failureAnswers;
        totals_.busyAnswers += busyAnswers;
        totals_.transportErrors += transportErrors;
        totals_.requests += requests;
        totals_.failureLines.insert(totals_.failureLines.end(), failures.begin(), failures.end());
    }

    const Options& options_;
    const service::ServiceKeys& keys_;
    service::AccountCipher cipher_;
    httplib::Headers auth_;
    std::string login_;
    std::vector<Device> devices_;
    Totals totals_;
    double seconds_ = 0;
};

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    for (size_t at = 0; at <= text.size();) {
        const size_t comma = std::min(text.find(',', at), text.size());
        items.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return items;
}

int usage(const char* message) {
    std::fprintf(stderr,
                 "service_load: %s\nusage: service_load --keys FILE --ports P1,P2,... [--clients N] "
                 "[--requests N | --seconds S] [--acked FILE] [--failures FILE] [--pace MS]\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage(("no value after " + arg).c_str());
        const std::string value = argv[++i];
        if (arg == "--keys") {
            options.keys = value;
        } else if (arg == "--ports") {
            for (const std::string& item : commaList(value)) {
                const int port = std::atoi(item.c_str());
                if (port <= 0 || port > 65535) return usage("--ports needs port numbers");
                options.ports.push_back(port);
            }
        } else if (arg == "--clients") {
            options.clients = std::atoi(value.c_str());
        } else if (arg == "--requests") {
            options.requests = std::atoi(value.c_str());
        } else if (arg == "--seconds") {
            options.seconds = std::atof(value.c_str());
        } else if (arg == "--pace") {
            options.paceMs = std::atoi(value.c_str());
        } else if (arg == "--paths") {
            for (const std::string& name : commaList(value)) {
                auto it = std::find(std::begin(kPathNames), std::end(kPathNames), name);
                if (it == std::end(kPathNames)) return usage("--paths names login, post, rank, top, backup");
                options.paths.push_back(static_cast<int>(it - std::begin(kPathNames)));
            }
        } else if (arg == "--seeded") {
            options.seeded = std::atoll(value.c_str());
        } else if (arg == "--acked") {
            options.acked = value;
        } else if (arg == "--failures") {
            options.failures = value;
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (options.keys.empty() || options.ports.empty()) return usage("--keys and --ports are required");
    if (options.clients < 1 || options.clients > 5000) return usage("--clients needs 1 to 5000");
    service::initCrypto();
    service::ServiceKeys keys;
    std::string error;
    if (!service::loadOrCreateKeys(options.keys, keys, error)) {
        std::fprintf(stderr, "service_load: %s\n", error.c_str());
        return 1;
    }
    Load load(options, keys);
    if (!load.prepare()) return 1;
    load.run();
    load.report();
    return 0;
}
