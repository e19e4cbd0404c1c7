#include "menus/MainmenuScene.h"

MainmenuScene* MainmenuScene::create() {
    auto* screen = new MainmenuScene();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool MainmenuScene::init() {
    if (!initBase(1280, 800)) return false;
    addGraphics(0, 0, "bg14.png");
    addLabel(static_cast<float>(screenW) / 2, 400, "Main menu", static_cast<int>(designWidth() / 480 * 21));
    return true;
}
