#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "LevelBench.h"
#include "engine/events/NotificationCenter.h"
#include "host/jvm/JavaHost.h"

namespace {

using benchlevel::LevelBench;

void countActors(benchmark::State& state, const LevelBench& bench) {
    state.counters["enemies"] = static_cast<double>(bench.level->enemies.size());
    state.counters["birds"] = static_cast<double>(bench.level->dragons.size());
}

// One frame of a level's logic, headless and not drawn: the hero, 30 enemies, 10 birds, about 200 coins
// on screen.
void BM_LevelFrameLogic(benchmark::State& state) {
    LevelBench bench(false);
    const benchlevel::Map map = benchlevel::busyScreen(30, 10);
    if (!bench.play(map)) return state.SkipWithError("the level was not built");
    for (auto _ : state) bench.frame();
    countActors(state, bench);
    // The view is 20 columns wide; the enemies' lane and the birds' flights show coins too.
    state.counters["coins_on_screen"] = map.count(benchlevel::CoinMark, 20);
    state.counters["coin_pictures_on_screen"] = map.count(benchlevel::CoinPicture, 20);
}
BENCHMARK(BM_LevelFrameLogic)->Unit(benchmark::kMicrosecond);

// One drawn 1280 x 800 level frame in the software backend: the whole view full of foreground tiles,
// the background, the control pad and the display, 20 actors (the hero, 14 enemies, 5 birds).
void BM_LevelFrameDrawn(benchmark::State& state) {
    LevelBench bench(true);
    if (!bench.platform) return state.SkipWithError("no headless backend");
    if (!bench.play(benchlevel::busyScreen(14, 5))) return state.SkipWithError("the level was not built");
    for (auto _ : state) bench.frame();
    countActors(state, bench);
}
BENCHMARK(BM_LevelFrameDrawn)->Unit(benchmark::kMillisecond);

// MainScene1::create() of a 300 x 15 map with two layers and 100 objects, the map read from its file.
void BM_LevelCreate(benchmark::State& state) {
    LevelBench bench(false);
    bench.writeMap(benchlevel::longLevel());
    for (auto _ : state) {
        MainScene1* level = MainScene1::create();
        if (!level) return state.SkipWithError(MainScene1::lastError().c_str());
        benchmark::DoNotOptimize(level);
        state.PauseTiming();
        engine::AutoreleasePool::current().drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelCreate)->Unit(benchmark::kMillisecond);

// A minute of play replayed headless with drawing off, through the control pad's keys: the hero walks
// right and jumps every second. The figure is how much faster than real time the minute runs.
void BM_LevelReplayMinute(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            LevelBench bench(false);
            if (!bench.play(benchlevel::longLevel())) return state.SkipWithError("the level was not built");
            engine::Director* director = engine::Director::getInstance();
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            director->dispatchKeyPressed(engine::KeyCode::KEY_RIGHT_ARROW);
            for (int f = 0; f < 3600; ++f) {
                if (f % 60 == 0) director->dispatchKeyPressed(engine::KeyCode::KEY_SPACE);
                if (f % 60 == 20) director->dispatchKeyReleased(engine::KeyCode::KEY_SPACE);
                bench.frame();
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["times_real_time"] = 60.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_LevelReplayMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak memory of a process that runs the desktop host in a Java VM and plays a drawn level for ten
// seconds (the VM stays for the rest of the process, so this runs once and last).
void BM_PeakMemoryInALevelWithTheJvm(benchmark::State& state) {
    static host::JavaHost vm;
    static bool started = vm.start(PEMKO_HOST_JAR, "", {});
    if (!started) return state.SkipWithError(vm.error().c_str());
    for (auto _ : state) {
        LevelBench bench(true);
        if (!bench.platform) return state.SkipWithError("no headless backend");
        if (!bench.play(benchlevel::longLevel())) return state.SkipWithError("the level was not built");
        engine::Director::getInstance()->dispatchKeyPressed(engine::KeyCode::KEY_RIGHT_ARROW);
        for (int f = 0; f < 600; ++f) {
            vm.pumpCallbacks();
            bench.frame();
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PeakMemoryInALevelWithTheJvm)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
