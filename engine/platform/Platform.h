#pragma once
// The backend seam: a real window, or headless (an off-screen software surface, no audio device).
//
//   engine::PlatformOptions options;
//   options.headless = true;
//   auto platform = engine::Platform::create(options);   // null (with a logged reason) on failure
//   engine::LoopOptions loop;
//   loop.dt = 1.0f / 60; loop.maxFrames = 600;
//   loop.onFrameStart = [&](int64_t frame) { ...inject scripted input for this frame... };
//   loop.screenshots = {{599, "out.png"}};
//   int status = platform->runLoop(loop);
//
// create() calls Application::getInstance()->initGLContextAttrs() (when an application exists)
// before it makes the window, installs a GLView of the frame size when the director has none, and
// becomes the director's draw target. runLoop() calls applicationDidFinishLaunching() once before the
// first frame (unless launch() was called already).
//
// Window: an SDL2 window with a renderer (accelerated when available, else software), resizable,
// 1280 x 800 by default, the design area stretched onto it (exact fit). The mouse is touch 0, SDL
// finger events are further touches (ids from 1); keys and game controllers as DesktopInput.h says
// (Esc and Backspace are the Back key, released; while an edit box takes text
// (GLView::setIMEKeyboardState) Backspace and Enter go to it instead). Minimised or focus lost → the
// application's background call; restored or focus regained → foreground. Closing the window ends the
// loop.
//
// A window runs whole frames of exactly LoopOptions::dt from the time it measures (FixedStep, at most
// five frames at once), so a run plays the same whatever the display's rate. What the window reads
// between frames is delivered at the start of the next frame, just as a script's events are, and
// touch events of one frame and kind are joined into one multi-touch event (a moved touch keeps its
// last position). It draws once per presented picture, with Director::setFrameLag set to the time
// measured but not yet run, and presents with vsync where the renderer has it, else paced at the
// display's rate.
//
// Headless: SDL's software renderer on an off-screen surface of the frame size: the same pixels on
// every machine. Each frame advances by exactly dt. Frames are drawn only when a screenshot of them is
// asked for (drawing changes nothing else), unless drawEveryFrame is set.
//
// Screenshots (both backends): the frame's pixels are read back right after it is drawn (without frame
// lag: a screenshot shows the frame itself) and encoded as PNG (zlib level 1) on a worker thread, never
// on the frame path.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/DesktopInput.h"

namespace engine {

class Renderer;

struct PlatformOptions {
    bool headless = false;
    std::string title = "Pemko's World";
    int width = 1280;
    int height = 800;
    // Headless: draw every frame, not only those with a screenshot (benchmarks).
    bool drawEveryFrame = false;
    // Window: force SDL's software renderer.
    bool softwareRenderer = false;
};

struct LoopOptions {
    // The fixed frame time (a window runs whole frames of it from the time it measures).
    float dt = 1.0f / 60.0f;
    // Stop after this many frames; 0 or less for no limit.
    int64_t maxFrames = 0;
    // Called at the start of every frame (0 for the first) before that frame's update: the place to
    // inject scripted input (Director::dispatchTouches, ...), to request screenshots, or to end.
    std::function<void(int64_t frame)> onFrameStart;
    // Called after every frame.
    std::function<void(int64_t frame)> onFrameEnd;
    // Called for every input event delivered during the loop (the window's and deliver()'s), with the
    // frame it is delivered at, before it reaches the director: the place to record a run.
    std::function<void(int64_t frame, const InputEvent& event)> onInput;
    // (frame, file): write that frame as a PNG.
    std::vector<std::pair<int64_t, std::string>> screenshots;
};

class Platform {
public:
    static std::unique_ptr<Platform> create(const PlatformOptions& options);
    virtual ~Platform();

    bool isHeadless() const { return options_.headless; }
    const PlatformOptions& options() const { return options_; }

    // Calls the application's applicationDidFinishLaunching (once); returns its result.
    bool launch();

    // Window: moves pending SDL events into the director (touches, keys, controllers, text,
    // background/foreground, resize). Returns false when the window was closed. Headless: returns true.
    bool pollEvents();
    // Delivers one input event to the director as the window does (keys as DesktopInput.h says).
    void deliver(const InputEvent& event);
    // Runs one frame of dt seconds: Director::mainLoop, which draws through this backend when the
    // frame is to be drawn, then presents and captures asked-for screenshots.
    void runFrame(float dt);
    // Writes the next drawn frame to the file (a headless frame is drawn because of it).
    void requestScreenshot(const std::string& path);
    // Waits until every requested screenshot is written; false if one could not be written.
    bool waitForScreenshots();

    // The app leaves / returns to the foreground (window events, scripted input). Calls the
    // application (once per change) and makes the settings store durable on leaving.
    void enterBackground();
    void enterForeground();

    // The whole loop; returns 0 when the loop ended normally (frame limit, Director::end(), window
    // closed), 1 when launching or a screenshot failed.
    int runLoop(const LoopOptions& loop);

    // The renderer of the backend (for benchmarks and tests that draw by hand).
    virtual Renderer* renderer() = 0;
    // Reads the current output back as RGBA rows from the top (tests).
    virtual bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height) = 0;
    // Output size in pixels.
    virtual void outputSize(int* width, int* height) const = 0;

    // Whether this process has started the window backend (its libraries stay loaded to the end).
    static bool windowWasOpened();

    // Encodes RGBA pixels as a PNG file (zlib level 1); false with a log line on failure.
    static bool writePNG(const std::string& path, const uint8_t* rgba, int width, int height);

protected:
    explicit Platform(const PlatformOptions& options);
    // Reads pending window events into queued_ (see queueInput); false when the window was closed.
    virtual bool readEvents() = 0;
    // Adds an event to those delivered at the start of the next frame, joining touch events as the
    // class comment says.
    void queueInput(InputEvent event);
    void deliverQueuedInput();
    // One frame; DRAW asks for it to be drawn (a screenshot asked for is drawn anyway). Returns
    // whether it was drawn.
    bool step(float dt, bool draw);
    // Draws the scene as it stands, without running a frame; false when nothing was drawn.
    bool drawOnly();
    // Window: seconds between two pictures of the display, and whether presenting waits for them.
    virtual double displayInterval() const { return 1.0 / 60.0; }
    virtual bool presentWaitsForDisplay() const { return false; }
    // Clears and maps the renderer for a frame, or returns null when this frame is not drawn.
    Renderer* beginFrameDraw();
    void endFrameDraw();
    virtual void present() = 0;
    virtual void syncViewSize() = 0;

    PlatformOptions options_;
    bool launched_ = false;
    bool drawThisFrame_ = false;
    bool drewThisFrame_ = false;
    std::vector<std::string> pendingShots_;
    std::vector<InputEvent> queued_;
    std::function<void(int64_t, const InputEvent&)> inputObserver_;
    int64_t currentFrame_ = 0;

    struct Shots;
    std::unique_ptr<Shots> shots_;
    struct Target;
    std::unique_ptr<Target> target_;
    friend struct Target;
};

}  // namespace engine
