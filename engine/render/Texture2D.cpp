#include "engine/render/Texture2D.h"

#include <SDL.h>
#include <SDL_image.h>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/PixelRuns.h"

namespace engine {

struct Texture2D::Impl {
    // A PNG is decoded when its pixels are first needed (its size comes from its header), so a screen
    // pays only for the pictures it shows, and only when it shows them.
    std::string pendingFile;
    // Once the renderer holds its copy of a picture read from a file, the decoded pixels go (they
    // were as large again as the copy) and are read from here again should another copy be needed:
    // a mirrored one, or one for another renderer.
    std::string reloadFile;
    int width = 0;
    int height = 0;
    SDL_Surface* surface = nullptr;
    // The picture as it is, mirrored left-right, top-bottom, and both.
    SDL_Texture* texture[4] = {nullptr, nullptr, nullptr, nullptr};
    bool failed[4] = {false, false, false, false};
    SDL_Renderer* owner = nullptr;
    bool opaque = false;
    PixelRuns runs;  // for drawing straight into a software frame
    // The whole picture scaled to the sizes it was last drawn at, the newest first.
    struct Scaled {
        int w = 0, h = 0;
        SDL_Surface* surface = nullptr;
        PixelRuns runs;
        uint32_t colour = 0xFFFFFFFFu;  // the tint its colours were multiplied by (0xFFRRGGBB)
    } scaled[2];
    void dropScaled() {
        for (Scaled& s : scaled) {
            if (s.surface) SDL_FreeSurface(s.surface);
            s = Scaled();
        }
    }
    // The pixels of pendingFile, being decoded on a worker thread (decodeAhead).
    struct Decoded {
        SDL_Surface* surface = nullptr;
        PixelRuns runs;
        Scaled scaled;      // at the size the screen will show it, when that is another
        std::string error;  // the decoder's reason, taken on its thread
    };
    std::future<Decoded> ahead;
};

namespace {
std::set<Texture2D*>& liveTextures() {
    static std::set<Texture2D*> live;
    return live;
}

// Every texture keeps its pixels in the software renderer's own format (ARGB8888, straight alpha),
// whatever the file held: blits between equal formats take SDL's fast paths.
SDL_Surface* toNative(SDL_Surface* surface) {
    if (!surface) return nullptr;
    if (surface->format->format == SDL_PIXELFORMAT_ARGB8888) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    return converted;
}

// Pictures wider or higher than this are refused from their header: the renderer could not hold
// them, and decoding a small file that declares 30000 x 30000 pixels takes gigabytes.
std::atomic<int> maxTextureSize{8192};

// This bounds the checker board that stands in for a refused or missing picture.
constexpr int kMaxStandInSize = 2048;

// Logs each picture's fault once for the process, however often it is asked for.
void reportPictureOnce(const std::string& path, const std::string& why) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported.insert(path).second) return;
    }
    PK_LOGE("Engine", "picture %s %s", path.c_str(), why.c_str());
}

std::string decoderError() {
    const char* error = IMG_GetError();
    return error && *error ? error : "the decoder gives no reason";
}

// The stand-in for a missing or broken picture: 8-pixel magenta and black cells.
SDL_Surface* checkerSurface(int width, int height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width; ++x) row[x] = ((x / 8 + y / 8) % 2 == 0) ? 0xFFFF00FFu : 0xFF000000u;
    }
    return surface;
}

