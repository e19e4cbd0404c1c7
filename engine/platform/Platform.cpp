#include "engine/platform/Platform.h"

#include <SDL.h>
#include <dirent.h>
#include <limits.h>
#include <malloc.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Application.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/store/SettingsStore.h"

namespace engine {
namespace {

constexpr const char* kTag = "Engine";
// After a stall (a debugger stop, a swapped-out machine) a window runs at most this many frames at
// once: the game slows down for a moment instead of leaping ahead.
constexpr int kMaxBacklog = 5;

}  // namespace

// --- screenshots ----------------------------------------------------------------------------------

struct Platform::Shots {
    struct Job {
        std::string path;
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
    };
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Job> jobs;
    int busy = 0;
    bool stop = false;
    bool failed = false;
    std::thread worker;

    void start() {
        if (worker.joinable()) return;
        worker = std::thread([this] { run(); });
    }
    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !jobs.empty(); });
            if (jobs.empty()) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            ++busy;
            lock.unlock();
            bool ok = Platform::writePNG(job.path, job.rgba.data(), job.width, job.height);
            if (ok) PK_LOGI(kTag, "screenshot %s", job.path.c_str());
            lock.lock();
            --busy;
            if (!ok) failed = true;
            idle.notify_all();
        }
    }
    void push(Job job) {
        start();
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
        wake.notify_one();
    }
    bool waitAll() {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return jobs.empty() && busy == 0; });
        bool ok = !failed;
        failed = false;
        return ok;
    }
    ~Shots() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            wake.notify_all();
        }
        if (worker.joinable()) worker.join();
    }
};

// The picture goes to a new file beside PATH, which replaces PATH only once it is complete: a failed
// write leaves whatever stood at PATH as it was, and removes only the file it made itself.
bool Platform::writePNG(const std::string& requested, const uint8_t* rgba, int width, int height) {
    // A link is written through (the link stays); a device, FIFO or folder is never written over.
    std::string path = requested;
    struct stat st;
    if (::stat(requested.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            PK_LOGE(kTag, "cannot write screenshot %s: it is not a regular file", requested.c_str());
            return false;
        }
        char resolved[PATH_MAX];
        if (::realpath(requested.c_str(), resolved)) path = resolved;
    }
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temp =
        folder + "/." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        PK_LOGE(kTag, "cannot write screenshot %s: %s (in %s)", requested.c_str(), std::strerror(errno),
                folder.c_str());
        return false;
    }
    // mkstemp makes the file for its owner alone; a screenshot is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    FILE* file = ::fdopen(fd, "wb");
    auto fail = [&](const std::string& why) {
        if (file) std::fclose(file);
        ::unlink(temp.c_str());
        PK_LOGE(kTag, "cannot write screenshot %s: %s", requested.c_str(), why.c_str());
        return false;
    };
    if (!file) {
        ::close(fd);
        return fail(std::strerror(errno));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        return fail("out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        const int error = errno;
        return fail(error ? std::strerror(error) : "the PNG encoder failed");
    }
    errno = 0;
    png_init_io(png, file);
    // Level 1: a frame costs a fraction of the default level's time for a slightly larger file.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file) != 0 || std::ferror(file)) return fail(std::strerror(errno ? errno : EIO));
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0) return fail(std::strerror(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(std::strerror(errno));
    return true;
}

// --- the draw target ------------------------------------------------------------------------------

struct Platform::Target : DrawTarget {
    explicit Target(Platform* p) : platform(p) {}
    Renderer* beginDraw() override { return platform->beginFrameDraw(); }
    void endDraw() override { platform->endFrameDraw(); }
    Platform* platform;
};

Platform::Platform(const PlatformOptions& options)
    : options_(options), shots_(std::make_unique<Shots>()), target_(std::make_unique<Target>(this)) {}

Platform::~Platform() {
    shots_.reset();
    Director* director = Director::getInstance();
    if (director->getDrawTarget() == target_.get()) director->setDrawTarget(nullptr);
}

bool Platform::launch() {
    if (launched_) return true;
    launched_ = true;
    Application* app = Application::getInstance();
    return app ? app->applicationDidFinishLaunching() : true;
}

Renderer* Platform::beginFrameDraw() {
    if (!drawThisFrame_) return nullptr;
    Renderer* r = renderer();
    if (!r) return nullptr;
    syncViewSize();
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    Size design = director->getWinSize();
    if (view) {
        Rect port = view->getViewPortRect();
        r->setViewMapping(view->getScaleX(), view->getScaleY(), design.height, port.origin.x, port.origin.y);
    } else {
        int w = 0, h = 0;
        outputSize(&w, &h);
        r->setViewMapping(static_cast<float>(w) / design.width, static_cast<float>(h) / design.height,
                          design.height);
    }
    r->clear(Color4B::BLACK);
    return r;
}

void Platform::endFrameDraw() {
    drewThisFrame_ = true;
}

bool Platform::step(float dt, bool draw) {
    Director* director = Director::getInstance();
    drawThisFrame_ = draw || !pendingShots_.empty();
    drewThisFrame_ = false;
    // A screenshot shows the frame itself, not a moment between it and the next.
    if (!pendingShots_.empty()) director->setFrameLag(0);
    director->mainLoop(dt);
    if (!pendingShots_.empty() && !drewThisFrame_) {
        // The loop drew nothing (the app is in the background): the picture is the scene as it stands.
        drawThisFrame_ = true;
        if (Renderer* r = beginFrameDraw()) {
            director->drawScene(*r);
            endFrameDraw();
        }
    }
    if (!drewThisFrame_) return false;
    if (!pendingShots_.empty()) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        bool ok = readPixels(&rgba, &w, &h);
        for (size_t i = 0; i < pendingShots_.size(); ++i) {
            const std::string& path = pendingShots_[i];
            if (!ok) {
                PK_LOGE(kTag, "cannot read the frame back for %s", path.c_str());
                std::lock_guard<std::mutex> lock(shots_->mutex);
                shots_->failed = true;
                continue;
            }
            Shots::Job job;
            job.path = path;
            // The last request takes the pixels themselves; earlier ones copy them.
            if (i + 1 == pendingShots_.size())
                job.rgba = std::move(rgba);
            else
                job.rgba = rgba;
            job.width = w;
            job.height = h;
            shots_->push(std::move(job));
        }
        pendingShots_.clear();
    }
    return true;
}

