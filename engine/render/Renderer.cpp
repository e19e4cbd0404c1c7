#include "engine/render/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/render/Texture2D.h"

namespace engine {

int Renderer::framePixels(float length) {
    const float whole = std::round(length);
    return static_cast<int>(std::fabs(length - whole) < 0.01f ? whole : length);
}

Renderer::Renderer(void* sdlRenderer) : sdlRenderer_(sdlRenderer) {
    SDL_RendererInfo info;
    if (sdlRenderer && SDL_GetRendererInfo(static_cast<SDL_Renderer*>(sdlRenderer), &info) == 0)
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}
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
    clips_.clear();
    SDL_RenderSetClipRect(r, nullptr);
    SDL_RenderClear(r);
    drawCount_ = 0;
}

void Renderer::pushClip(const AffineTransform& t, const Rect& rect) {
    Rect box = RectApplyAffineTransform(rect, t);
    int x0 = static_cast<int>(std::floor(offsetX_ + box.getMinX() * scaleX_));
    int x1 = static_cast<int>(std::ceil(offsetX_ + box.getMaxX() * scaleX_));
    int y0 = static_cast<int>(std::floor(offsetY_ + (designHeight_ - box.getMaxY()) * scaleY_));
    int y1 = static_cast<int>(std::ceil(offsetY_ + (designHeight_ - box.getMinY()) * scaleY_));
    if (!clips_.empty()) {
        const Clip& outer = clips_.back();
        x0 = std::max(x0, outer.x);
        y0 = std::max(y0, outer.y);
        x1 = std::min(x1, outer.x + outer.w);
        y1 = std::min(y1, outer.y + outer.h);
    }
    Clip clip{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    clips_.push_back(clip);
    if (!sdlRenderer_) return;
    // SDL treats an empty clip rectangle as "no clipping": a one-pixel clip off the output stands in.
    SDL_Rect r =
        clip.w > 0 && clip.h > 0 ? SDL_Rect{clip.x, clip.y, clip.w, clip.h} : SDL_Rect{-10, -10, 1, 1};
    SDL_RenderSetClipRect(static_cast<SDL_Renderer*>(sdlRenderer_), &r);
}

void Renderer::popClip() {
    if (clips_.empty()) return;
    clips_.pop_back();
    if (!sdlRenderer_) return;
    auto* r = static_cast<SDL_Renderer*>(sdlRenderer_);
    if (clips_.empty()) {
        SDL_RenderSetClipRect(r, nullptr);
        return;
    }
    const Clip& c = clips_.back();
    SDL_Rect rect = c.w > 0 && c.h > 0 ? SDL_Rect{c.x, c.y, c.w, c.h} : SDL_Rect{-10, -10, 1, 1};
    SDL_RenderSetClipRect(r, &rect);
}

bool Renderer::isClipEmpty() const {
    return !clips_.empty() && (clips_.back().w == 0 || clips_.back().h == 0);
}

void Renderer::drawTexture(Texture2D* texture, const Rect& texRect, const AffineTransform& t,
                           const Size& quadSize, const Color4B& color, bool flipX, bool flipY) {
    if (!texture || color.a == 0 || quadSize.width == 0 || quadSize.height == 0) return;
    auto* r = static_cast<SDL_Renderer*>(sdlRenderer_);

    // The quad's corners in output pixels: bottom-left, bottom-right, top-right, top-left.
    const float w = quadSize.width, h = quadSize.height;
    auto toPixels = [&](float x, float y) {
        Vec2 p = t.apply(Vec2(x, y));
        return SDL_FPoint{offsetX_ + p.x * scaleX_, offsetY_ + (designHeight_ - p.y) * scaleY_};
    };
    SDL_FPoint bl = toPixels(0, 0), br = toPixels(w, 0), tr = toPixels(w, h), tl = toPixels(0, h);

    // A quad wholly outside the output (or the clip) is not drawn, and its picture is not decoded
    // for it: a screen sliding in decodes its pictures as they come into view, not all at once.
    {
        const float minX = std::min(std::min(bl.x, br.x), std::min(tr.x, tl.x));
        const float maxX = std::max(std::max(bl.x, br.x), std::max(tr.x, tl.x));
        const float minY = std::min(std::min(bl.y, br.y), std::min(tr.y, tl.y));
        const float maxY = std::max(std::max(bl.y, br.y), std::max(tr.y, tl.y));
        float left = 0, top = 0, right = 0, bottom = 0;
        if (!clips_.empty()) {
            const Clip& c = clips_.back();
            left = static_cast<float>(c.x);
            top = static_cast<float>(c.y);
            right = static_cast<float>(c.x + c.w);
            bottom = static_cast<float>(c.y + c.h);
        } else {
            int outW = 0, outH = 0;
            if (SDL_GetRendererOutputSize(r, &outW, &outH) != 0) outW = outH = 1 << 20;
            right = static_cast<float>(outW);
            bottom = static_cast<float>(outH);
        }
        if (maxX <= left || minX >= right || maxY <= top || minY >= bottom) return;
    }

    ++drawCount_;
    // Blending an opaque picture at full opacity changes nothing but costs a lot in software.
    const SDL_BlendMode blend =
        texture->isOpaque() && color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;

    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());

    // A quad whose edges meet at right angles in pixel space (any rotation, scale and flip without
    // shear) is a copy, turned if need be. The software renderer copies and turns pictures far
    // faster than it fills textured triangles, and it turns axis-aligned triangle pairs into copies
    // itself, dropping turned texture coordinates; so only sheared quads take the triangle path.
    const SDL_FPoint ex{br.x - bl.x, br.y - bl.y}, ey{tl.x - bl.x, tl.y - bl.y};
    const float lenX = std::hypot(ex.x, ex.y), lenY = std::hypot(ey.x, ey.y);
    const bool rightAngled = std::fabs(ex.x * ey.x + ex.y * ey.y) <= 1e-3f * lenX * lenY;
    if (rightAngled && lenX > 0 && lenY > 0) {
        // SDL turns clockwise on screen (y down) by the angle, about the destination's centre.
        double angle = std::atan2(ex.y, ex.x) * 180.0 / 3.14159265358979323846;
        double snapped = std::round(angle);
        if (std::fabs(angle - snapped) < 1e-3) angle = snapped;
        if (angle < 0) angle += 360.0;
        if (angle >= 360.0) angle -= 360.0;
        // Where the picture's up direction lands after the turn; the other way round is a mirror.
        const double rad = angle * 3.14159265358979323846 / 180.0;
        const double upX = std::sin(rad), upY = -std::cos(rad);
        bool mirrorV = flipY != (upX * ey.x + upY * ey.y < 0);
        bool mirrorH = flipX;
        if (angle == 180.0) {
            angle = 0;
            mirrorH = !mirrorH;
            mirrorV = !mirrorV;
        }
        SDL_Rect src{static_cast<int>(std::lround(texRect.origin.x)),
                     static_cast<int>(std::lround(texRect.origin.y)),
                     static_cast<int>(std::lround(texRect.size.width)),
                     static_cast<int>(std::lround(texRect.size.height))};
        const float cx = (bl.x + tr.x) * 0.5f, cy = (bl.y + tr.y) * 0.5f;
        const float dstW = static_cast<float>(framePixels(lenX)),
                    dstH = static_cast<float>(framePixels(lenY));
        SDL_FRect dst{cx - dstW * 0.5f, cy - dstH * 0.5f, dstW, dstH};
        int flip = (mirrorH ? SDL_FLIP_HORIZONTAL : 0) | (mirrorV ? SDL_FLIP_VERTICAL : 0);
        const int mirrorBits = (mirrorH ? 1 : 0) | (mirrorV ? 2 : 0);
        // An upright copy goes straight into a software frame. The rectangle is cut to whole pixels
        // as SDL's software renderer cuts it, so both ways put the pixels in the same place.
        if (softwareFrame_ && angle == 0 && flip == 0) {
            PixelRuns::Rect clip{0, 0, 1 << 20, 1 << 20};
            if (!clips_.empty()) clip = {clips_.back().x, clips_.back().y, clips_.back().w, clips_.back().h};
            const PixelRuns::Rect to{static_cast<int>(dst.x), static_cast<int>(dst.y),
                                     static_cast<int>(dst.w), static_cast<int>(dst.h)};
            SDL_RenderFlush(r);  // what was drawn before lies under this picture
            const uint32_t tint =
                (uint32_t(color.a) << 24) | (uint32_t(color.r) << 16) | (uint32_t(color.g) << 8) | color.b;
            if (texture->drawInto(softwareFrame_, {src.x, src.y, src.w, src.h}, to, clip, tint)) return;
        }
        auto* sdlTexture = static_cast<SDL_Texture*>(texture->backendTexture(r));
        if (!sdlTexture) return;
        if (software_ && flip) {
            // Take the mirrored copy of the picture and the mirrored source rectangle instead.
            if (auto* m = static_cast<SDL_Texture*>(texture->backendTexture(r, mirrorBits))) {
                sdlTexture = m;
                if (mirrorH) src.x = static_cast<int>(texW) - src.x - src.w;
                if (mirrorV) src.y = static_cast<int>(texH) - src.y - src.h;
                flip = 0;
            }
        }
        SDL_SetTextureBlendMode(sdlTexture, blend);
        SDL_SetTextureColorMod(sdlTexture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(sdlTexture, color.a);
        if (angle == 0 && flip == 0)
            SDL_RenderCopyF(r, sdlTexture, &src, &dst);
        else
            SDL_RenderCopyExF(r, sdlTexture, &src, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }

    auto* sdlTexture = static_cast<SDL_Texture*>(texture->backendTexture(r));
    if (!sdlTexture) return;
    float u0 = texRect.getMinX() / texW, u1 = texRect.getMaxX() / texW;
    float v0 = texRect.getMinY() / texH, v1 = texRect.getMaxY() / texH;  // v0 is the picture's top
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    // Tint and opacity ride on the vertex colours here.
    const SDL_Color c{color.r, color.g, color.b, color.a};
    SDL_Vertex v[4] = {
        {bl, c, {u0, v1}},
        {br, c, {u1, v1}},
        {tr, c, {u1, v0}},
        {tl, c, {u0, v0}},
    };
    SDL_SetTextureBlendMode(sdlTexture, blend);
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
        SDL_FRect dst{std::fmin(tl.x, tr.x), std::fmin(tl.y, bl.y), std::fabs(tr.x - tl.x),
                      std::fabs(bl.y - tl.y)};
        SDL_RenderFillRectF(r, &dst);
        return;
    }
    SDL_Color c{color.r, color.g, color.b, color.a};
    SDL_Vertex v[4] = {{bl, c, {0, 0}}, {br, c, {0, 0}}, {tr, c, {0, 0}}, {tl, c, {0, 0}}};
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r, nullptr, v, 4, indices, 6);
}

}  // namespace engine