// The picture scaled to w x h by nearest pixel, sampled exactly as SDL's software blits sample a
// scaled picture (16.16 fixed point steps from the middle of the first step), so a picture looks
// the same whichever way it is drawn.
SDL_Surface* scaledCopy(SDL_Surface* picture, int w, int h, uint32_t colour = 0xFFFFFFFFu) {
    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!copy) return nullptr;
    const uint32_t stepX = (static_cast<uint32_t>(picture->w) << 16) / static_cast<uint32_t>(w);
    const uint32_t stepY = (static_cast<uint32_t>(picture->h) << 16) / static_cast<uint32_t>(h);
    std::vector<int> column(static_cast<size_t>(w));
    uint32_t x16 = stepX / 2;
    for (int x = 0; x < w; ++x, x16 += stepX) column[static_cast<size_t>(x)] = static_cast<int>(x16 >> 16);
    uint32_t y16 = stepY / 2;
    for (int y = 0; y < h; ++y, y16 += stepY) {
        const auto* from =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(picture->pixels) +
                                              (y16 >> 16) * static_cast<uint32_t>(picture->pitch));
        auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(copy->pixels) + y * copy->pitch);
        for (int x = 0; x < w; ++x) to[x] = from[column[static_cast<size_t>(x)]];
    }
    if (colour != 0xFFFFFFFFu) {
        // Tinted once here rather than on every frame, cut to whole steps as SDL's blits cut them.
        uint8_t times[3][256];
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                times[c][v] =
                    static_cast<uint8_t>(v * static_cast<int>((colour >> (16 - 8 * c)) & 0xFF) / 255);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(copy->pixels) + y * copy->pitch);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = row[x];
                row[x] = (p & 0xFF000000u) | (uint32_t(times[0][(p >> 16) & 0xFF]) << 16) |
                         (uint32_t(times[1][(p >> 8) & 0xFF]) << 8) | times[2][p & 0xFF];
            }
        }
    }
    return copy;
}

PixelRuns runsOf(SDL_Surface* surface) {
    // Every surface here is ARGB8888 and unlocked (never run-length encoded by SDL).
    return PixelRuns::build(static_cast<const uint32_t*>(surface->pixels), surface->w, surface->h,
                            surface->pitch / 4);
}
}  // namespace

Texture2D::Texture2D() : impl_(std::make_unique<Impl>()) {
    liveTextures().insert(this);
}

Texture2D::~Texture2D() {
    if (impl_->ahead.valid()) {
        Impl::Decoded unused = impl_->ahead.get();
        if (unused.surface) SDL_FreeSurface(unused.surface);
        if (unused.scaled.surface) SDL_FreeSurface(unused.scaled.surface);
    }
    releaseBackendTexture();
    impl_->dropScaled();
    if (impl_->surface) SDL_FreeSurface(impl_->surface);
    liveTextures().erase(this);
}

Texture2D* Texture2D::createWithSurface(void* sdlSurface) {
    SDL_Surface* surface = toNative(static_cast<SDL_Surface*>(sdlSurface));
    if (!surface) return nullptr;
    auto* t = new Texture2D();
    t->impl_->surface = surface;
    t->impl_->runs = runsOf(surface);
    t->impl_->opaque = t->impl_->runs.opaque();
    t->autorelease();
    return t;
}

Texture2D* Texture2D::createWithFile(const std::string& fullPath, int maxWidth, int maxHeight) {
    auto beyondUse = [&](int width, int height) {
        if (maxWidth <= 0 || maxHeight <= 0 || (width <= maxWidth && height <= maxHeight)) return false;
        reportPictureOnce(fullPath, "is " + std::to_string(width) + " x " + std::to_string(height) +
                                        " pixels, more than the " + std::to_string(maxWidth) + " x " +
                                        std::to_string(maxHeight) +
                                        " it may have where the game shows it: "
                                        "shown as the checker board");
        return true;
    };
    if (const auto size = FileUtils::pngSize(fullPath)) {
        const auto [width, height] = *size;
        const int limit = maxTextureSize.load();
        if (width > limit || height > limit) {
            reportPictureOnce(fullPath, "is " + std::to_string(width) + " x " + std::to_string(height) +
                                            " pixels, above the texture limit of " + std::to_string(limit) +
                                            ": shown as the checker board");
            Texture2D* t = createWithSurface(
                checkerSurface(std::min(width, kMaxStandInSize), std::min(height, kMaxStandInSize)));
            if (t) t->placeholder_ = true;
            return t;
        }
        if (beyondUse(width, height)) return nullptr;
        auto* t = new Texture2D();
        t->impl_->pendingFile = fullPath;
        t->impl_->reloadFile = fullPath;
        t->impl_->width = width;
        t->impl_->height = height;
        t->autorelease();
        return t;
    }
    SDL_Surface* surface = IMG_Load(fullPath.c_str());
    if (!surface) {
        reportPictureOnce(fullPath, "is unreadable: " + decoderError());
        return nullptr;
    }
    if (surface->w > maxTextureSize.load() || surface->h > maxTextureSize.load()) {
        reportPictureOnce(fullPath, "is " + std::to_string(surface->w) + " x " + std::to_string(surface->h) +
                                        " pixels, above the texture limit of " +
                                        std::to_string(maxTextureSize.load()));
        SDL_FreeSurface(surface);
        return nullptr;
    }
    if (beyondUse(surface->w, surface->h)) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return createWithSurface(surface);
}

