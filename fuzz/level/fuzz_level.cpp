// Any map bytes give a level or a reason: the level is built, its hero takes a few steps in every
// direction and jumps, and its clock runs; no crash, no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/gameData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/tmx/TMXTiledMap.h"
#include "engine/tmx/TmxMap.h"
#include "game/MainScene1.h"

namespace {

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
    engine::FileUtils::getInstance().setResourceRoot(PEMKO_RES_ROOT);
    engine::FileUtils::getInstance().setSearchPaths({"gfx", "fonts"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    const std::string xml(reinterpret_cast<const char*>(data), size);
    // Tile sets named in the input resolve among the game's own.
    engine::TmxParseResult parsed =
        engine::parseTmxString(xml, std::string(PEMKO_RES_ROOT) + "/gfx", "fuzz.tmx");
    if (!parsed.ok()) return 0;
    engine::TMXTiledMap* map = engine::TMXTiledMap::createWithMapData(std::move(*parsed.map));
    gameData* game = gameData::getData();
    game->checkPoint = -1;
    game->lives = 1;
    MainScene1* level = map ? MainScene1::createWithMap(map, "fuzz.tmx") : nullptr;
    if (level) {
        level->retain();
        for (const char* command : {"right", "jumpa", "left", "jumpb", "shoot", "walkstop"}) {
            engine::NotificationCenter::getInstance().postNotification("performaction",
                                                                       engine::RefString::create(command));
            for (int i = 0; i < 8; ++i) level->jumpHero();
            level->update1(0.12f);
            level->updateEnemy(0.8f);
            level->gameTimeUpdate(1.0f);
            level->updateBullet();
        }
        level->updateScore();
        level->release();
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}
