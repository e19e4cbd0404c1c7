/*
 * Shows the levels of the chosen world eight at a time and takes the player from a tapped button
 * to the collect-the-stars dialog. The eight slots are built once; paging only moves firstLevel
 * and refills the same slots, and each button's tag carries the level number it stands for at that
 * moment. Tapping an open level takes the entry fee, stores the choice in gameData and opens the
 * dialog. The close button and the Back key both end in homeCallback, which returns a fee that is
 * still held before the main menu opens.
 */
#include "menus/Levelscene.h"

#include <string>

#include "app/Screens.h"
#include "app/gameData.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "game/ExitLayer.h"
#include "game/MainScene1.h"
#include "ui/ParallaxScroller.h"

namespace {
constexpr int kPageSize = 8;

}  // namespace

// A failed init deletes the object and gives null; otherwise the autorelease pool owns it, so the
// caller must add it to a parent or retain it to keep it.
Levelscene* Levelscene::create() {
    auto* screen = new Levelscene();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

Levelscene::~Levelscene() {
    engine::NotificationCenter::getInstance().removeAllObservers(this);
}

bool Levelscene::init() {
    if (!initBase(1280, 800)) return false;
    setFocusScope(true);
    scroller = ParallaxScroller::createMenuBackground();
    if (scroller) addChild(scroller);
    parallaxSpeed = -10;
    schedule(PK_SCHEDULE_SELECTOR(Levelscene::updateparallax), 0.1f);
    levelChosen = false;
    firstLevel = 0;
    levelCount = 16;

    const float w = static_cast<float>(screenW);
    const float h = static_cast<float>(screenH);
    gameData* data = gameData::getData();
    levelBg = addGraphics(w / 2 - 429, h / 2 - 355, "level-bg.png");
    if (levelBg) {
        levelBg->setScaleX(1.1f);
        levelBg->setScaleY(0.8f);
    }
    levelStrip = addGraphics(w / 2 - 204, h / 2 - 355, "levelstrip.png");
    levelText = addGraphics(w / 2 - 132, h / 2 - 335, "leveltxt.png");
    // Needed before buildPage, which uses the count to decide whether the next button starts
    // enabled.
    levelCount = gameData::levelsIn(data->curTheme);

    buildPage();

    if (data->curTheme >= 3) {
        if (engine::Sprite* mist = addGraphics(-w, 0, "mist.png")) animateGraphics(mist, 8.0f, 2.0f, 2);
        if (engine::Sprite* mist = addGraphics(-w, 0, "mist1.png")) animateGraphics(mist, 15.0f, 2.0f, 2);
    }

    // Open on the page of the highest unlocked level, but never past the world's last page.
    int pages = data->level / kPageSize - (data->level % kPageSize == 0 ? 1 : 0);
    // Level 8 gives 8 / 8 - 1 = 0 turns and level 9 gives 1, so a just completed page does not
    // open the next one. In a world of 16 levels, level 20 gives 2 turns, but the loop stops after
    // one because 8 + 8 is not below 16. The slots must exist by now, as rightCallback refills
    // them.
    for (; pages > 0 && firstLevel + kPageSize < levelCount; --pages) rightCallback(nullptr);
    return true;
}

bool Levelscene::isLevelOpen(int n) {
    const gameData* data = gameData::getData();
    // In a world below data->theme each level is open; otherwise data->level is the last open one,
    // so with 5 stored there, level 5 opens and level 6 does not.
    return n <= data->level || data->curTheme < data->theme;
}

void Levelscene::buildPage() {
    const float w = static_cast<float>(screenW);
    const float h = static_cast<float>(screenH);
    const float u = textUnit();
    levelSlots.clear();
    // The four columns, 195 apart, stand centred on the panel (the panel is drawn stretched, so its
    // centre is its drawn box's).
    const float panelCentre = levelBg ? levelBg->getBoundingBox().getMidX() : w / 2;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Slots are stored row by row: row 1, column 2 is index 6 and starts as level 7.
            const int i = 4 * r + c;
            LevelSlot slot;
            const float x = (w - 780.0f) * 0.5f + 30.0f + 195.0f * static_cast<float>(c);
            const float y = r == 0 ? h / 2 - 205 : h / 2 + 25;
            slot.button = addButton(x, y, "lvlbutton.png", "lvlbutton.png", "lvlbutton.png",
                                    [this](engine::Ref* s) { button_1Callback(s); });
            engine::Vec2 centre;
            engine::Size size;
            if (slot.button) {
                slot.button->setScale(2.0f);
                slot.button->setTag(i + 1);
                // Replaces the x given to addButton: columns 0 to 3 stand at -292.5, -97.5, 97.5
                // and 292.5 from the panel's centre.
                slot.button->setPositionX(panelCentre + 195.0f * (static_cast<float>(c) - 1.5f));
                // Read after the move, so that the stars, number and lock follow the button's
                // final place. A node's y counts from the bottom, hence the h - centre.y in the
                // add calls below.
                centre = slot.button->getPosition();
                size = slot.button->getContentSize();
            }
            for (int k = 0; k < 3; ++k) {
                slot.stars[k] = addGraphics(centre.x - 75 + 45.0f * static_cast<float>(k), h - centre.y + 70,
                                            "st_green.png");
                if (slot.stars[k]) {
                    slot.stars[k]->setScale(0.8f);
                    slot.stars[k]->setVisible(false);
                }
            }
            // The number and the lock sit on the button's centre.
            slot.number = addBMLabel(centre.x, h - centre.y, "", static_cast<int>(u));
            if (slot.number) {
                slot.number->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
                slot.number->setPosition(centre);
                slot.number->setVisible(false);
            }
            slot.lock = addGraphics(centre.x - size.width - 5, h - centre.y - size.height - 5, "lock.png");
            if (slot.lock) {
                slot.lock->setScale(0.6f);
                slot.lock->setPosition(centre);
                slot.lock->setVisible(false);
            }
            levelSlots.push_back(slot);
            showSlot(levelSlots.back(), i + 1);
        }
    }

    if (auto* close = addButton(w / 2 - 84, h / 2 + 215, "close.png", "close.png", "close.png",
                                [this](engine::Ref* s) { homeCallback(s); }))
        close->setScale(1.1f);
    prevButton = addButton(static_cast<float>(screenW / 3 - 159), h / 2 + 215, "back.png", "back1.png",
                           "back1.png", [this](engine::Ref* s) { leftCallback(s); });
    if (prevButton) prevButton->setScale(1.1f);
    nextButton = addButton(static_cast<float>(2 * screenW / 3 + 1), h / 2 + 215, "next.png", "next1.png",
                           "next1.png", [this](engine::Ref* s) { rightCallback(s); });
    if (nextButton) nextButton->setScale(1.1f);
    if (prevButton) prevButton->setEnabled(false);
    // A ninth level is the first to need a second page.
    if (nextButton) nextButton->setEnabled(levelCount >= 9);
}

