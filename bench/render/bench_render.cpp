#include <benchmark/benchmark.h>

#include "BusyScreen.h"

namespace {

// One drawn frame: logic, drawing in the software renderer, no screenshot.
void BM_DrawnFrame(benchmark::State& state) {
    benchscreen::BusyScreen screen(true);
    if (!screen.platform) {
        state.SkipWithError("no headless backend");
        return;
    }
    for (auto _ : state) screen.frame();
}
BENCHMARK(BM_DrawnFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame's logic without a backend: timers, 100 actions, scene switch check, pool.
void BM_FrameLogic(benchmark::State& state) {
    benchscreen::BusyScreen screen(false);
    for (auto _ : state) screen.frame();
}
BENCHMARK(BM_FrameLogic)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Reading a drawn frame back (done on the frame path when a screenshot is asked for).
void BM_ScreenshotReadBack(benchmark::State& state) {
    benchscreen::BusyScreen screen(true);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    for (auto _ : state) {
        screen.platform->readPixels(&rgba, &w, &h);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_ScreenshotReadBack)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Encoding it as PNG at level 1 (done on the worker thread).
void BM_ScreenshotEncode(benchmark::State& state) {
    benchscreen::BusyScreen screen(true);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    screen.platform->readPixels(&rgba, &w, &h);
    for (auto _ : state) engine::Platform::writePNG("/tmp/pemko-bench-shot.png", rgba.data(), w, h);
}
BENCHMARK(BM_ScreenshotEncode)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// A frame with a screenshot asked for, as the frame path sees it (encoding is off the path).
void BM_DrawnFrameWithScreenshot(benchmark::State& state) {
    benchscreen::BusyScreen screen(true);
    for (auto _ : state) {
        screen.platform->requestScreenshot("/tmp/pemko-bench-shot.png");
        screen.frame();
        state.PauseTiming();
        screen.platform->waitForScreenshots();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawnFrameWithScreenshot)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
