#pragma once
// Level maps written by tests and benchmarks: TMX text on the game's own tile sets (from the built
// resources), 64-unit tiles, a "foreground" and a "meta" layer and the "objects" group.
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Tile numbers of the game's tile sets: the world's pictures from 1, the marks from 33.
enum LevelTile : int {
    tileEmpty = 0,
    tileGround = 2,
    tilePlatform = 6,
    tileHiddenBlock = 9,
    tileSpikes = 13,
    tileCoin = 16,
    tileBullet = 17,
    tileStar = 18,
    tileFlag = 19,
    tileSign = 21,
    markSolid = 33,
    markHiddenBlock = 34,
    markEnemyPath = 35,
    markSwingRange = 36,
    markDragonRange = 37,
    markMessageSign = 38,
    markCoinTile = 39,
    markBulletTile = 40,
    markStarTile = 41,
    markDeadly = 42,
};

// An object of the map, on a tile (column, row from the top): its bottom-left corner.
struct LevelMapObject {
    std::string name;
    int column = 0;
    int row = 0;
    std::vector<std::pair<std::string, std::string>> properties;
};

// The map's text: FOREGROUND and META hold WIDTH x HEIGHT tile numbers, row 0 at the top. Without
// objects (WITH_OBJECTS false) the map has no "objects" group at all.
inline std::string levelMapText(int width, int height, const std::vector<int>& foreground,
                                const std::vector<int>& meta, const std::vector<LevelMapObject>& objects,
                                bool withObjects = true) {
    const std::string gfx = std::string(PEMKO_RES_ROOT) + "/gfx/";
    auto csv = [width](const std::vector<int>& tiles) {
        std::string text;
        for (size_t i = 0; i < tiles.size(); ++i)
            text += std::to_string(tiles[i]) + (i + 1 < tiles.size() ? "," : "") +
                    ((i + 1) % static_cast<size_t>(width) == 0 ? "\n" : "");
        return text;
    };
    std::string t =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
        "renderorder=\"right-down\" width=\"" +
        std::to_string(width) + "\" height=\"" + std::to_string(height) +
        "\" tilewidth=\"64\" tileheight=\"64\">\n";
    t += " <tileset firstgid=\"1\" source=\"" + gfx + "tiles1.tsx\"/>\n";
    t += " <tileset firstgid=\"33\" source=\"" + gfx + "meta.tsx\"/>\n";
    for (const char* name : {"foreground", "meta"}) {
        t += " <layer name=\"" + std::string(name) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
             std::to_string(height) + "\">\n  <data encoding=\"csv\">\n" +
             csv(name[0] == 'f' ? foreground : meta) + "  </data>\n </layer>\n";
    }
    if (withObjects) {
        t += " <objectgroup name=\"objects\">\n";
        int id = 1;
        for (const LevelMapObject& o : objects) {
            t += "  <object id=\"" + std::to_string(id++) + "\" name=\"" + o.name + "\" x=\"" +
                 std::to_string(o.column * 64) + "\" y=\"" + std::to_string((o.row + 1) * 64) + "\">\n";
            if (!o.properties.empty()) {
                t += "   <properties>\n";
                for (const auto& [k, v] : o.properties)
                    t += "    <property name=\"" + k + "\" value=\"" + v + "\"/>\n";
                t += "   </properties>\n";
            }
            t += "   <point/>\n  </object>\n";
        }
        t += " </objectgroup>\n";
    }
    t += "</map>\n";
    return t;
}

}  // namespace testsupport
