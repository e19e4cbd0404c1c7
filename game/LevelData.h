#pragma once
// A level as plain data, read once from its map: the layers it plays on, what each tile of the "meta"
// layer marks, its figures and the objects it places, and the rules by which a map's points become
// tiles. Built on the engine's TMX data with no scene behind it, so the level screen and the level
// checker read a map the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Value.h"
#include "engine/tmx/TmxMap.h"

// The marks a tile of the "meta" layer can carry, one bit each. A mark is set when the tile's property
// of that name is "true".
enum TileMark : uint32_t {
    markPlatform = 1u << 0,  // solid
    markHidden = 1u << 1,    // a hidden block: solid, opened by a hit from below
    markMessage = 1u << 2,   // "msg": a sign with a message to read
    markCoin = 1u << 3,      // "collectible"
    markBullet = 1u << 4,
    markStar = 1u << 5,
    markGround = 1u << 6,  // deadly: a pit's floor, water, spikes
    markEnemy = 1u << 7,   // an enemy's path
    markSwing = 1u << 8,   // a bird's flight
    markDragon = 1u << 9,  // a bird's flight too
    // The tile has properties at all (marks or others); a tile without any leaves some state alone.
    markAnyProperty = 1u << 31,
};

// The mark of a property name ("platform" is markPlatform), or 0 for a name that is no mark.
uint32_t tileMarkNamed(const std::string& name);

// The marks of every tile number of a map, decoded from its tile sets' properties once.
class TileMarks {
public:
    TileMarks() = default;
    explicit TileMarks(const engine::TmxMap& map);

    // The marks of a gid (flag bits are ignored); 0 for a tile without properties.
    uint32_t of(uint32_t gid) const;

private:
    // Tile numbers below this are looked up by index, the rare larger ones by search.
    static constexpr uint32_t kDirect = 4096;
    std::vector<uint32_t> direct_;
    std::vector<std::pair<uint32_t, uint32_t>> beyond_;  // by tile number
};

// A numbered series of objects ("enemypos1", "enemypos2", …). A level reads 1, 2, … up to the first
// missing number, and at most LIMIT of them.
struct ObjectSeries {
    const char* prefix;
    int limit;
};
constexpr ObjectSeries kEnemySeries = {"enemypos", 69};
constexpr ObjectSeries kMessageSeries = {"msg", 49};
constexpr ObjectSeries kCheckPointSeries = {"checkpt", 49};
constexpr ObjectSeries kBirdSeries = {"dragon", 49};
constexpr ObjectSeries kObjectSeries[] = {kEnemySeries, kMessageSeries, kCheckPointSeries, kBirdSeries};

// The most characters of a sign's text a level shows: the sign's panel holds a few short lines. The
// level checker refuses a longer text; the level screen cuts it, with a warning.
constexpr size_t kMaxSignTextChars = 300;

// The longest level time the display has room for, in seconds.
constexpr int kMaxLevelSeconds = 9999;

// One object a level reads: the map's object, and its values as the level sees them (its properties,
// then its own name, type, x, y, … over them; see engine::tmxObjectValues).
struct LevelObject {
    const engine::TmxObject* object = nullptr;
    engine::ValueMap values;

    // The object's bottom-left corner in the level frame.
    engine::Vec2 point() const;
    engine::Value value(const char* name) const { return engine::valueOrEmpty(values, name); }
};

// How far an enemy may walk from its place: the "enemy" tiles in a row on either side of it.
struct EnemyPath {
    int left = 0;
    int right = 0;
};

// How far a bird flies from its place: the swing tiles in a row below and above it, and to its right
// (where a carrying bird takes the hero).
struct BirdFlight {
    int below = 0;
    int above = 0;
    int reach = 0;
};

class LevelData {
public:
    // The map must outlive the data.
    explicit LevelData(const engine::TmxMap& map);

    const engine::TmxMap& map() const { return *map_; }

    // What the level plays on; null where the map lacks it.
    const engine::TmxTileLayer* foreground = nullptr;
    const engine::TmxTileLayer* meta = nullptr;
    const engine::TmxObjectGroup* objects = nullptr;
    TileMarks marks;

    float tileW = 0.0f;
    float tileH = 0.0f;
    engine::Size mapSize;  // in tiles

    // The level's figures, from its "numstars" object (null when it has none): its stars, its time in
    // seconds and its coins.
    const engine::TmxObject* figures = nullptr;
    int starsTotal = 0;
    int duration = 0;
    int coinsTotal = 0;

    const engine::TmxObject* start = nullptr;
    std::vector<LevelObject> enemies;
    std::vector<LevelObject> messages;
    std::vector<LevelObject> checkPoints;
    std::vector<LevelObject> birds;

    // The objects a level reads of a series, in order.
    std::vector<LevelObject> series(const ObjectSeries& s) const;

    // --- where things are: tiles are (column, row from the top), points in the level frame --------
    // The tile a level point lies on. A boundary belongs to the tile right of it and to the tile below.
    engine::Vec2 tileAt(const engine::Vec2& point) const;
    // The tile an object at P stands for: the tile its bottom-left corner's tile-sized box mostly covers.
    engine::Vec2 objectTile(const engine::Vec2& p) const;
    engine::Vec2 tileCentre(const engine::Vec2& tile) const;
    bool inside(const engine::Vec2& tile) const;

    // The marks of the "meta" tile, as the map has it; 0 outside the map or where there is none.
    uint32_t marksAt(const engine::Vec2& tile) const;
    // How many tiles of the map carry any of MARKS.
    int countMarked(uint32_t marks) const;

    // Where an enemy walks and a bird flies, by the tiles as the map has them.
    EnemyPath enemyPath(const LevelObject& enemy) const;
    BirdFlight birdFlight(const LevelObject& bird) const;
    // Where an enemy placed by an object stands: 8 units below its tile's centre.
    engine::Vec2 enemyPlace(const LevelObject& enemy) const;
    // Whether an enemy may walk onto the point, and a bird fly there, with MARKS the marks of its tile.
    bool enemyMayWalk(const engine::Vec2& point, uint32_t marks) const;
    static bool birdMayFly(uint32_t marks) { return (marks & (markSwing | markDragon)) != 0; }

private:
    const engine::TmxMap* map_;
};
