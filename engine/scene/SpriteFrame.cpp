/*
 * Builds frames that pair a texture with a rectangle of it. Both picture overloads take the
 * texture from the director's cache and end in createWithTexture. A frame holds one retain on its
 * texture from constructor to destructor.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"

namespace engine {

SpriteFrame::SpriteFrame(Texture2D* texture, const Rect& rect) : texture_(texture), rect_(rect) {
    if (texture_) texture_->retain();
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

SpriteFrame* SpriteFrame::create(const std::string& picture) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(picture);
    Size size = texture->getContentSize();
    return createWithTexture(texture, Rect(0, 0, size.width, size.height));
}

SpriteFrame* SpriteFrame::create(const std::string& picture, const Rect& rect) {
    return createWithTexture(Director::getInstance()->getTextureCache()->addImage(picture), rect);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    auto* frame = new SpriteFrame(texture, rect);
    // The caller does not own the result and must retain it to keep it.
    frame->autorelease();
    return frame;
}

}  // namespace engine
