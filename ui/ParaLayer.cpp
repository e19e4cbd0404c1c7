#include "ui/ParaLayer.h"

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
    addGraphics(0, 0, "bg1.png");
    return true;
}
