/*
 * Shows a rectangle of a texture, scaled to the node's content size. The factories differ only in
 * the init step they hand to make, and the init variants all end in initWithTexture. The sprite
 * owns one reference to its texture and one to its frame, if it has them. Texture, rectangle and
 * frame must describe the same picture, so setters that change the first two drop a frame that no
 * longer fits, and getSpriteFrame builds a new one on demand.
 */
#include "engine/scene/Sprite.h"

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

Sprite::Sprite() {
    anchorPoint_ = Vec2::ANCHOR_MIDDLE;
}

Sprite::~Sprite() {
    if (frame_) frame_->release();
    if (texture_) texture_->release();
}

// Shared by the factories: a sprite whose init fails is deleted and null is returned. The init
// functor runs before make returns, so the lambdas can capture the caller's arguments by
// reference.
template <class Init>
Sprite* Sprite::make(Init init) {
    auto* sprite = new Sprite();
    if (init(sprite)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::create() {
    return make([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& picture) {
    return make([&](Sprite* s) { return s->initWithFile(picture); });
}

Sprite* Sprite::create(const std::string& picture, const Rect& rect) {
    return make([&](Sprite* s) {
        return s->initWithTexture(Director::getInstance()->getTextureCache()->addImage(picture), rect);
    });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (!texture) return nullptr;
    Size size = texture->getContentSize();
    return createWithTexture(texture, Rect(0, 0, size.width, size.height));
}

// Unlike the overload above, this one accepts a null texture and gives a sprite that has the
// rectangle's size but draws nothing.
Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    return make([&](Sprite* s) { return s->initWithTexture(texture, rect); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return nullptr;
    return make([&](Sprite* s) {
        if (!s->initWithTexture(frame->getTexture(), frame->getRect())) return false;
        // Stores the given frame itself, so getSpriteFrame returns that object and does not build
        // an equal one.
        s->setSpriteFrame(frame);
        return true;
    });
}

bool Sprite::init() {
    return initWithTexture(nullptr, Rect());
}

bool Sprite::initWithFile(const std::string& picture) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(picture);
    Size size = texture->getContentSize();
    return initWithTexture(texture, Rect(0, 0, size.width, size.height));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
    if (!Node::init()) return false;
    // The new texture is retained before the old one is released. If both are the same object, the
    // other order could destroy it in between.
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    setTextureRect(rect);
    return true;
}

void Sprite::setTexture(const std::string& picture) {
    setTexture(Director::getInstance()->getTextureCache()->addImage(picture));
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    // The frame goes even when the texture is unchanged, since the check in setTextureRect would
    // keep a frame that still matches.
    if (frame_) {
        frame_->release();
        frame_ = nullptr;
    }
    Size size = texture ? texture->getContentSize() : Size();
    setTextureRect(Rect(0, 0, size.width, size.height));
}

void Sprite::setTextureRect(const Rect& rect) {
    textureRect_ = rect;
    // A frame that still matches both rectangle and texture is kept; any other would make
    // getSpriteFrame report a picture that is no longer shown.
    if (frame_ && (frame_->getRect() != rect || frame_->getTexture() != texture_)) {
        frame_->release();
        frame_ = nullptr;
    }
    setContentSize(rect.size);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    // Retained first because the argument may be the current frame_, which is released at the end.
    frame->retain();
    Texture2D* texture = frame->getTexture();
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    textureRect_ = frame->getRect();
    setContentSize(textureRect_.size);
    if (frame_) frame_->release();
    frame_ = frame;
}

void Sprite::setSpriteFrame(const std::string& picture) {
    setSpriteFrame(SpriteFrame::create(picture));
}

// Builds the frame on first request and caches it in the mutable frame_. Returns null when there
// is neither a frame nor a texture.
SpriteFrame* Sprite::getSpriteFrame() const {
    if (!frame_ && texture_) {
        frame_ = SpriteFrame::createWithTexture(texture_, textureRect_);
        frame_->retain();
    }
    return frame_;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& transform) {
    // An empty rectangle draws nothing. Otherwise it fills contentSize_, so a content size set
    // after the rectangle stretches the picture.
    if (!texture_ || textureRect_.size.width <= 0 || textureRect_.size.height <= 0) return;
    Color3B c = getDisplayedColor();
    renderer.drawTexture(texture_, textureRect_, transform, contentSize_, Color4B(c, getDisplayedOpacity()),
                         flippedX_, flippedY_);
}

}  // namespace engine
