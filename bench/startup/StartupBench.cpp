// Start-up of the real program: `pemko --headless --frames 1`, JVM included or not, timed from fork
// to the end of its first frame (the program's "ran 1 frames" log line, written as the loop ends)
// and to its exit. Each run also reports the child's peak resident memory (getrusage of the child).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kFirstFrameLine = "I/Desktop: ran 1 frames";

std::string dataFolder() {
    static std::string folder = testsupport::makeTempFolder("pemko-bench-startup");
    return folder;
}

struct Run {
    double firstFrame = 0;  // seconds
    double exit = 0;
    long maxRssKiB = 0;
};

// Runs the program once; false when it failed or never reported its first frame.
bool runOnce(const std::vector<std::string>& extra, Run& run) {
    std::vector<std::string> args = {PEMKO_PROGRAM, "--headless", "--frames", "1", "--data", dataFolder()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int log[2];
    if (::pipe(log) != 0) return false;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(log[1], 2);
        ::close(log[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(log[1]);
    std::string text;
    bool sawFirstFrame = false;
    char buffer[4096];
    for (ssize_t n; (n = ::read(log[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
        if (!sawFirstFrame && text.find(kFirstFrameLine) != std::string::npos) {
            run.firstFrame = std::chrono::duration<double>(Clock::now() - start).count();
            sawFirstFrame = true;
        }
    }
    ::close(log[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return false;
    run.exit = std::chrono::duration<double>(Clock::now() - start).count();
    run.maxRssKiB = usage.ru_maxrss;
    return sawFirstFrame && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startup(benchmark::State& state, const std::vector<std::string>& extra) {
    double rssSum = 0, exitSum = 0;
    long runs = 0;
    for (auto _ : state) {
        Run run;
        if (!runOnce(extra, run)) {
            state.SkipWithError("pemko failed");
            return;
        }
        state.SetIterationTime(run.firstFrame);
        rssSum += static_cast<double>(run.maxRssKiB) / 1024.0;
        exitSum += run.exit * 1000.0;
        ++runs;
    }
    if (runs > 0) {
        state.counters["peak_rss_MiB"] = rssSum / static_cast<double>(runs);
        state.counters["to_exit_ms"] = exitSum / static_cast<double>(runs);
    }
}

// The first screen, as a player starting the game sees it first.
void BM_StartupToFirstFrameWithJvm(benchmark::State& state) {
    startup(state, {});
}
void BM_StartupToFirstFrameNoJvm(benchmark::State& state) {
    startup(state, {"--no-jvm"});
}
// Headless frames are drawn only for a screenshot: this run draws its first frame and writes it, for
// the peak memory of the program with the screen drawn (its time includes writing the PNG).
void BM_StartupFirstFrameDrawnAndSavedWithJvm(benchmark::State& state) {
    startup(state, {"--screenshot", "1:" + dataFolder() + "/first-frame.png"});
}

}  // namespace

BENCHMARK(BM_StartupToFirstFrameWithJvm)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartupToFirstFrameNoJvm)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartupFirstFrameDrawnAndSavedWithJvm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

BENCHMARK_MAIN();
