#pragma once
// The level selection of the chosen world: pages of eight level buttons (two rows of four), each with
// its number and the stars earned, or a lock. An open level costs the entry fee and opens the
// collect-the-stars dialog, whose OK starts the level.
#include <vector>

#include "ui/GraphicsBase.h"

class ParallaxScroller;

class Levelscene : public GraphicsBase {
public:
    static Levelscene* create();
    bool init() override;

    // Stars (1 to 3) earned in level N of the selected world, from its stored and maximum experience.
    static int getStars(int n);
    // Whether level N of the selected world can be played.
    static bool isLevelOpen(int n);

    // Refreshes the eight slots for the page that starts at firstLevel.
    void updateLevel();
    void updateparallax(float dt);
    void button_1Callback(engine::Ref* sender);
    void leftCallback(engine::Ref* sender);
    void rightCallback(engine::Ref* sender);
    void homeCallback(engine::Ref* sender);
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

    // One button position of the page.
    struct LevelSlot {
        engine::Sprite* lock = nullptr;
        engine::MenuItemImage* button = nullptr;
        engine::Sprite* stars[3] = {};
        engine::Label* number = nullptr;
    };

    // What a player pays to start a level; the balance may go below zero.
    static constexpr int kEntryFee = 25;

    ParallaxScroller* scroller = nullptr;
    int parallaxSpeed = -10;
    bool levelChosen = false;
    // The entry fee of the chosen level is taken; until the dialog's OK starts the level the player
    // may back out and have it back.
    bool feeHeld = false;
    int firstLevel = 0;
    int levelCount = 16;
    engine::Sprite* levelBg = nullptr;
    engine::Sprite* levelText = nullptr;
    engine::Sprite* levelStrip = nullptr;
    engine::MenuItemImage* prevButton = nullptr;
    engine::MenuItemImage* nextButton = nullptr;
    std::vector<LevelSlot> levelSlots;

protected:
    Levelscene() = default;
    ~Levelscene() override;

private:
    void buildPage();
    void showSlot(LevelSlot& slot, int n);
};
