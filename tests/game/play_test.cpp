// Play as the player meets it: the level standing still under its dialogs, the walk keys held through
// dialogs and restarts, what is saved when a level is left unfinished, the clock's last second and the
// enemies' patrols.
#include <functional>
#include <set>

#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/ExitLayer.h"
#include "game/HudLayer.h"
#include "tests/game/LevelFixture.h"

namespace {

using engine::KeyCode;
using engine::Vec2;
using leveltest::flat;
using leveltest::LevelTest;
using leveltest::MapSketch;

class Play : public LevelTest {
protected:
    float heroX() const { return level->heroSprite->getPositionX(); }
    ExitLayer* openDialog() const {
        for (engine::Node* child : level->getScene()->getChildren())
            if (auto* dialog = dynamic_cast<ExitLayer*>(child)) return dialog;
        return nullptr;
    }
    int dialogsOpen() const {
        int n = 0;
        for (engine::Node* child : level->getScene()->getChildren())
            n += dynamic_cast<ExitLayer*>(child) != nullptr;
        return n;
    }
    void press(KeyCode key) { engine::Director::getInstance()->dispatchKeyPressed(key); }
    void release(KeyCode key) { engine::Director::getInstance()->dispatchKeyReleased(key); }
    // A flat floor with a row of coins ahead of the hero and a sign at his start.
    MapSketch coinRun() {
        MapSketch s = flat(60);
        s.rows[11] = "..m" + std::string(40, 'c') + std::string(17, '.');
        s.objects.push_back({"msg1", 2, 11, {{"txt", "Mind the gap"}}});
        s.objects[1].properties = {{"count", "1"}, {"duration", "3"}, {"coins", "40"}};
        return s;
    }
};

// Every dialog that opens over play stops it: the hero held walking right neither walks nor collects,
// a jump under way hangs where it is, the clock waits (no time-out dialog opens over the message), and
// a touch on the pad walks nobody. When the dialog closes with the key still down he walks on; with
// the key let go under the dialog he stands.
TEST_F(Play, TheLevelStandsStillUnderEachOfItsDialogs) {
    struct Case {
        const char* name;
        std::function<void(MainScene1*)> open;
        std::function<void(ExitLayer*)> close;
    } cases[] = {
        {"pause, then Continue", [](MainScene1* l) { l->pauseCallback(nullptr); },
         [](ExitLayer* d) { d->noCallback(nullptr); }},
        {"a sign's message, then OK", [](MainScene1* l) { l->readCallback(nullptr); },
         [](ExitLayer* d) { d->msgCloseCallback(nullptr); }},
        {"buying a bullet, then No", [](MainScene1* l) { l->addBulletCallback(nullptr); },
         [](ExitLayer* d) { d->msgCloseCallback(nullptr); }},
        {"the Back key's quit dialog, then No", [](MainScene1* l) { l->showGameOver(ExitLayer::dialogQuit); },
         [](ExitLayer* d) { d->noCallback(nullptr); }},
    };
    for (bool keyHeldThrough : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keyHeldThrough ? ", Right held" : ", Right let go"));
            data->credits = 500;
            data->bPaused = false;
            ASSERT_TRUE(play(coinRun()));
            press(KeyCode::KEY_RIGHT_ARROW);
            frames(4);
            press(KeyCode::KEY_SPACE);
            frames(3);
            const int jumpCount = level->jumpCount, jumpStep = level->jumpStep, credits = data->credits;
            ASSERT_NE(jumpCount, 0);
            const float x = heroX(), y = level->heroSprite->getPositionY();
            const int time = level->timeLeft;
            c.open(level);
            ASSERT_TRUE(data->bPaused);
            ASSERT_EQ(dialogsOpen(), 1);
            // The left walk button's centre lies outside every dialog's panel.
            const Vec2 left = level->hud->leftButton->getPosition();
            engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::BEGAN,
                                                             {{5, left.x, 800 - left.y}});
            frames(300);  // five seconds: past the level's time and any restart
            EXPECT_EQ(heroX(), x);
            EXPECT_EQ(level->heroSprite->getPositionY(), y);
            EXPECT_EQ(level->jumpCount, jumpCount);
            EXPECT_EQ(level->jumpStep, jumpStep);
            EXPECT_EQ(data->credits, credits);
            EXPECT_EQ(level->timeLeft, time);
            EXPECT_EQ(level->state, 1);
            EXPECT_EQ(dialogsOpen(), 1);
            engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::ENDED,
                                                             {{5, left.x, 800 - left.y}});
            release(KeyCode::KEY_SPACE);
            if (!keyHeldThrough) release(KeyCode::KEY_RIGHT_ARROW);
            ASSERT_EQ(dialogsOpen(), 1);
            c.close(openDialog());
            EXPECT_FALSE(data->bPaused);
            frames(90);  // the jump lands; walking on he picks up coins again
            if (keyHeldThrough) {
                EXPECT_GT(heroX(), x + 100);
                EXPECT_GT(data->credits, credits);
            } else {
                EXPECT_EQ(level->direction, 0);
                EXPECT_LT(heroX(), x + 40);  // at most the little speed left after a stop
            }
            release(KeyCode::KEY_RIGHT_ARROW);
            level->release();
            level = nullptr;
            engine::Director::getInstance()->reset();
        }
    }
}

