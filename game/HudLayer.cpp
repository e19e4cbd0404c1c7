// Stand-in until the control pad lands: the layer only, no buttons.
#include "game/HudLayer.h"

HudLayer* HudLayer::create() {
    auto* layer = new HudLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool HudLayer::init() {
    return initBase();
}

int HudLayer::checkButtonHit(const engine::Vec2&) {
    return -1;
}
bool HudLayer::isHit(engine::Node*, const engine::Vec2&) {
    return false;
}
void HudLayer::onTouchesBegan(const std::vector<engine::Touch*>&, engine::Event*) {}
void HudLayer::onTouchesMoved(const std::vector<engine::Touch*>&, engine::Event*) {}
void HudLayer::onTouchesEnded(const std::vector<engine::Touch*>&, engine::Event*) {}
void HudLayer::onTouchesCancelled(const std::vector<engine::Touch*>&, engine::Event*) {}
void HudLayer::onKeyPressed(engine::KeyCode, engine::Event*) {}
void HudLayer::onKeyReleased(engine::KeyCode, engine::Event*) {}
