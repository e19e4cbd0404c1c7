// The marks of the "meta" tiles, decoded once per tile number from the tile sets' properties.
#include <gtest/gtest.h>

#include <string>

#include "engine/tmx/TmxMap.h"
#include "game/LevelData.h"

namespace {

// Two tile sets; the second starts beyond the tile numbers kept in a table, as a map with a large
// first gid does.
const char* const kMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16">
 <tileset firstgid="1" name="meta" tilewidth="16" tileheight="16" tilecount="8" columns="4">
  <image source="tiles.png" width="64" height="32"/>
  <tile id="0"><properties><property name="platform" value="true"/></properties></tile>
  <tile id="1"><properties>
   <property name="swing" value="true"/><property name="dragon" value="true"/><property name="star" value="yes"/>
  </properties></tile>
  <tile id="2"><properties><property name="note" value="a sign"/></properties></tile>
 </tileset>
 <tileset firstgid="70000" name="far" tilewidth="16" tileheight="16" tilecount="8" columns="4">
  <image source="tiles.png" width="64" height="32"/>
  <tile id="3"><properties><property name="enemy" value="true"/></properties></tile>
 </tileset>
 <layer id="1" name="meta" width="2" height="1"><data encoding="csv">1,2</data></layer>
</map>)";

TEST(TileMarks, EachTileNumberCarriesTheMarksItsPropertiesSetTrue) {
    const engine::TmxParseResult parsed =
        engine::parseTmxString(kMap, std::string(PEMKO_SOURCE_DIR) + "/tests/tmx/fixtures", "marks.tmx");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const TileMarks marks(*parsed.map);
    struct Case {
        uint32_t gid;
        uint32_t marks;
    } cases[] = {
        {0, 0},
        {1, markAnyProperty | markPlatform},
        {1 | engine::kTmxFlippedHorizontally | engine::kTmxFlippedDiagonally, markAnyProperty | markPlatform},
        {2, markAnyProperty | markSwing | markDragon},  // "yes" is not "true"
        {3, markAnyProperty},                           // properties, but no mark among them
        {4, 0},                                         // a tile without properties
        {70003, markAnyProperty | markEnemy},
        {70002, 0},
        {9, 0},  // beyond every tile set
    };
    for (const Case& c : cases) EXPECT_EQ(marks.of(c.gid), c.marks) << c.gid;
    EXPECT_EQ(tileMarkNamed("collectible"), markCoin);
    EXPECT_EQ(tileMarkNamed("note"), 0u);
}

}  // namespace
