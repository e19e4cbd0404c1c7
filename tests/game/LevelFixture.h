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
#include "tests/support/TestFiles.h"

namespace leveltest {

struct MapObject {
    std::string name;
    int column = 0;
    int row = 0;
    std::map<std::string, std::string> properties;
};

struct MapSketch {
    std::vector<std::string> rows;
    std::vector<MapObject> objects;
    bool withObjects = true;
};

// Foreground and meta tile numbers of a sketch character (world set first, meta set from 33).
inline void tilesFor(char c, int& fg, int& meta) {
    fg = 0;
    meta = 0;
    switch (c) {
        case '#':
            fg = 2;
            meta = 33;
            break;
        case '=':
            fg = 6;
            meta = 33;
            break;
        case '?':
            fg = 9;
            meta = 34;
            break;
        case 'e':
            meta = 35;
            break;
        case 's':
            meta = 36;
            break;
        case 'd':
            meta = 37;
            break;
        case 'm':
            fg = 21;
            meta = 38;
            break;
        case 'c':
            fg = 16;
            meta = 39;
            break;
        case 'b':
            fg = 17;
            meta = 40;
            break;
        case '*':
            fg = 18;
            meta = 41;
            break;
        case '^':
            fg = 13;
            meta = 42;
            break;
        case 'f':
            fg = 19;
            break;
        default:
            break;
    }
}

inline std::string mapText(const MapSketch& sketch) {
    const int h = static_cast<int>(sketch.rows.size());
    const int w = static_cast<int>(sketch.rows.front().size());
    const std::string gfx = std::string(PEMKO_RES_ROOT) + "/gfx/";
    std::string fg, meta;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            int f = 0, m = 0;
            tilesFor(sketch.rows[static_cast<size_t>(r)][static_cast<size_t>(c)], f, m);
            const char* sep = (r == h - 1 && c == w - 1) ? "" : ",";
            fg += std::to_string(f) + sep;
            meta += std::to_string(m) + sep;
        }
        fg += "\n";
        meta += "\n";
    }
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
        "renderorder=\"right-down\" width=\"" +
        std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" tilewidth=\"64\" tileheight=\"64\">\n";
    text += " <tileset firstgid=\"1\" source=\"" + gfx + "tiles1.tsx\"/>\n";
    text += " <tileset firstgid=\"33\" source=\"" + gfx + "meta.tsx\"/>\n";
    auto layer = [&](const char* name, const std::string& data) {
        text += " <layer name=\"" + std::string(name) + "\" width=\"" + std::to_string(w) + "\" height=\"" +
                std::to_string(h) + "\">\n  <data encoding=\"csv\">\n" + data + "  </data>\n </layer>\n";
    };
    layer("foreground", fg);
    layer("meta", meta);
    if (sketch.withObjects) {
        text += " <objectgroup name=\"objects\">\n";
        int id = 1;
        for (const MapObject& o : sketch.objects) {
            text += "  <object id=\"" + std::to_string(id++) + "\" name=\"" + o.name + "\" x=\"" +
                    std::to_string(o.column * 64) + "\" y=\"" + std::to_string((o.row + 1) * 64) + "\">\n";
            if (!o.properties.empty()) {
                text += "   <properties>\n";
                for (const auto& [k, v] : o.properties)
                    text += "    <property name=\"" + k + "\" value=\"" + v + "\"/>\n";
                text += "   </properties>\n";
            }
            text += "   <point/>\n  </object>\n";
        }
        text += " </objectgroup>\n";
    }
    text += "</map>\n";
    return text;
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