void Texture2D::setMaxTextureSize(int pixels) {
    if (pixels > 0) maxTextureSize = pixels;
}

int Texture2D::getMaxTextureSize() {
    return maxTextureSize.load();
}

Texture2D* Texture2D::createWithRGBA(const uint8_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return nullptr;
    for (int y = 0; y < height; ++y)
        SDL_memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
                   pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
                   static_cast<size_t>(width) * 4);
    return createWithSurface(surface);
}

Texture2D* Texture2D::createPlaceholder(int width, int height) {
    Texture2D* t = createWithSurface(
        checkerSurface(std::clamp(width, 1, kMaxStandInSize), std::clamp(height, 1, kMaxStandInSize)));
    t->placeholder_ = true;
    return t;
}

namespace {
// The threads that decode pictures ahead, taking them in the order they were asked for. Two, so
// that a screen of several large pictures is ready within a frame or two of its first showing.
class DecodeWorker {
public:
    static DecodeWorker& get() {
        static DecodeWorker worker;
        return worker;
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (threads_.empty())
                for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { run(); });
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    ~DecodeWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    static constexpr int kThreads = 3;
    void run() {
#ifdef __linux__
        // Below the frame loop: on a busy machine a decode waits for the frame, not the other way.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};
}  // namespace

void Texture2D::decodeAhead(int drawnWidth, int drawnHeight) {
    if (impl_->pendingFile.empty() || impl_->ahead.valid()) return;
    const std::string file = impl_->pendingFile;
    const int limit = maxTextureSize.load();
    const bool scaled = drawnWidth > 0 && drawnHeight > 0 && drawnWidth <= limit && drawnHeight <= limit &&
                        (drawnWidth != impl_->width || drawnHeight != impl_->height);
    auto task =
        std::make_shared<std::packaged_task<Impl::Decoded()>>([file, scaled, drawnWidth, drawnHeight] {
            Impl::Decoded decoded;
            decoded.surface = toNative(IMG_Load(file.c_str()));
            if (!decoded.surface) {
                decoded.error = decoderError();
                return decoded;
            }
            decoded.runs = runsOf(decoded.surface);
            if (scaled)
                if (SDL_Surface* copy = scaledCopy(decoded.surface, drawnWidth, drawnHeight))
                    decoded.scaled = Impl::Scaled{drawnWidth, drawnHeight, copy, runsOf(copy)};
            return decoded;
        });
    impl_->ahead = task->get_future();
    DecodeWorker::get().post([task] { (*task)(); });
}

void Texture2D::decode() const {
    if (impl_->pendingFile.empty()) return;
    const std::string file = std::move(impl_->pendingFile);
    impl_->pendingFile.clear();
    SDL_Surface* surface = nullptr;
    PixelRuns runsAhead;
    Impl::Scaled scaledAhead;
    bool fromAhead = false;
    std::string why;
    if (impl_->ahead.valid()) {
        Impl::Decoded decoded = impl_->ahead.get();
        surface = decoded.surface;
        runsAhead = std::move(decoded.runs);
        scaledAhead = std::move(decoded.scaled);
        why = decoded.error;
        fromAhead = true;
    } else {
        surface = toNative(IMG_Load(file.c_str()));
        if (!surface) why = decoderError();
    }
    if (surface && (surface->w != impl_->width || surface->h != impl_->height)) {
        why = "its pixels do not match the size in its header";
        SDL_FreeSurface(surface);
        surface = nullptr;
        fromAhead = false;
    }
    if (!surface) {
        // The header promised a picture the data does not hold: show the checker board at its size.
        reportPictureOnce(file, "is unreadable (" + why + "): shown as the checker board");
        surface = checkerSurface(impl_->width, impl_->height);
        fromAhead = false;
    }
    impl_->surface = surface;
    if (fromAhead) {
        impl_->runs = std::move(runsAhead);
        if (scaledAhead.surface) {
            impl_->dropScaled();
            impl_->scaled[0] = std::move(scaledAhead);
            scaledAhead.surface = nullptr;
        }
    } else if (surface) {
        impl_->runs = runsOf(surface);
    }
    if (scaledAhead.surface) SDL_FreeSurface(scaledAhead.surface);
    impl_->opaque = impl_->runs.opaque();
}

void* Texture2D::pixels() const {
    decode();
    if (!impl_->surface && !impl_->reloadFile.empty()) {
        impl_->pendingFile = impl_->reloadFile;
        decode();
    }
    return impl_->surface;
}

bool Texture2D::isDecoded() const {
    return impl_->pendingFile.empty();
}

int Texture2D::getPixelsWide() const {
    if (!impl_->pendingFile.empty() || !impl_->surface) return impl_->width;
    return impl_->surface->w;
}
int Texture2D::getPixelsHigh() const {
    if (!impl_->pendingFile.empty() || !impl_->surface) return impl_->height;
    return impl_->surface->h;
}

Size Texture2D::getContentSize() const {
    return Size(static_cast<float>(getPixelsWide()), static_cast<float>(getPixelsHigh()));
}

bool Texture2D::hasBackendTexture() const {
    return impl_->texture[0] != nullptr;
}

bool Texture2D::holdsPixels() const {
    return impl_->surface != nullptr;
}

void* Texture2D::surfaceHandle() const {
    return pixels();
}

namespace {
SDL_Surface* mirrored(SDL_Surface* src, bool horizontal, bool vertical) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, 32, src->format->format);
    if (!out) return nullptr;
    for (int y = 0; y < src->h; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                             (vertical ? src->h - 1 - y : y) * src->pitch);
        auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < src->w; ++x) to[x] = from[horizontal ? src->w - 1 - x : x];
    }
    return out;
}
}  // namespace

