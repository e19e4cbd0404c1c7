// The hero's fixed-step physics: walking, jumps of both strengths, walls, ceilings, landing; enemies,
// bullets and birds.
#include "engine/scene/Sprite.h"
#include "game/ExitLayer.h"
#include "game/HudLayer.h"
#include "tests/game/LevelFixture.h"

namespace {

using engine::Vec2;
using leveltest::flat;
using leveltest::LevelTest;
using leveltest::MapSketch;

// Drives the level's step functions by hand on small sketched maps and checks the exact numbers
// that come out. A test usually starts a map with play(), lets the hero land with settle(), feeds
// commands through send() and then calls jumpHero(), updateBullet() or processDragon() itself, so
// that distances can be counted per step. Where timers or drawing matter, frames() lets the
// engine's clock run instead. The tests share the fixture's level and data, so one that plays a
// second level releases the first and resets the director before the next play().
class Physics : public LevelTest {
protected:
    float heroX() const { return level->heroSprite->getPositionX(); }
    float heroY() const { return level->heroSprite->getPositionY(); }
    // Steps until the hero stands; returns the steps taken.
    int settle() {
        int n = 0;
        // At least one step runs even if the hero already seems to stand. The cap of 400 keeps a
        // hero who never lands from hanging the test; the checks that follow then fail instead.
        do {
            level->jumpHero();
            ++n;
        } while ((level->vState != -1 || level->jumpCount != 0) && n < 400);
        return n;
    }
    // The dialog is added to the scene beside the level, not under it, so the scene's direct
    // children are searched.
    ExitLayer* openDialog() const {
        for (engine::Node* child : level->getScene()->getChildren())
            if (auto* dialog = dynamic_cast<ExitLayer*>(child)) return dialog;
        return nullptr;
    }
};

TEST_F(Physics, JumpsRiseByTheirStrengthThenFall) {
    struct Case {
        const char* command;
        int risingSteps;
        float rise;
        // For jumpa the speed starts at 28 and loses 1.45 a step: 20 * 28 - 1.45 * (0 + 1 + ... +
        // 19) = 560 - 275.5 = 284.5. A jumpb stops rising five steps before its count runs out,
        // hence the separate figures for rising and top.
        int stepsToTop;
    } cases[] = {{"jumpa", 20, 284.5f, 20}, {"jumpb", 21, 325.5f, 26}};
    for (const Case& c : cases) {
        ASSERT_TRUE(play(flat(30, 20)));
        settle();
        const float y0 = heroY();
        send(c.command);
        int rising = 0, top = 0;
        for (int step = 1; step <= 40 && top == 0; ++step) {
            const float before = heroY();
            level->jumpHero();
            if (heroY() > before) ++rising;
            // The count starts at 19 for jumpa and drops by one a step, so it first goes below
            // zero at step 20.
            if (level->jumpCount < 0) top = step;
        }
        EXPECT_EQ(rising, c.risingSteps) << c.command;
        EXPECT_NEAR(heroY() - y0, c.rise, 0.01) << c.command;
        EXPECT_EQ(top, c.stepsToTop) << c.command;
        EXPECT_EQ(level->jumpVel, 0.0f);
        // The fall grows by 1.4 per step and ends standing on the floor again.
        float y = heroY();
        level->jumpHero();
        EXPECT_NEAR(y - heroY(), 1.4f, 1e-4);
        settle();
        EXPECT_FLOAT_EQ(heroY(), y0);
        EXPECT_EQ(level->hero->mood, -1);
        // The reference is dropped and the pointer cleared before the reset, so the next case
        // starts without the old level.
        level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
    }
}

TEST_F(Physics, AHeldTouchExtendsJumpAOnceAndOtherCommandsCancelIt) {
    ASSERT_TRUE(play(flat(30, 20)));
    settle();
    send("jumpa");
    EXPECT_EQ(level->jumpCount, 19);
    EXPECT_FALSE(level->hud->touchHeld);  // cleared when the jump starts
    level->jumpHero();
    level->hud->touchHeld = true;
    send("jumpa");
    // One step took the count from 19 to 18; the held touch adds 5 steps and 5.0 of speed.
    EXPECT_EQ(level->jumpCount, 23);
    EXPECT_FLOAT_EQ(level->jumpVel, 28.0f - 1.45f + 5.0f);
    send("jumpa");
    EXPECT_EQ(level->jumpCount, 23);  // once per jump
    EXPECT_TRUE(logged("D/Game: jump a move: 23"));

    settle();
    send("jumpa");
    send("left");  // any other command in between
    level->hud->touchHeld = true;
    send("jumpa");
    // Still the starting count: the left command used up the chance to extend, although the touch
    // is held.
    EXPECT_EQ(level->jumpCount, 19);
    EXPECT_EQ(level->hero->mood, 2);  // turned left without leaving the jump pose
    // An unflipped picture faces left; the bullet test flips it to shoot right.
    EXPECT_FALSE(level->heroSprite->isFlippedX());
}

TEST_F(Physics, WalkingAcceleratesToItsTopSpeedAndStopsAtWalls) {
    MapSketch s = flat(30);
    s.rows[11][10] = '#';  // a wall whose column starts at x = 640
    s.objects[0].column = 4;
    ASSERT_TRUE(play(s));
    settle();
    send("right");
    // Steps grow by 0.9 up to 14.4; the repeated last value checks that growth ends there.
    const float expected[] = {9.9f, 10.8f, 11.7f, 12.6f, 13.5f, 14.4f, 14.4f};
    for (float step : expected) {
        const float x = heroX();
        level->jumpHero();
        EXPECT_NEAR(heroX() - x, step, 1e-3);
    }
    // Meeting the wall sets direction to 0, which ends the loop.
    for (int i = 0; i < 40 && level->direction != 0; ++i) level->jumpHero();
    EXPECT_NEAR(heroX(), 640 - 24.45f, 1e-3);
    EXPECT_EQ(level->hero->mood, -1);
    EXPECT_FLOAT_EQ(level->speed, 1.0f);
}

TEST_F(Physics, AJumpUnderACeilingEndsAtOnceAndTheHeroDrops) {
    MapSketch s = flat(30);
    s.rows[8][2] = '=';  // three tiles above the floor row's top
    ASSERT_TRUE(play(s));
    settle();
    send("jumpa");
    for (int i = 0; i < 30 && level->jumpCount > 0; ++i) level->jumpHero();
    // Rows count from the top of 13 while y grows upward, so row 8 has its upper edge at 5 * 64 =
    // 320.
    const float ceilingTop = (13 - 8) * 64;
    // 320 + 39.8 - 143 = 216.8, only 113 above the standing height of 103.8, where an open jumpa
    // rises 284.5.
    EXPECT_NEAR(heroY(), ceilingTop + 32 + 7.8f - (2 * 64 + 15), 1e-3);
    EXPECT_EQ(level->jumpCount, 0);
    settle();
    EXPECT_FLOAT_EQ(heroY(), 64 + 32 + 7.8f);
}

TEST_F(Physics, FallingOnAnEnemyKillsItWalkingIntoItLosesTheHero) {
    MapSketch s = flat(30);
    s.rows[11] = std::string(5, '.') + "eee" + std::string(22, '.');
    s.objects.push_back({"enemypos1", 6, 11, {}});
    s.objects[0].column = 3;
    ASSERT_TRUE(play(s));
    settle();
    // From the air onto the enemy's tile.
    level->hero->setPosition(6 * 64 + 32, 64 + 32 + 7.8f + 40);
    // The flags are set by hand because the hero was placed in the air and did not get there by
    // stepping.
    level->onEnemyTile = true;
    level->vState = 1;
    level->jumpHero();
    EXPECT_EQ(level->enemies[0]->mood, -2);
    EXPECT_EQ(level->kills, 1);
    EXPECT_EQ(level->xpTarget, 200);
    EXPECT_FLOAT_EQ(level->enemies[0]->sprite->getRotation(), -70);
    frames(130);  // hidden 2 s later
    EXPECT_FALSE(level->enemies[0]->sprite->isVisible());
    EXPECT_EQ(level->state, 1);

    // A live enemy met on the ground.
    level->release();
    level = nullptr;
    engine::Director::getInstance()->reset();
    ASSERT_TRUE(play(s));
    settle();
    send("right");
    for (int i = 0; i < 40 && level->state == 1; ++i) level->jumpHero();
    EXPECT_EQ(level->state, 3);
    EXPECT_EQ(level->hero->mood, 3);
    EXPECT_EQ(data->lives, 1);
}

TEST_F(Physics, LivesGiveRestartsAtTheStartThenTheGameOverDialog) {
    MapSketch s = flat(30);
    s.rows[12][6] = '^';
    ASSERT_TRUE(play(s));
    // Two lives pay for two restarts; the third loss finds none left and opens the dialog, so
    // lives ends at 0 and not below.
    for (int round = 0; round < 3; ++round) {
        settle();
        send("right");
        for (int i = 0; i < 60 && level->state == 1; ++i) level->jumpHero();
        ASSERT_EQ(level->state, 3) << round;
        if (round < 2) {
            frames(155);  // the restart comes 2.5 s later
            EXPECT_EQ(level->state, 1);
            EXPECT_FLOAT_EQ(heroX(), 2 * 64 + 32);
        }
    }
    EXPECT_EQ(data->lives, 0);
    ExitLayer* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->dialogType, 1);
    EXPECT_TRUE(data->bPaused);
}