void Platform::runFrame(float dt) {
    if (step(dt, !options_.headless || options_.drawEveryFrame)) present();
}

bool Platform::drawOnly() {
    Director* director = Director::getInstance();
    if (!director->isAnimating()) return false;
    drawThisFrame_ = true;
    drewThisFrame_ = false;
    if (Renderer* r = beginFrameDraw()) {
        director->drawScene(*r);
        endFrameDraw();
    }
    return drewThisFrame_;
}

bool Platform::pollEvents() {
    const bool open = readEvents();
    deliverQueuedInput();
    return open;
}

void Platform::queueInput(InputEvent event) {
    if (event.kind == InputEvent::Kind::Touch && !queued_.empty()) {
        InputEvent& last = queued_.back();
        if (last.kind == InputEvent::Kind::Touch && last.phase == event.phase) {
            // One event per frame and kind, as a phone reports its fingers and as a script says them.
            for (const TouchPoint& point : event.touches) {
                bool known = false;
                for (TouchPoint& had : last.touches) {
                    if (had.id == point.id) {
                        had = point;
                        known = true;
                    }
                }
                if (!known) last.touches.push_back(point);
            }
            return;
        }
    }
    queued_.push_back(std::move(event));
}

void Platform::deliverQueuedInput() {
    // Delivery may read further events (an edit box opening): take the queue first.
    std::vector<InputEvent> events;
    events.swap(queued_);
    for (const InputEvent& event : events) deliver(event);
}

