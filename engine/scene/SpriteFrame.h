#pragma once
// A texture and the rectangle of it that a sprite shows.
#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Texture2D;

class SpriteFrame : public Ref {
public:
    // The whole picture, loaded through the director's texture cache.
    static SpriteFrame* create(const std::string& picture);
    static SpriteFrame* create(const std::string& picture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);

    Texture2D* getTexture() const { return texture_; }
    // In texture pixels, origin top-left.
    const Rect& getRect() const { return rect_; }
    Size getOriginalSize() const { return rect_.size; }

    ~SpriteFrame() override;

private:
    SpriteFrame(Texture2D* texture, const Rect& rect);
    Texture2D* texture_;
    Rect rect_;
};

}  // namespace engine