TEST_F(Physics, ABulletFliesAQuarterTileAStepForHalfItsRange) {
    ASSERT_TRUE(play(flat(60)));
    settle();
    level->hero->setPosition(1000, heroY());
    level->heroSprite->setFlippedX(true);
    send("shoot");
    ASSERT_EQ(level->shots.size(), 1u);
    EXPECT_FLOAT_EQ(level->shots[0]->range, 640);
    EXPECT_EQ(data->bullets, 0);
    EXPECT_TRUE(level->buyBulletButton->isVisible());
    int flying = 0;
    while (level->shots[0]->sprite->isVisible() && flying < 100) {
        level->updateBullet();
        ++flying;
    }
    // Half the range of 640 is 320, and at 16 a step that takes 20 steps.
    EXPECT_EQ(flying, 20);
    EXPECT_FLOAT_EQ(level->shots[0]->sprite->getPositionX(), 1000 + 32 + 20 * 16);
    // A spent bullet is only hidden at first and leaves the list at the next update, which is why
    // shots[0] could still be read above.
    level->updateBullet();
    EXPECT_TRUE(level->shots.empty());
    send("shoot");  // none left
    EXPECT_TRUE(level->shots.empty());
}

TEST_F(Physics, ABirdCarriesTheHeroOverItsReachThenFliesOff) {
    MapSketch s = flat(40);
    s.rows[10] = std::string(10, '.') + "ssss" + std::string(26, '.');
    s.objects.push_back({"dragon1", 10, 10, {{"type", "2"}}});
    ASSERT_TRUE(play(s));
    Dragon* bird = level->dragons[0];
    // The bird sits on the first of four 's' tiles, which leaves three to fly over.
    ASSERT_EQ(bird->reachTiles, 3);
    level->hero->setPosition(bird->getPosition().x, bird->getPosition().y);
    level->processDragon();
    ASSERT_EQ(level->state, 7);
    EXPECT_TRUE(bird->ridden);
    EXPECT_EQ(bird->getPosition(), Vec2(bird->startX, bird->startY));
    int steps = 0;
    while (level->state == 7 && steps < 100) {
        level->jumpHero();
        ++steps;
    }
    // The ride ends once the flown distance plus half a tile reaches three tiles: after 10 steps.
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(bird->mood, -2);
    // After ten steps 160 + 32 = 192, which is three tiles; the eleventh call still moves 16 and
    // ends the ride, setting the hero down one tile further on.
    EXPECT_FLOAT_EQ(heroX(), bird->startX + 11 * 16 + 64);
    EXPECT_EQ(level->state, 1);
}

