// Collectibles, checkpoints, the level clock, the level's results in the store and the unlock of the
// next level or world.
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/tmx/TMXLayer.h"
#include "game/ExitLayer.h"
#include "tests/game/LevelFixture.h"

namespace {

using engine::Vec2;
using leveltest::flat;
using leveltest::LevelTest;
using leveltest::MapSketch;

class Scoring : public LevelTest {
protected:
    ExitLayer* openDialog() const {
        for (engine::Node* child : level->getScene()->getChildren())
            if (auto* dialog = dynamic_cast<ExitLayer*>(child)) return dialog;
        return nullptr;
    }
    // Walks right until the level leaves play or STEPS steps have run.
    void walkRight(int steps) {
        send("right");
        for (int i = 0; i < steps && level->state == 1; ++i) level->jumpHero();
    }
};

TEST_F(Scoring, CoinsBulletsAndStarsAreTakenFromBothLayersAndTheLastStarEndsTheLevel) {
    MapSketch s = flat(40);
    s.rows[11] = "....cb*...*...*" + std::string(25, '.');
    s.objects[1].properties = {{"count", "3"}, {"duration", "100"}, {"coins", "1"}};
    ASSERT_TRUE(play(s));
    walkRight(60);
    EXPECT_EQ(data->credits, 505);
    EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("credits"), 505);  // saved at once
    EXPECT_EQ(level->levelCoins, 5);
    EXPECT_EQ(data->bullets, 2);
    EXPECT_EQ(level->metaLayer->getTileGIDAt(Vec2(4, 11)), 0u);
    EXPECT_EQ(level->foregroundLayer->getTileGIDAt(Vec2(4, 11)), 0u);
    EXPECT_EQ(level->state, 5);
    EXPECT_EQ(level->starsCollected, 3);
    // The hero stops short of the last star's point.
    EXPECT_LT(level->heroSprite->getPositionX(), 14 * 64);
    EXPECT_EQ(level->xpTarget, 50 + 50 + 3 * 200);
    ExitLayer* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->dialogType, 4);
    EXPECT_EQ(store("flaglvl1"), 1);
    EXPECT_EQ(store("coinslvl1"), 5);
    EXPECT_EQ(data->level, 2);  // the next level opens
}

TEST_F(Scoring, ExperienceFollowsTimeLeftPickupsKillsStarsAndCheckpoints) {
    struct Case {
        int duration, left, checkPoint, checkPoints;
        int expected;
    } cases[] = {
        {100, 40, -1, 0, 3800},  // 0.4 x 500 + 300 + 200 + 600 + 2500
        {100, 40, 0, 2, static_cast<int>(2.0f / 2 * 2500) + 1300},
        {100, 40, 1, 2, static_cast<int>(1.0f / 2 * 2500) + 1300},
        {0, 0, -1, 0, 1100 + 2500},  // no time limit: no time term, no NaN
    };
    for (const Case& c : cases) {
        MapSketch s = flat(50);
        for (int k = 0; k < c.checkPoints; ++k)
            s.objects.push_back({"checkpt" + std::to_string(k + 1), 10 + 10 * k, 11, {}});
        s.objects[1].properties = {
            {"count", "3"}, {"duration", std::to_string(c.duration)}, {"coins", "100"}};
        // The 3 stars and 100 coins the figures count, out of the hero's way.
        s.rows[1] = "***" + std::string(47, '.');
        s.rows[2] = std::string(50, 'c');
        s.rows[3] = std::string(50, 'c');
        ASSERT_TRUE(play(s));
        // A level without time (a map the checker refuses) is played with some; the score still
        // takes its figure as it stands.
        level->duration = c.duration;
        level->timeLeft = c.left;
        level->levelCoins = 30;
        level->kills = 2;
        level->starsCollected = 3;
        data->checkPoint = c.checkPoint;
        engine::SettingsStore::getInstance().removeKey("obtnxplvl1");
        level->updateScore();
        EXPECT_EQ(store("obtnxplvl1"), c.expected) << c.duration << "/" << c.checkPoint;
        EXPECT_EQ(store("timelvl1"), c.duration - c.left);
        // Never above the level's maximum, and a worse run keeps the better result.
        level->kills = 0;
        level->updateScore();
        EXPECT_EQ(store("obtnxplvl1"), c.expected);
        level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
        data->checkPoint = -1;
    }
    EXPECT_TRUE(logged("D/Game: duration: 100, remaining: 40"));
    EXPECT_TRUE(logged("D/Game: Obtain xp: 3800"));
}

