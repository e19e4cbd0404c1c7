#include "game/LevelData.h"

#include <algorithm>

namespace {

struct NamedMark {
    const char* name;
    uint32_t mark;
};
constexpr NamedMark kMarks[] = {
    {"platform", markPlatform}, {"hidden", markHidden}, {"msg", markMessage},   {"collectible", markCoin},
    {"bullet", markBullet},     {"star", markStar},     {"ground", markGround}, {"enemy", markEnemy},
    {"swing", markSwing},       {"dragon", markDragon},
};

uint32_t marksOfProperties(const engine::ValueMap& properties) {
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
            const uint32_t number = set.firstGid + static_cast<uint32_t>(id);
            // Tile sets may overlap in a faulty map: the marks are those the map's own look-up finds.
            if (number < set.firstGid || map.tileProperties(number) != &tile.properties) continue;
            const uint32_t marks = marksOfProperties(tile.properties);
            if (number < kDirect) {
                if (direct_.size() <= number) direct_.resize(number + 1, 0);
                direct_[number] = marks;
            } else {
                beyond_.emplace_back(number, marks);
            }
        }
    }
    std::sort(beyond_.begin(), beyond_.end());
}

uint32_t TileMarks::of(uint32_t gid) const {
    const uint32_t number = engine::tmxTileNumber(gid);
    if (number < direct_.size()) return direct_[number];
    if (number < kDirect) return 0;
    const auto it = std::lower_bound(beyond_.begin(), beyond_.end(), std::make_pair(number, uint32_t(0)));
    return it != beyond_.end() && it->first == number ? it->second : 0;
}
