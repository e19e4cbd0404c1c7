#pragma once
// A real PostgreSQL server for a test program: started at its first use by tools/postgres/pg-harness
// in a temporary folder (a fresh cluster, an unprivileged server user, a free port, the socket in the
// folder) and stopped when the program ends, or soon after it crashed. Each test takes a database of
// its own from it.
//
// PEMKO_TEST_POSTGRES=DIR uses the server a harness already runs in DIR instead, leaving it running.
// Without PostgreSQL's programs the server cannot start, and every test that needs it fails.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"

namespace testsupport {

class PostgresServer {
public:
    // The server, started at the first call; throws with the harness's words when it cannot start.
    static PostgresServer& shared() {
        static PostgresServer server;
        return server;
    }

    // A new, empty database on the server, and its URL.
    std::string freshDatabase() {
        static std::atomic<int> next{0};
        const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++next);
        const CommandRun run = runCommand(harness() + " createdb '" + dir_ + "' " + name + " 2>&1");
        if (run.status != 0) throw std::runtime_error("cannot make a test database: " + run.output);
        return trimmed(run.output);
    }

    // Stops the server and starts it again on the same port after DOWNSECONDS.
    void restart(double downSeconds) {
        const CommandRun run =
            runCommand(harness() + " restart '" + dir_ + "' " + std::to_string(downSeconds) + " 2>&1");
        if (run.status != 0) throw std::runtime_error("cannot restart PostgreSQL: " + run.output);
    }
    void stop() { runCommand(harness() + " stop '" + dir_ + "' 2>&1"); }
    void start() {
        const CommandRun run = runCommand(harness() + " start '" + dir_ + "' 2>&1");
        if (run.status != 0) throw std::runtime_error("cannot start PostgreSQL again: " + run.output);
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

private:
    PostgresServer() {
        const char* given = std::getenv("PEMKO_TEST_POSTGRES");
        if (given && *given) {
            dir_ = given;
            if (runCommand(harness() + " status '" + dir_ + "'").status != 0)
                throw std::runtime_error(std::string("no PostgreSQL server runs in ") + given);
            return;
        }
        // The server runs as an unprivileged user, who must reach its folder.
        folder_ = makeTempFolder("pemko-postgres");
        ::chmod(folder_.c_str(), 0755);
        dir_ = folder_ + "/server";
        owned_ = true;
        const CommandRun run = runCommand(harness() + " start '" + dir_ + "' 2>&1");
        if (run.status != 0) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            throw std::runtime_error("PostgreSQL did not start: " + run.output);
        }
        // A program that crashes never reaches the destructor: a watcher stops the server when the
        // program is gone.
        runCommand("setsid sh -c 'while kill -0 " + std::to_string(::getpid()) +
                   " 2>/dev/null; do sleep 1; done; " + harness() +
                   " stop \"$0\" immediate; rm -rf \"$1\"' '" + dir_ + "' '" + folder_ +
                   "' </dev/null >/dev/null 2>&1 &");
    }
    ~PostgresServer() {
        if (!owned_) return;
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static std::string harness() { return std::string(PEMKO_SOURCE_DIR) + "/tools/postgres/pg-harness"; }
    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    std::string folder_;
    std::string dir_;
    bool owned_ = false;
};

}  // namespace testsupport
