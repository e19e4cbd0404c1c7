#pragma once
// A nine-slice picture: the corners keep their size, the edges stretch along one axis and the centre
// along both, so a panel picture can be drawn at any size. Anchor at the centre.
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

class Scale9Sprite : public Node {
public:
    // Cap insets are the centre rectangle in picture pixels (origin top-left). A zero rectangle
    // means the middle third on each axis.
    static Scale9Sprite* create(const std::string& picture, const Rect& capInsets);
    static Scale9Sprite* create(const std::string& picture);
    bool initWithFile(const std::string& picture, const Rect& capInsets);

    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return capInsets_; }
    Size getOriginalSize() const;
    Texture2D* getTexture() const { return texture_; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    Scale9Sprite();
    ~Scale9Sprite() override;

private:
    Rect effectiveInsets() const;
    Texture2D* texture_ = nullptr;
    Rect capInsets_;
};

}  // namespace engine
