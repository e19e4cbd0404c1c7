#include "menus/SplashScene.h"

SplashScene* SplashScene::create() {
    auto* screen = new SplashScene();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool SplashScene::init() {
    if (!initBase()) return false;
    const float u = designWidth() / 480 * 21;
    const float w = static_cast<float>(screenW);

    addGraphics(0, 0, "loadingbg.png");
    addGraphics(w / 2 - 139, 565, "loading1.png");
    addLabel(w / 2, 775, "Getting ready", static_cast<int>(u * 0.5f));
    addBMLabel(w - 250, 740, "LOADING", static_cast<int>(u * 0.5f));
    addButton(w / 2 - 141, 330, "play.png", "play.png", "play.png",
              [this](engine::Ref* sender) { playCallback(sender); });
    engine::Sprite* mist = addGraphics(0, 200, "mist.png");
    animateGraphics(mist, 12.0f, 8.0f, 2);
    return true;
}

void SplashScene::playCallback(engine::Ref* /*sender*/) {
    if (bDialogOpen) return;
    showMessageBubble(static_cast<float>(screenW) / 2, 300, "Coming soon",
                      static_cast<int>(designWidth() / 480 * 21 * 0.5f), 40);
}