void Platform::deliver(const InputEvent& event) {
    // A window says "focus gained" at its start and "minimised" after "focus lost": an event that
    // would not change where the app is does nothing, and is not reported either.
    if (event.kind == InputEvent::Kind::Background || event.kind == InputEvent::Kind::Foreground) {
        const Application* app = Application::getInstance();
        if (app && app->isInBackground() == (event.kind == InputEvent::Kind::Background)) return;
    }
    if (inputObserver_) inputObserver_(currentFrame_, event);
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    const bool typing = view && view->isIMEKeyboardOpen();
    switch (event.kind) {
        case InputEvent::Kind::Touch:
            director->dispatchTouches(event.phase, event.touches);
            break;
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp: {
            const bool down = event.kind == InputEvent::Kind::KeyDown;
            const KeyCode key = desktopKeyEvent(event.key, down, typing);
            if (key == KeyCode::KEY_NONE) break;
            if (down)
                director->dispatchKeyPressed(key);
            else
                director->dispatchKeyReleased(key);
            break;
        }
        case InputEvent::Kind::Back:
            director->dispatchKeyReleased(KeyCode::KEY_BACK);
            break;
        case InputEvent::Kind::Text:
            if (typing) director->dispatchTextInput(event.text);
            break;
        case InputEvent::Kind::Background:
            enterBackground();
            break;
        case InputEvent::Kind::Foreground:
            enterForeground();
            break;
    }
}

void Platform::requestScreenshot(const std::string& path) {
    pendingShots_.push_back(path);
}

bool Platform::waitForScreenshots() {
    return shots_->waitAll();
}

void Platform::enterBackground() {
    Application* app = Application::getInstance();
    if (app) {
        if (app->isInBackground()) return;
        app->setInBackground(true);
        app->applicationDidEnterBackground();
    }
    Director::getInstance()->stopAnimation();
    // Leaving the foreground is the last moment the app may get: make the settings durable.
    SettingsStore& store = SettingsStore::getInstance();
    if (!store.filePath().empty()) store.sync();
}

void Platform::enterForeground() {
    Application* app = Application::getInstance();
    if (app) {
        if (!app->isInBackground()) return;
        app->setInBackground(false);
    }
    Director::getInstance()->startAnimation();
    if (app) app->applicationWillEnterForeground();
}