TEST_F(Scoring, FinishingTheHighestOpenLevelUnlocksTheNextLevelOrWorld) {
    struct Case {
        int theme, level, curTheme, curLevel;
        int wantTheme, wantLevel;
    } cases[] = {
        {1, 3, 1, 3, 1, 4},
        {2, 16, 2, 16, 3, 1},
        {3, 1, 1, 16, 3, 1},  // an older level unlocks nothing
        {4, 23, 4, 23, 4, 24},
        {4, 24, 4, 24, 5, 1},
        {5, 15, 5, 15, 5, 16},
        // the last level of world 5 opens world 6, whose last level is the game's last
        {5, 16, 5, 16, 6, 1},
        {6, 15, 6, 15, 6, 16},
        {6, 16, 6, 16, 6, 16},
    };
    for (const Case& c : cases) {
        MapSketch s = flat(30);
        s.rows[11][5] = '*';
        data->theme = c.theme;
        data->level = c.level;
        data->curTheme = c.curTheme;
        data->curLevel = c.curLevel;
        const std::string file = MainScene1::mapFileName(c.curTheme, c.curLevel);
        if (file.find('/') != std::string::npos) std::system(("mkdir -p " + folder_ + "/snow").c_str());
        writeMap(file, s);
        engine::Scene* scene = MainScene1::scene();
        ASSERT_NE(scene, nullptr) << file;
        engine::Director::getInstance()->runWithScene(scene);
        for (engine::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<MainScene1*>(child)) level = found;
        level->retain();
        walkRight(40);
        EXPECT_EQ(level->state, 5);
        EXPECT_EQ(data->theme, c.wantTheme) << c.curTheme << "-" << c.curLevel;
        EXPECT_EQ(data->level, c.wantLevel) << c.curTheme << "-" << c.curLevel;
        EXPECT_EQ(store(gameData::levelKey("flaglvl", c.curTheme, c.curLevel)), 1);
        level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
    }
}

TEST_F(Scoring, HiddenBlockRewardsFallAndAreTakenWithTheirEffects) {
    struct Case {
        int tag;
        const char* picture;
    } cases[] = {{3, "coin2.png"}, {1, "bullet2.png"}, {2, "star2.png"}, {4, "life2.png"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(play(flat(30)));
        level->starsTotal = 0;
        level->openHidden(5 * 64, 4 * 64);  // r from seed 1 may draw nothing: set the reward directly
        if (!level->reward) level->reward = level->addGraphics(0, 0, "bullet2.png");
        level->reward->setTexture(c.picture);
        level->reward->setTag(c.tag);
        level->reward->setVisible(true);
        level->reward->setPosition(Vec2(5 * 64 + 32, 4 * 64));
        for (int i = 0; i < 30; ++i) level->update1(0.12f);  // falls onto the floor, slides left to the wall
        level->reward->setPosition(Vec2(2 * 64 + 40, 64 + 32));
        level->reward->setVisible(true);
        const int lives = data->lives, bullets = data->bullets;
        level->setPlayerPosition(Vec2(2 * 64 + 40, 64 + 40));
        EXPECT_FALSE(level->reward->isVisible());
        EXPECT_EQ(level->levelCoins, c.tag == 3 ? 10 : 0);
        EXPECT_EQ(data->credits, 500);  // a coin reward is not the coin balance
        EXPECT_EQ(data->bullets, bullets + (c.tag == 1 ? 1 : 0));
        EXPECT_EQ(data->lives, lives + (c.tag == 4 ? 1 : 0));
        EXPECT_EQ(level->starsCollected, c.tag == 2 ? 1 : 0);
        EXPECT_EQ(level->state, 1);  // with no stars to collect a star reward never ends the level
        EXPECT_EQ(level->xpTarget, 100);
        level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
    }
}

TEST_F(Scoring, CheckpointsArePassedOnceInOrderAndTheirFlagsChange) {
    MapSketch s = flat(40);
    s.rows[11][10] = 'f';
    s.rows[11][20] = 'f';
    s.objects.push_back({"checkpt1", 10, 11, {}});
    s.objects.push_back({"checkpt2", 20, 11, {}});
    ASSERT_TRUE(play(s));
    walkRight(40);
    EXPECT_EQ(data->checkPoint, 0);
    EXPECT_EQ(level->foregroundLayer->getTileGIDAt(Vec2(10, 11)), 20u);
    EXPECT_EQ(level->xpTarget, 50);
    send("left");
    for (int i = 0; i < 15; ++i) level->jumpHero();
    send("right");
    for (int i = 0; i < 15; ++i) level->jumpHero();
    EXPECT_EQ(level->xpTarget, 50);
    EXPECT_EQ(data->checkPoint, 0);
}

TEST_F(Scoring, TheClockStandsStillUnderADialogAndTimesOutWhilePlaying) {
    MapSketch s = flat(30);
    s.objects[1].properties = {{"count", "1"}, {"duration", "2"}, {"coins", "0"}};
    ASSERT_TRUE(play(s));
    data->bPaused = true;
    frames(200);
    EXPECT_EQ(level->timeLeft, 2);
    data->bPaused = false;
    frames(200);
    EXPECT_EQ(level->state, 6);
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(openDialog()->dialogType, 3);
}

TEST_F(Scoring, TheExperienceDisplayCountsUpByTens) {
    ASSERT_TRUE(play(flat(30)));
    level->xpShown = 99995;
    level->xpTarget = 100100;
    level->updateXP(0, 0, 0, false);
    EXPECT_EQ(level->xpLabel->getString(), "00100005");
    level->xpShown = 99980;
    level->updateXP(0, 0, 0, false);
    EXPECT_EQ(level->xpLabel->getString(), "00099990");
    level->updateXP(100, 100, 5, true);
    EXPECT_EQ(level->xpTarget, 100150);
}

}  // namespace
