/*
 * Builds the world selection and turns a tap into either a level screen or a message. init() lays
 * out six buttons and then marks the locked worlds in their buttons' tags, going by gameData's
 * theme; the callbacks for worlds 2 to 6 pass their number to pickWorld(), which reads that tag
 * back. openLevels() writes curTheme before changing the screen, so the choice is in place when
 * the next screen is built.
 */
#include "menus/themescene.h"

#include <string>

#include "app/Screens.h"
#include "app/gameData.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "ui/ParallaxScroller.h"

themescene* themescene::create() {
    auto* screen = new themescene();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool themescene::init() {
    if (!initBase(1280, 800)) return false;
    setFocusScope(true);
    scroller = ParallaxScroller::createMenuBackground();
    if (scroller) addChild(scroller);
    parallaxSpeed = -10;
    schedule(PK_SCHEDULE_SELECTOR(themescene::updateparallax), 0.1f);

    const float w = static_cast<float>(screenW);
    const float x0 = static_cast<float>((screenW - 1165) / 2 - 120);
    if (engine::Sprite* title = addGraphics(w / 2 - 160, 60, "selecttheme.png")) title->setScale(1.4f);

    using Handler = void (themescene::*)(engine::Ref*);
    const Handler handlers[6] = {&themescene::themeCallback1, &themescene::themeCallback2,
                                 &themescene::themeCallback3, &themescene::themeCallback4,
                                 &themescene::themeCallback5, &themescene::themeCallback6};
    for (int i = 0; i < 6; ++i) {
        // Three columns 405 apart in two rows: with screenW 1280, x0 is 57 - 120 = -63, so the
        // columns start at -63, 342 and 747.
        const float x = x0 + 405.0f * static_cast<float>(i % 3);
        const float y = i < 3 ? 100.0f : 400.0f;
        const std::string picture = "world" + std::to_string(i + 1) + ".png";
        // Copied into the lambda by value: the handlers array is gone by the time a button is
        // tapped.
        const Handler handler = handlers[i];
        engine::MenuItemImage* button = addButton(x, y, picture, picture, picture,
                                                  [this, handler](engine::Ref* s) { (this->*handler)(s); });
        worldButtons[i] = button;
        if (!button) continue;
        button->setScale(0.6f);
        // World 2 keeps the engine's default tag while it is open; the other open worlds carry 0.
        if (i != 1) button->setTag(0);
    }
    const int theme = gameData::getData()->theme;
    // World n stays locked while theme is below n. With theme 3, worlds 2 and 3 are skipped here,
    // and worlds 4 to 6 get the tags 3 to 5 and a lock picture. World 1 is outside the loop and is
    // always open.
    for (int n = 2; n <= 6; ++n) {
        if (theme > n - 1) continue;
        engine::MenuItemImage* button = worldButtons[n - 1];
        if (button) button->setTag(n - 1);
        const float x = x0 + 405.0f * static_cast<float>((n - 1) % 3);
        if (engine::Sprite* lock = addGraphics(x + 225, n <= 3 ? 163.0f : 463.0f, "lock.png"))
            lock->setScale(0.7f);
    }
    return true;
}

void themescene::updateparallax(float dt) {
    if (scroller) scroller->updateWithVelocity(engine::Vec2(static_cast<float>(parallaxSpeed), 0.0f), dt);
}

void themescene::openLevels(int world) {
    gameData::getData()->curTheme = world;
    goToScreen(Screen::LevelSelection);
}

void themescene::pickWorld(int world, engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (button && button->getTag() == world - 1) {
        const float u = textUnit();
        showMessageBubbleBM(static_cast<float>(screenW) / 2, static_cast<float>(screenH) / 2,
                            "Select unlocked Theme to play", static_cast<int>(u * 0.6f), 100);
        return;
    }
    openLevels(world);
}

// World 1 must bypass pickWorld(): its button carries the tag 0, which equals world - 1 and would
// read as locked.
void themescene::themeCallback1(engine::Ref* /*sender*/) {
    openLevels(1);
}
void themescene::themeCallback2(engine::Ref* sender) {
    pickWorld(2, sender);
}
void themescene::themeCallback3(engine::Ref* sender) {
    pickWorld(3, sender);
}
void themescene::themeCallback4(engine::Ref* sender) {
    pickWorld(4, sender);
}
void themescene::themeCallback5(engine::Ref* sender) {
    pickWorld(5, sender);
}
void themescene::themeCallback6(engine::Ref* sender) {
    pickWorld(6, sender);
}

void themescene::onKeyReleased(engine::KeyCode key, engine::Event* /*event*/) {
    if (key != engine::KeyCode::KEY_BACK) return;
    goToScreen(Screen::MainMenu);
}
