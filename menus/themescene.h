#pragma once
// The world selection: six worlds, opened one after another. An open world leads to its level
// selection; a locked one says so.
#include "ui/GraphicsBase.h"

class ParallaxScroller;

class themescene : public GraphicsBase {
public:
    static themescene* create();
    bool init() override;

    void updateparallax(float dt);
    void themeCallback1(engine::Ref* sender);
    void themeCallback2(engine::Ref* sender);
    void themeCallback3(engine::Ref* sender);
    void themeCallback4(engine::Ref* sender);
    void themeCallback5(engine::Ref* sender);
    void themeCallback6(engine::Ref* sender);
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

    ParallaxScroller* scroller = nullptr;
    int parallaxSpeed = -10;
    // The world buttons, world 1 first.
    engine::MenuItemImage* worldButtons[6] = {};

protected:
    themescene() = default;

private:
    // Worlds 2 to 6: a locked world's button carries the tag N - 1.
    void pickWorld(int world, engine::Ref* sender);
    void openLevels(int world);
};
