#pragma once
// Small level maps drawn as text, written as TMX files that use the game's own tile sets, and a level
// layer built from them on the headless engine.
//
// Legend (one character per tile, rows from the top):
//   #  ground (solid)        =  platform (solid)      ?  hidden block       ^  deadly ground
//   c  coin                  b  bullet                *  star               m  message sign
//   e  enemy path            s  swing (bird range)    d  "dragon" range     f  checkpoint flag (no mark)
//   E  enemy path under ground: solid ground whose tile above is an enemy path is drawn with 'e'
//   .  nothing
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/gameData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "game/MainScene1.h"
#include "game/character.h"
#include "tests/support/LevelMaps.h"
#include "tests/support/TestFiles.h"

namespace leveltest {

using MapObject = testsupport::LevelMapObject;

struct MapSketch {
    std::vector<std::string> rows;
    std::vector<MapObject> objects;
    bool withObjects = true;
};

// Foreground and meta tile numbers of a sketch character.
inline void tilesFor(char c, int& fg, int& meta) {
    using namespace testsupport;
    struct Tiles {
        char c;
        int fg, meta;
    };
    static const Tiles kTiles[] = {
        {'#', tileGround, markSolid},
        {'=', tilePlatform, markSolid},
        {'?', tileHiddenBlock, markHiddenBlock},
        {'e', tileEmpty, markEnemyPath},
        {'s', tileEmpty, markSwingRange},
        {'d', tileEmpty, markDragonRange},
        {'m', tileSign, markMessageSign},
        {'c', tileCoin, markCoinTile},
        {'b', tileBullet, markBulletTile},
        {'*', tileStar, markStarTile},
        {'^', tileSpikes, markDeadly},
        {'f', tileFlag, tileEmpty},
    };
    fg = meta = 0;
    for (const Tiles& t : kTiles) {
        if (t.c != c) continue;
        fg = t.fg;
        meta = t.meta;
    }
}

inline std::string mapText(const MapSketch& sketch) {
    const int h = static_cast<int>(sketch.rows.size());
    const int w = static_cast<int>(sketch.rows.front().size());
    std::vector<int> fg, meta;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            int f = 0, m = 0;
            tilesFor(sketch.rows[static_cast<size_t>(r)][static_cast<size_t>(c)], f, m);
            fg.push_back(f);
            meta.push_back(m);
        }
    }
    return testsupport::levelMapText(w, h, fg, meta, sketch.objects, sketch.withObjects);
}

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        folder_ = testsupport::makeTempFolder("pemko-level");
        auto& files = engine::FileUtils::getInstance();
        files.setResourceRoot(PEMKO_RES_ROOT);
        files.setSearchPaths({folder_, "gfx", "fonts"});
        engine::SettingsStore::getInstance().open(folder_ + "/settings.txt");
        engine::seedRandom(1);
        data = gameData::getData();
        data->curTheme = 1;
        data->curLevel = 1;
        data->theme = 1;
        data->level = 1;
        data->lives = 2;
        data->checkPoint = -1;
        data->credits = 500;
        data->bPaused = false;
        engine::setLogSink([this](engine::LogPriority p, const std::string& tag, const std::string& message) {
            log.push_back(std::string(1, engine::logLetter(p)) + "/" + tag + ": " + message);
        });
    }
    void TearDown() override {
        if (level) level->release();
        engine::Director::getInstance()->reset();
        engine::setLogSink(nullptr);
        engine::SettingsStore::getInstance().sync();
        std::string cmd = "rm -rf " + folder_;
        (void)std::system(cmd.c_str());
    }

    void writeMap(const std::string& name, const MapSketch& sketch) {
        std::ofstream(folder_ + "/" + name) << mapText(sketch);
    }
    // Builds level 1-1 from the sketch as a running scene; the level layer is kept in `level`.
    MainScene1* play(const MapSketch& sketch) {
        writeMap("level11.tmx", sketch);
        engine::Scene* scene = MainScene1::scene();
        if (!scene) return nullptr;
        for (engine::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<MainScene1*>(child)) level = found;
        level->retain();
        engine::Director::getInstance()->runWithScene(scene);
        engine::Director::getInstance()->mainLoop(0.0f);
        return level;
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    void send(const char* command) {
        engine::NotificationCenter::getInstance().postNotification("performaction",
                                                                   engine::RefString::create(command));
    }
    bool logged(const std::string& line) const {
        for (const auto& l : log)
            if (l == line) return true;
        return false;
    }
    int store(const std::string& key) {
        return engine::SettingsStore::getInstance().getIntegerForKey(key, -1);
    }

    std::string folder_;
    gameData* data = nullptr;
    MainScene1* level = nullptr;
    std::vector<std::string> log;
};

// A flat floor of WIDTH columns at the bottom of a map ROWS tall, the start on it at column 2.
inline MapSketch flat(int width, int rows = 13) {
    MapSketch s;
    for (int r = 0; r < rows - 1; ++r) s.rows.push_back(std::string(static_cast<size_t>(width), '.'));
    s.rows.push_back(std::string(static_cast<size_t>(width), '#'));
    s.objects.push_back({"start", 2, rows - 2, {}});
    s.objects.push_back({"numstars", 0, 0, {{"count", "1"}, {"duration", "100"}, {"coins", "0"}}});
    return s;
}

}  // namespace leveltest
