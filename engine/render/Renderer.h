#pragma once
// Draws the scene graph through the backend: textured quads under any affine transform (rotation,
// scale, flip, shear), tinted by a colour with opacity, and filled rectangles.
//
// Nodes draw in engine coordinates (design units, origin bottom-left); the renderer maps them to the
// backend's pixels with the view's scaling, set by the platform each frame. Nothing visible is culled;
// a picture wholly outside the output or the clip is skipped (and not decoded for it).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Geometry.h"

namespace engine {

class Texture2D;

class Renderer {
public:
    // sdlRenderer is the backend's SDL_Renderer*; it stays owned by the caller.
    explicit Renderer(void* sdlRenderer);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The whole pixels a picture's edge of this length in frame pixels covers. A length off a whole
    // number by float rounding only is that number (1279.9999 would squeeze a 1280-pixel background
    // by a column, and the size would change with the position); others are cut, as SDL cuts them.
    static int framePixels(float length);

    // Engine coordinates to output pixels: offsetX + x * scaleX, offsetY + (designHeight - y) * scaleY.
    void setViewMapping(float scaleX, float scaleY, float designHeight, float offsetX = 0, float offsetY = 0);
    void clear(const Color4B& color);

    // Draws the part texRect (in texture pixels, origin top-left) of the texture onto the local quad
    // (0,0)-(quadSize) mapped by transform to engine coordinates. flipX/flipY mirror the picture inside
    // the quad. color multiplies the pixels; color.a is the opacity.
    void drawTexture(Texture2D* texture, const Rect& texRect, const AffineTransform& transform,
                     const Size& quadSize, const Color4B& color, bool flipX = false, bool flipY = false);
    // Fills the local rectangle rect mapped by transform (any affine quad).
    void fillRect(const AffineTransform& transform, const Rect& rect, const Color4B& color);

    // Limits drawing to the bounding box of the local rectangle rect mapped by transform, within
    // any clip already pushed; popClip() restores the previous one. clear() drops every clip.
    void pushClip(const AffineTransform& transform, const Rect& rect);
    void popClip();
    bool isClipEmpty() const;

    // Quads drawn since the last clear (for tests and benchmarks).
    int getDrawCount() const { return drawCount_; }

    void* sdlRenderer() const { return sdlRenderer_; }
    // The XRGB8888 SDL_Surface* a software renderer draws into, or null: plain copies of pictures at
    // their own size are then drawn straight into it, far faster than through the renderer.
    void setSoftwareFrame(void* sdlSurface) { softwareFrame_ = software_ ? sdlSurface : nullptr; }
    void* softwareFrame() const { return softwareFrame_; }
    bool isSoftware() const { return software_; }

private:
    void* sdlRenderer_;
    float scaleX_ = 1.0f, scaleY_ = 1.0f, designHeight_ = 0.0f, offsetX_ = 0.0f, offsetY_ = 0.0f;
    int drawCount_ = 0;
    bool software_ = false;
    void* softwareFrame_ = nullptr;
    struct Clip {
        int x, y, w, h;
    };
    std::vector<Clip> clips_;
};

}  // namespace engine
