/*
 * Reads a TMX map once into marks, figures and object lists, then answers questions about places
 * on it by plain arithmetic. Tile set properties are first decoded to bit masks per tile number,
 * so later queries touch no strings. A query turns a level point (y up) into a tile (row down),
 * fetches that tile's gid from the meta layer and looks up its mask. The results point into the
 * map, which is only read.
 */
#include "game/LevelData.h"

#include <algorithm>
#include <cmath>

namespace {

struct NamedMark {
    const char* name;
    uint32_t mark;
};
// Serves both decoding and look-up by name. markAnyProperty has no entry, so tileMarkNamed cannot
// return it.
constexpr NamedMark kMarks[] = {
    {"platform", markPlatform}, {"hidden", markHidden}, {"msg", markMessage},   {"collectible", markCoin},
    {"bullet", markBullet},     {"star", markStar},     {"ground", markGround}, {"enemy", markEnemy},
    {"swing", markSwing},       {"dragon", markDragon},
};

uint32_t marksOfProperties(const engine::ValueMap& properties) {
    // Starting from this bit gives a tile with only unrelated properties a nonzero mask, distinct
    // from a tile with none.
    uint32_t marks = markAnyProperty;
    for (const NamedMark& m : kMarks)
        if (engine::valueOrEmpty(properties, m.name).asString() == "true") marks |= m.mark;
    return marks;
}

}  // namespace

uint32_t tileMarkNamed(const std::string& name) {
    for (const NamedMark& m : kMarks)
        if (name == m.name) return m.mark;
    return 0;
}

TileMarks::TileMarks(const engine::TmxMap& map) {
    for (const engine::TmxTileset& set : map.tilesets) {
        for (const auto& [id, tile] : set.tiles) {
            if (id < 0 || tile.properties.empty()) continue;
            // A tile set's ids count from its firstGid: with firstGid 101, id 4 is tile number
            // 105. The first test below catches a sum that wraps past 32 bits.
            const uint32_t number = set.firstGid + static_cast<uint32_t>(id);
            // Tile sets may overlap in a faulty map: the marks are those the map's own look-up finds.
            if (number < set.firstGid || map.tileProperties(number) != &tile.properties) continue;
            const uint32_t marks = marksOfProperties(tile.properties);
            if (number < kDirect) {
                // Grows only to the highest number met; the gaps are filled with 0, which reads as
                // no properties.
                if (direct_.size() <= number) direct_.resize(number + 1, 0);
                direct_[number] = marks;
            } else {
                beyond_.emplace_back(number, marks);
            }
        }
    }
    // The binary search in of() needs this order.
    std::sort(beyond_.begin(), beyond_.end());
}

uint32_t TileMarks::of(uint32_t gid) const {
    const uint32_t number = engine::tmxTileNumber(gid);
    if (number < direct_.size()) return direct_[number];
    if (number < kDirect) return 0;
    // Mark 0 makes the key sort no later than any entry with this number, so the search lands on
    // that entry if there is one.
    const auto it = std::lower_bound(beyond_.begin(), beyond_.end(), std::make_pair(number, uint32_t(0)));
    return it != beyond_.end() && it->first == number ? it->second : 0;
}

// --- the level's data --------------------------------------------------------------------------------

using engine::Vec2;

Vec2 LevelObject::point() const {
    return Vec2(object->x, object->y);
}

LevelData::LevelData(const engine::TmxMap& map) : map_(&map) {
    foreground = map.layer("foreground");
    meta = map.layer("meta");
    objects = map.objectGroup("objects");
    marks = TileMarks(map);
    tileW = static_cast<float>(map.tileWidth);
    tileH = static_cast<float>(map.tileHeight);
    mapSize = engine::Size(static_cast<float>(map.width), static_cast<float>(map.height));
    // Without an object group the figures stay 0 and the lists empty.
    if (!objects) return;
    for (const engine::TmxObject& o : objects->objects) {
        // The first object of a name wins; later duplicates are ignored.
        if (!figures && o.name == "numstars") figures = &o;
        if (!start && o.name == "start") start = &o;
    }
    if (figures) {
        const engine::ValueMap values = engine::tmxObjectValues(*figures);
        starsTotal = engine::valueOrEmpty(values, "count").asInt();
        duration = engine::valueOrEmpty(values, "duration").asInt();
        coinsTotal = engine::valueOrEmpty(values, "coins").asInt();
    }
    enemies = series(kEnemySeries);
    messages = series(kMessageSeries);
    checkPoints = series(kCheckPointSeries);
    birds = series(kBirdSeries);
}

