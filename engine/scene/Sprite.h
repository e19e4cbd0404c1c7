#pragma once
// A picture. Its content size is the size of the picture (or of the texture rectangle); its anchor
// is its centre.
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    // An empty sprite with no texture (draws nothing until one is set).
    static Sprite* create();
    // A missing picture gives the placeholder texture (the cache logs it once), never null.
    static Sprite* create(const std::string& picture);
    static Sprite* create(const std::string& picture, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    bool init() override;
    virtual bool initWithFile(const std::string& picture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);

    void setTexture(const std::string& picture);
    // Shows the whole texture and takes its size.
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return texture_; }
    // In texture pixels, origin top-left; also sets the content size.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return textureRect_; }

    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& picture);
    // The frame now shown (made from texture and rectangle when none was set).
    SpriteFrame* getSpriteFrame() const;

    void setFlippedX(bool flipped) { flippedX_ = flipped; }
    bool isFlippedX() const { return flippedX_; }
    void setFlippedY(bool flipped) { flippedY_ = flipped; }
    bool isFlippedY() const { return flippedY_; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    Sprite();
    ~Sprite() override;
    template <class Init>
    static Sprite* make(Init init);

    Texture2D* texture_ = nullptr;
    Rect textureRect_;
    bool flippedX_ = false;
    bool flippedY_ = false;
    mutable SpriteFrame* frame_ = nullptr;
};

}  // namespace engine
