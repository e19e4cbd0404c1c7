// Start-up of the real program: `pemko --headless --frames 1` from fork to exit, JVM included or
// not. Each run also reports the child's peak resident memory (getrusage of the child, in MiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string dataFolder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/pemko-bench-startup-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// Runs the program once; returns the wall time in seconds and the peak RSS in KiB, or false.
bool runOnce(const std::vector<std::string>& extra, double& seconds, long& maxRssKiB) {
    std::vector<std::string> args = {PEMKO_PROGRAM, "--headless", "--frames", "1", "--data", dataFolder()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    maxRssKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startup(benchmark::State& state, const std::vector<std::string>& extra) {
    double rssSum = 0;
    long runs = 0;
    for (auto _ : state) {
        double seconds = 0;
        long rss = 0;
        if (!runOnce(extra, seconds, rss)) {
            state.SkipWithError("pemko failed");
            return;
        }
        state.SetIterationTime(seconds);
        rssSum += static_cast<double>(rss) / 1024.0;
        ++runs;
    }
    if (runs > 0) state.counters["peak_rss_MiB"] = rssSum / static_cast<double>(runs);
}

void BM_StartupWithJvm(benchmark::State& state) {
    startup(state, {});
}
void BM_StartupNoJvm(benchmark::State& state) {
    startup(state, {"--no-jvm"});
}

}  // namespace

BENCHMARK(BM_StartupWithJvm)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartupNoJvm)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