// Slots are reused from page to page, so the stars and number of the previous level are hidden
// before the new state is shown. The button stays visible for a locked level too, so that a tap on
// it can be answered with a message.
void Levelscene::showSlot(LevelSlot& slot, int n) {
    if (slot.button) {
        slot.button->setVisible(true);
        slot.button->setTag(n);
    }
    for (engine::Sprite* star : slot.stars)
        if (star) star->setVisible(false);
    if (slot.number) slot.number->setVisible(false);
    if (isLevelOpen(n)) {
        if (slot.lock) slot.lock->setVisible(false);
        if (slot.number) {
            slot.number->setString(std::to_string(n));
            slot.number->setVisible(true);
        }
        const int stars = getStars(n);
        // With two stars, k = 0 and 1 pass the test and the third star stays hidden.
        for (int k = 0; k < 3; ++k)
            if (slot.stars[k]) slot.stars[k]->setVisible(k < stars);
    } else if (slot.lock) {
        slot.lock->setVisible(true);
    }
}

void Levelscene::updateLevel() {
    for (size_t i = 0; i < levelSlots.size(); ++i) {
        LevelSlot& slot = levelSlots[i];
        const int n = firstLevel + static_cast<int>(i) + 1;
        // A short last page leaves spare slots: with 12 levels and firstLevel 8, four slots show 9
        // to 12 and the other four are hidden whole.
        if (n > levelCount) {
            if (slot.button) slot.button->setVisible(false);
            for (engine::Sprite* star : slot.stars)
                if (star) star->setVisible(false);
            if (slot.number) slot.number->setVisible(false);
            if (slot.lock) slot.lock->setVisible(false);
            continue;
        }
        showSlot(slot, n);
    }
}