int Platform::runLoop(const LoopOptions& loop) {
    if (!launch()) {
        PK_LOGE(kTag, "the application did not start");
        return 1;
    }
    Director* director = Director::getInstance();
    if (options_.headless && !director->isTimeSimulated()) {
        using namespace std::chrono;
        director->setTimeOfDay(duration<double>(system_clock::now().time_since_epoch()).count());
    }
    inputObserver_ = loop.onInput;
    std::multimap<int64_t, std::string> shots(loop.screenshots.begin(), loop.screenshots.end());
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const bool window = !options_.headless;
    FixedStep fixedStep(loop.dt, kMaxBacklog);
    // The first frame runs at once.
    fixedStep.primeOneFrame();
    auto previous = Clock::now();
    auto lastPresent = previous;
    int fastPresents = 0;
    bool paceByDelay = !presentWaitsForDisplay();
    bool ended = false;
    int64_t frame = 0;
    int64_t pictures = 0;
    const auto loopStart = previous;
    while (!ended) {
        if (loop.maxFrames > 0 && frame >= loop.maxFrames) break;
        if (!readEvents()) {
            director->end();
            break;
        }
        const auto iterationStart = Clock::now();
        int due = 1;
        if (window) {
            due = fixedStep.advance(seconds(iterationStart - previous));
            previous = iterationStart;
            if (loop.maxFrames > 0) due = static_cast<int>(std::min<int64_t>(due, loop.maxFrames - frame));
        }
        bool drew = false;
        for (int i = 0; i < due; ++i, ++frame) {
            const bool last = i + 1 == due;
            currentFrame_ = frame;
            auto range = shots.equal_range(frame);
            for (auto it = range.first; it != range.second; ++it) requestScreenshot(it->second);
            if (loop.onFrameStart) loop.onFrameStart(frame);
            // What the window read since the last frame, after the frame's own input (a script's).
            deliverQueuedInput();
            // Only the last frame of a catch-up is drawn; motion may be drawn the lag beyond it.
            director->setFrameLag(window && last ? static_cast<float>(fixedStep.lag()) : 0.0f);
            const bool draw = window ? last : options_.drawEveryFrame;
            if (step(loop.dt, draw)) drew = true;
            if (loop.onFrameEnd) loop.onFrameEnd(frame);
            if (director->isEnded()) {
                ++frame;
                ended = true;
                break;
            }
        }
        if (!window || ended) continue;
        if (due == 0) {
            // A display faster than the frame rate: the same frame again, drawn further along.
            director->setFrameLag(static_cast<float>(fixedStep.lag()));
            drew = drawOnly();
        }
        if (drew) {
            present();
            ++pictures;
            const auto now = Clock::now();
            const double interval = displayInterval();
            const double sincePresent = seconds(now - lastPresent);
            lastPresent = now;
            if (!paceByDelay) {
                // A renderer that says it waits for the display but returns at once would spin.
                fastPresents = sincePresent < interval * 0.5 ? fastPresents + 1 : 0;
                if (fastPresents >= 10) {
                    paceByDelay = true;
                    PK_LOGI(kTag, "presenting does not wait for the display: pacing at %.0f Hz",
                            1.0 / interval);
                }
            } else {
                const double wait = interval - seconds(now - iterationStart);
                if (wait > 0.0005) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
            }
        } else {
            // Nothing to show (the app is in the background): sleep until the next frame is due.
            const double wait = fixedStep.step() - fixedStep.lag() - seconds(Clock::now() - iterationStart);
            SDL_Delay(static_cast<Uint32>(std::max(1.0, wait * 1000.0)));
        }
    }
    if (window)
        PK_LOGI(kTag, "window: %lld frames and %lld pictures in %.2f s", static_cast<long long>(frame),
                static_cast<long long>(pictures), seconds(Clock::now() - loopStart));
    inputObserver_ = nullptr;
    queued_.clear();
    return waitForScreenshots() ? 0 : 1;
}

// --- headless -------------------------------------------------------------------------------------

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

    ~HeadlessPlatform() override {
        renderer_.reset();
        if (sdlRenderer_) {
            Texture2D::releaseAllBackendTextures(sdlRenderer_);
            SDL_DestroyRenderer(sdlRenderer_);
        }
        if (surface_) SDL_FreeSurface(surface_);
    }

    Renderer* renderer() override { return renderer_.get(); }

    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height) override {
        *width = surface_->w;
        *height = surface_->h;
        rgba->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4);
        return SDL_RenderReadPixels(sdlRenderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba->data(),
                                    *width * 4) == 0;
    }

    void outputSize(int* width, int* height) const override {
        *width = surface_->w;
        *height = surface_->h;
    }

protected:
    bool readEvents() override { return true; }
    void present() override {}
    void syncViewSize() override {
        if (GLView* view = Director::getInstance()->getOpenGLView()) {
            Size frame(static_cast<float>(surface_->w), static_cast<float>(surface_->h));
            if (view->getFrameSize() != frame) view->setFrameSize(frame.width, frame.height);
        }
    }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

// --- window ---------------------------------------------------------------------------------------

std::atomic<bool> windowOpened{false};

// Whether the machine has a graphics device that OpenGL could draw with: a DRM device (Mesa's
// drivers and most others) or NVIDIA's own. Without one, OpenGL can only be drawn by the CPU.
bool hasGraphicsDevice() {
    if (DIR* dri = ::opendir("/dev/dri")) {
        bool any = false;
        while (const dirent* entry = ::readdir(dri))
            if (entry->d_name[0] != '.') any = true;
        ::closedir(dri);
        if (any) return true;
    }
    return ::access("/dev/nvidiactl", F_OK) == 0;
}

class WindowPlatform : public Platform {
public:
    explicit WindowPlatform(const PlatformOptions& options) : Platform(options) {}

