#pragma once
// A TMX tile map as plain data: what the file says, checked and decoded, with no renderer behind it.
// The map nodes (TMXTiledMap, TMXLayer) are built from this; tests read it directly.
//
// Coordinates. Tile layers keep Tiled's order: gids[row * width + column], row 0 at the top.
// Object positions are converted to the level's frame, origin at the map's bottom-left corner, y up:
//   x' = x
//   y' = mapHeightInPixels - bottomEdge
// where bottomEdge is the object's bottom edge in Tiled's top-down frame: y + height for rectangles,
// ellipses and text (Tiled's y is their top edge), and y itself for tile objects (Tiled already puts a
// tile object's y at its bottom edge) and for points, polygons and polylines (height 0). So (x', y') is
// always the bottom-left corner of the object's box, the point the game's tile-centre rule expects.
// Polygon and polyline points stay relative to (x', y'), with their y negated to point up.
// Rotation is kept as Tiled gives it (degrees, clockwise, about Tiled's x, y) and not applied.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Value.h"

namespace engine {

// The four flag bits of a gid. They are kept in TmxTileLayer::gids and masked off for the tile number.
constexpr uint32_t kTmxFlippedHorizontally = 0x80000000u;
constexpr uint32_t kTmxFlippedVertically = 0x40000000u;
constexpr uint32_t kTmxFlippedDiagonally = 0x20000000u;
constexpr uint32_t kTmxRotatedHexagonal120 = 0x10000000u;
constexpr uint32_t kTmxFlagMask = 0xF0000000u;

constexpr uint32_t tmxTileNumber(uint32_t gid) {
    return gid & ~kTmxFlagMask;
}
constexpr uint32_t tmxFlags(uint32_t gid) {
    return gid & kTmxFlagMask;
}

// Bounds against absurd files: a layer of at most this many tiles, and this many tiles over all layers.
constexpr int64_t kTmxMaxTilesPerLayer = int64_t(1) << 22;
constexpr int64_t kTmxMaxTilesPerMap = int64_t(1) << 24;
constexpr int kTmxMaxDimension = 1 << 16;

struct TmxTile {
    int id = 0;  // local id within its tile set
    ValueMap properties;
    // Image-collection tile sets only: the tile's own picture (full path) and its size.
    std::string imagePath;
    int imageWidth = 0;
    int imageHeight = 0;
};

struct TmxTileset {
    uint32_t firstGid = 1;
    std::string name;
    std::string sourcePath;  // the .tsx file (full path), empty for a tile set embedded in the map
    int tileWidth = 0;
    int tileHeight = 0;
    int spacing = 0;
    int margin = 0;
    int columns = 0;
    int tileCount = 0;
    int tileOffsetX = 0;
    int tileOffsetY = 0;
    // The sheet (full path, resolved relative to the file that names it: the .tsx or the .tmx) and its
    // size in pixels. Empty for an image collection.
    std::string imagePath;
    int imageWidth = 0;
    int imageHeight = 0;
    // Tiles that carry properties or (image collections) their own picture, by local id. Ids of an
    // image collection may have gaps.
    std::map<int, TmxTile> tiles;

    bool isImageCollection() const { return imagePath.empty(); }
    // Whether the tile number belongs to this tile set and has a picture.
    bool containsGid(uint32_t tileNumber) const;
    const TmxTile* tileForGid(uint32_t tileNumber) const;
    // The tile's rectangle in the sheet (pixels, top-left origin); for image collections the whole
    // picture of the tile.
    void sourceRect(uint32_t tileNumber, int& x, int& y, int& width, int& height) const;
};

struct TmxTileLayer {
    std::string name;
    int width = 0;
    int height = 0;
    bool visible = true;
    float opacity = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int drawOrder = 0;  // position among all layers of the map, in file order
    ValueMap properties;
    std::vector<uint32_t> gids;  // width * height, row 0 at the top, flag bits kept

    uint32_t gidAt(int column, int row) const { return gids[size_t(row) * size_t(width) + size_t(column)]; }
};

enum class TmxObjectShape { Rectangle, Ellipse, Point, Polygon, Polyline, Text, Tile };

struct TmxObject {
    int id = 0;  // 0 when the file gives none (old maps)
    std::string name;
    std::string type;  // Tiled's "type" ("class" in newer files)
    TmxObjectShape shape = TmxObjectShape::Rectangle;
    float x = 0.0f;  // level frame: bottom-left corner, see the top of this file
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float rotation = 0.0f;
    uint32_t gid = 0;  // tile objects, flag bits kept
    bool visible = true;
    std::vector<std::pair<float, float>> points;  // polygons and polylines, relative, y up
    ValueMap properties;
};

struct TmxObjectGroup {
    std::string name;
    bool visible = true;
    float opacity = 1.0f;
    int drawOrder = 0;
    ValueMap properties;
    std::vector<TmxObject> objects;
};

struct TmxMap {
    std::string path;  // the file the map came from, as given to the parser (for messages)
    std::string orientation;
    int width = 0;  // in tiles
    int height = 0;
    int tileWidth = 0;  // in pixels (map units)
    int tileHeight = 0;
    ValueMap properties;
    std::vector<TmxTileset> tilesets;  // in increasing firstGid
    std::vector<TmxTileLayer> layers;
    std::vector<TmxObjectGroup> objectGroups;

    int pixelWidth() const { return width * tileWidth; }
    int pixelHeight() const { return height * tileHeight; }
    const TmxTileLayer* layer(const std::string& name) const;
    const TmxObjectGroup* objectGroup(const std::string& name) const;
    // The tile set that holds the tile number (flags already masked off), or null.
    const TmxTileset* tilesetForGid(uint32_t tileNumber) const;
    // The properties of a tile number, or null when the tile has none.
    const ValueMap* tileProperties(uint32_t tileNumber) const;
};

// An object's values as one property map: its own properties, then "name", "type", "x", "y", "width",
// "height" and "id" (and "gid" for a tile object), which win over properties of the same name (an
// empty type leaves a "type" property as it is).
ValueMap tmxObjectValues(const TmxObject& object);

// Either a map or the reason there is none. The message names the file and, where it applies, the
// layer or tile set: `level11.tmx: layer "meta": zlib data is truncated`.
struct TmxParseResult {
    std::optional<TmxMap> map;
    std::string error;

    bool ok() const { return map.has_value(); }
    explicit operator bool() const { return ok(); }
};

// The largest map or tile set file read: the game's maps are some 20 KiB, and a larger file is refused
// from its size before it is read (a map takes a few times its size in memory while it is parsed).
constexpr size_t kMaxTmxFileBytes = size_t(8) << 20;

// Reads a .tmx file by its full path; external tile sets, templates and pictures are found relative to it.
// A file that is missing gives "PATH: file not found"; one that cannot be read (too large, a FIFO, a
// device, a read error) "PATH: cannot be read: REASON".
TmxParseResult parseTmxFile(const std::string& path);
// Parses map text. Relative names inside (tile sets, pictures) are resolved against baseFolder;
// nameForErrors stands for the file in messages.
TmxParseResult parseTmxString(const std::string& xml, const std::string& baseFolder,
                              const std::string& nameForErrors);

}  // namespace engine
