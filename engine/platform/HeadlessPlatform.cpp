/*
 * Draws frames into an off-screen memory surface, with no window to show them in. The factory at
 * the end builds the object and runs its two-phase setup; the base class then drives frames
 * through the overrides. Drawing goes through the renderer into the surface, and pixel reads come
 * back through the same SDL renderer. The size methods dereference the surface, so they need a
 * successful init().
 */
#include <SDL.h>

#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/Backends.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"

namespace engine {
namespace {

constexpr const char* kTag = "Engine";

}  // namespace

namespace {

class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(const PlatformOptions& options) : Platform(options) {}

    bool init() {
        // No alpha channel in the frame itself: SDL's fast blending blitters want an opaque target.
        surface_ =
            SDL_CreateRGBSurfaceWithFormat(0, options_.width, options_.height, 32, SDL_PIXELFORMAT_RGB888);
        if (!surface_) {
            PK_LOGE(kTag, "cannot make a %dx%d drawing surface: %s", options_.width, options_.height,
                    SDL_GetError());
            return false;
        }
        sdlRenderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (!sdlRenderer_) {
            PK_LOGE(kTag, "cannot make the software renderer: %s", SDL_GetError());
            return false;
        }
        renderer_ = std::make_unique<Renderer>(sdlRenderer_);
        renderer_->setSoftwareFrame(surface_);
        return true;
    }

    // Also runs after a partly failed init(), hence the null handling. The surface goes last
    // because the software renderer draws into it and does not own it.
    ~HeadlessPlatform() override {
        destroyRenderers(renderer_, sdlRenderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }

    Renderer* renderer() override { return renderer_.get(); }

    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height) override {
        *width = surface_->w;
        *height = surface_->h;
        // Four bytes per pixel: 1280 x 800 gives 4,096,000. Widening before multiplying keeps the
        // product out of int range limits.
        rgba->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4);
        // ABGR8888 names a packed 32-bit value, so on a little-endian machine the bytes lie in
        // memory as R, G, B, A.
        return SDL_RenderReadPixels(sdlRenderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba->data(),
                                    *width * 4) == 0;
    }

    void outputSize(int* width, int* height) const override {
        *width = surface_->w;
        *height = surface_->h;
    }

protected:
    // There is no window to close, so a loop without a frame limit runs until the director ends.
    bool readEvents() override { return true; }
    void present() override {}
    void syncViewSize() override {
        if (GLView* view = Director::getInstance()->getOpenGLView()) {
            Size frame(static_cast<float>(surface_->w), static_cast<float>(surface_->h));
            // Runs before each drawn frame, so the view is touched only when its size differs.
            if (view->getFrameSize() != frame) view->setFrameSize(frame.width, frame.height);
        }
    }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace

std::unique_ptr<Platform> makeHeadlessPlatform(const PlatformOptions& options) {
    auto headless = std::make_unique<HeadlessPlatform>(options);
    if (!headless->init()) return nullptr;
    return headless;
}

}  // namespace engine