    bool init() {
        windowOpened = true;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            PK_LOGE(kTag, "cannot start the video system: %s", SDL_GetError());
            return false;
        }
        videoStarted_ = true;
        // Controllers present now arrive as "added" events on the first poll, like those plugged in later.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
            controllersStarted_ = true;
        else
            PK_LOGW(kTag, "no game controllers: %s", SDL_GetError());
        GLContextAttrs a = GLView::getGLContextAttrs();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.redBits);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.greenBits);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blueBits);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alphaBits);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depthBits);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencilBits);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.multisamplingCount > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.multisamplingCount);
        // SDL's software renderer would otherwise show its frames through an OpenGL texture: that
        // loads the GL driver (on a machine without a GPU, Mesa's LLVM rasteriser and its threads,
        // some 90 MiB) only to copy a finished picture. The X server's shared-memory image takes it
        // as it is. The environment may still say otherwise (SDL_FRAMEBUFFER_ACCELERATION).
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        // Without a graphics device OpenGL would itself be drawn by the CPU (Mesa's llvmpipe: a
        // virtual machine, a virtual X server), and SDL's software renderer draws the same frames with
        // far less memory: the GL driver's code, its threads and its second copy of every picture
        // stay out (some 90 MiB). A renderer named in SDL_RENDER_DRIVER is taken as it is.
        bool software = options_.softwareRenderer;
        if (!software && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && !hasGraphicsDevice()) {
            software = true;
            PK_LOGI(kTag,
                    "no graphics device: SDL's software renderer draws, as OpenGL would draw in software");
        }
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options_.width, options_.height, SDL_WINDOW_RESIZABLE);
        if (!window_) {
            PK_LOGE(kTag, "cannot open a %dx%d window: %s", options_.width, options_.height, SDL_GetError());
            return false;
        }
        // Presenting waits for the display where the renderer can; where it cannot, SDL paces the
        // presents at the display's rate itself.
        if (!software)
            sdlRenderer_ = SDL_CreateRenderer(
                window_, -1,
                SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
        if (!sdlRenderer_)
            sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
        if (!sdlRenderer_) {
            PK_LOGE(kTag, "cannot make a renderer for the window: %s", SDL_GetError());
            return false;
        }
        SDL_DisplayMode mode{};
        if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
            displayInterval_ = 1.0 / mode.refresh_rate;
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(sdlRenderer_, &info) == 0) {
            backendName_ = info.name;
            vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
            if (info.max_texture_width > 0 && info.max_texture_height > 0)
                Texture2D::setMaxTextureSize(std::min(info.max_texture_width, info.max_texture_height));
            PK_LOGI(kTag, "window %dx%d, renderer %s, display %.0f Hz%s", options_.width, options_.height,
                    info.name, 1.0 / displayInterval_, vsync_ ? ", vsync" : "");
        }
        renderer_ = std::make_unique<Renderer>(sdlRenderer_);
        SDL_StopTextInput();
        return true;
    }

    ~WindowPlatform() override {
        renderer_.reset();
        if (sdlRenderer_) {
            Texture2D::releaseAllBackendTextures(sdlRenderer_);
            SDL_DestroyRenderer(sdlRenderer_);
        }
        if (window_) SDL_DestroyWindow(window_);
        for (auto& [id, pad] : controllers_) SDL_GameControllerClose(pad.controller);
        if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    const std::string& backendName() const { return backendName_; }

    bool readEvents() override {
        Director* director = Director::getInstance();
        GLView* view = director->getOpenGLView();
        if (view) {
            if (view->getBackendName().empty()) view->setBackendName(backendName_);
            bool want = view->isIMEKeyboardOpen();
            if (want != (SDL_IsTextInputActive() == SDL_TRUE)) {
                if (want)
                    SDL_StartTextInput();
                else
                    SDL_StopTextInput();
            }
            if (view->isEndRequested()) return false;
        }
        SDL_Event e;
        bool open = true;
        while (SDL_PollEvent(&e)) {
            if (!handle(e)) open = false;
        }
        return open;
    }

    // Window coordinates (SDL's logical pixels) to design units from the top-left.
    Vec2 toDesign(float wx, float wy) const {
        int winW = 0, winH = 0, outW = 0, outH = 0;
        SDL_GetWindowSize(window_, &winW, &winH);
        SDL_GetRendererOutputSize(sdlRenderer_, &outW, &outH);
        float px = winW > 0 ? wx * static_cast<float>(outW) / static_cast<float>(winW) : wx;
        float py = winH > 0 ? wy * static_cast<float>(outH) / static_cast<float>(winH) : wy;
        GLView* view = Director::getInstance()->getOpenGLView();
        return view ? view->frameToDesign(Vec2(px, py)) : Vec2(px, py);
    }

    bool handle(const SDL_Event& e) {
        GLView* view = Director::getInstance()->getOpenGLView();
        bool typing = view && view->isIMEKeyboardOpen();
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        queueSimple(InputEvent::Kind::Background);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        queueSimple(InputEvent::Kind::Foreground);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        syncViewSize();
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        return false;
                    default:
                        break;
                }
                return true;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
                mouseDown_ = true;
                touch(TouchPhase::BEGAN, 0,
                      toDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                return true;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return true;
                touch(TouchPhase::MOVED, 0,
                      toDesign(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                return true;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_)
                    return true;
                mouseDown_ = false;
                touch(TouchPhase::ENDED, 0,
                      toDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                return true;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
                int outW = 0, outH = 0;
                SDL_GetRendererOutputSize(sdlRenderer_, &outW, &outH);
                Vec2 p(e.tfinger.x * static_cast<float>(outW), e.tfinger.y * static_cast<float>(outH));
                if (view) p = view->frameToDesign(p);
                SDL_FingerID finger = e.tfinger.fingerId;
                if (e.type == SDL_FINGERDOWN) {
                    fingers_[finger] = nextFinger_++;
                    touch(TouchPhase::BEGAN, fingers_[finger], p);
                } else {
                    auto it = fingers_.find(finger);
                    if (it == fingers_.end()) return true;
                    touch(e.type == SDL_FINGERUP ? TouchPhase::ENDED : TouchPhase::MOVED, it->second, p);
                    if (e.type == SDL_FINGERUP) fingers_.erase(it);
                    if (fingers_.empty()) nextFinger_ = 1;
                }
                return true;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Keycode key = e.key.keysym.sym;
                if (keyCodeForSdlKey(key) == KeyCode::KEY_NONE) return true;
                // A held key is one press; only an edit box wants the repeats (Backspace held).
                if (e.key.repeat && !typing) return true;
                queueInput(e.type == SDL_KEYDOWN ? InputEvent::keyDown(key) : InputEvent::keyUp(key));
                return true;
            }
            case SDL_TEXTINPUT:
                if (typing) {
                    InputEvent text;
                    text.kind = InputEvent::Kind::Text;
                    text.text = e.text.text;
                    queueInput(std::move(text));
                }
                return true;
            case SDL_CONTROLLERDEVICEADDED:
                openController(e.cdevice.which);
                return true;
            case SDL_CONTROLLERDEVICEREMOVED: {
                auto it = controllers_.find(e.cdevice.which);
                if (it == controllers_.end()) return true;
                for (InputEvent& k : it->second.keys.releaseAll()) queueInput(std::move(k));
                SDL_GameControllerClose(it->second.controller);
                controllers_.erase(it);
                PK_LOGI(kTag, "game controller %d removed", static_cast<int>(e.cdevice.which));
                return true;
            }
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                auto it = controllers_.find(e.cbutton.which);
                if (it == controllers_.end()) return true;
                for (InputEvent& k :
                     it->second.keys.button(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN))
                    queueInput(std::move(k));
                return true;
            }
            case SDL_CONTROLLERAXISMOTION: {
                auto it = controllers_.find(e.caxis.which);
                if (it == controllers_.end()) return true;
                for (InputEvent& k : it->second.keys.axis(e.caxis.axis, e.caxis.value))
                    queueInput(std::move(k));
                return true;
            }
            default:
                return true;
        }
    }

    void openController(int deviceIndex) {
        if (!SDL_IsGameController(deviceIndex)) return;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        if (controllers_.count(id)) return;
        SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
        if (!controller) {
            PK_LOGW(kTag, "cannot open game controller %d: %s", deviceIndex, SDL_GetError());
            return;
        }
        controllers_[id].controller = controller;
        const char* name = SDL_GameControllerName(controller);
        PK_LOGI(kTag, "game controller %d: %s", static_cast<int>(id), name ? name : "(no name)");
    }

    Renderer* renderer() override {
        // A software renderer draws into the window's surface, which a resize replaces.
        if (renderer_ && renderer_->isSoftware()) renderer_->setSoftwareFrame(SDL_GetWindowSurface(window_));
        return renderer_.get();
    }

    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height) override {
        outputSize(width, height);
        rgba->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4);
        return SDL_RenderReadPixels(sdlRenderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba->data(),
                                    *width * 4) == 0;
    }

    void outputSize(int* width, int* height) const override {
        if (SDL_GetRendererOutputSize(sdlRenderer_, width, height) != 0)
            SDL_GetWindowSize(window_, width, height);
    }

