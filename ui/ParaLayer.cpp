#include "ui/ParaLayer.h"

#include "app/gameData.h"

namespace {

// One picture serves every world; each world's light colours it (hills, desert, forest, snow, fire,
// sky castle).
engine::Color3B worldLight(int world) {
    switch (world) {
        case 2:
            return engine::Color3B(255, 226, 170);
        case 3:
            return engine::Color3B(196, 224, 200);
        case 4:
            return engine::Color3B(222, 236, 255);
        case 5:
            return engine::Color3B(255, 178, 150);
        case 6:
            return engine::Color3B(232, 214, 255);
        default:
            return engine::Color3B::WHITE;
    }
}

}  // namespace

ParaLayer* ParaLayer::create() {
    auto* layer = new ParaLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ParaLayer::init() {
    initBase(1280, 800);
    // A missing picture shows the placeholder; the background never stops a level from starting.
    if (engine::Sprite* picture = addGraphics(0, 0, "bg1.png"))
        picture->setColor(worldLight(gameData::getData()->curTheme));
    return true;
}
