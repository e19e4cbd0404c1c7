#pragma once
// A level as plain data, read once from its map: what each tile of the "meta" layer marks. Built on the
// engine's TMX data, with no scene behind it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