// A finger put on a walk button under the dialog counts when play goes on, as one held through it
// does. (Keys pressed under a dialog work the dialog's buttons.)
TEST_F(Play, AWalkButtonTouchedUnderADialogWalksWhenItCloses) {
    ASSERT_TRUE(play(coinRun()));
    frames(2);
    level->pauseCallback(nullptr);
    const Vec2 left = level->hud->leftButton->getPosition();
    engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::BEGAN, {{0, left.x, 800 - left.y}});
    frames(10);
    EXPECT_EQ(level->direction, 0);
    openDialog()->noCallback(nullptr);
    EXPECT_EQ(level->direction, 1);
    engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::ENDED, {{0, left.x, 800 - left.y}});
    EXPECT_EQ(level->direction, 0);
}

// Holding both walk keys and letting one go walks the other way, by keys and by fingers alike.
TEST_F(Play, LettingGoOfOneOfTwoWalkKeysWalksTheOtherWay) {
    ASSERT_TRUE(play(flat(60)));
    frames(2);
    press(KeyCode::KEY_RIGHT_ARROW);
    press(KeyCode::KEY_LEFT_ARROW);
    EXPECT_EQ(level->direction, 1);
    release(KeyCode::KEY_LEFT_ARROW);
    EXPECT_EQ(level->direction, 2);
    const float x = heroX();
    frames(20);
    EXPECT_GT(heroX(), x);
    const Vec2 left = level->hud->leftButton->getPosition();
    engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::BEGAN, {{0, left.x, 800 - left.y}});
    EXPECT_EQ(level->direction, 1);
    release(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(level->direction, 1);
    engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::ENDED, {{0, left.x, 800 - left.y}});
    EXPECT_EQ(level->direction, 0);
}

// The hero lost with Right still held starts again walking; the lives label shows the lost life at
// once.
TEST_F(Play, AfterALostLifeTheHeldWalkKeyWalksAndTheLivesShowAtOnce) {
    MapSketch s = flat(60);
    s.rows[12][8] = '^';
    ASSERT_TRUE(play(s));
    frames(2);
    EXPECT_EQ(level->livesLabel->getString(), "x2");
    press(KeyCode::KEY_RIGHT_ARROW);
    for (int i = 0; i < 200 && level->state == 1; ++i) frames(1);
    ASSERT_EQ(level->state, 3);
    EXPECT_EQ(data->lives, 1);
    EXPECT_EQ(level->livesLabel->getString(), "x1");
    frames(155);  // the restart, 2.5 s later
    ASSERT_EQ(level->state, 1);
    const float start = heroX();
    frames(10);
    EXPECT_EQ(level->direction, 2);
    EXPECT_GT(heroX(), start);
    release(KeyCode::KEY_RIGHT_ARROW);
}

