// pemko-service: the game service on one SQLite file or a PostgreSQL database.
//
//   pemko-service --db FILE|URL --keys FILE [--listen HOST] [--port N] [--port-file FILE] [--art DIR]
//                 [--referrals-per-day N] [--store-url URL] [--desktop-url URL] [--log FILE] [--limit NAME=N]
//                 [--connections-per-client N] [--max-connections N] ... (--help lists them all)
//   pemko-service --db FILE --migrate-to URL     (copies the file into an empty PostgreSQL database)
//
// --port 0 (the default) takes a free port; --port-file writes the port taken, once the service
// accepts connections. SIGINT and SIGTERM stop it after the requests in progress, within 2 s.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "service/Database.h"
#include "service/MigrateTo.h"
#include "service/Service.h"
#include "service/ServiceKeys.h"

namespace {

// Shorter than the 2 s promised above, which leaves about 200 ms for the exit itself.
constexpr auto kStopGrace = std::chrono::milliseconds(1800);

// Whether serving has ended; never destroyed, as the signal thread may still wait on it at the exit.
struct StopState {
    std::mutex lock;
    std::condition_variable ended;
    // Guarded by lock; goes from false to true once, after the server's run has returned.
    bool served = false;
};
// The state is made at the first call, which the language runs once even when two threads arrive
// together. Only the pointer is static, so no destructor touches the mutex at exit.
StopState& stopState() {
    static auto* state = new StopState;
    return *state;
}

// The database's connection settings: the pool's size and wait, PostgreSQL's time-outs.
struct DatabaseSetting {
    const char* name;
    // A pointer to the member to set, so one parsing branch serves every option of the table.
    int service::ServiceConfig::*field;
    // Both bounds are themselves accepted values.
    long least;
    long most;
};
// Null for any other argument, which lets the chain of options in main go on to its next test. The
// table is static, so the returned pointer stays valid.
const DatabaseSetting* databaseSetting(const std::string& arg) {
    static const DatabaseSetting settings[] = {
        {"--db-connections", &service::ServiceConfig::dbConnections, 1, 1000},
        {"--db-wait", &service::ServiceConfig::dbWaitMs, 1, 600000},
        {"--db-statement-timeout", &service::ServiceConfig::dbStatementMs, 1, 600000},
        {"--db-connect-timeout", &service::ServiceConfig::dbConnectSeconds, 2, 600},
    };
    for (const auto& setting : settings)
        if (arg == setting.name) return &setting;
    return nullptr;
}

// Returns 2, the exit status of a bad command line, so main can write "return usage(...)";
// failures past the parsing give 1. The message is printed through %s, so a percent sign in an
// unknown argument is harmless to the format.
int usage(const char* message) {
    std::fprintf(stderr,
                 "pemko-service: %s\nusage: pemko-service --db FILE|URL --keys FILE [--listen HOST] "
                 "[--port N] [--port-file FILE] [--art DIR] [--referrals-per-day N] [--store-url URL] "
                 "[--desktop-url URL] [--trusted-proxy ADDR] [--log FILE] [--limit NAME=N] [--score-rise N] "
                 "[--fast-hash] [--connections-per-client N] [--max-connections N] "
                 "[--db-connections N] [--db-wait MS] [--db-statement-timeout MS] [--db-connect-timeout S]\n"
                 "       pemko-service --db FILE --migrate-to URL\n",
                 message);
    return 2;
}

}  // namespace

