// Stand-in until the in-game dialogs land: the panel only.
#include "game/ExitLayer.h"

#include "app/gameData.h"

ExitLayer* ExitLayer::create() {
    auto* layer = new ExitLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ExitLayer::init() {
    return initBase();
}

ExitLayer* ExitLayer::getGameOverLayer(int type, GraphicsBase* owner) {
    initBase(1034, 739);
    addGraphics(0, 0, "main-pop.png");
    dialogType = type;
    ownerScreen = owner;
    ownerLayer = owner;
    gameData::getData()->bPaused = true;
    return this;
}
ExitLayer* ExitLayer::getReferralScreenLayer(GraphicsBase*, int) {
    return this;
}
ExitLayer* ExitLayer::showMessageLayer(const std::string&) {
    initBase(1034, 739);
    addGraphics(0, 0, "main-pop.png");
    return this;
}
ExitLayer* ExitLayer::ShowManageAds(int, GraphicsBase*) {
    return this;
}
void ExitLayer::yesCallback(engine::Ref*) {}
void ExitLayer::noCallback(engine::Ref*) {}
void ExitLayer::msgCloseCallback(engine::Ref*) {}
void ExitLayer::buybulletCallback(engine::Ref*) {}
void ExitLayer::shareCallback(engine::Ref*) {}
void ExitLayer::closeReferral(engine::Ref*) {}
void ExitLayer::credtiBonus(engine::Ref*) {}
void ExitLayer::showConsent(engine::Ref*) {}