// With msg1, msg2 and msg4 in the map, the result holds two entries, since the missing msg3 ends
// the series. Objects may stand in the map in any order.
std::vector<LevelObject> LevelData::series(const ObjectSeries& s) const {
    std::vector<LevelObject> out;
    if (!objects) return out;
    for (int i = 1; i <= s.limit; ++i) {
        const std::string name = s.prefix + std::to_string(i);
        const engine::TmxObject* found = nullptr;
        for (const engine::TmxObject& o : objects->objects) {
            if (o.name == name) {
                found = &o;
                break;
            }
        }
        if (!found) break;
        out.push_back({found, engine::tmxObjectValues(*found)});
    }
    return out;
}

Vec2 LevelData::tileAt(const Vec2& point) const {
    // Rows count from the top, so y is flipped first: with 10 rows of 32, y = 300 gives 20 / 32,
    // row 0.
    return Vec2(std::trunc(point.x / tileW), std::trunc((mapSize.height * tileH - point.y) / tileH));
}

Vec2 LevelData::objectTile(const Vec2& p) const {
    // Adding half a tile before truncating rounds to the nearest tile: with width 32, x = 10 gives
    // column 0 and x = 20 gives column 1.
    return Vec2(std::trunc((p.x + tileW / 2) / tileW),
                std::trunc((mapSize.height * tileH - (p.y + tileH / 2)) / tileH));
}

Vec2 LevelData::tileCentre(const Vec2& tile) const {
    // Undoes the flip of tileAt: with 10 rows of 32, row 0 has its centre at y = 304.
    return Vec2(tile.x * tileW + tileW / 2, (mapSize.height - tile.y) * tileH - tileH + tileH / 2);
}

bool LevelData::inside(const Vec2& tile) const {
    return tile.x >= 0 && tile.y >= 0 && tile.x < mapSize.width && tile.y < mapSize.height;
}

uint32_t LevelData::marksAt(const Vec2& tile) const {
    // The bounds are tested before the gid is read, so callers may pass tiles off the map.
    if (!meta || !inside(tile)) return 0;
    const uint32_t gid = meta->gidAt(static_cast<int>(tile.x), static_cast<int>(tile.y));
    return gid == 0 ? 0 : marks.of(gid);
}

int LevelData::countMarked(uint32_t wanted) const {
    int n = 0;
    for (int r = 0; r < static_cast<int>(mapSize.height); ++r)
        for (int c = 0; c < static_cast<int>(mapSize.width); ++c)
            n += (marksAt(Vec2(static_cast<float>(c), static_cast<float>(r))) & wanted) != 0;
    return n;
}

bool LevelData::enemyMayWalk(const Vec2& point, uint32_t marksThere) const {
    // Truncation toward zero would still give row 0 for a point less than a tile above the map;
    // the height test rejects it.
    if (point.x > mapSize.width * tileW || point.y > mapSize.height * tileH) return false;
    return (marksThere & markEnemy) != 0;
}

Vec2 LevelData::enemyPlace(const LevelObject& enemy) const {
    Vec2 at = tileCentre(objectTile(enemy.point()));
    at.y -= 8;
    return at;
}

// Probes one tile at a time outward from the enemy's place, whose own tile is not tested. An enemy
// on column 5 with marked columns 3, 4 and 6 gets left 2 and right 1. The loops end because
// marksAt gives 0 off the map.
EnemyPath LevelData::enemyPath(const LevelObject& enemy) const {
    if (!(tileW > 0 && tileH > 0)) return {};
    const Vec2 at = enemyPlace(enemy);
    auto walkable = [this](const Vec2& p) { return enemyMayWalk(p, marksAt(tileAt(p))); };
    EnemyPath path;
    while (walkable(Vec2(at.x - static_cast<float>(path.left + 1) * tileW, at.y))) ++path.left;
    while (walkable(Vec2(at.x + static_cast<float>(path.right + 1) * tileW, at.y))) ++path.right;
    return path;
}

// Probes like enemyPath, but from the object's point moved by half a tile, without the 8-unit
// drop. Every step is tileW long, the vertical ones too, so all three counts are in tile widths.
BirdFlight LevelData::birdFlight(const LevelObject& bird) const {
    if (!(tileW > 0 && tileH > 0)) return {};
    const Vec2 p = bird.point();
    const float px = p.x + tileW / 2;
    const float py = p.y + tileH / 2;
    auto flyable = [this](float x, float y) { return birdMayFly(marksAt(tileAt(Vec2(x, y)))); };
    BirdFlight flight;
    while (flyable(px, py - static_cast<float>(flight.below + 1) * tileW)) ++flight.below;
    while (flyable(px, py + static_cast<float>(flight.above + 1) * tileW)) ++flight.above;
    while (flyable(px + static_cast<float>(flight.reach + 1) * tileW, py)) ++flight.reach;
    return flight;
}