protected:
    void present() override { SDL_RenderPresent(sdlRenderer_); }
    double displayInterval() const override { return displayInterval_; }
    bool presentWaitsForDisplay() const override { return vsync_; }
    void syncViewSize() override {
        GLView* view = Director::getInstance()->getOpenGLView();
        if (!view) return;
        int w = 0, h = 0;
        outputSize(&w, &h);
        Size frame(static_cast<float>(w), static_cast<float>(h));
        if (w > 0 && h > 0 && view->getFrameSize() != frame) view->setFrameSize(frame.width, frame.height);
    }

private:
    void touch(TouchPhase phase, int id, const Vec2& p) {
        InputEvent event;
        event.kind = InputEvent::Kind::Touch;
        event.phase = phase;
        event.touches.push_back({id, p.x, p.y});
        queueInput(std::move(event));
    }
    void queueSimple(InputEvent::Kind kind) {
        InputEvent event;
        event.kind = kind;
        queueInput(std::move(event));
    }

    struct Controller {
        SDL_GameController* controller = nullptr;
        ControllerKeys keys;
    };

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::string backendName_;
    bool videoStarted_ = false;
    bool controllersStarted_ = false;
    bool vsync_ = false;
    double displayInterval_ = 1.0 / 60.0;
    std::map<SDL_JoystickID, Controller> controllers_;
    bool mouseDown_ = false;
    std::map<SDL_FingerID, int> fingers_;
    int nextFinger_ = 1;
};

}  // namespace

