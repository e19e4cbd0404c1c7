/*
 * Draws one picture as up to nine pieces, so that resizing stretches its middle while the corners
 * keep their size as long as there is room. Init gets the texture from the director's cache, holds
 * a reference to it and takes the picture's size as the first content size. Later size changes
 * touch neither the texture nor the stored insets. Drawing works out the usable insets afresh,
 * cuts both the picture and the content area into a three by three grid, and sends the renderer
 * one call per non-empty cell.
 */
#include "engine/scene/Scale9Sprite.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"

namespace engine {

Scale9Sprite::Scale9Sprite() {
    anchorPoint_ = Vec2::ANCHOR_MIDDLE;
    cascadeOpacity_ = true;
    cascadeColor_ = true;
}

Scale9Sprite::~Scale9Sprite() {
    if (texture_) texture_->release();
}

Scale9Sprite* Scale9Sprite::create(const std::string& picture, const Rect& capInsets) {
    auto* s = new Scale9Sprite();
    if (s->initWithFile(picture, capInsets)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::create(const std::string& picture) {
    return create(picture, Rect());
}

bool Scale9Sprite::initWithFile(const std::string& picture, const Rect& capInsets) {
    if (!Node::init()) return false;
    texture_ = Director::getInstance()->getTextureCache()->addImage(picture);
    texture_->retain();
    capInsets_ = capInsets;
    setContentSize(texture_->getContentSize());
    return true;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    capInsets_ = capInsets;
}

Size Scale9Sprite::getOriginalSize() const {
    return texture_ ? texture_->getContentSize() : Size();
}

// Resolves the stored insets against the picture. If either side is zero or negative, both axes
// fall back to the middle third: a 90 by 60 picture gives (30, 20, 30, 20).
Rect Scale9Sprite::effectiveInsets() const {
    Size size = getOriginalSize();
    Rect r = capInsets_;
    if (r.size.width <= 0 || r.size.height <= 0)
        r = Rect(size.width / 3, size.height / 3, size.width / 3, size.height / 3);
    float x = std::clamp(r.origin.x, 0.0f, size.width), y = std::clamp(r.origin.y, 0.0f, size.height);
    // The origin is clamped first, so the upper bound here cannot be negative. With a picture 30
    // wide, x = 25 and width 10 become x = 25 and width 5.
    float w = std::clamp(r.size.width, 0.0f, size.width - x),
          h = std::clamp(r.size.height, 0.0f, size.height - y);
    return Rect(x, y, w, h);
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!texture_) return;
    Size original = getOriginalSize();
    Rect insets = effectiveInsets();
    // Source columns and rows (picture pixels, rows from the top).
    float sx[4] = {0, insets.origin.x, insets.origin.x + insets.size.width, original.width};
    float sy[4] = {0, insets.origin.y, insets.origin.y + insets.size.height, original.height};
    float left = sx[1], right = original.width - sx[2], top = sy[1], bottom = original.height - sy[2];
    float w = contentSize_.width, h = contentSize_.height;
    // Smaller than its corners: the corners shrink to fit.
    float kx = left + right > w && left + right > 0 ? w / (left + right) : 1.0f;
    float ky = top + bottom > h && top + bottom > 0 ? h / (top + bottom) : 1.0f;
    // With left and right of 10 and w = 15, kx is 0.75 and the columns are 0, 7.5, 7.5, 15: the
    // centre column is empty and gets skipped below.
    float dx[4] = {0, left * kx, w - right * kx, w};
    // Destination rows in content space, y up: row 0 of the picture is at the top.
    float dy[4] = {h, h - top * ky, bottom * ky, 0};
    Color4B color(getDisplayedColor(), getDisplayedOpacity());
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            float srcW = sx[col + 1] - sx[col], srcH = sy[row + 1] - sy[row];
            float dstW = dx[col + 1] - dx[col], dstH = dy[row] - dy[row + 1];
            if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) continue;
            // With y up, dy[row + 1] is the lower edge of the row, so the piece is placed by its
            // bottom-left corner.
            AffineTransform piece = AffineTransform(1, 0, 0, 1, dx[col], dy[row + 1]).concat(transform);
            renderer.drawTexture(texture_, Rect(sx[col], sy[row], srcW, srcH), piece, Size(dstW, dstH),
                                 color);
        }
    }
}

}  // namespace engine
