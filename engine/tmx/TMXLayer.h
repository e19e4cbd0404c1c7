#pragma once
// One tile layer of a map, as a node. Its content is the layer's area in map units, with the origin at
// the bottom-left corner; tile coordinates are (column, row) with row 0 at the top.
//
// It draws only the tiles that fall in the visible area of the screen, so a long level costs what the
// screen shows. A tile can be turned into a sprite of its own (getTileAt): the sprite is a child of the
// layer, drawn instead of the tile, and can be moved by actions; it goes away when the tile is removed
// or replaced.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Value.h"
#include "engine/scene/Node.h"
#include "engine/tmx/TmxMap.h"

namespace engine {

class Sprite;
class Texture2D;

class TMXLayer : public Node {
public:
    // The layer's data is copied; the map (tile sets) is shared with the map node.
    static TMXLayer* create(const std::shared_ptr<const TmxMap>& map, const TmxTileLayer& layer);

    const std::string& getLayerName() const { return layerName_; }
    // In tiles.
    Size getLayerSize() const { return Size(float(width_), float(height_)); }
    Size getMapTileSize() const { return Size(float(tileWidth_), float(tileHeight_)); }
    const ValueMap& getProperties() const { return properties_; }
    Value getProperty(const std::string& name) const { return valueOrEmpty(properties_, name); }

    // The tile number at (column, row), without the flag bits; 0 for no tile and outside the layer.
    // flags, when given, receives the flag bits.
    uint32_t getTileGIDAt(const Vec2& tileCoord, uint32_t* flags = nullptr) const;
    // Sets the tile (the gid may carry flag bits). A tile number that no tile set holds is refused
    // with a log line. The tile's sprite, if one was made, is removed.
    void setTileGID(uint32_t gid, const Vec2& tileCoord);
    void removeTileAt(const Vec2& tileCoord);
    // The sprite of the tile, made on first request; null for an empty tile or outside the layer.
    // It covers exactly the pixels the tile covered. Its anchor is (0, 0) and its position the
    // bottom-left corner of the tile's picture; flips use the sprite's flips, except a diagonal flip,
    // which is a quarter turn with mirrored scales (its position is then where the picture's own
    // origin corner lands).
    Sprite* getTileAt(const Vec2& tileCoord);
    // The bottom-left corner of the tile's cell in the layer's space.
    Vec2 getPositionAt(const Vec2& tileCoord) const;

    void draw(Renderer& renderer, const AffineTransform& transform) override;
    // Tiles drawn by the last draw (tests and benchmarks).
    int getTilesDrawnLastFrame() const { return tilesDrawn_; }

protected:
    TMXLayer() = default;
    ~TMXLayer() override;

private:
    bool initWithLayer(const std::shared_ptr<const TmxMap>& map, const TmxTileLayer& layer);
    bool cellIndex(const Vec2& tileCoord, size_t& index) const;
    void dropTileSprite(size_t index);
    // The texture and source rectangle of a tile number; null texture when none.
    Texture2D* textureFor(const TmxTileset& set, uint32_t tileNumber);
    // Maps the tile's picture (quad 0..w x 0..h) into the cell at (cellX, cellY), with flips applied.
    AffineTransform tileTransform(uint32_t gid, const TmxTileset& set, int column, int row, float& quadW,
                                  float& quadH, Rect& texRect) const;

    std::shared_ptr<const TmxMap> map_;
    std::string layerName_;
    int width_ = 0, height_ = 0;
    int tileWidth_ = 0, tileHeight_ = 0;
    ValueMap properties_;
    std::vector<uint32_t> gids_;
    // How many cells a tile's picture may reach beyond its own cell (big tiles, tile offsets).
    int reachLeft_ = 0, reachRight_ = 0, reachUp_ = 0, reachDown_ = 0;
    std::unordered_map<size_t, Sprite*> tileSprites_;  // retained
    // Textures by tile set (sheets) and by tile number (image collections), retained, loaded lazily.
    std::unordered_map<const TmxTileset*, Texture2D*> sheetTextures_;
    std::unordered_map<uint32_t, Texture2D*> tileTextures_;
    int tilesDrawn_ = 0;
};

}  // namespace engine
