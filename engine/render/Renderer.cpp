#include "engine/render/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/render/Texture2D.h"

namespace engine {

Renderer::Renderer(void* sdlRenderer) : sdlRenderer_(sdlRenderer) {}
Renderer::~Renderer() = default;

void Renderer::setViewMapping(float scaleX, float scaleY, float designHeight, float offsetX, float offsetY) {
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    designHeight_ = designHeight;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
}

void Renderer::clear(const Color4B& color) {
    auto* r = static_cast<SDL_Renderer*>(sdlRenderer_);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, color.r, color.g, color.b, color.a);
    SDL_RenderClear(r);
    drawCount_ = 0;
}

void Renderer::drawTexture(Texture2D* texture, const Rect& texRect, const AffineTransform& t, const Size& quadSize,
                           const Color4B& color, bool flipX, bool flipY) {
    if (!texture || color.a == 0 || quadSize.width == 0 || quadSize.height == 0) return;
    auto* r = static_cast<SDL_Renderer*>(sdlRenderer_);
    auto* sdlTexture = static_cast<SDL_Texture*>(texture->backendTexture(r));
    if (!sdlTexture) return;
    ++drawCount_;

    // The quad's corners in output pixels: bottom-left, bottom-right, top-right, top-left.
    const float w = quadSize.width, h = quadSize.height;
    auto toPixels = [&](float x, float y) {
        Vec2 p = t.apply(Vec2(x, y));
        return SDL_FPoint{offsetX_ + p.x * scaleX_, offsetY_ + (designHeight_ - p.y) * scaleY_};
    };
    SDL_FPoint bl = toPixels(0, 0), br = toPixels(w, 0), tr = toPixels(w, h), tl = toPixels(0, h);

    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    SDL_SetTextureColorMod(sdlTexture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(sdlTexture, color.a);

    // A quad whose edges lie along the pixel axes (any multiple of 90 degrees, flips, scales) is a
    // plain copy: much cheaper than two textured triangles in the software renderer, and SDL's
    // software renderer turns such triangle pairs into copies itself, dropping turned texture
    // coordinates, so these quads must not go through the triangle path.
    const SDL_FPoint ex{br.x - bl.x, br.y - bl.y}, ey{tl.x - bl.x, tl.y - bl.y};
    const float lenX = std::hypot(ex.x, ex.y), lenY = std::hypot(ey.x, ey.y);
    const float eps = 1e-3f * std::max(1.0f, std::max(lenX, lenY));
    const bool straight = std::fabs(ex.y) < eps && std::fabs(ey.x) < eps;
    const bool quarter = std::fabs(ex.x) < eps && std::fabs(ey.y) < eps;
    if (straight || quarter) {
        int angle;
        if (straight) angle = ex.x >= 0 ? 0 : 180;
        else angle = ex.y >= 0 ? 90 : 270;
        // Where the picture's up direction lands after SDL turns it clockwise by the angle.
        static const SDL_FPoint up[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        const SDL_FPoint expected = up[angle / 90];
        bool mirrorV = flipY != (expected.x * ey.x + expected.y * ey.y < 0);
        bool mirrorH = flipX;
        if (angle == 180) {
            angle = 0;
            mirrorH = !mirrorH;
            mirrorV = !mirrorV;
        }
        const float cx = (bl.x + tr.x) * 0.5f, cy = (bl.y + tr.y) * 0.5f;
        SDL_FRect dst{cx - lenX * 0.5f, cy - lenY * 0.5f, lenX, lenY};
        SDL_Rect src{static_cast<int>(std::lround(texRect.origin.x)), static_cast<int>(std::lround(texRect.origin.y)),
                     static_cast<int>(std::lround(texRect.size.width)), static_cast<int>(std::lround(texRect.size.height))};
        int flip = (mirrorH ? SDL_FLIP_HORIZONTAL : 0) | (mirrorV ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(r, sdlTexture, &src, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }

    float u0 = texRect.getMinX() / texW, u1 = texRect.getMaxX() / texW;
    float v0 = texRect.getMinY() / texH, v1 = texRect.getMaxY() / texH;  // v0 is the picture's top
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    SDL_Color c{255, 255, 255, 255};
    // The colour mod is set on the texture above; the software renderer ignores vertex colours
    // with some blend paths, so vertices stay white and both paths tint the same way.
    SDL_Vertex v[4] = {
        {bl, c, {u0, v1}},
        {br, c, {u1, v1}},
        {tr, c, {u1, v0}},
        {tl, c, {u0, v0}},
    };
    v[0].color = v[1].color = v[2].color = v[3].color = SDL_Color{color.r, color.g, color.b, color.a};
    SDL_SetTextureColorMod(sdlTexture, 255, 255, 255);
    SDL_SetTextureAlphaMod(sdlTexture, 255);
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r, sdlTexture, v, 4, indices, 6);
}

void Renderer::fillRect(const AffineTransform& t, const Rect& rect, const Color4B& color) {
    if (color.a == 0) return;
    auto* r = static_cast<SDL_Renderer*>(sdlRenderer_);
    ++drawCount_;
    auto toPixels = [&](float x, float y) {
        Vec2 p = t.apply(Vec2(x, y));
        return SDL_FPoint{offsetX_ + p.x * scaleX_, offsetY_ + (designHeight_ - p.y) * scaleY_};
    };
    SDL_FPoint bl = toPixels(rect.getMinX(), rect.getMinY()), br = toPixels(rect.getMaxX(), rect.getMinY());
    SDL_FPoint tr = toPixels(rect.getMaxX(), rect.getMaxY()), tl = toPixels(rect.getMinX(), rect.getMaxY());
    SDL_SetRenderDrawBlendMode(r, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (t.b == 0.0f && t.c == 0.0f) {
        SDL_SetRenderDrawColor(r, color.r, color.g, color.b, color.a);
        SDL_FRect dst{std::fmin(tl.x, tr.x), std::fmin(tl.y, bl.y), std::fabs(tr.x - tl.x), std::fabs(bl.y - tl.y)};
        SDL_RenderFillRectF(r, &dst);
        return;
    }
    SDL_Color c{color.r, color.g, color.b, color.a};
    SDL_Vertex v[4] = {{bl, c, {0, 0}}, {br, c, {0, 0}}, {tr, c, {0, 0}}, {tl, c, {0, 0}}};
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r, nullptr, v, 4, indices, 6);
}

}  // namespace engine
