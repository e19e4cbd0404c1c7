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
// finger events are further touches (ids from 1); Esc and Backspace are the Back key (released); while
// an edit box takes text (GLView::setIMEKeyboardState) Backspace and Enter go to it instead. Minimised
// or focus lost → the application's background call; restored or focus regained → foreground. Closing
// the window ends the loop. Frame time is measured (clamped to 0.1 s) and frames are paced at the
// director's animation interval.
//
// Headless: SDL's software renderer on an off-screen surface of the frame size: the same pixels on
// every machine. Each frame advances by exactly dt. Frames are drawn only when a screenshot of them is
// asked for (drawing changes nothing else), unless drawEveryFrame is set.
//
// Screenshots (both backends): the frame's pixels are read back right after it is drawn and
// encoded as PNG (zlib level 1) on a worker thread, never on the frame path.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    // Headless: the fixed frame time.
    float dt = 1.0f / 60.0f;
    // Stop after this many frames; 0 or less for no limit.
    int64_t maxFrames = 0;
    // Called at the start of every frame (0 for the first) before that frame's update: the place to
    // inject scripted input (Director::dispatchTouches, ...), to request screenshots, or to end.
    std::function<void(int64_t frame)> onFrameStart;
    // Called after every frame.
    std::function<void(int64_t frame)> onFrameEnd;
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

    // Window: moves pending SDL events into the director (touches, keys, text, background/foreground,
    // resize). Returns false when the window was closed. Headless: returns true.
    virtual bool pollEvents() = 0;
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

    // Encodes RGBA pixels as a PNG file (zlib level 1); false with a log line on failure.
    static bool writePNG(const std::string& path, const uint8_t* rgba, int width, int height);

protected:
    explicit Platform(const PlatformOptions& options);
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

    struct Shots;
    std::unique_ptr<Shots> shots_;
    struct Target;
    std::unique_ptr<Target> target_;
    friend struct Target;
};

}  // namespace engine