void Levelscene::updateparallax(float dt) {
    if (scroller) scroller->updateWithVelocity(engine::Vec2(static_cast<float>(parallaxSpeed), 0.0f), dt);
}

void Levelscene::rightCallback(engine::Ref* /*sender*/) {
    if (firstLevel >= levelCount - 1) return;
    // firstLevel counts from zero and has to move before updateLevel, which derives each slot's
    // number from it.
    firstLevel += kPageSize;
    updateLevel();
    if (prevButton) prevButton->setEnabled(true);
    if (nextButton && firstLevel + kPageSize >= levelCount - 1) nextButton->setEnabled(false);
}

void Levelscene::leftCallback(engine::Ref* /*sender*/) {
    if (firstLevel < 1) return;
    // Stepping back stops at 0: from 16 the page start goes to 8, and from 8 to 0, where the back
    // button is switched off.
    firstLevel = firstLevel < kPageSize ? 0 : firstLevel - kPageSize;
    updateLevel();
    if (nextButton) nextButton->setEnabled(true);
    if (prevButton && firstLevel == 0) prevButton->setEnabled(false);
}

void Levelscene::button_1Callback(engine::Ref* sender) {
    // Once the dialog is up, further taps are ignored, so a second fee cannot be taken.
    if (levelChosen) return;
    auto* pressed = dynamic_cast<engine::MenuItemImage*>(sender);
    if (!pressed) return;
    // The tag, not the slot's position, names the level, because showSlot renews it on each page
    // turn.
    const int n = pressed->getTag();
    if (!isLevelOpen(n)) {
        showMessageBubbleBM(static_cast<float>(screenW) / 2, static_cast<float>(screenH) / 2,
                            "Select unlocked level to play", static_cast<int>(textUnit() * 0.6f), 100);
        return;
    }
    for (LevelSlot& slot : levelSlots) {
        if (slot.button) slot.button->setVisible(false);
        if (slot.lock) slot.lock->setVisible(false);
        for (engine::Sprite* star : slot.stars)
            if (star) star->setVisible(false);
        if (slot.number) slot.number->setVisible(false);
    }
    gameData* data = gameData::getData();
    // The balance is not checked: 10 credits become -15. The fee is saved at once, and feeHeld
    // marks it as returnable.
    data->credits -= kEntryFee;
    data->save();
    feeHeld = true;
    if (levelText) levelText->setVisible(false);
    if (levelStrip) levelStrip->setVisible(false);
    pressed->setEnabled(false);
    data->curLevel = n;
    data->lives = 2;
    data->checkPoint = -1;
    if (levelBg) levelBg->setVisible(false);

    ExitLayer* dialog = ExitLayer::create();
    if (!dialog) return;
    dialog->getGameOverLayer(ExitLayer::dialogCollectStars, this);
    levelChosen = true;
    dialog->open(this);
}

void Levelscene::homeCallback(engine::Ref* /*sender*/) {
    // Backing out of the collect-the-stars dialog: no level was played, the fee goes back.
    if (feeHeld) {
        // Cleared before the refund, so a repeated call cannot pay the fee back twice.
        feeHeld = false;
        gameData* data = gameData::getData();
        data->credits += kEntryFee;
        data->save();
    }
    engine::NotificationCenter::getInstance().removeAllObservers(this);
    goToScreen(Screen::MainMenu);
}

void Levelscene::onKeyReleased(engine::KeyCode key, engine::Event* /*event*/) {
    if (key == engine::KeyCode::KEY_BACK) homeCallback(nullptr);
}

int Levelscene::getStars(int n) {
    return MainScene1::starsEarned(gameData::getData()->curTheme, n);
}
