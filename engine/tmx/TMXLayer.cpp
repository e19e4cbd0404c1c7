#include "engine/tmx/TMXLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

namespace engine {

TMXLayer* TMXLayer::create(const std::shared_ptr<const TmxMap>& map, const TmxTileLayer& layer) {
    auto* node = new TMXLayer();
    if (!node->initWithLayer(map, layer)) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool TMXLayer::initWithLayer(const std::shared_ptr<const TmxMap>& map, const TmxTileLayer& layer) {
    if (!init() || !map) return false;
    map_ = map;
    layerName_ = layer.name;
    setName(layer.name);
    width_ = layer.width;
    height_ = layer.height;
    tileWidth_ = map->tileWidth;
    tileHeight_ = map->tileHeight;
    properties_ = layer.properties;
    gids_ = layer.gids;
    setContentSize(Size(float(width_ * tileWidth_), float(height_ * tileHeight_)));
    // Tiled's layer offset is in its top-down frame: a positive y moves the layer down.
    setPosition(Vec2(layer.offsetX, -layer.offsetY));
    setVisible(layer.visible);
    setOpacity(static_cast<uint8_t>(std::lround(std::clamp(layer.opacity, 0.0f, 1.0f) * 255.0f)));

    // A tile's picture starts at its cell's bottom-left corner (moved by the tile set's offset) and
    // may be larger than the cell, so the cells drawn around the view reach this far.
    for (const TmxTileset& set : map->tilesets) {
        int maxW = set.tileWidth, maxH = set.tileHeight;
        for (const auto& entry : set.tiles) {
            maxW = std::max(maxW, entry.second.imageWidth);
            maxH = std::max(maxH, entry.second.imageHeight);
        }
        auto cells = [](int pixels, int cell) { return pixels <= 0 ? 0 : (pixels + cell - 1) / cell; };
        reachRight_ = std::max(reachRight_, cells(maxW - tileWidth_ + set.tileOffsetX, tileWidth_));
        reachLeft_ = std::max(reachLeft_, cells(-set.tileOffsetX, tileWidth_));
        reachUp_ = std::max(reachUp_, cells(maxH - tileHeight_ - set.tileOffsetY, tileHeight_));
        reachDown_ = std::max(reachDown_, cells(set.tileOffsetY, tileHeight_));
    }
    return true;
}

TMXLayer::~TMXLayer() {
    for (auto& entry : tileSprites_) entry.second->release();
    for (auto& entry : sheetTextures_) entry.second->release();
    for (auto& entry : tileTextures_) entry.second->release();
}

bool TMXLayer::cellIndex(const Vec2& tileCoord, size_t& index) const {
    // A fraction is dropped, as the game's own conversion to tile coordinates does; the test is made
    // before, so that -0.5 stays outside.
    if (!(tileCoord.x >= 0 && tileCoord.y >= 0 && tileCoord.x < float(width_) &&
          tileCoord.y < float(height_)))
        return false;
    const int column = int(tileCoord.x), row = int(tileCoord.y);
    index = size_t(row) * size_t(width_) + size_t(column);
    return true;
}

uint32_t TMXLayer::getTileGIDAt(const Vec2& tileCoord, uint32_t* flags) const {
    size_t index = 0;
    const uint32_t gid = cellIndex(tileCoord, index) ? gids_[index] : 0;
    if (flags) *flags = tmxFlags(gid);
    return tmxTileNumber(gid);
}

void TMXLayer::dropTileSprite(size_t index) {
    const auto it = tileSprites_.find(index);
    if (it == tileSprites_.end()) return;
    Sprite* sprite = it->second;
    tileSprites_.erase(it);
    if (sprite->getParent() == this) removeChild(sprite, true);
    sprite->release();
}

void TMXLayer::setTileGID(uint32_t gid, const Vec2& tileCoord) {
    size_t index = 0;
    if (!cellIndex(tileCoord, index)) {
        PK_LOGW("Engine", "layer %s: no tile at (%g, %g)", layerName_.c_str(), double(tileCoord.x),
                double(tileCoord.y));
        return;
    }
    if (tmxTileNumber(gid) != 0 && !map_->tilesetForGid(tmxTileNumber(gid))) {
        PK_LOGE("Engine", "layer %s: tile number %u belongs to no tile set", layerName_.c_str(),
                unsigned(tmxTileNumber(gid)));
        return;
    }
    if (gids_[index] == gid) return;
    dropTileSprite(index);
    gids_[index] = gid;
}

void TMXLayer::removeTileAt(const Vec2& tileCoord) {
    size_t index = 0;
    if (!cellIndex(tileCoord, index)) return;
    dropTileSprite(index);
    gids_[index] = 0;
}

Vec2 TMXLayer::getPositionAt(const Vec2& tileCoord) const {
    return Vec2(tileCoord.x * float(tileWidth_), (float(height_) - 1.0f - tileCoord.y) * float(tileHeight_));
}

Texture2D* TMXLayer::textureFor(const TmxTileset& set, uint32_t tileNumber) {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (!cache) return nullptr;
    if (!set.isImageCollection()) {
        Texture2D*& texture = sheetTextures_[&set];
        if (!texture) {
            texture = cache->addImage(set.imagePath);
            if (texture) texture->retain();
        }
        return texture;
    }
    Texture2D*& texture = tileTextures_[tileNumber];
    if (!texture) {
        const TmxTile* tile = set.tileForGid(tileNumber);
        if (tile && !tile->imagePath.empty()) texture = cache->addImage(tile->imagePath);
        if (texture) texture->retain();
    }
    return texture;
}

AffineTransform TMXLayer::tileTransform(uint32_t gid, const TmxTileset& set, int column, int row,
                                        float& quadW, float& quadH, Rect& texRect) const {
    const uint32_t number = tmxTileNumber(gid);
    int sx = 0, sy = 0, sw = 0, sh = 0;
    set.sourceRect(number, sx, sy, sw, sh);
    texRect = Rect(float(sx), float(sy), float(sw), float(sh));
    quadW = float(sw);
    quadH = float(sh);

    // Flips act inside the picture's own box: first the diagonal (swap of the axes), then the
    // horizontal, then the vertical. In the y-up frame of the quad the swap maps (x, y) to
    // (h - y, w - x), which also turns the box to w' = h, h' = w.
    AffineTransform local;
    float boxW = quadW, boxH = quadH;
    if (gid & kTmxFlippedDiagonally) {
        local = AffineTransform(0.0f, -1.0f, -1.0f, 0.0f, quadH, quadW);
        std::swap(boxW, boxH);
    }
    if (gid & kTmxFlippedHorizontally)
        local = local.concat(AffineTransform(-1.0f, 0.0f, 0.0f, 1.0f, boxW, 0.0f));
    if (gid & kTmxFlippedVertically)
        local = local.concat(AffineTransform(1.0f, 0.0f, 0.0f, -1.0f, 0.0f, boxH));

    const float cellX = float(column * tileWidth_ + set.tileOffsetX);
    const float cellY = float((height_ - 1 - row) * tileHeight_ - set.tileOffsetY);
    return local.concat(AffineTransform(1.0f, 0.0f, 0.0f, 1.0f, cellX, cellY));
}

Sprite* TMXLayer::getTileAt(const Vec2& tileCoord) {
    size_t index = 0;
    if (!cellIndex(tileCoord, index)) return nullptr;
    const auto existing = tileSprites_.find(index);
    if (existing != tileSprites_.end()) {
        if (existing->second->getParent() == this) return existing->second;
        dropTileSprite(index);  // taken off the layer by someone else: make a new one
    }
    const uint32_t gid = gids_[index];
    const TmxTileset* set = map_->tilesetForGid(tmxTileNumber(gid));
    if (!set) return nullptr;
    Texture2D* texture = textureFor(*set, tmxTileNumber(gid));
    if (!texture) return nullptr;

    const int column = int(index % size_t(width_)), row = int(index / size_t(width_));
    float quadW = 0, quadH = 0;
    Rect texRect;
    const AffineTransform place = tileTransform(gid, *set, column, row, quadW, quadH, texRect);
    Sprite* sprite = Sprite::createWithTexture(texture, texRect);
    if (!sprite) return nullptr;
    sprite->setAnchorPoint(Vec2(0.0f, 0.0f));
    if (gid & kTmxFlippedDiagonally) {
        // The swap of axes is a mirror image turned a quarter: a quarter turn clockwise and the signs
        // of the scales give exactly the tile's mapping (place.a and place.d are 0). Its position is
        // where the picture's own bottom-left corner lands.
        sprite->setRotation(90.0f);
        sprite->setScaleX(-place.b);
        sprite->setScaleY(place.c);
        sprite->setPosition(place.apply(Vec2(0.0f, 0.0f)));
    } else {
        sprite->setFlippedX(gid & kTmxFlippedHorizontally);
        sprite->setFlippedY(gid & kTmxFlippedVertically);
        sprite->setPosition(
            place.apply(Vec2(0.0f, 0.0f)) +
            Vec2(gid & kTmxFlippedHorizontally ? -quadW : 0.0f, gid & kTmxFlippedVertically ? -quadH : 0.0f));
    }
    sprite->setOpacity(getOpacity());
    sprite->retain();
    tileSprites_[index] = sprite;
    addChild(sprite, 0);
    return sprite;
}

void TMXLayer::draw(Renderer& renderer, const AffineTransform& transform) {
    tilesDrawn_ = 0;
    if (width_ <= 0 || height_ <= 0) return;
    // The screen's visible area, brought into the layer's space (any rotation or scale of the parents
    // is allowed: the bounding box of the mapped rectangle is taken).
    Director* director = Director::getInstance();
    const Rect screen(director->getVisibleOrigin(), director->getVisibleSize());
    const Rect view = RectApplyAffineTransform(screen, transform.invert());

    const float tw = float(tileWidth_), th = float(tileHeight_);
    const int firstColumn = std::max(0, int(std::floor(view.getMinX() / tw)) - reachRight_);
    const int lastColumn = std::min(width_ - 1, int(std::floor(view.getMaxX() / tw)) + reachLeft_);
    // Rows count from the top: the layer's top edge is at y = height * th.
    const int firstRow = std::max(0, height_ - 1 - int(std::floor(view.getMaxY() / th)) - reachDown_);
    const int lastRow = std::min(height_ - 1, height_ - 1 - int(std::floor(view.getMinY() / th)) + reachUp_);
    if (firstColumn > lastColumn || firstRow > lastRow) return;

    const Color3B tint = getDisplayedColor();
    const Color4B color(tint, getDisplayedOpacity());
    const TmxTileset* lastSet = nullptr;
    uint32_t lastFirst = 0, lastEnd = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        const uint32_t* line = gids_.data() + size_t(row) * size_t(width_);
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const uint32_t gid = line[column];
            const uint32_t number = tmxTileNumber(gid);
            if (number == 0) continue;
            if (!tileSprites_.empty() && tileSprites_.count(size_t(row) * size_t(width_) + size_t(column)))
                continue;
            // Neighbouring tiles mostly share a tile set; skip the look-up then.
            if (!lastSet || number < lastFirst || number >= lastEnd || lastSet->isImageCollection()) {
                lastSet = map_->tilesetForGid(number);
                if (!lastSet) continue;
                lastFirst = lastSet->firstGid;
                lastEnd = lastSet->firstGid + uint32_t(lastSet->tileCount);
            }
            Texture2D* texture = textureFor(*lastSet, number);
            if (!texture) continue;
            float quadW = 0, quadH = 0;
            Rect texRect;
            const AffineTransform place = tileTransform(gid, *lastSet, column, row, quadW, quadH, texRect);
            renderer.drawTexture(texture, texRect, place.concat(transform), Size(quadW, quadH), color);
            ++tilesDrawn_;
        }
    }
}

}  // namespace engine
