#pragma once
// The benchmark levels: maps generated here (the game's own tile sets, built resources), built by the
// real level screen on the headless engine, with or without the software backend.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/gameData.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "game/HudLayer.h"
#include "game/MainScene1.h"
#include "tests/support/LevelMaps.h"
#include "tests/support/TestFiles.h"

namespace benchlevel {

// Tile numbers of the game's tile sets (tests/support/LevelMaps.h).
enum Tile {
    Empty = testsupport::tileEmpty,
    Ground = testsupport::tileGround,
    Platform = testsupport::tilePlatform,
    CoinPicture = testsupport::tileCoin,
    SolidMark = testsupport::markSolid,
    EnemyMark = testsupport::markEnemyPath,
    SwingMark = testsupport::markSwingRange,
    CoinMark = testsupport::markCoinTile,
};

using Object = testsupport::LevelMapObject;

struct Map {
    int width = 0, height = 0;
    std::vector<int> fg, meta;
    std::vector<Object> objects;
    Map(int w, int h)
        : width(w), height(h), fg(static_cast<size_t>(w * h)), meta(static_cast<size_t>(w * h)) {}
    void set(int c, int r, int picture, int mark) {
        fg[static_cast<size_t>(r * width + c)] = picture;
        meta[static_cast<size_t>(r * width + c)] = mark;
    }
    bool free(int c, int r) const { return fg[static_cast<size_t>(r * width + c)] == Empty; }
    // Tiles in the first COLUMNS columns with the mark (or, for CoinPicture, showing a coin).
    int count(int tile, int columns) const {
        int n = 0;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < columns && c < width; ++c) {
                const size_t i = static_cast<size_t>(r * width + c);
                n += (tile == CoinPicture ? fg[i] : meta[i]) == tile;
            }
        return n;
    }

    std::string tmx() const { return testsupport::levelMapText(width, height, fg, meta, objects); }
};

// A screen-sized level with everything on screen at once (the view is 20 x 12.5 tiles): ground at the
// bottom with an enemy lane above it, ENEMIES enemies on that lane, BIRDS birds flying three-tile
// loops in their own columns, the hero on a ledge at the top left, and coins in every other tile.
inline Map busyScreen(int enemies, int birds, int width = 24) {
    const int h = 13;
    Map m(width, h);
    for (int c = 0; c < width; ++c) {
        m.set(c, h - 1, Ground, SolidMark);
        m.set(c, h - 2, CoinPicture, EnemyMark);  // the lane shows coins too: the whole view is tiles
    }
    for (int i = 0; i < enemies; ++i)
        m.objects.push_back(
            {"enemypos" + std::to_string(i + 1), (i * 2) % 20 + (i >= 10 ? 1 : 0), h - 2, {}});
    for (int c = 0; c < 4; ++c) m.set(c, 4, Platform, SolidMark);
    for (int i = 0; i < birds; ++i) {
        const int c = 5 + i * 14 / std::max(1, birds);
        for (int r = 6; r <= 8; ++r) m.set(c, r, CoinPicture, SwingMark);
        m.objects.push_back({"dragon" + std::to_string(i + 1), c, 7, {{"type", "1"}}});
    }
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < width; ++c)
            if (m.free(c, r) && !(r == 3 && c < 4)) m.set(c, r, CoinPicture, CoinMark);
    m.objects.push_back({"start", 1, 3, {}});
    m.objects.push_back({"numstars", 0, 0, {{"count", "1"}, {"duration", "300"}, {"coins", "0"}}});
    return m;
}

