#include "engine/platform/Platform.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/Backends.h"
#include "engine/platform/FixedStep.h"
#include "engine/platform/Screenshots.h"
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

void destroyRenderers(std::unique_ptr<Renderer>& renderer, SDL_Renderer* sdlRenderer) {
    renderer.reset();
    if (!sdlRenderer) return;
    Texture2D::releaseAllBackendTextures(sdlRenderer);
    SDL_DestroyRenderer(sdlRenderer);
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
        platform = makeHeadlessPlatform(options);
    } else {
        platform = makeWindowPlatform(options);
    }
    if (!platform) return nullptr;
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