TEST_F(Physics, DrawingPlacesTheHeroBetweenTwoStepsWithoutMovingHim) {
    ASSERT_TRUE(play(flat(60)));
    frames(10);
    send("right");
    float lastDrawn = heroX(), lastRule = heroX();
    int ruleMoves = 0;
    for (int frame = 0; frame < 60; ++frame) {
        frames(1);
        const float rule = heroX();
        if (rule != lastRule) ++ruleMoves;
        lastRule = rule;
        // Adds the drawing offsets of hero and layer and the layer's own position to the rule
        // position, giving where he appears on screen.
        const float drawn =
            rule + level->heroSprite->getDrawOffset().x + level->getDrawOffset().x + level->getPositionX();
        // Drawn motion goes forward every frame, a little at a time; the rules move in whole steps.
        EXPECT_GE(drawn, lastDrawn - 1e-3) << frame;
        // At top speed a frame draws about 14.4 * (1/60) / 0.035 = 6.9, while an unsmoothed step
        // would jump by 14.4 and break this limit.
        EXPECT_LE(drawn - lastDrawn, 10.0f) << frame;
        // The picture trails the rule position and never runs ahead of it while he walks right.
        EXPECT_LE(level->heroSprite->getDrawOffset().x, 0.0f);
        lastDrawn = drawn;
    }
    // 60 frames of 1/60 s: one step per frame at most, every 0.035 s.
    EXPECT_GE(ruleMoves, 27);
    // One second holds 1 / 0.035 = 28.6 steps, so 28 or 29 fit, depending on the time carried over
    // from earlier frames.
    EXPECT_LE(ruleMoves, 29);
}

TEST_F(Physics, ControlEventsActOnlyWhilePlaying) {
    ASSERT_TRUE(play(flat(30)));
    level->bDialogOpen = true;
    send("jumpa");
    EXPECT_EQ(level->jumpCount, 0);
    level->bDialogOpen = false;
    // State 7 is the bird ride, during which walk commands are ignored.
    level->state = 7;
    send("right");
    EXPECT_EQ(level->direction, 0);
    level->state = 1;
    send("right");
    EXPECT_EQ(level->direction, 2);
    send("walkstop");
    // A stop leaves some speed, unlike the 1.0 found after walking into a wall.
    EXPECT_FLOAT_EQ(level->speed, 0.5f);
}

}  // namespace
