// Building a level from its map: file names, objects into actors, checkpoints and messages, the maximum
// score, maps that cannot be played; and the tile queries every rule asks.
#include "engine/tmx/TMXLayer.h"
#include "tests/game/LevelFixture.h"

namespace {

using engine::Vec2;
using leveltest::flat;
using leveltest::LevelTest;
using leveltest::MapSketch;

TEST(LevelFiles, WorldFourLivesUnderSnow) {
    EXPECT_EQ(MainScene1::mapFileName(4, 3), "snow/snowlevel13.tmx");
    EXPECT_EQ(MainScene1::mapFileName(5, 3), "level53.tmx");
    EXPECT_EQ(MainScene1::mapFileName(2, 5), "level25.tmx");
}

TEST_F(LevelTest, ObjectsBecomeActorsInMapOrderAndSeriesStopAtAGap) {
    MapSketch s = flat(100);
    // Enemy 1 stands with enemy-path tiles two to its left and one to its right.
    s.rows[11] = std::string(10, '.') + "eeee" + std::string(86, '.');
    s.objects.push_back({"enemypos1", 12, 11, {}});
    s.objects.push_back({"enemypos2", 30, 11, {}});
    s.objects.push_back({"enemypos4", 40, 11, {}});  // after the gap: never read
    // A type 2 bird with three swing tiles to its right and one below; a type 1 bird.
    s.rows[5] = std::string(50, '.') + ".sss" + std::string(46, '.');
    s.rows[6] = std::string(50, '.') + "s" + std::string(49, '.');
    s.objects.push_back({"dragon1", 50, 5, {{"type", "2"}, {"orientation", "1"}}});
    s.objects.push_back({"dragon2", 70, 5, {{"type", "1"}}});
    s.objects.push_back({"msg1", 5, 11, {{"txt", "Hello"}}});
    s.objects.push_back({"checkpt1", 20, 11, {}});
    s.objects.push_back({"checkpt2", 60, 11, {}});
    s.objects[1].properties = {{"count", "5"}, {"duration", "90"}, {"coins", "10"}};
    s.rows[1] =
        std::string(80, '.') + "*****cccccccccc" + std::string(5, '.');  // the stars and coins counted
    ASSERT_TRUE(play(s));

    ASSERT_EQ(level->enemies.size(), 2u);
    EXPECT_EQ(level->enemies[0]->pathIndex, 2);
    EXPECT_EQ(level->enemies[0]->pathLength, 4);
    EXPECT_EQ(level->enemies[0]->getPosition(), Vec2(12 * 64 + 32, 64 + 32 - 8));
    EXPECT_EQ(level->enemies[1]->pathLength, 1);
    ASSERT_EQ(level->dragons.size(), 2u);
    EXPECT_EQ(level->dragons[0]->reachTiles, 3);
    EXPECT_EQ(level->dragons[0]->pathIndex, 1);
    EXPECT_EQ(level->dragons[0]->pathLength, 2);
    EXPECT_EQ(level->dragons[1]->reachTiles, 0);
    ASSERT_EQ(level->messages.size(), 1u);
    EXPECT_EQ(level->messages[0]->text, "Hello");
    EXPECT_EQ(level->messages[0]->tile, Vec2(5, 11));
    ASSERT_EQ(level->checkPoints.size(), 2u);
    EXPECT_EQ(level->checkPoints[1], Vec2(60 * 64 + 32, 64 + 32));
    EXPECT_EQ(level->enemyCount, 4);
    EXPECT_EQ(level->timeLeft, 90);
    // 100 columns x 10 + 10 coins x 50 + 4 enemies and birds x 100 + 5 stars x 200 + 2500.
    EXPECT_EQ(level->getMaxScore(), 1000 + 500 + 400 + 1000 + 2500);
    EXPECT_EQ(store("txplvl1"), 5400);
    EXPECT_TRUE(logged("D/Game: tmx file: level11.tmx"));
    EXPECT_TRUE(logged("D/Game: no more enemy pos"));
}

// Figures the map checker would refuse are taken within range at load, each with a warning.
TEST_F(LevelTest, FiguresOutOfRangeAreTakenWithinRangeAtLoad) {
    const struct {
        const char* count;
        const char* duration;
        const char* coins;
        int stars, time, coinsTotal;
        std::vector<std::string> warnings;
    } cases[] = {
        {"1", "100", "1", 1, 100, 1, {}},
        {"3",
         "0",
         "5",
         1,
         1,
         1,
         {"W/Game: object \"numstars\": \"count\" is 3; taken as 1",
          "W/Game: object \"numstars\": \"duration\" is 0; taken as 1",
          "W/Game: object \"numstars\": \"coins\" is 5; taken as 1"}},
        {"-2",
         "-30",
         "-1",
         0,
         1,
         0,
         {"W/Game: object \"numstars\": \"count\" is -2; taken as 0",
          "W/Game: object \"numstars\": \"duration\" is -30; taken as 1",
          "W/Game: object \"numstars\": \"coins\" is -1; taken as 0"}},
        {"1",
         "100000",
         "1",
         1,
         kMaxLevelSeconds,
         1,
         {"W/Game: object \"numstars\": \"duration\" is 100000; taken as 9999"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " " + c.duration + " " + c.coins);
        MapSketch s = flat(20);
        s.rows[5] = std::string(10, '.') + "*c" + std::string(8, '.');  // one star tile, one coin tile
        s.objects[1].properties = {{"count", c.count}, {"duration", c.duration}, {"coins", c.coins}};
        log.clear();
        ASSERT_TRUE(play(s));
        EXPECT_EQ(level->starsTotal, c.stars);
        EXPECT_EQ(level->timeLeft, c.time);
        EXPECT_EQ(level->coinsTotal, c.coinsTotal);
        for (const std::string& warning : c.warnings) EXPECT_TRUE(logged(warning)) << warning;
        int warned = 0;
        for (const std::string& line : log) warned += line.rfind("W/Game: object \"numstars\"", 0) == 0;
        EXPECT_EQ(warned, static_cast<int>(c.warnings.size()));
        level->release();
        level = nullptr;
        engine::Director::getInstance()->reset();
    }
}

// A sign's text longer than a sign shows is cut at load, with a warning that says how long it was.
TEST_F(LevelTest, ASignTextLongerThanASignShowsIsCutAtLoad) {
    MapSketch s = flat(20);
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "\xC3\xA9";  // two bytes each
    s.objects.push_back({"msg1", 5, 11, {{"txt", text}}});
    s.objects.push_back({"msg2", 7, 11, {{"txt", std::string(kMaxSignTextChars, 'x')}}});
    ASSERT_TRUE(play(s));
    ASSERT_EQ(level->messages.size(), 2u);
    EXPECT_EQ(level->messages[0]->text, text.substr(0, 2 * kMaxSignTextChars));
    EXPECT_EQ(level->messages[1]->text, std::string(kMaxSignTextChars, 'x'));
    EXPECT_TRUE(logged("W/Game: sign msg1: its text has 5000 characters; showing its first 300"));
}

TEST_F(LevelTest, TheHeroStartsOnTheStartTileOrHalfATileLeftOfTheReachedCheckpoint) {
    MapSketch s = flat(40);
    s.objects.push_back({"checkpt1", 10, 11, {}});
    s.objects.push_back({"checkpt2", 20, 11, {}});
    ASSERT_TRUE(play(s));
    // Tile centre plus the scale offset 7.8; the probe below reaches 5 under the start tile.
    EXPECT_FLOAT_EQ(level->heroSprite->getPositionX(), 2 * 64 + 32);
    EXPECT_FLOAT_EQ(level->heroSprite->getPositionY(), 64 + 32 + 7.8f);
    EXPECT_FLOAT_EQ(level->restOffset, 32 + 7.8f + 5);
    level->release();
    level = nullptr;

    data->checkPoint = 1;
    ASSERT_TRUE(play(s));
    EXPECT_EQ(level->heroSprite->getPosition(), Vec2(20 * 64, 64 + 32));
}

TEST_F(LevelTest, MapsThatCannotBePlayedGiveNoSceneAndSayWhy) {
    data->curLevel = 99;  // no such level is shipped
    EXPECT_EQ(MainScene1::scene(), nullptr);
    EXPECT_NE(MainScene1::lastError().find("level199.tmx"), std::string::npos);
    data->curLevel = 1;

    MapSketch s = flat(30);
    s.withObjects = false;
    EXPECT_EQ(play(s), nullptr);
    EXPECT_TRUE(logged("D/Game: tile map has no objects object layer"));
    EXPECT_NE(MainScene1::lastError().find("objects"), std::string::npos);
}

TEST_F(LevelTest, TileQueriesReadTheHiddenMarksAndNeverLeaveTheMap) {
    MapSketch s = flat(20);
    s.rows[10] = "..c*e s d m ^?......";
    s.rows[10].resize(20, '.');
    ASSERT_TRUE(play(s));
    const float top = 13 * 64;
    struct Case {
        float x, y;
        const char* mark;
        bool set;
    } cases[] = {
        {2 * 64 + 1, 2 * 64 + 1, "collectible", true},
        // A boundary belongs to the tile right of it and to the tile below it.
        {3 * 64, 3 * 64, "star", true},
        {3 * 64 - 0.01f, 3 * 64, "star", false},
        {3 * 64, 2 * 64, "star", false},
        {4 * 64 + 10, 2 * 64 + 10, "enemy", true},
        {12 * 64 + 10, 2 * 64 + 10, "ground", true},
        {-0.1f, 10, "platform", true},  // column 0 by truncation, inside
        {10, -1, "platform", false},    // below the map
    };
    for (const Case& c : cases)
        EXPECT_EQ(level->isPropertyAt(c.x, c.y, c.mark), c.set) << c.mark << " at " << c.x << "," << c.y;

    EXPECT_TRUE(level->isSwingMoveTile(6 * 64 + 5, 2 * 64 + 5));
    EXPECT_TRUE(level->isSwingMoveTile(8 * 64 + 5, 2 * 64 + 5));  // "dragon" counts as "swing"
    EXPECT_FALSE(level->isEnemyMoveTile(4 * 64 + 10, top + 1));   // just above the top edge
    EXPECT_FALSE(level->canMove(-0.1f, 100));
    EXPECT_FALSE(level->canMove(20 * 64, 100));
    EXPECT_FALSE(level->canMove(0, 10));  // the leftmost ground column
    EXPECT_TRUE(level->canMove(0, 100));
    EXPECT_TRUE(level->canMove(2 * 64 + 1, 2 * 64 + 1));  // a coin is not solid
}

TEST_F(LevelTest, AHiddenBlockOpensOnlyWhenHitFromBelowAndStaysSolid) {
    MapSketch s = flat(20);
    s.rows[8] = "....?...............";
    ASSERT_TRUE(play(s));
    const Vec2 block(4 * 64 + 10, 4 * 64 + 10);
    auto* fg = level->foregroundLayer;
    // From above (the probe below the hero) and from the side: blocked, still closed.
    level->heroSprite->setPosition(Vec2(block.x, block.y + 100));
    EXPECT_FALSE(level->canMove(block.x, block.y));
    EXPECT_EQ(fg->getTileGIDAt(Vec2(4, 8)), 9u);
    // From below: blocked, opened, bumped and a reward drawn (seed 1).
    level->heroSprite->setPosition(Vec2(block.x, block.y - 100));
    EXPECT_FALSE(level->canMove(block.x, block.y));
    EXPECT_EQ(fg->getTileGIDAt(Vec2(4, 8)), 8u);
    engine::Sprite* bumped = fg->getTileAt(Vec2(4, 8));
    ASSERT_NE(bumped, nullptr);
    frames(12);  // 0.2 s up
    EXPECT_NEAR(bumped->getPositionY(), 4 * 64 + 40, 4);
    frames(14);
    EXPECT_FLOAT_EQ(bumped->getPositionY(), 4 * 64);
    // Opened: still solid, never opened again.
    EXPECT_FALSE(level->canMove(block.x, block.y));
    EXPECT_EQ(fg->getTileGIDAt(Vec2(4, 8)), 8u);
}

}  // namespace
