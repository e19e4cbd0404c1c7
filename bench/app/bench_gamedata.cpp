// One gameData::save() as the main thread pays for it: every persisted field written, then the flush
// that makes it survive a crash. The store lives in a fresh folder under $TMPDIR (default /tmp): run it
// on the disk that holds the player's data.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/gameData.h"
#include "engine/audio/AudioEngine.h"
#include "engine/store/SettingsStore.h"
#include "tests/support/TestFiles.h"

namespace {

void BM_GameDataSave(benchmark::State& state) {
    const std::filesystem::path folder = testsupport::makeTempFolder("pemko-bench");
    engine::AudioEngine::setDeviceEnabled(false);
    engine::SettingsStore::getInstance().open((folder / "settings.txt").string());
    gameData* data = gameData::getData();
    for (auto _ : state) {
        // A coin collected: the typical save of play.
        data->credits += 5;
        data->save();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GameDataSave)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
