// Runs the real desktop program (headless, but for one window run), with its own data folder each
// time, and checks what a user sees: exit statuses, messages, the settings store, the log and screenshots.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = PEMKO_BINARY_DIR "/host/pemko";

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

using testsupport::readFile;

class Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir = fs::temp_directory_path() / ("pemko-scenario-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        data = (dir / "data").string();
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    fs::path file(const std::string& name, const std::string& text) const {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs pemko with ARGS (after a --data of this test unless ownData) and ENV added to the environment.
    // With TERMINATE_AFTER, the run gets SIGNAL once its log holds that text.
    RunResult run(std::vector<std::string> args, const std::vector<std::string>& env = {},
                  bool ownData = false, const std::string& terminateAfter = {}, int signal = SIGTERM) {
        if (!ownData) args.insert(args.begin(), {"--data", data});
        return finish(start(args, env), terminateAfter, signal);
    }

    // Starts pemko with exactly ARGS; its output goes to stdout.txt and stderr.txt of the test's folder.
    pid_t start(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        const fs::path outFile = dir / "stdout.txt";
        const fs::path errFile = dir / "stderr.txt";
        fs::remove(errFile);  // the last run's log must not trigger this run's signal
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(kProgram.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Waits for the run PID to end (SIGNAL once its log holds TERMINATE_AFTER, when given).
    RunResult finish(pid_t pid, const std::string& terminateAfter = {}, int signal = SIGTERM) {
        const fs::path errFile = dir / "stderr.txt";
        RunResult result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool terminated = false;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (!terminateAfter.empty() && !terminated &&
                readFile(errFile).find(terminateAfter) != std::string::npos) {
                ::kill(pid, signal);
                terminated = true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "pemko did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.out = readFile(dir / "stdout.txt");
        result.err = readFile(errFile);
        return result;
    }

    fs::path dir;
    std::string data;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The scene lines of the log, in order.
std::vector<std::string> scenes(const std::string& log) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("I/Engine: scene ", 0) == 0) found.push_back(line.substr(16));
    }
    return found;
}

}  // namespace

TEST_F(Scenario, HelpPrintsTheOptions) {
    const RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("pemko [OPTIONS]\n", 0), 0u);
    EXPECT_TRUE(contains(
        r.out, "  --dump-store            print the settings store as sorted KEY=VALUE lines and exit\n"));
}

TEST_F(Scenario, UsageErrorsExitTwoAndNameTheArgument) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"--bogus"}, "'--bogus'"},
        {{"--headless", "--frames", "ten"}, "--frames 'ten'"},
        {{"--headless", "--screenshot", "shot.png"}, "--screenshot 'shot.png'"},
        {{"--host", "QueryConsent"}, "--host 'QueryConsent'"},
        {{"--frames"}, "--frames needs a value"},
        {{"--headless", "--record", "run.txt"}, "--record is for window runs"},
        {{"--input", (dir / "no-such-script.txt").string()},
         "no-such-script.txt: cannot read the input script"},
        {{"--res", (dir / "no-such-folder").string()},
         "--res " + (dir / "no-such-folder").string() + ": not a folder"},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.named;
        EXPECT_TRUE(contains(r.err, c.named)) << "expected " << c.named << " in: " << r.err;
    }
}

TEST_F(Scenario, BadScriptLineGivesFileAndLine) {
    const fs::path script = file("bad.txt", "# fine\n2 down 0 10 10\n3 tap 0 10 10\n");
    const RunResult r = run({"--headless", "--no-jvm", "--frames", "5", "--input", script.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, script.string() + ":3: unknown event 'tap'")) << r.err;
    // Nothing ran: the script is checked before the game starts.
    EXPECT_TRUE(scenes(r.err).empty());
}

