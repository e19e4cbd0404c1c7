// A child saving in a loop is killed with SIGKILL at random moments; after every kill the store must
// load and hold the last counter the child reported, or the one after it (flushed, not yet reported).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/store/SettingsStore.h"
#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(SettingsStoreKill, EveryKillLeavesALoadableFileWithTheLastReportedSave) {
    const fs::path dir = testsupport::makeTempFolder("pemko-kill");
    const std::string file = (dir / "settings.txt").string();
    std::vector<std::string> errors;
    engine::setLogSink([&](engine::LogPriority p, const std::string&, const std::string& msg) {
        if (p == engine::LogPriority::Error) errors.push_back(msg);
    });
    auto& store = engine::SettingsStore::getInstance();

    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int32_t lastReported = 0;
    int kills = 0, killsMidRun = 0;
    for (; kills < 200 && std::chrono::steady_clock::now() < deadline; ++kills) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // dup2 clears close-on-exec
        auto words = testsupport::programWords(STORE_KILL_CHILD, {file, "3"});
        const auto argv = testsupport::argvOf(words);
        pid_t child;
        ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);

        // Wait for the first report so that the kill lands inside the save loop, then a random while.
        int32_t value;
        if (read(fds[0], &value, sizeof value) == sizeof value) lastReported = value;
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++killsMidRun;
        else
            ADD_FAILURE() << "child ended by itself, status " << status;
        while (read(fds[0], &value, sizeof value) == sizeof value) lastReported = value;
        close(fds[0]);

        errors.clear();
        store.open(file);
        ASSERT_TRUE(errors.empty()) << "after kill " << kills << ": " << errors.front();
        const int32_t stored = store.getIntegerForKey("counter", -1);
        ASSERT_GE(stored, lastReported) << "after kill " << kills;
        ASSERT_LE(stored, lastReported + 1) << "after kill " << kills;
        ASSERT_EQ(store.getStringForKey("name"), std::string(200, 'n') + std::to_string(stored));
    }
    store.open("");
    engine::setLogSink({});
    fs::remove_all(dir);
    EXPECT_GE(kills, 50);
    std::printf("kill test: %d kills (%d inside the save loop), last counter %d\n", kills, killsMidRun,
                lastReported);
}

// Eight programs saving into one file at once (the desktop program's folder lock keeps a second copy
// out; the store itself must still never swap in a spare that another one is writing): every round
// of kills must leave a file that passes its check.
TEST(SettingsStoreKill, WritersSharingOneFileNeverLeaveATornFile) {
    const fs::path dir = testsupport::makeTempFolder("pemko-writers");
    const std::string file = (dir / "settings.txt").string();
    std::vector<std::string> errors;
    engine::setLogSink([&](engine::LogPriority p, const std::string&, const std::string& msg) {
        if (p != engine::LogPriority::Info) errors.push_back(msg);
    });
    auto& store = engine::SettingsStore::getInstance();
    constexpr int kWriters = 8, kRounds = 40;
    int torn = 0;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kWriters; ++i) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
            auto words = testsupport::programWords(STORE_KILL_CHILD, {file, "3"});
            const auto argv = testsupport::argvOf(words);
            pid_t child;
            ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy(&actions);
            children.push_back(child);
        }
        close(fds[1]);
        // Let them all save for a while, then stop them at once.
        int32_t value;
        for (int reports = 0; reports < 800 && read(fds[0], &value, sizeof value) == sizeof value;
             ++reports) {
        }
        for (pid_t child : children) kill(child, SIGKILL);
        for (pid_t child : children) waitpid(child, nullptr, 0);
        close(fds[0]);
        errors.clear();
        store.open(file);
        if (!errors.empty()) {
            ++torn;
            ADD_FAILURE() << "round " << round << ": " << errors.front();
        }
        EXPECT_GT(store.getIntegerForKey("counter", -1), 0);
        store.open("");
    }
    engine::setLogSink({});
    fs::remove_all(dir);
    std::printf("writers test: %d writers x %d rounds, %d torn\n", kWriters, kRounds, torn);
}

}  // namespace