// Runs in three stages: the whole command line is read and checked, then either the copy to
// PostgreSQL runs and ends the process, or the keys are loaded and the service runs until it is
// stopped.
int main(int argc, char** argv) {
    std::string db, keysFile, listen = "127.0.0.1", portFile, art, migrateTo;
    // The defaults are read from a fresh ServiceConfig, so an option that is not given leaves the
    // value the service itself declares.
    service::ShareLinks links = service::ServiceConfig().shareLinks;
    int port = 0, referralsPerDay = service::ServiceConfig().referralsPerDay;
    bool fastHash = false;
    service::ServiceConfig config;  // its limits as the command line sets them
    // Names of --limit and the fields they set. The error message lists its names from this table
    // too, so a new row needs no other change here.
    const struct {
        const char* name;
        int service::ServiceConfig::*field;
    } limits[] = {
        {"resets-per-address", &service::ServiceConfig::resetsPerAddress},
        {"resets-per-client", &service::ServiceConfig::resetsPerClient},
        {"devices-per-client", &service::ServiceConfig::devicesPerClient},
        {"signups-per-client", &service::ServiceConfig::signUpsPerClient},
        {"logins-per-client", &service::ServiceConfig::loginsPerClient},
        {"posts-per-client", &service::ServiceConfig::postsPerClient},
        {"posts-per-device", &service::ServiceConfig::postsPerDevice},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, whatever it looks like: in "--score-rise
        // -5" the -5 is read as the value and then fails the range check, not as an option. False
        // when nothing follows.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string number;
        if (arg == "--db") {
            if (!value(db)) return usage("--db needs a file or a PostgreSQL URL");
        } else if (arg == "--keys") {
            if (!value(keysFile)) return usage("--keys needs a file");
        } else if (arg == "--listen") {
            if (!value(listen)) return usage("--listen needs an address");
        } else if (arg == "--port-file") {
            if (!value(portFile)) return usage("--port-file needs a file");
        } else if (arg == "--art") {
            if (!value(art)) return usage("--art needs a folder");
        } else if (arg == "--store-url") {
            if (!value(links.store)) return usage("--store-url needs an address");
        } else if (arg == "--desktop-url") {
            if (!value(links.desktop)) return usage("--desktop-url needs an address");
        } else if (arg == "--referrals-per-day") {
            char* end = nullptr;
            if (!value(number)) return usage("--referrals-per-day needs a number");
            const long n = std::strtol(number.c_str(), &end, 10);
            // An empty value needs its own test, since strtol gives 0 for it with end at the
            // terminator. "12x" stops at the x and fails on *end; a number too big for long comes
            // back as the largest long and fails the range.
            if (number.empty() || *end || n < 0 || n > 1000000)
                return usage("--referrals-per-day needs a number from 0 to 1000000");
            referralsPerDay = static_cast<int>(n);
        } else if (const auto* setting = databaseSetting(arg)) {
            char* end = nullptr;
            // Built before the value is read, because a missing value and one out of range get the
            // same message.
            const std::string bad = arg + " needs a number from " + std::to_string(setting->least) + " to " +
                                    std::to_string(setting->most);
            if (!value(number)) return usage(bad.c_str());
            const long n = std::strtol(number.c_str(), &end, 10);
            // For "--db-connect-timeout 1", n is 1 and least is 2, so the run ends with "needs a
            // number from 2 to 600".
            if (number.empty() || *end || n < setting->least || n > setting->most) return usage(bad.c_str());
            config.*setting->field = static_cast<int>(n);
        } else if (arg == "--migrate-to") {
            // Only the URL is checked here. Options come in any order, so whether --db names a
            // file can be judged only after the loop.
            if (!value(migrateTo) || !service::isPostgresUrl(migrateTo))
                return usage("--migrate-to needs a PostgreSQL URL (postgresql://…)");
        } else if (arg == "--trusted-proxy") {
            if (!value(config.trustedProxy)) return usage("--trusted-proxy needs an address");
        } else if (arg == "--score-rise") {
            char* end = nullptr;
            if (!value(number)) return usage("--score-rise needs a number of coins");
            const long n = std::strtol(number.c_str(), &end, 10);
            if (*end || number.empty() || n < 0 || n > 2147483647L)
                return usage("--score-rise needs a number of coins from 0 (no limit) to 2147483647");
            // A double holds every whole number of this range exactly.
            config.scoreRisePerHour = static_cast<double>(n);
        } else if (arg == "--log") {
            if (!value(config.logFile)) return usage("--log needs a file");
        } else if (arg == "--limit") {
            const std::string bad = "--limit needs NAME=N, N from 0 (no limit) to 1000000, NAME one of";
            if (!value(number)) return usage(bad.c_str());
            const size_t at = number.find('=');
            char* end = nullptr;
            // Without an equals sign n is -1 and end stays null; the loop below then skips every
            // row, and known stays false.
            const long n = at == std::string::npos ? -1 : std::strtol(number.c_str() + at + 1, &end, 10);
            bool known = false;
            for (const auto& limit : limits) {
                // The part before the equals sign must be a whole name of the table:
                // "logins-per=5" matches none.
                if (at == std::string::npos || number.compare(0, at, limit.name) != 0 ||
                    std::strlen(limit.name) != at)
                    continue;
                // The size test refuses a missing number. In "logins-per-client=" the sign is at
                // 17 and the size is 18, which is not above 18; without the test strtol's 0 would
                // pass and lift the limit.
                known = n >= 0 && n <= 1000000 && end && !*end && number.size() > at + 1;
                if (known) config.*limit.field = static_cast<int>(n);
            }
            // An unknown name and a bad number both end here, so the one message gives the range
            // and every name.
            if (!known) {
                std::string names = bad;
                for (const auto& limit : limits) names += std::string(" ") + limit.name;
                return usage(names.c_str());
            }
        } else if (arg == "--connections-per-client" || arg == "--max-connections") {
            char* end = nullptr;
            if (!value(number)) return usage((arg + " needs a number").c_str());
            const long n = std::strtol(number.c_str(), &end, 10);
            // 0 means no limit for one client's connections, but the total must allow at least
            // one.
            const long least = arg == "--max-connections" ? 1 : 0;
            if (number.empty() || *end || n < least || n > 1000000)
                return usage((arg + " needs a number from " + std::to_string(least) + " to 1000000").c_str());
            (arg == "--max-connections" ? config.maxConnections : config.connectionsPerClient) =
                static_cast<int>(n);
        } else if (arg == "--port") {
            char* end = nullptr;
            if (!value(number)) return usage("--port needs a number");
            const long p = std::strtol(number.c_str(), &end, 10);
            // 0 passes and asks bind for a free port; the number really taken is in bound further
            // down.
            if (*end || p < 0 || p > 65535) return usage("--port needs a number from 0 to 65535");
            port = static_cast<int>(p);
        } else if (arg == "--help" || arg == "-h") {
            // Help that was asked for goes to stdout with status 0, while usage writes to stderr
            // and returns 2. It ends the run where it stands: arguments after it are not read, but
            // a bad one before it has already been refused.
            std::fputs(
                "usage: pemko-service --db FILE|URL --keys FILE [--listen HOST] [--port N] [--port-file "
                "FILE] "
                "[--art DIR] [--referrals-per-day N] [--store-url URL] [--desktop-url URL] [--limit NAME=N] "
                "[--trusted-proxy ADDR] [--log FILE] [--connections-per-client N] [--max-connections N] "
                "[--fast-hash]\n"
                "  --db FILE|URL     the SQLite database, or a PostgreSQL one (postgresql://… or\n"
                "                    postgres://…); made and migrated when needed\n"
                "  --keys FILE       the credential and the account key pair (made when missing)\n"
                "  --listen HOST     the address to serve on (default 127.0.0.1)\n"
                "  --port N          the port (default 0: a free one)\n"
                "  --port-file FILE  write the port taken, once connections are accepted\n"
                "  --art DIR         the game's pictures, shown on the share page /pemko.aspx\n"
                "  --referrals-per-day N  referred installations paid to one player a day (default 10)\n"
                "  --store-url URL   the share page's store link, which gains &referrer=key%3DKEY\n"
                "  --desktop-url URL the share page's link to the desktop package\n"
                "  --trusted-proxy ADDR  the reverse proxy whose X-Forwarded-For names the client\n"
                "  --log FILE        the log (default: standard error), turned over at 10 MiB, 5 kept\n"
                "  --limit NAME=N    at most N requests an hour (a day for resets-per-address), 0: none;\n"
                "                    NAME: resets-per-address (3), resets-per-client (10), "
                "devices-per-client\n"
                "                    (30), signups-per-client (20), logins-per-client (120), "
                "posts-per-client\n"
                "                    (1200), posts-per-device (120); each client address and device apart\n"
                "  --score-rise N    coins a device's score may rise by an hour, on average since its\n"
                "                    last rise (120000; 0: no limit)\n"
                "  --connections-per-client N  connections open at once from one client address (100;\n"
                "                    0: no limit; the trusted proxy's are not counted)\n"
                "  --max-connections N  connections open at once in all (20000, and below the open files\n"
                "                    limit, whose soft value is raised to the hard one); past it the one "
                "idle\n"
                "                    longest is closed, or the new one refused with 503\n"
                "  A connection is closed when it sits idle 5 s between requests, takes more than 5 s for a\n"
                "  request's head or 10 s for its body; heads are at most 8 KiB and 100 lines (431), bodies\n"
                "  16 KiB (413), read only after the credential passed (401).\n"
                "  --fast-hash       argon2id at its minimum cost: tests and load runs only\n"
                "  --db-connections N      database connections at most (default: 64 for a file, 16 for\n"
                "                          PostgreSQL)\n"
                "  --db-wait MS            a request waits this long for a free connection, then fails "
                "(2000)\n"
                "  --db-statement-timeout MS  PostgreSQL: a statement running longer fails (5000)\n"
                "  --db-connect-timeout S  PostgreSQL: a connection not made by then fails (3)\n"
                "\n"
                "pemko-service --db FILE --migrate-to URL\n"
                "  copies the SQLite file into an empty PostgreSQL database (one transaction, every table's\n"
                "  rows counted again before it commits) and exits\n",
                stdout);
            return 0;
        } else if (arg == "--fast-hash") {
            fastHash = true;  // argon2id at its minimum cost, for tests and load runs
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    // Comes before the test for --keys, since copying needs no keys. Other options given along
    // with it have been checked but have no effect.
    if (!migrateTo.empty()) {
        if (db.empty() || service::isPostgresUrl(db))
            return usage("--migrate-to copies the SQLite file --db names");
        try {
            // The row counts go to stdout and the closing notice to stderr, so a script can read
            // the counts alone.
            for (const auto& [table, rows] : service::migrateToPostgres(db, migrateTo))
                std::printf("%-16s %lld rows\n", table.c_str(), rows);
            std::fprintf(stderr, "pemko-service: %s copied into %s, every table's rows counted again\n",
                         db.c_str(), service::shownDatabase(migrateTo).c_str());
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pemko-service: %s\n", e.what());
            return 1;
        }
    }
    if (db.empty() || keysFile.empty()) return usage("--db and --keys are required");

    service::ServiceKeys keys;
    std::string error;
    // Done before the service is made, because the credential and the key pair are copied into its
    // configuration. A failure ends the run with the reason that error carries.
    if (!service::loadOrCreateKeys(keysFile, keys, error)) {
        std::fprintf(stderr, "pemko-service: %s\n", error.c_str());
        return 1;
    }

    // Signals are taken by one thread that stops the server; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of the one that starts it, so this must come before the
    // service is made. A thread started earlier would leave the signals unblocked, and their
    // default action would end the process at once. sigwait needs them blocked as well.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error, where the default
    // action would end the whole process.
    signal(SIGPIPE, SIG_IGN);

    try {
        // The values gathered in variables of their own join the options already written to
        // config; all must be set before the constructor below receives it.
        config.database = db;
        config.credential = keys.credential;
        config.modulus = keys.modulus;
        config.delement = keys.delement;
        config.fastPasswordHash = fastHash;
        config.shareArt = art;
        config.referralsPerDay = referralsPerDay;
        config.shareLinks = links;
        service::Service server(config);
        // Binding is apart from run so that the port is known before serving starts: with port 0,
        // bound is the one taken. A negative result means failure, and the message then shows the
        // port asked for.
        const int bound = server.bind(listen, port);
        if (bound < 0) {
            std::fprintf(stderr, "pemko-service: cannot listen on %s:%d\n", listen.c_str(), port);
            return 1;
        }
        // A stop lets the requests in progress finish; clients that are slow to send or sit idle on
        // their connection are not waited for past kStopGrace. Every acknowledged write is committed
        // by then, so ending the process loses nothing.
        std::thread stopper([&server, stopSignals] {
            int signal = 0;
            // A signal that came after the blocking above, while the service was starting, is
            // still pending and is taken here at once, so an early stop is not lost.
            sigwait(&stopSignals, &signal);
            // Called from an ordinary thread and not from a signal handler, so it is not held to
            // the few functions a handler may call.
            server.stop();
            StopState& state = stopState();
            std::unique_lock<std::mutex> lock(state.lock);
            // The condition is tested before waiting, so a run that has already ended is seen even
            // when its notification came first. The result is false only when served is still
            // unset after the 1800 ms.
            if (!state.ended.wait_for(lock, kStopGrace, [&state] { return state.served; })) {
                std::fprintf(stderr, "pemko-service: stopped, with connections still open\n");
                // Skips static destructors and exit functions, so nothing is torn down under
                // threads that are still running. Status 0, as a stop that was asked for is no
                // failure.
                std::_Exit(0);
            }
        });
        // Not joined, because run can also return without a signal, and the thread would then
        // still sit in sigwait and hold up the exit. Leaving it neither joined nor detached would
        // make its destructor end the process.
        stopper.detach();
        std::fprintf(stderr, "pemko-service: listening on %s:%d, database %s\n", listen.c_str(), bound,
                     service::shownDatabase(db).c_str());
        if (!portFile.empty()) {
            // Written through a temporary name, so a reader never sees half a number.
            const std::string tmp = portFile + ".tmp";
            // The stream is a temporary, destroyed at the end of this statement; that flushes and
            // closes the file before the rename.
            std::ofstream(tmp) << bound << "\n";
            // The temporary file lies in the same folder, so the rename stays within one file
            // system and replaces an older port file in one step.
            std::rename(tmp.c_str(), portFile.c_str());
        }
        // Holds the main thread until serving ends; its result decides the exit status.
        const bool ok = server.run();
        {
            // served changes under the lock, so the change cannot fall between the stopper's test
            // of it and its going to sleep, where the notification would be missed and the full
            // grace time waited out.
            std::lock_guard<std::mutex> lock(stopState().lock);
            stopState().served = true;
        }
        // Sent after the lock is released, so the woken thread need not wait for it. When no stop
        // was asked for, nobody is waiting and this does nothing.
        stopState().ended.notify_all();
        std::fprintf(stderr, "pemko-service: stopped\n");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // Reached when making the service or a later step throws, for instance over the database;
        // the reason goes to stderr and the status is 1, as for a failed bind.
        std::fprintf(stderr, "pemko-service: %s\n", e.what());
        return 1;
    }
}