TEST_F(Scenario, StoreSetThenDumpStoreRoundTrips) {
    RunResult r = run({"--store-set", "credits=900", "--store-set", "name=Ann Marie", "--store-set",
                       "music=false", "--store-set", "musicvol=0.25", "--dump-store"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = "credits=900\nmusic=false\nmusicvol=0.25\nname=Ann Marie\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(fs::exists(fs::path(data) / "settings.txt"));
    EXPECT_TRUE(contains(r.err, "I/Desktop: data folder " + fs::canonical(data).string()));

    // A later run sees what the first one wrote, and a value keeps its type when set again.
    r = run({"--store-set", "credits=1000", "--dump-store"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "credits=1000\nmusic=false\nmusicvol=0.25\nname=Ann Marie\n");

    // Each entry stays on its line, whatever its text holds.
    r = run({"--store-set", "note=two\nlines\tand a \\ and \x01", "--dump-store"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\nnote=two\\nlines\\tand a \\\\ and \\x01\n")) << r.out;
}

TEST_F(Scenario, DataFolderDefaultsAndFailures) {
    // Without --data the folder is $XDG_DATA_HOME/pemko, created on first use.
    const fs::path xdg = dir / "xdg";
    RunResult r = run({"--dump-store"}, {"XDG_DATA_HOME=" + xdg.string()}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(xdg / "pemko"));
    EXPECT_TRUE(contains(r.err, "I/Desktop: data folder " + (fs::canonical(xdg) / "pemko").string()))
        << r.err;

    // ... else ~/.local/share/pemko.
    const fs::path home = dir / "home";
    r = run({"--dump-store"}, {"XDG_DATA_HOME=", "HOME=" + home.string()}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(home / ".local/share/pemko"));

    // A folder that cannot be made fails with its path named.
    const fs::path blocker = file("blocker", "a file, not a folder");
    const std::string inside = (blocker / "data").string();
    r = run({"--data", inside, "--dump-store"}, {}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "the data folder " + inside + " cannot be used")) << r.err;
}

// --dump-store alone only reads: it works in a folder it cannot write, and says which version of the
// settings it shows when the live file cannot be taken.
TEST_F(Scenario, DumpStoreReadsAReadOnlyFolderAndSaysWhenItTookASpare) {
    const fs::path folder = dir / "readonly";
    fs::create_directories(folder);
    // A root run is not held back by file modes: a read-only mount stands in, where one can be made.
    const bool mounted =
        ::geteuid() == 0 &&
        std::system(("mount -t tmpfs tmpfs '" + folder.string() + "' 2>/dev/null").c_str()) == 0;
    if (::geteuid() == 0 && !mounted)
        GTEST_SKIP() << "running as root without a way to mount a read-only folder";
    std::ofstream(folder / "settings.txt")
        << "# Pemko's World settings\n# check 9 12 00000000\ni credits=1\n";
    std::ofstream(folder / "settings.txt.tmp") << "# Pemko's World settings\ni credits=77\n";
    if (mounted)
        ASSERT_EQ(std::system(("mount -o remount,ro '" + folder.string() + "'").c_str()), 0);
    else
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult r = run({"--data", folder.string(), "--dump-store"}, {}, true);
    if (mounted)
        (void)std::system(("umount '" + folder.string() + "'").c_str());
    else
        fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "credits=77\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "W/Engine: settings file " +
                                    (fs::canonical(folder) / "settings.txt").string() +
                                    " is unreadable (its contents fail the check line"))
        << r.err;
}

// The width and height in a PNG file's header, or 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& png) {
    if (png.size() < 24 || png.substr(0, 8) != std::string("\x89PNG\r\n\x1a\n", 8) ||
        png.substr(12, 4) != "IHDR")
        return {0, 0};
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

TEST_F(Scenario, HeadlessScreenshotIsA1280x800Png) {
    const fs::path shot = dir / "first.png";
    const RunResult r =
        run({"--headless", "--no-jvm", "--frames", "3", "--screenshot", "3:" + shot.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pngSize(readFile(shot)), std::make_pair(1280u, 800u));
    EXPECT_TRUE(contains(r.err, "I/Desktop: ran 3 frames")) << r.err;
}

// The window backend (on SDL's dummy video driver here) takes screenshots too.
TEST_F(Scenario, WindowRunWritesAScreenshot) {
    const fs::path shot = dir / "window.png";
    const RunResult r = run({"--no-jvm", "--frames", "5", "--screenshot", "5:" + shot.string()},
                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Engine: window 1280x800")) << r.err;
    EXPECT_EQ(pngSize(readFile(shot)), std::make_pair(1280u, 800u));
}

// A screenshot that was asked for and not written is a failure, never a quiet success.
TEST_F(Scenario, ScreenshotNotWrittenIsAFailure) {
    const fs::path script = file("quit.txt", "4 quit\n");
    const fs::path shot = dir / "late.png";
    RunResult r = run({"--headless", "--no-jvm", "--frames", "50", "--input", script.string(), "--screenshot",
                       "20:" + shot.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "I/Desktop: ran 4 frames")) << r.err;
    EXPECT_TRUE(contains(r.err, "--screenshot 20:" + shot.string() + " not written")) << r.err;
    EXPECT_FALSE(fs::exists(shot));

    const std::string unwritable = (dir / "no-such-folder" / "shot.png").string();
    r = run({"--headless", "--no-jvm", "--frames", "2", "--screenshot", "2:" + unwritable});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, unwritable)) << r.err;
}

TEST_F(Scenario, FirstScreenWithoutJvmTakesTheDefaults) {
    // No host: consent "" and app-open ads off, so the cross-promotion screen comes first.
    const RunResult r = run({"--headless", "--no-jvm", "--frames", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto seen = scenes(r.err);
    ASSERT_FALSE(seen.empty()) << r.err;
    EXPECT_EQ(seen.front(), "CrossAds");
    EXPECT_TRUE(contains(r.err, "D/JavaInvoke: ")) << r.err;
    EXPECT_FALSE(contains(r.err, "I/Host: "));
}

TEST_F(Scenario, FirstScreenFollowsTheHostsAnswers) {
    struct Case {
        std::vector<std::string> host;
        std::string first;
    };
    const Case cases[] = {
        {{"QueryConsent=0"}, "SplashScene"},
        {{"QueryConsent=1", "isAppOpenAdEnabled=0"}, "CrossAds"},
        {{"QueryConsent=1", "isAppOpenAdEnabled=1"}, "SplashScene"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "2"};
        for (const std::string& h : c.host) args.insert(args.end(), {"--host", h});
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The host answered for real: it saw the calls of the start-up sequence.
        EXPECT_TRUE(contains(r.err, "I/Host: isAppOpenAdEnabled()")) << r.err;
        EXPECT_TRUE(contains(r.err, "I/Host: QueryConsent()")) << r.err;
        EXPECT_TRUE(contains(r.err, "I/Host: getFileDir()")) << r.err;
        const auto seen = scenes(r.err);
        ASSERT_FALSE(seen.empty()) << r.err;
        EXPECT_EQ(seen.front(), c.first) << c.host.back();
    }
}

TEST_F(Scenario, SameInputsGiveTheSameScreenshotBytes) {
    // Touches, Back, and a trip to the background and back: everything a replay can do.
    const fs::path script = file("play.txt",
                                 "5 down 0 640 400\n"
                                 "5 down 1 100 700\n"
                                 "8 move 0 660 420\n"
                                 "12 up 0 660 420\n"
                                 "12 up 1 100 700\n"
                                 "20 background\n"
                                 "24 foreground\n"
                                 "30 down 0 1200 50\n"
                                 "31 cancel 0 1200 50\n"
                                 "40 back\n");
    std::string shots[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path shot = dir / ("replay" + std::to_string(i) + ".png");
        const RunResult r = run({"--headless", "--no-jvm", "--seed", "7", "--clock", "1767225600", "--frames",
                                 "60", "--input", script.string(), "--screenshot", "60:" + shot.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        shots[i] = readFile(shot);
        fs::remove_all(data);
    }
    ASSERT_FALSE(shots[0].empty());
    EXPECT_TRUE(shots[0] == shots[1]) << "the two runs drew different frames";
}

TEST_F(Scenario, BackgroundHoldsTheGameUntilForeground) {
    // In the background no frame runs: frames 20 and 25 show the same. After the foreground the
    // screen's drifting picture moves on. (Frame 10 is drawn first so that the compared frames are
    // drawn alike: the software renderer keeps resized copies of scaled pictures from their second
    // drawing on.)
    const fs::path script = file("away.txt", "15 background\n30 foreground\n");
    std::vector<std::string> args = {"--headless", "--no-jvm", "--frames", "60", "--input", script.string()};
    for (const int frame : {10, 20, 25, 60}) {
        args.insert(args.end(), {"--screenshot", std::to_string(frame) + ":" +
                                                     (dir / (std::to_string(frame) + ".png")).string()});
    }
    const RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string away = readFile(dir / "20.png"), later = readFile(dir / "25.png"),
                      back = readFile(dir / "60.png");
    ASSERT_FALSE(away.empty());
    EXPECT_TRUE(away == later) << "frames ran in the background";
    EXPECT_FALSE(away == back) << "nothing moved after the foreground";
}

TEST_F(Scenario, TerminationEndsTheRunNormally) {
    // No frame limit: the run lasts until it is told to stop, and then ends as if it had quit.
    const RunResult r =
        run({"--headless", "--no-jvm", "--store-set", "credits=777"}, {}, false, "I/Engine: scene ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Desktop: stop requested")) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Desktop: ran ")) << r.err;
    EXPECT_TRUE(contains(readFile(fs::path(data) / "settings.txt"), "i credits=777\n"));
}

TEST_F(Scenario, SignalsDuringStartUpOrAHangUpEndTheRunNormally) {
    struct Case {
        int signal;
        const char* after;  // the log line that triggers it
    };
    // The data folder's line comes before the Java VM starts: the signal lands during start-up.
    const Case cases[] = {{SIGTERM, "I/Desktop: data folder"},
                          {SIGINT, "I/Desktop: data folder"},
                          {SIGHUP, "I/Desktop: data folder"},
                          {SIGHUP, "I/Engine: scene "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + c.after);
        const RunResult r = run({"--headless", "--store-set", "credits=5"}, {}, false, c.after, c.signal);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "I/Desktop: stop requested")) << r.err;
        EXPECT_TRUE(contains(r.err, "I/Desktop: ran ")) << r.err;
    }
}

TEST_F(Scenario, SecondCopyOnOneDataFolderIsRefused) {
    // Eight copies started together, round after round: each either runs or is refused, naming the
    // folder and the process that holds it; the file always holds one whole round of one copy.
    constexpr int kCopies = 8, kRounds = 12;
    int refused = 0, ran = 0, torn = 0, lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        std::vector<pid_t> pids;
        for (int copy = 0; copy < kCopies; ++copy) {
            const std::string err = (dir / ("err" + std::to_string(copy))).string();
            const std::string tag = std::to_string(round) + "-" + std::to_string(copy);
            const pid_t pid = ::fork();
            if (pid == 0) {
                const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(fd, 1);
                ::dup2(fd, 2);
                const std::string a1 = "round=" + std::to_string(round), a2 = "copy=" + tag;
                ::execl(kProgram.c_str(), kProgram.c_str(), "--data", data.c_str(), "--headless", "--no-jvm",
                        "--frames", "20", "--store-set", a1.c_str(), "--store-set", a2.c_str(), nullptr);
                ::_exit(127);
            }
            pids.push_back(pid);
        }
        bool anyRan = false;
        for (int copy = 0; copy < kCopies; ++copy) {
            int status = 0;
            ::waitpid(pids[copy], &status, 0);
            const std::string log = readFile(dir / ("err" + std::to_string(copy)));
            ASSERT_TRUE(WIFEXITED(status)) << log;
            if (WEXITSTATUS(status) == 0) {
                ++ran;
                anyRan = true;
                continue;
            }
            ++refused;
            EXPECT_EQ(WEXITSTATUS(status), 1) << log;
            EXPECT_TRUE(contains(log, "the data folder " + data +
                                          " cannot be used: it is in use by another copy "
                                          "of the game (process "))
                << log;
        }
        const RunResult dump = run({"--dump-store"});
        if (dump.status != 0 || contains(dump.err, "E/")) ++torn;
        const std::string wanted = "round=" + std::to_string(round) + "\n";
        if (anyRan && !contains(dump.out, wanted)) ++lost;
        EXPECT_TRUE(contains(dump.out, "copy=" + std::to_string(round) + "-")) << dump.out;
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_GT(ran, 0);
    EXPECT_GT(refused, 0);
    std::printf("two copies: %d copies x %d rounds, %d ran, %d refused, %d torn, %d lost\n", kCopies, kRounds,
                ran, refused, torn, lost);
}

TEST_F(Scenario, DumpStoreMayLookWhileTheGameRuns) {
    ASSERT_EQ(run({"--store-set", "credits=42", "--dump-store"}).status, 0);
    // A copy that runs until told to stop holds the folder.
    const pid_t game = ::fork();
    if (game == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(kProgram.c_str(), kProgram.c_str(), "--data", data.c_str(), "--headless", "--no-jvm",
                nullptr);
        ::_exit(127);
    }
    while (!fs::exists(fs::path(data) / "pemko.lock") || readFile(fs::path(data) / "pemko.lock").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const RunResult look = run({"--dump-store"});
    const RunResult write = run({"--store-set", "credits=1", "--dump-store"});
    ::kill(game, SIGTERM);
    int status = 0;
    ::waitpid(game, &status, 0);
    EXPECT_EQ(look.status, 0) << look.err;
    EXPECT_TRUE(contains(look.out, "credits=42\n")) << look.out;
    EXPECT_EQ(write.status, 1) << write.err;
    EXPECT_TRUE(
        contains(write.err, "in use by another copy of the game (process " + std::to_string(game) + ")"))
        << write.err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Scenario, DumpStoreIntoAFullDiskSaysWhy) {
    ASSERT_EQ(run({"--store-set", "credits=5", "--dump-store"}).status, 0);
    const std::string err = (dir / "dump-err.txt").string();
    const std::string command = kProgram + " --data '" + data + "' --dump-store >/dev/full 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(contains(readFile(err),
                         "pemko: cannot write the settings to standard output: No space left on device"))
        << readFile(err);
}

// Level 1-1 with Right held from its first frame and P pressed at frame 10: under the pause nothing is
// earned. Continue (its button's centre at 425, 697) with Right still held walks on; with Right let go
// under the dialog, the hero stands.
TEST_F(Scenario, APausedLevelEarnsNothingAndContinueWalksOnlyForTheHeldKey) {
    const std::string pause = "2 key down Right\n10 key down P\n11 key up P\n";
    const std::string carryOn = "300 down 0 425 697\n301 up 0 425 697\n";
    const struct {
        const char* name;
        std::string script;
        bool earns;
    } cases[] = {
        {"paused to the end", pause + "600 quit\n", false},
        {"continued with Right held", pause + carryOn + "600 quit\n", true},
        {"continued with Right let go", pause + "200 key up Right\n" + carryOn + "600 quit\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        const fs::path script = file("input.txt", c.script);
        RunResult r = run({"--headless", "--no-jvm", "--store-set", "credits=500", "--level", "1-1",
                           "--input", script.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        r = run({"--dump-store"});
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.earns)
            EXPECT_FALSE(contains("\n" + r.out, "\ncredits=500\n")) << r.out;
        else
            EXPECT_TRUE(contains("\n" + r.out, "\ncredits=500\n")) << r.out;
    }
}

TEST_F(Scenario, LevelThatCannotBePlayedEndsAHeadlessRunButNotAWindow) {
    // World 6 has no level 99: its map is missing.
    RunResult r = run({"--headless", "--no-jvm", "--frames", "50", "--level", "6-99"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(
        contains(r.err, "E/Desktop: --level 6-99: level 99 of world 6 cannot be played; ending the run"))
        << r.err;
    // The level was asked for once the game had started, and the run ended after that frame.
    ASSERT_FALSE(scenes(r.err).empty()) << r.err;
    EXPECT_LT(r.err.find("I/Engine: scene "), r.err.find("--level 6-99"));
    EXPECT_TRUE(contains(r.err, "I/Desktop: ran 1 frames")) << r.err;

    // In a window the game goes on to its first screen.
    r = run({"--no-jvm", "--frames", "3", "--level", "6-99"},
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "W/Desktop: --level 6-99: level 99 of world 6 cannot be played; going on"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "I/Desktop: ran 3 frames")) << r.err;
}

// The process that holds display NUMBER's lock file (the X server writes its id there), or -1.
long displayLockHolder(int number) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    long pid = -1;
    return lock >> pid ? pid : -1;
}

// A free X display of its own for a test, when Xvfb and xdotool are installed. The number is picked
// here: servers choosing their own (-displayfd) at the same moment can end up on one number, and the
// loser then removes the winner's socket. A client that gets through may reach another test's server
// on that number before ours gives up: the display is ours once its lock names our server.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) return;
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            const int number = 100 + (::getpid() * 7 + attempt * 13) % 800;
            const std::string name = ":" + std::to_string(number);
            if (displayLockHolder(number) > 0) continue;  // taken
            pid_ = ::fork();
            if (pid_ == 0) {
                const int quiet = ::open("/dev/null", O_WRONLY);
                ::dup2(quiet, 1);
                ::dup2(quiet, 2);
                ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1400x900x24", "-nolisten", "tcp",
                         static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Ready when a client gets through; gone at once when the number was taken.
            for (int i = 0; i < 500; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                const std::string probe = "DISPLAY=" + name + " xdotool getdisplaygeometry >/dev/null 2>&1";
                if (displayLockHolder(number) == pid_ && std::system(probe.c_str()) == 0) {
                    display_ = name;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (display_.empty() && pid_ > 0) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return display_; }
    // Runs xdotool with ARGS on this display; its standard output.
    std::string xdotool(const std::string& args) const {
        return testsupport::runCommand("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null").output;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A player in a real window (X, driven by xdotool): clicks, a drag and keys, recorded. The headless
// replay of the recording ends with the same settings and draws the same picture.
TEST_F(Scenario, RecordedWindowRunReplaysExactlyHeadless) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    const fs::path recording = dir / "run.txt";
    const fs::path windowShot = dir / "window.png";
    // The software renderer draws the same pixels as the headless backend.
    auto launch = [&] {
        return start({"--data", data, "--no-jvm", "--record", recording.string(), "--screenshot",
                      "300:" + windowShot.string()},
                     {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software",
                      "SDL_AUDIODRIVER=dummy"});
    };
    // A busy machine (sanitizers, tests in parallel) may take a while to show the window, and a server
    // that has just answered may still refuse its first real client: that one start is tried again.
    pid_t pid = -1;
    std::string window;
    for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
        pid = launch();
        for (int i = 0; i < 3000 && window.empty(); ++i) {
            if (::kill(pid, 0) != 0 || contains(readFile(dir / "stderr.txt"), "E/Desktop: ")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            window = display.xdotool("search --onlyvisible --name \"Pemko's World\"");
            window = window.substr(0, window.find('\n'));
        }
        if (!window.empty()) break;
        const RunResult failed = finish(pid);
        if (!contains(failed.err, "x11 not available") || attempt == 2)
            FAIL() << "no window appeared on " << display.name() << ":\n" << failed.err;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Input is read once the frames run.
    for (int i = 0; i < 3000 && !contains(readFile(dir / "stderr.txt"), "I/Engine: scene "); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto firstFrame = std::chrono::steady_clock::now();
    // The pointer starts on the window, which then may never see it come in: it leaves and comes back.
    display.xdotool("mousemove 1 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display.xdotool("mousemove --window " + window + " 640 400 click 1");
    display.xdotool("mousemove --window " + window + " 1100 600 mousedown 1 mousemove --window " + window +
                    " 1000 500 sleep 0.1 mousemove --window " + window + " 900 450 mouseup 1");
    display.xdotool("key Left key x keydown Right sleep 0.2 keyup Right keydown ctrl sleep 0.05 keyup ctrl");
    display.xdotool("key Escape");
    // A tap on the picture shows a rising message for 1.4 s: taken about 0.8 s before the screenshot
    // (frame 300, 5 s in), where it is drawn depends on the very frame the tap came at.
    std::this_thread::sleep_until(firstFrame + std::chrono::milliseconds(4200));
    display.xdotool("mousemove --window " + window + " 320 685 click 1");
    const RunResult live = finish(pid, "I/Engine: screenshot");
    ASSERT_EQ(live.status, 0) << live.err;

    // Moves within one frame join into the last of them, so only the drag's end is sure to be there.
    const std::string text = readFile(recording);
    EXPECT_FALSE(fs::exists(recording.string() + ".part"));
    for (const char* line : {" down 0 640 400\n", " up 0 640 400\n", " move 0 900 450\n", " key down Left\n",
                             " key up X\n", " key down Right\n", " key up Left Ctrl\n", " key up Escape\n"})
        EXPECT_TRUE(contains(text, line)) << line << " missing in:\n" << text;
    const size_t quit = text.rfind(" quit\n");
    ASSERT_NE(quit, std::string::npos) << text;
    // It ends with the frame the run ended at.
    const size_t lineStart = text.rfind('\n', quit - 1) + 1;
    EXPECT_TRUE(contains(live.err, "I/Desktop: ran " + text.substr(lineStart, quit - lineStart) + " frames"))
        << live.err << text;

    // The third line is the command that replays the run.
    std::istringstream lines(text);
    std::string command;
    for (int i = 0; i < 3; ++i) std::getline(lines, command);
    ASSERT_EQ(command.rfind("# pemko --headless --seed ", 0), 0u) << text;
    std::vector<std::string> args;
    std::istringstream words(command.substr(8));
    for (std::string word; words >> word;) args.push_back(word);
    const std::string replayData = (dir / "replay-data").string();
    const fs::path replayShot = dir / "replay.png";
    args.insert(args.end(), {"--data", replayData, "--screenshot", "300:" + replayShot.string()});
    const RunResult replay = finish(start(args));
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(scenes(replay.err), scenes(live.err));
    const std::string liveStore = readFile(fs::path(data) / "settings.txt");
    ASSERT_FALSE(liveStore.empty());
    EXPECT_EQ(readFile(fs::path(replayData) / "settings.txt"), liveStore);
    const std::string liveShot = readFile(windowShot);
    ASSERT_FALSE(liveShot.empty());
    EXPECT_TRUE(readFile(replayShot) == liveShot) << "the replay drew frame 300 differently";
}
