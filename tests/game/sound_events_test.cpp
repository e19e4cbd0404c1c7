// The level screen names what happens, and each event is heard: one small scene per event, the
// effect's name as the log has it.
#include <functional>

#include "engine/base/Random.h"
#include "engine/scene/Sprite.h"
#include "game/ExitLayer.h"
#include "game/HudLayer.h"
#include "tests/game/LevelFixture.h"

namespace {

using engine::Vec2;
using leveltest::flat;
using leveltest::LevelTest;
using leveltest::MapSketch;

// Each scene sends input or calls the level directly, steps it by hand without a running main
// loop, and then reads the sounds back from the log. The stepping helpers are all capped, so a
// scene that goes wrong ends in a failed comparison and not in an endless loop.
class LevelSounds : public LevelTest {
protected:
    // Steps until vState is -1 and jumpCount is 0, the state the scenes start from. It gives up
    // silently after 400 steps.
    void settle() {
        for (int n = 0; n < 400 && (level->vState != -1 || level->jumpCount != 0); ++n) level->jumpHero();
    }
    // Stops as soon as state leaves 1, so a lost life or a finished level is not stepped any
    // further.
    void walkRight(int steps) {
        send("right");
        for (int i = 0; i < steps && level->state == 1; ++i) level->jumpHero();
    }
    // Looks only at the scene's direct children and gives null when no dialog is among them.
    ExitLayer* openDialog() const {
        for (engine::Node* child : level->getScene()->getChildren())
            if (auto* dialog = dynamic_cast<ExitLayer*>(child)) return dialog;
        return nullptr;
    }
    // The names of the effects heard since the log was last cleared.
    std::vector<std::string> heard() const {
        std::vector<std::string> names;
        // The prefix is 9 characters long. In "D/Sound: coin, frame 7" the text ", frame" starts
        // at 13, so 13 - 9 = 4 characters are kept: "coin". Lines with other tags or priorities
        // are passed over.
        for (const std::string& line : log)
            if (line.rfind("D/Sound: ", 0) == 0) names.push_back(line.substr(9, line.find(", frame") - 9));
        return names;
    }
};

TEST_F(LevelSounds, EveryEventOfPlayIsHeard) {
    // A floor with, from the start on column 2: a coin, a bullet, a star, a checkpoint flag, an
    // enemy's run and a spike; a second star keeps the level going.
    MapSketch things = flat(40);
    // The columns must agree with the objects below: the flag 'f' is on column 8 like checkpt1,
    // and enemypos1 on column 15 is the middle of the 'e' run from 14 to 16.
    things.rows[11] = "....cb*.f.....eee..........*............";
    things.rows[12][24] = '^';
    things.objects.push_back({"checkpt1", 8, 11, {}});
    things.objects.push_back({"enemypos1", 15, 11, {}});
    // Index 1 is an object that flat() has already placed, as shortClock sets the same one without
    // adding any. The objects pushed above come after it.
    things.objects[1].properties = {{"count", "2"}, {"duration", "100"}, {"coins", "0"}};
    MapSketch bird = flat(40);
    bird.rows[10] = std::string(10, '.') + "ssss" + std::string(26, '.');
    bird.objects.push_back({"dragon1", 10, 10, {{"type", "2"}}});
    MapSketch lastStar = flat(30);
    lastStar.rows[11][5] = '*';
    MapSketch shortClock = flat(30);
    shortClock.objects[1].properties = {{"count", "1"}, {"duration", "11"}, {"coins", "0"}};
    MapSketch spike = flat(30);
    spike.rows[12][6] = '^';

    struct Row {
        const char* what;
        const MapSketch* map;
        // Run only after the loop has built the row's level. The lambdas read the level member at
        // that moment, so they act on the new level and not on the one present when the table was
        // made.
        std::function<void()> act;
        std::vector<std::string> expected;  // in order, every effect heard
    } rows[] = {
        {"a jump, then its landing",
         &things,
         [&] {
             send("jumpa");
             settle();
         },
         {"jump", "land"}},
        {"a held jump carried higher",
         &things,
         [&] {
             send("jumpa");
             level->jumpHero();
             // Set by hand, so that the second "jumpa" arrives while the touch counts as held. The
             // scene ends in the air, hence no landing in its list.
             level->hud->touchHeld = true;
             send("jumpa");
         },
         {"jump", "long jump"}},
        {"a coin, a bullet, a star, a checkpoint",
         &things,
         [&] {
             send("right");
             // Ends on the flag at column 8, after the coin, bullet and star on columns 4, 5 and
             // 6. That gives the order of the expected list.
             for (int i = 0; i < 200 && data->checkPoint < 0; ++i) level->jumpHero();
         },
         {"coin", "bullet", "star", "checkpoint"}},
        {"a shot", &things, [&] { send("shoot"); }, {"shoot"}},
        {"an enemy stomped",
         &things,
         [&] {
             // x is 15 * 64 + 32 = 992, the middle of the enemy's run. Together with the two
             // fields set below, a single step is enough for the stomp.
             level->hero->setPosition(15 * 64 + 32, 64 + 32 + 7.8f + 40);
             level->onEnemyTile = true;
             level->vState = 1;
             level->jumpHero();
         },
         {"enemy stomped"}},
        {"an enemy shot",
         &things,
         [&] {
             // Column 12 is two columns short of the enemy's run, which starts at 14.
             level->hero->setPosition(12 * 64 + 32, level->heroSprite->getPositionY());
             level->heroSprite->setFlippedX(true);
             send("shoot");
             for (int i = 0; i < 30 && !level->shots.empty(); ++i) level->updateBullet();
         },
         {"shoot", "enemy shot"}},
        {"a life lost on a spike", &spike, [&] { walkRight(60); }, {"hero hurt"}},
        {"the last life lost",
         &spike,
         [&] {
             // Overrides the 2 lives the loop gives every row, so the same spike now ends the
             // level.
             data->lives = 0;
             walkRight(60);
         },
         {"level failed"}},
        {"a hidden block opened, its reward out",
         &things,
         [&] {
             // The reward is drawn at random: a seed whose first draw gives a coin (under 20 of 100).
             uint32_t seed = 1;
             for (;; ++seed) {
                 engine::seedRandom(seed);
                 if (engine::randomUInt32() % 100 <= 19) break;
             }
             // The trial draw has used up the seed's first number. Seeding again makes
             // openHidden() start from that same number.
             engine::seedRandom(seed);
             level->openHidden(5 * 64, 4 * 64);
         },
         {"hidden block", "reward"}},
        {"a bird mounted",
         &bird,
         [&] {
             Dragon* d = level->dragons[0];
             level->hero->setPosition(d->getPosition().x, d->getPosition().y);
             level->processDragon();
         },
         {"bird"}},
        {"the clock's last seconds, then time's up",
         &shortClock,
         [&] {
             // Twelve calls of one second, one more than the duration of 11, must give just eleven
             // sounds: ten ticks and one "time up".
             for (int i = 0; i < 12; ++i) level->gameTimeUpdate(1.0f);
         },
         {"tick", "tick", "tick", "tick", "tick", "tick", "tick", "tick", "tick", "tick", "time up"}},
        {"the last star", &lastStar, [&] { walkRight(40); }, {"star", "level complete"}},
        {"a bullet bought",
         &things,
         [&] {
             level->addBulletCallback(nullptr);
             // Without a dialog nothing is bought, and the missing "bullet bought" fails the row.
             if (ExitLayer* dialog = openDialog()) dialog->buybulletCallback(nullptr);
         },
         {"dialog", "bullet bought"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one data object and change it, so these values are set again before each
        // level is built.
        data->lives = 2;
        data->bPaused = false;
        data->credits = 500;
        // The old level goes first, then the director is reset, and only then does play() build
        // the next one.
        if (level) level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
        ASSERT_TRUE(play(*row.map));
        settle();
        // Drops the sounds of loading and of the first landing, which belong to no row.
        log.clear();
        row.act();
        std::vector<std::string> got = heard();
        // Only the first of a run of landings matters here: walking over a tile edge can land too.
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [&](const std::string& n) {
                                     // Landings are removed only from rows that do not list
                                     // "land"; the first row keeps its own.
                                     return n == "land" && std::find(row.expected.begin(), row.expected.end(),
                                                                     "land") == row.expected.end();
                                 }),
                  got.end());
        EXPECT_EQ(got, row.expected);
    }
}

}  // namespace