void* Texture2D::backendTexture(void* sdlRenderer, int mirror) {
    auto* renderer = static_cast<SDL_Renderer*>(sdlRenderer);
    mirror &= 3;
    if (impl_->owner != renderer) releaseBackendTexture();
    if (impl_->texture[mirror]) return impl_->texture[mirror];
    // A texture the renderer refused is not asked for again every frame.
    if (impl_->failed[mirror]) return nullptr;
    auto* source = renderer ? static_cast<SDL_Surface*>(pixels()) : nullptr;
    if (!source) return nullptr;
    SDL_Surface* copy = mirror ? mirrored(source, mirror & 1, mirror & 2) : nullptr;
    if (mirror && !copy) return nullptr;
    if (impl_->opaque) {
        // Without an alpha channel an opaque picture matches the frame's format: a straight copy.
        SDL_Surface* noAlpha = SDL_ConvertSurfaceFormat(copy ? copy : source, SDL_PIXELFORMAT_RGB888, 0);
        if (noAlpha) {
            if (copy) SDL_FreeSurface(copy);
            copy = noAlpha;
        }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, copy ? copy : source);
    if (copy) SDL_FreeSurface(copy);
    if (!texture) {
        PK_LOGE("Engine", "cannot make texture %s: %s", name_.c_str(), SDL_GetError());
        impl_->failed[mirror] = true;
        impl_->owner = renderer;
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    impl_->texture[mirror] = texture;
    impl_->owner = renderer;
    // A software renderer draws most pictures straight from the decoded pixels (drawInto), so they
    // stay; a GPU's copy stands alone.
    SDL_RendererInfo info{};
    const bool software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (!impl_->reloadFile.empty() && !placeholder_ && !software) {
        impl_->width = source->w;
        impl_->height = source->h;
        SDL_FreeSurface(impl_->surface);
        impl_->surface = nullptr;
    }
    return texture;
}

bool Texture2D::drawInto(void* frameSurface, const PixelRuns::Rect& src, const PixelRuns::Rect& dst,
                         const PixelRuns::Rect& clip, uint32_t tint) {
    auto* frame = static_cast<SDL_Surface*>(frameSurface);
    auto* picture = static_cast<SDL_Surface*>(pixels());
    if (!frame || !picture || frame->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(frame))
        return false;
    if (src.x < 0 || src.y < 0 || src.w <= 0 || src.h <= 0 || src.x + src.w > picture->w ||
        src.y + src.h > picture->h || dst.w <= 0 || dst.h <= 0)
        return false;
    const PixelRuns* runs = &impl_->runs;
    PixelRuns::Rect from = src;
    const uint32_t colour = tint | 0xFF000000u;
    if (dst.w != src.w || dst.h != src.h || colour != 0xFFFFFFFFu) {
        // Scaled or tinted: the whole picture, from a copy at the size and in the colours it is drawn
        // in. Making the copy costs about as much as one scaled blend, so even a picture that changes
        // size every frame loses nothing, and every frame of a still one is a plain copy.
        if (src.x != 0 || src.y != 0 || src.w != picture->w || src.h != picture->h) {
            if (dst.w != src.w || dst.h != src.h) return false;
        } else {
            // The last two are kept: one picture may be shown at two sizes on one screen.
            Impl::Scaled* scaled = nullptr;
            for (Impl::Scaled& s : impl_->scaled)
                if (s.surface && s.w == dst.w && s.h == dst.h && s.colour == colour) scaled = &s;
            if (!scaled) {
                const int limit = maxTextureSize.load();
                if (dst.w > limit || dst.h > limit) return false;
                SDL_Surface* copy = scaledCopy(picture, dst.w, dst.h, colour);
                if (!copy) return false;
                Impl::Scaled& older = impl_->scaled[1];
                if (older.surface) SDL_FreeSurface(older.surface);
                older = std::move(impl_->scaled[0]);
                impl_->scaled[0] = Impl::Scaled{dst.w, dst.h, copy, runsOf(copy), colour};
                scaled = &impl_->scaled[0];
            }
            tint |= 0x00FFFFFFu;  // the copy is in its colours; the opacity is still to apply
            picture = scaled->surface;
            runs = &scaled->runs;
            from = {0, 0, dst.w, dst.h};
        }
    }
    if (runs->empty()) return false;
    PixelRuns::Rect inside{std::max(clip.x, 0), std::max(clip.y, 0), 0, 0};
    inside.w = std::min(clip.x + clip.w, frame->w) - inside.x;
    inside.h = std::min(clip.y + clip.h, frame->h) - inside.y;
    if (inside.w > 0 && inside.h > 0)
        runs->draw(static_cast<const uint32_t*>(picture->pixels), picture->pitch / 4, from,
                   static_cast<uint32_t*>(frame->pixels), frame->pitch / 4, dst.x, dst.y, inside, tint);
    return true;
}

bool Texture2D::isOpaque() const {
    decode();
    return impl_->opaque;
}

void Texture2D::releaseBackendTexture() {
    for (SDL_Texture*& t : impl_->texture) {
        if (t) SDL_DestroyTexture(t);
        t = nullptr;
    }
    for (bool& failed : impl_->failed) failed = false;

    impl_->owner = nullptr;
}

void Texture2D::releaseAllBackendTextures(void* sdlRenderer) {
    for (Texture2D* t : liveTextures())
        if (!sdlRenderer || t->impl_->owner == sdlRenderer) t->releaseBackendTexture();
}

size_t Texture2D::liveCount() {
    return liveTextures().size();
}

}  // namespace engine