// A level-sized map: 300 x 15, two layers, 100 objects (60 enemies, 20 checkpoints, 10 messages,
// 8 birds, the start and the level's numbers): ground all along with coins above it, and a platform
// every 23 columns whose enemies patrol over the head of a hero walking below.
inline Map longLevel() {
    const int w = 300, h = 15;
    Map m(w, h);
    for (int c = 0; c < w; ++c) {
        m.set(c, h - 1, Ground, SolidMark);
        if (c % 23 >= 5 && c % 23 <= 9 && c < 299) {
            m.set(c, 8, Platform, SolidMark);
            m.set(c, 7, Empty, EnemyMark);
        }
        if (c % 3 == 0 && c > 5) m.set(c, 10, CoinPicture, CoinMark);
    }
    for (int i = 0; i < 60; ++i)
        m.objects.push_back({"enemypos" + std::to_string(i + 1), 23 * (i % 13) + 5 + i / 13, 7, {}});
    for (int i = 0; i < 20; ++i)
        m.objects.push_back({"checkpt" + std::to_string(i + 1), 15 + i * 14, h - 2, {}});
    for (int i = 0; i < 10; ++i)
        m.objects.push_back(
            {"msg" + std::to_string(i + 1), 12 + i * 28, h - 2, {{"txt", "Keep going, stars ahead!"}}});
    for (int i = 0; i < 8; ++i) {
        const int c = 30 + i * 33;
        for (int r = 2; r <= 4; ++r) m.set(c, r, Empty, SwingMark);
        m.objects.push_back({"dragon" + std::to_string(i + 1), c, 3, {{"type", "1"}}});
    }
    m.objects.push_back({"start", 2, h - 2, {}});
    m.objects.push_back({"numstars", 0, 0, {{"count", "3"}, {"duration", "120"}, {"coins", "0"}}});
    return m;
}

// The engine, the game state and a scratch folder (the store and the maps) for one benchmark.
struct LevelBench {
    std::unique_ptr<engine::Platform> platform;
    std::string folder;
    MainScene1* level = nullptr;
    engine::Scene* scene = nullptr;

    explicit LevelBench(bool draw) {
        using namespace engine;
        setLogSink([](LogPriority, const std::string&, const std::string&) {});  // the level logs a lot
        Director* director = Director::getInstance();
        director->reset();
        AudioEngine::setDeviceEnabled(false);
        GLView* view = GLView::createWithRect("bench", Rect(0, 0, 1280, 800));
        view->setDesignResolutionSize(1280, 800, ResolutionPolicy::EXACT_FIT);
        director->setOpenGLView(view);
        director->setTimeOfDay(1767225600.0);
        if (draw) {
            PlatformOptions options;
            options.headless = true;
            options.drawEveryFrame = true;
            platform = Platform::create(options);
        }
        folder = testsupport::makeTempFolder("pemko-bench-level");
        FileUtils::getInstance().setResourceRoot(PEMKO_RES_ROOT);
        FileUtils::getInstance().setSearchPaths({folder, "ads1", "gfx", "fonts"});
        SettingsStore::getInstance().open(folder + "/settings.txt");
        seedRandom(1);
        gameData* data = gameData::getData();
        data->curTheme = 1;
        data->curLevel = 1;
        data->lives = 2;
        data->checkPoint = -1;
    }
    ~LevelBench() {
        engine::Director::getInstance()->reset();
        engine::AutoreleasePool::current().drain();
        engine::SettingsStore::getInstance().open(folder + ".closed");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::remove(folder + ".closed", ignored);
        engine::setLogSink(nullptr);
    }
    void writeMap(const Map& map) { std::ofstream(folder + "/level11.tmx") << map.tmx(); }

    // Builds level 1-1 from the map as the running scene, and settles it for a second.
    bool play(const Map& map) {
        writeMap(map);
        scene = MainScene1::scene();
        if (!scene) {
            std::fprintf(stderr, "level: %s\n", MainScene1::lastError().c_str());
            return false;
        }
        for (engine::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<MainScene1*>(child)) level = found;
        engine::Director::getInstance()->runWithScene(scene);
        for (int i = 0; i < 60; ++i) frame();
        return level != nullptr;
    }
    void frame() {
        if (platform)
            platform->runFrame(1.0f / 60.0f);
        else
            engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
    }
};

}  // namespace benchlevel