bool Platform::windowWasOpened() {
    return windowOpened.load();
}

std::unique_ptr<Platform> Platform::create(const PlatformOptions& options) {
#ifdef __GLIBC__
    // Pictures (and the renderer's copies of them) are large blocks that come and go with the
    // screens, some decoded on a worker thread. A fixed threshold gives each its own mapping,
    // returned to the system when it goes; glibc would otherwise raise the threshold after the first
    // one is freed and serve the next from its heaps, where the holes they leave keep the memory of
    // screens long gone.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    if (Application* app = Application::getInstance()) app->initGLContextAttrs();
    Director* director = Director::getInstance();
    std::unique_ptr<Platform> platform;
    if (options.headless) {
        // Headless runs never open a sound card; an explicit choice (e.g. the disk driver) stays.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        auto headless = std::make_unique<HeadlessPlatform>(options);
        if (!headless->init()) return nullptr;
        platform = std::move(headless);
    } else {
        auto window = std::make_unique<WindowPlatform>(options);
        if (!window->init()) return nullptr;
        platform = std::move(window);
    }
    if (!director->getOpenGLView()) {
        GLView* view = GLView::createWithRect(
            options.title, Rect(0, 0, static_cast<float>(options.width), static_cast<float>(options.height)));
        director->setOpenGLView(view);
    }
    platform->syncViewSize();
    director->setDrawTarget(platform->target_.get());
    director->setDecodeAhead(!options.headless || options.drawEveryFrame);
    return platform;
}

}  // namespace engine
