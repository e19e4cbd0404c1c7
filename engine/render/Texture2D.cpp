#include "engine/render/Texture2D.h"

#include <SDL.h>
#include <SDL_image.h>

#include <set>

#include "engine/base/Log.h"

namespace engine {

struct Texture2D::Impl {
    SDL_Surface* surface = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Renderer* owner = nullptr;
};

namespace {
std::set<Texture2D*>& liveTextures() {
    static std::set<Texture2D*> live;
    return live;
}

// Every texture keeps its pixels as straight RGBA bytes, whatever the file held.
SDL_Surface* toRGBA(SDL_Surface* surface) {
    if (!surface) return nullptr;
    if (surface->format->format == SDL_PIXELFORMAT_ABGR8888) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(surface);
    return converted;
}
}  // namespace

Texture2D::Texture2D() : impl_(std::make_unique<Impl>()) { liveTextures().insert(this); }

Texture2D::~Texture2D() {
    releaseBackendTexture();
    if (impl_->surface) SDL_FreeSurface(impl_->surface);
    liveTextures().erase(this);
}

Texture2D* Texture2D::createWithSurface(void* sdlSurface) {
    SDL_Surface* surface = toRGBA(static_cast<SDL_Surface*>(sdlSurface));
    if (!surface) return nullptr;
    auto* t = new Texture2D();
    t->impl_->surface = surface;
    t->autorelease();
    return t;
}

Texture2D* Texture2D::createWithFile(const std::string& fullPath) {
    SDL_Surface* surface = IMG_Load(fullPath.c_str());
    if (!surface) return nullptr;
    return createWithSurface(surface);
}

Texture2D* Texture2D::createWithRGBA(const uint8_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return nullptr;
    for (int y = 0; y < height; ++y)
        SDL_memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, pixels + static_cast<size_t>(y) * width * 4,
                   static_cast<size_t>(width) * 4);
    return createWithSurface(surface);
}

Texture2D* Texture2D::createPlaceholder() {
    constexpr int kSize = 64, kCell = 8;
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            bool magenta = ((x / kCell) + (y / kCell)) % 2 == 0;
            uint8_t* p = &pixels[static_cast<size_t>((y * kSize + x) * 4)];
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
            p[3] = 255;
        }
    }
    Texture2D* t = createWithRGBA(pixels.data(), kSize, kSize);
    t->placeholder_ = true;
    return t;
}

int Texture2D::getPixelsWide() const { return impl_->surface ? impl_->surface->w : 0; }
int Texture2D::getPixelsHigh() const { return impl_->surface ? impl_->surface->h : 0; }

Size Texture2D::getContentSize() const {
    return Size(static_cast<float>(getPixelsWide()), static_cast<float>(getPixelsHigh()));
}

bool Texture2D::hasBackendTexture() const { return impl_->texture != nullptr; }

void* Texture2D::surfaceHandle() const { return impl_->surface; }

void* Texture2D::backendTexture(void* sdlRenderer) {
    auto* renderer = static_cast<SDL_Renderer*>(sdlRenderer);
    if (impl_->texture && impl_->owner == renderer) return impl_->texture;
    releaseBackendTexture();
    if (!impl_->surface || !renderer) return nullptr;
    impl_->texture = SDL_CreateTextureFromSurface(renderer, impl_->surface);
    if (!impl_->texture) {
        PK_LOGE("Engine", "cannot make texture %s: %s", name_.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(impl_->texture, SDL_BLENDMODE_BLEND);
    impl_->owner = renderer;
    return impl_->texture;
}

void Texture2D::releaseBackendTexture() {
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    impl_->texture = nullptr;
    impl_->owner = nullptr;
}

void Texture2D::releaseAllBackendTextures(void* sdlRenderer) {
    for (Texture2D* t : liveTextures())
        if (!sdlRenderer || t->impl_->owner == sdlRenderer) t->releaseBackendTexture();
}

size_t Texture2D::liveCount() { return liveTextures().size(); }

}  // namespace engine