// A coin is in the store the moment it is picked up, whether the level is then quit or lost.
TEST_F(Play, ACoinPickedUpIsStoredWhenTheLevelIsLeftUnfinished) {
    const struct {
        const char* name;
        std::function<void(MainScene1*)> leave;
    } endings[] = {
        {"quit", [](MainScene1* l) { l->showGameOver(ExitLayer::dialogQuit); }},
        {"lost",
         [](MainScene1* l) {
             gameData::getData()->lives = 0;
             l->heroLost();
         }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        data->credits = 500;
        data->lives = 2;
        data->bPaused = false;
        MapSketch s = flat(60);
        s.rows[11][4] = 'c';
        ASSERT_TRUE(play(s));
        send("right");
        for (int i = 0; i < 8; ++i) level->jumpHero();
        ASSERT_EQ(data->credits, 505);
        ending.leave(level);
        ExitLayer* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("credits"), 505);
        level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
    }
}

// A level of N seconds is still played after N ticks of its clock and times out at the next one.
TEST_F(Play, TheClockTimesOutAtTheTickAfterItsLastSecond) {
    for (int duration : {1, 2, 5}) {
        SCOPED_TRACE(duration);
        data->bPaused = false;
        MapSketch s = flat(30);
        s.objects[1].properties = {{"count", "1"}, {"duration", std::to_string(duration)}, {"coins", "0"}};
        ASSERT_TRUE(play(s));
        for (int tick = 0; tick < duration; ++tick) level->gameTimeUpdate(1.0f);
        EXPECT_EQ(level->state, 1);
        EXPECT_EQ(level->timeLabel->getString(), "Time: 0");
        EXPECT_EQ(openDialog(), nullptr);
        level->gameTimeUpdate(1.0f);
        EXPECT_EQ(level->state, 6);
        ASSERT_NE(openDialog(), nullptr);
        EXPECT_EQ(openDialog()->dialogType, ExitLayer::dialogTimeOut);
        level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
    }
}

// An enemy on a run of k enemy tiles, wherever on it he starts, walks over exactly those tiles and
// turns at both ends, whether the run ends at a wall or at a gap.
TEST_F(Play, AnEnemyPatrolsExactlyItsRunOfTiles) {
    const struct { int length, start; } cases[] = {{1, 0}, {2, 0}, {2, 1}, {3, 1}, {5, 0}, {5, 4}, {5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("run of " + std::to_string(c.length) + " from " + std::to_string(c.start));
        MapSketch s = flat(40);
        // A wall left of the run, a gap in the floor right of it.
        const int first = 10;
        s.rows[11][first - 1] = '#';
        for (int i = 0; i < c.length; ++i) s.rows[11][static_cast<size_t>(first + i)] = 'e';
        s.rows[12][static_cast<size_t>(first + c.length)] = '.';
        s.objects.push_back({"enemypos1", first + c.start, 11, {}});
        ASSERT_TRUE(play(s));
        Enemy1* enemy = level->enemies.at(0);
        std::set<int> visited;
        std::vector<int> columns;
        for (int step = 0; step < 4 * c.length + 4; ++step) {
            const int column = static_cast<int>(enemy->findNextPos().x / 64);
            columns.push_back(column);
            visited.insert(column);
        }
        std::set<int> run;
        for (int i = 0; i < c.length; ++i) run.insert(first + i);
        EXPECT_EQ(visited, run);
        // Turns at both ends: each end tile is followed by a step back inside (or a stay on a one-tile run).
        for (size_t i = 1; i + 1 < columns.size(); ++i) {
            if (columns[i] == first && c.length > 1) EXPECT_EQ(columns[i + 1], first + 1) << i;
            if (columns[i] == first + c.length - 1 && c.length > 1)
                EXPECT_EQ(columns[i + 1], first + c.length - 2) << i;
        }
        level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
    }
}

}  // namespace
