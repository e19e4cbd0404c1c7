/*
 * Builds the whole screen in init, then leaves it to a one-shot timer and the button callbacks.
 * init picks one of the four promotions at random and slides all of them into place; showBackImage
 * later makes the picked one pulse. Tapping a promotion passes its tag to the Java side without
 * leaving the screen, while the ways onward meet in gotoGameScreen.
 */
#include "menus/CrossAds.h"

#include "app/Screens.h"
#include "app/gameData.h"
#include "app/javaInvoke.h"
#include "engine/base/Random.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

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
    setFocusScope(true);
    const uint32_t r = engine::randomUInt32();
    const float u = textUnit();
    auto onward = [this](engine::Ref* s) { gotoGameScreen(s); };
    auto promote = [this](engine::Ref* s) { showad(s); };

    addButton(0, 0, "crossadmain1.png", "crossadmain1.png", "crossadmain1.png", onward);
    if (auto* close = addButton(-5, -5, "adclose1.png", "adclose1.png", "adclose1.png", onward))
        close->setScale(0.6f);
    addGraphics(640, 0, "adbar1.png");
    if (engine::Label* caption = addLabel(660, 400, "More Games", "Arial Bold", static_cast<int>(u * 0.4f)))
        caption->setRotation(-90);

    struct Promotion {
        const char* picture;
        float x, y;
        engine::Vec2 from;  // where it flies in from, relative to its place (engine units)
    };
    const Promotion promotions[4] = {{"crossad1.png", 680, 0, engine::Vec2(0, 400)},
                                     {"crossad2.png", 680, 400, engine::Vec2(0, -400)},
                                     {"crossad3.png", 980, 0, engine::Vec2(200, 400)},
                                     {"crossad4.png", 980, 400, engine::Vec2(200, -400)}};
    // Gives 1 to 4, matching the button tags: r = 10 leaves 2, so 3 is chosen, which is
    // crossad3.png.
    const int chosen = static_cast<int>(r % 4) + 1;
    for (int i = 0; i < 4; ++i) {
        const Promotion& p = promotions[i];
        engine::MenuItemImage* button = addButton(p.x, p.y, p.picture, p.picture, p.picture, promote);
        if (!button) continue;
        button->setTag(i + 1);
        if (i + 1 == chosen) highlighted = button;
        button->setScale(0.97f);
        // addButton has already set the final position in engine units, so it is read back before
        // the button is moved out to its start.
        const engine::Vec2 place = button->getPosition();
        button->setPosition(place + p.from);
        button->runAction(engine::MoveTo::create(1.0f, place));
    }
    // The flight takes 1.0 s, so at 1.2 s the buttons have landed before the pulse starts.
    scheduleOnce(PK_SCHEDULE_SELECTOR(CrossAds::showBackImage), 1.2f);
    return true;
}

void CrossAds::showBackImage(float /*dt*/) {
    if (!highlighted) return;
    // Growing from 0.97 reaches about 1.05, and the reverse divides by the same factor, so the
    // size does not drift as the pulse repeats.
    auto* grow = engine::ScaleBy::create(1.0f, 1.08f);
    highlighted->runAction(
        engine::RepeatForever::create(engine::Sequence::create(grow, grow->reverse(), nullptr)));
}

void CrossAds::showad(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button) return;
    javaInvoke::showCrossAd(button->getTag(), gameData::DownloadMarket);
}

void CrossAds::gotoGameScreen(engine::Ref* /*sender*/) {
    // The poster, the close button and Back all lead on; only the first of them counts.
    if (leaving) return;
    leaving = true;
    goToScreen(gameData::getData()->bAppOpenAd ? Screen::MainMenu : Screen::Splash, Arrival::AtOnce);
}

void CrossAds::onKeyReleased(engine::KeyCode key, engine::Event* /*event*/) {
    if (key == engine::KeyCode::KEY_BACK) gotoGameScreen(nullptr);
}
