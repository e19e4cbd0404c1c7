/*
 * Keeps the one application object behind C entry points for the host, and can start a level
 * directly by writing the choice into the shared game state before the scene is built.
 */
#include "entry/AppEntry.h"

#include "app/gameData.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "entry/GameApp.h"
#include "game/MainScene1.h"

namespace {
GameApp* app = nullptr;
}

extern "C" JNIEXPORT void pemko_app_init() {
    // Exactly one application: a second start replaces the first.
    delete app;
    // Cleared first, so a throwing constructor leaves null here instead of a dangling pointer.
    app = nullptr;
    app = new GameApp();
}

GameApp* pemkoApp() {
    return app;
}

extern "C" JNIEXPORT int pemko_open_level(int world, int level) {
    gameData* data = gameData::getData();
    data->curTheme = world;
    data->curLevel = level;
    data->lives = 2;
    data->checkPoint = -1;
    engine::Scene* scene = MainScene1::scene();
    if (!scene) {
        PK_LOGE("Game", "level %d-%d cannot be played: %s", world, level, MainScene1::lastError().c_str());
        return 1;
    }
    engine::Director::getInstance()->replaceScene(scene);
    return 0;
}
