#pragma once
// A picture in memory. The pixels are decoded when the texture is made; the backend's GPU copy is
// made the first time the texture is drawn, and again if it is drawn through another backend.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/render/PixelRuns.h"

namespace engine {

class Texture2D : public Ref {
public:
    // A picture file (PNG, JPEG, ...); null when the file cannot be decoded. A PNG is read only as far
    // as its size until its pixels are needed; should its data then fail to decode, it shows as the
    // checker board at that size (and the log says so).
    // A picture above the texture limit (from its header) is refused: it shows as the checker board
    // at a bounded size. Faults are logged once per file, with the decoder's reason.
    // A picture wider than maxWidth or higher than maxHeight (when given; a bound from the picture's
    // use) is refused from its header like one above the texture limit, but gives nothing: the caller
    // shows its own stand-in.
    static Texture2D* createWithFile(const std::string& fullPath, int maxWidth = 0, int maxHeight = 0);
    // The largest width and height a picture may have; the backend sets its renderer's limit.
    static void setMaxTextureSize(int pixels);
    static int getMaxTextureSize();
    // Straight (non-premultiplied) RGBA pixels, 4 bytes per pixel, rows from the top.
    static Texture2D* createWithRGBA(const uint8_t* pixels, int width, int height);
    // The visible stand-in for a missing picture: a magenta and black checker board, at most
    // 2048 x 2048 pixels.
    static Texture2D* createPlaceholder(int width = 64, int height = 64);
    // Backend use: takes ownership of an SDL_Surface* (converted to RGBA).
    static Texture2D* createWithSurface(void* sdlSurface);
    // Drops the backend copies that were made for the renderer (it is about to be destroyed).
    static void releaseAllBackendTextures(void* sdlRenderer);
    // Number of live textures (for leak checks in tests).
    static size_t liveCount();

    int getPixelsWide() const;
    int getPixelsHigh() const;
    // In design units; one pixel is one unit (there is no content scale).
    Size getContentSize() const;
    Size getContentSizeInPixels() const { return getContentSize(); }

    // The name it was loaded under in the texture cache (empty when not cached).
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    bool isPlaceholder() const { return placeholder_; }

    // Whether the pixels have been decoded (for tests of lazy loading).
    bool isDecoded() const;
    // Starts decoding a picture not decoded yet on a worker thread, so that its first drawing finds
    // it ready (a screen about to slide in); nothing when it is decoded or being decoded already.
    // drawnWidth x drawnHeight, when given, is the size in frame pixels it will be drawn at: a
    // software frame's scaled copy is then made there too.
    void decodeAhead(int drawnWidth = 0, int drawnHeight = 0);
    // Whether the backend copy has been made (for tests of lazy loading).
    bool hasBackendTexture() const;
    // Whether the decoded pixels are held (for tests of memory use): once a GPU renderer has its copy
    // of a picture from a file, it keeps only that; a software renderer draws from the pixels.
    bool holdsPixels() const;

    // Whether no pixel is transparent (such pictures are copied, not blended, at full opacity).
    bool isOpaque() const;

    // Backend use only: the decoded SDL_Surface* and the backend texture (SDL_Texture*) for a
    // renderer. mirror 1, 2, 3 give the picture mirrored left-right, top-bottom, both: the
    // software renderer copies a mirrored picture far faster than it flips one while drawing.
    void* surfaceHandle() const;
    void* backendTexture(void* sdlRenderer, int mirror = 0);
    // Draws the part src of the picture into the rectangle dst of a software frame (an XRGB8888
    // SDL_Surface*), within clip (frame pixels), without making a renderer copy; tint (0xAARRGGBB)
    // multiplies its colour and opacity. For a picture drawn
    // scaled, a copy at the size last drawn is kept.
    // False when the picture cannot be drawn so: the caller draws it through the renderer instead.
    bool drawInto(void* frameSurface, const PixelRuns::Rect& src, const PixelRuns::Rect& dst,
                  const PixelRuns::Rect& clip, uint32_t tint = 0xFFFFFFFFu);
    // Drops the backend copy, e.g. when its renderer is destroyed.
    void releaseBackendTexture();

    ~Texture2D() override;

    struct Impl;

private:
    Texture2D();
    void decode() const;
    // The decoded pixels, read from the file again if they were dropped; null if there are none.
    void* pixels() const;
    std::unique_ptr<Impl> impl_;
    std::string name_;
    bool placeholder_ = false;
};

}  // namespace engine
