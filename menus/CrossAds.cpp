#include "menus/CrossAds.h"

CrossAds* CrossAds::create() {
    auto* screen = new CrossAds();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool CrossAds::init() {
    if (!initBase()) return false;
    const float u = designWidth() / 480 * 21;
    auto tapped = [this](engine::Ref* sender) { showAd(sender); };

    addGraphics(0, 0, "bg14.png");
    addButton(0, 0, "crossadmain1.png", "crossadmain1.png", "crossadmain1.png", tapped);
    addGraphics(640, 0, "adbar1.png");
    addLabel(660, 400, "More Games", "Arial Bold", static_cast<int>(u * 0.4f))->setRotation(-90);
    addBMLabel(900, 700, "PLAY MORE", static_cast<int>(u * 0.5f));
    highlighted = addButton(-5, -5, "adclose1.png", "adclose1.png", "adclose1.png", tapped);
    highlighted->setScale(0.6f);
    engine::Sprite* drifting = addGraphics(0, 560, "mist1.png");
    animateGraphics(drifting, 10.0f, 6.0f, 4);
    return true;
}

void CrossAds::showAd(engine::Ref* /*sender*/) {
    if (bDialogOpen) return;
    showMessageBubbleBM(640, 400, "THANK YOU", static_cast<int>(designWidth() / 480 * 21 * 0.4f), 60);
}
