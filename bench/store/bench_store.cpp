// One save of the game state (its ~20 keys, one of them changed, then flush) as the main thread pays
// for it, and the same with sync() as on the way to the background. The store lives in a fresh folder
// under $TMPDIR (default /tmp): run it on the disk that holds the player's data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/store/SettingsStore.h"
#include "tests/support/TestFiles.h"

namespace {

using engine::SettingsStore;

struct Folder {
    std::filesystem::path path;
    Folder() { path = testsupport::makeTempFolder("pemko-bench"); }
    ~Folder() { std::filesystem::remove_all(path); }
};

// The keys and value shapes of gameData::save().
void saveGame(SettingsStore& s, int credits) {
    s.setIntegerForKey("level", 4);
    s.setIntegerForKey("theme", 2);
    s.setIntegerForKey("credits", credits);
    s.setDoubleForKey("bonustime", 1766451283.0);
    s.setBoolForKey("noti", true);
    s.setStringForKey("pid", "5f1c0a9e");
    s.setStringForKey("uid", "pemko_player");
    s.setStringForKey("pwd", "");
    s.setStringForKey("devid", "0123456789abcdef0123456789abcdef");
    s.setStringForKey("name", "User");
    s.setStringForKey("city", "Novi Sad");
    s.setStringForKey("country", "Serbia");
    s.setStringForKey("pname", "Pemko Player");
    s.setFloatForKey("musicvol", 0.6f);
    s.setFloatForKey("effectvol", 0.6f);
    s.setBoolForKey("music", true);
    s.setBoolForKey("sound", true);
    s.setBoolForKey("soundeffect", true);
    s.setIntegerForKey("referralbonus", 0);
}

void reportPercentiles(benchmark::State& state, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p90_us"] = us[us.size() * 9 / 10];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
}

void run(benchmark::State& state, bool sync) {
    Folder folder;
    auto& store = SettingsStore::getInstance();
    store.open((folder.path / "settings.txt").string());
    // The per-level keys a player collects over the game make the file larger than the save itself.
    for (int level = 1; level <= state.range(0); ++level)
        store.setIntegerForKey("obtnxplvl" + std::to_string(level), level);
    store.flush();
    std::vector<double> us;
    int credits = 500;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        saveGame(store, ++credits);
        if (!store.flush() || (sync && !store.sync())) state.SkipWithError("write failed");
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, us);
    store.open("");
}

void BM_SaveThenFlush(benchmark::State& state) {
    run(state, false);
}
void BM_SaveThenFlushAndSync(benchmark::State& state) {
    run(state, true);
}

// A save that changes nothing writes nothing.
void BM_SaveUnchanged(benchmark::State& state) {
    Folder folder;
    auto& store = SettingsStore::getInstance();
    store.open((folder.path / "settings.txt").string());
    saveGame(store, 500);
    store.flush();
    for (auto _ : state) {
        saveGame(store, 500);
        benchmark::DoNotOptimize(store.flush());
    }
    store.open("");
}

}  // namespace

BENCHMARK(BM_SaveThenFlush)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveThenFlushAndSync)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_SaveUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
