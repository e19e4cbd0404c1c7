// How soon an effect is heard: from the call that plays it (the game event) to the audio thread mixing
// its first sample, on SDL's dummy driver, which paces its buffers as a sound card drains them; a real
// card then plays that sample within one device buffer (512 frames, 11.6 ms). Also what the mix costs.
//
//   BUILD/bench/bench_audio [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/EffectMixer.h"
#include "engine/base/FileUtils.h"

using engine::AudioEngine;
using Clock = std::chrono::steady_clock;

namespace {

void openEngine() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto& files = engine::FileUtils::getInstance();
    files.setResourceRoot(PEMKO_RES_ROOT);
    files.setSearchPaths({"gfx"});
    AudioEngine::setDeviceEnabled(true);
}

// Event to the first sample mixed; the iteration time is that latency. Events come at random moments
// of the device's cycle, as the game's frames do.
void BM_EffectOnsetLatency(benchmark::State& state) {
    openEngine();
    AudioEngine& audio = AudioEngine::getInstance();
    if (!audio.hasDevice() || !audio.preloadEffect("sfx/button.wav")) {
        state.SkipWithError("no audio device or no effect");
        return;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 12000);
    std::vector<double> latencies;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        const Clock::time_point event = Clock::now();
        const unsigned id = audio.playEffect("sfx/button.wav");
        engine::EffectMixer::Onset onset;
        while ((onset = audio.effectMixer().lastOnset()).id != id)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const double seconds = std::chrono::duration<double>(onset.mixedAt - event).count();
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["max_ms"] = latencies.back() * 1e3;
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1e3;
    state.counters["buffer_ms"] = AudioEngine::kBufferFrames * 1e3 / engine::kMixRate;
    AudioEngine::end();
}
BENCHMARK(BM_EffectOnsetLatency)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// One device buffer with eight effects at once over the music, limiter included.
void BM_MixEightEffects(benchmark::State& state) {
    engine::EffectMixer mixer;
    auto sound = std::make_shared<engine::PcmSound>();
    for (int i = 0; i < engine::kMixRate; ++i)
        sound->samples.push_back(static_cast<int16_t>((i / 50) % 2 ? -29000 : 29000));
    std::vector<int16_t> stream(2 * AudioEngine::kBufferFrames, 8000);
    for (unsigned id = 1; id <= 8; ++id) mixer.play(sound, true, id);
    for (auto _ : state) {
        mixer.mixInto(stream.data(), AudioEngine::kBufferFrames);
        benchmark::DoNotOptimize(stream.data());
    }
}
BENCHMARK(BM_MixEightEffects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
