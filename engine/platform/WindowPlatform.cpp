/*
 * Opens a resizable SDL window, draws into it through SDL's 2D renderer and turns SDL's events
 * into the engine's input queue. makeWindowPlatform builds the object and runs init, and returns
 * null when init fails, so the other methods can count on a window and a renderer. readEvents
 * brings SDL's text input in line with the view, then drains SDL's queue through handle, which
 * queues touches, keys, text and background changes. Positions reach the view in output pixels,
 * the unit outputSize also gives to read-backs and to the view's frame size.
 */
#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/Backends.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"

namespace engine {
namespace {

constexpr const char* kTag = "Engine";

// One flag for the whole process, not one per window; being atomic, it can be read from any
// thread.
std::atomic<bool> windowOpened{false};

// Whether the machine has a graphics device that OpenGL could draw with: a DRM device (Mesa's
// drivers and most others) or NVIDIA's own. Without one, OpenGL can only be drawn by the CPU.
bool hasGraphicsDevice() {
    if (DIR* dri = ::opendir("/dev/dri")) {
        bool any = false;
        // The listing holds "." and ".." even in an empty folder, so names with a leading dot do
        // not count. An empty /dev/dri falls through to the NVIDIA check.
        while (const dirent* entry = ::readdir(dri))
            if (entry->d_name[0] != '.') any = true;
        ::closedir(dri);
        if (any) return true;
    }
    // F_OK asks whether the node exists, not whether this process may open it.
    return ::access("/dev/nvidiactl", F_OK) == 0;
}

class WindowPlatform : public Platform {
public:
    // Opens nothing yet: the steps that can fail are in init, which can report it.
    explicit WindowPlatform(const PlatformOptions& options) : Platform(options) {}

    bool init() {
        // Set before the first SDL call, so a failed init counts too.
        windowOpened = true;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            PK_LOGE(kTag, "cannot start the video system: %s", SDL_GetError());
            return false;
        }
        // Noted as soon as the step succeeds: init may return at a later step, and the destructor
        // then quits exactly what was started.
        videoStarted_ = true;
        // Controllers present now arrive as "added" events on the first poll, like those plugged in later.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
            controllersStarted_ = true;
        else
            PK_LOGW(kTag, "no game controllers: %s", SDL_GetError());
        // SDL reads these attributes when it makes an OpenGL window or context, so they have to be
        // set before the window and the renderer below.
        GLContextAttrs a = GLView::getGLContextAttrs();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.redBits);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.greenBits);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blueBits);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alphaBits);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depthBits);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencilBits);
        // The first value is a switch, the second the count: a count of 4 sets 1 and 4, a count of
        // 0 sets 0 and 0.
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
        // The device check runs only when neither the options nor a named driver has settled the
        // choice.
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
        // Reached with a null renderer in two cases: software was chosen above, or the accelerated
        // renderer could not be made. Both end in the software renderer.
        if (!sdlRenderer_)
            sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
        if (!sdlRenderer_) {
            PK_LOGE(kTag, "cannot make a renderer for the window: %s", SDL_GetError());
            return false;
        }
        SDL_DisplayMode mode{};
        // SDL gives a rate of 0 when it does not know it; the interval then keeps its default of
        // 1/60 s. At 144 Hz it becomes about 0.0069 s.
        if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
            displayInterval_ = 1.0 / mode.refresh_rate;
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(sdlRenderer_, &info) == 0) {
            backendName_ = info.name;
            // The flags passed at creation were a request. What the renderer reports here is what
            // presentWaitsForDisplay later answers.
            vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
            if (info.max_texture_width > 0 && info.max_texture_height > 0)
                Texture2D::setMaxTextureSize(std::min(info.max_texture_width, info.max_texture_height));
            PK_LOGI(kTag, "window %dx%d, renderer %s, display %.0f Hz%s", options_.width, options_.height,
                    info.name, 1.0 / displayInterval_, vsync_ ? ", vsync" : "");
        }
        renderer_ = std::make_unique<Renderer>(sdlRenderer_);
        // SDL may begin with text input on. It stays off until readEvents sees the view's keyboard
        // open.
        SDL_StopTextInput();
        return true;
    }

    // Also runs after an init that stopped halfway, so each part may be missing; destroyRenderers
    // is then handed null pointers. The order matters: the renderers go while their window still
    // exists, and the controllers are closed before their subsystem quits.
    ~WindowPlatform() override {
        destroyRenderers(renderer_, sdlRenderer_);
        if (window_) SDL_DestroyWindow(window_);
        for (auto& [id, pad] : controllers_) SDL_GameControllerClose(pad.controller);
        if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    const std::string& backendName() const { return backendName_; }

    // Returns false when the view asks to end, or when SDL reports a quit or a closed window. In
    // the first case SDL's queue is left undrained.
    bool readEvents() override {
        Director* director = Director::getInstance();
        GLView* view = director->getOpenGLView();
        if (view) {
            // The view may not exist yet when init learns the name, so it is handed over at the
            // first call that finds a view without one.
            if (view->getBackendName().empty()) view->setBackendName(backendName_);
            bool want = view->isIMEKeyboardOpen();
            // Compared with SDL's own state, so text input is started or stopped only when the two
            // differ.
            if (want != (SDL_IsTextInputActive() == SDL_TRUE)) {
                if (want)
                    SDL_StartTextInput();
                else
                    SDL_StopTextInput();
            }
            if (view->isEndRequested()) return false;
        }
        SDL_Event e;
        // A quit does not stop the loop: events queued behind it are still handled, and no later
        // event sets this back to true.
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
        // On a scaled display the output has more pixels than the window has units: with a window
        // 800 wide and an output 1600 wide, x = 100 becomes 200. A zero window size skips the
        // division.
        float px = winW > 0 ? wx * static_cast<float>(outW) / static_cast<float>(winW) : wx;
        float py = winH > 0 ? wy * static_cast<float>(outH) / static_cast<float>(winH) : wy;
        GLView* view = Director::getInstance()->getOpenGLView();
        return view ? view->frameToDesign(Vec2(px, py)) : Vec2(px, py);
    }

    // Returns false only for a quit or a closed window; an event that is ignored still returns
    // true.
    bool handle(const SDL_Event& e) {
        GLView* view = Director::getInstance()->getOpenGLView();
        bool typing = view && view->isIMEKeyboardOpen();
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    // Minimising a focused window can bring both events, and nothing here merges
                    // them, so Background may be queued twice in a row. The same holds for
                    // Foreground below.
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        queueSimple(InputEvent::Kind::Background);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        queueSimple(InputEvent::Kind::Foreground);
                        break;
                    // SDL sends this for size changes made by the program as well as by the user,
                    // unlike its RESIZED event.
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
                // SDL also makes mouse events out of touches, marked with this id. They are
                // skipped because the finger events below already report the same contact.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
                mouseDown_ = true;
                touch(TouchPhase::BEGAN, 0,
                      toDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                return true;
            case SDL_MOUSEMOTION:
                // Movement counts as a touch only while the left button is held; hovering queues
                // nothing.
                if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return true;
                touch(TouchPhase::MOVED, 0,
                      toDesign(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                return true;
            case SDL_MOUSEBUTTONUP:
                // Without a press seen here a release is dropped, so an ENDED for touch 0 follows
                // a BEGAN.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_)
                    return true;
                mouseDown_ = false;
                touch(TouchPhase::ENDED, 0,
                      toDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                return true;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // The reverse of the mouse check: touches that SDL makes out of the mouse are
                // skipped.
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
                int outW = 0, outH = 0;
                SDL_GetRendererOutputSize(sdlRenderer_, &outW, &outH);
                // Finger positions are fractions of the window, so they scale straight to output
                // pixels without toDesign: 0.25 of a 1920-pixel output is 480.
                Vec2 p(e.tfinger.x * static_cast<float>(outW), e.tfinger.y * static_cast<float>(outH));
                if (view) p = view->frameToDesign(p);
                SDL_FingerID finger = e.tfinger.fingerId;
                if (e.type == SDL_FINGERDOWN) {
                    // SDL's finger ids can be any 64-bit value, so fingers are renumbered from 1,
                    // while 0 stays the mouse's. If finger 1 lifts while 2 is down, the next one
                    // becomes 3; the count restarts once all are up.
                    fingers_[finger] = nextFinger_++;
                    touch(TouchPhase::BEGAN, fingers_[finger], p);
                } else {
                    auto it = fingers_.find(finger);
                    if (it == fingers_.end()) return true;
                    // Has to come before the erase, which would leave the iterator invalid.
                    touch(e.type == SDL_FINGERUP ? TouchPhase::ENDED : TouchPhase::MOVED, it->second, p);
                    if (e.type == SDL_FINGERUP) fingers_.erase(it);
                    if (fingers_.empty()) nextFinger_ = 1;
                }
                return true;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Keycode key = e.key.keysym.sym;
                // The lookup serves only as a filter for keys the engine has no code for; the
                // queued event is built from SDL's own keycode.
                if (keyCodeForSdlKey(key) == KeyCode::KEY_NONE) return true;
                // A held key is one press; only an edit box wants the repeats (Backspace held).
                if (e.key.repeat && !typing) return true;
                queueInput(e.type == SDL_KEYDOWN ? InputEvent::keyDown(key) : InputEvent::keyUp(key));
                return true;
            }
            case SDL_TEXTINPUT:
                // Checked for each event, so text that SDL queued before the edit box closed is
                // dropped.
                if (typing) {
                    InputEvent text;
                    text.kind = InputEvent::Kind::Text;
                    text.text = e.text.text;
                    queueInput(std::move(text));
                }
                return true;
            case SDL_CONTROLLERDEVICEADDED:
                // For an added controller SDL's "which" is a device index, while in the other
                // controller events it is the instance id that controllers_ is keyed by.
                // openController translates between them.
                openController(e.cdevice.which);
                return true;
            case SDL_CONTROLLERDEVICEREMOVED: {
                auto it = controllers_.find(e.cdevice.which);
                if (it == controllers_.end()) return true;
                // Queued before the entry is erased, because the key state lives inside it. Keys
                // held through the controller would otherwise get no release from here.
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
        // A second open of the same controller would raise SDL's reference count, but it is closed
        // just once, so a repeated "added" event must stop here.
        if (controllers_.count(id)) return;
        SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
        if (!controller) {
            PK_LOGW(kTag, "cannot open game controller %d: %s", deviceIndex, SDL_GetError());
            return;
        }
        // The entry is made only after the open succeeded, so handle and the destructor find no
        // null controller in the map.
        controllers_[id].controller = controller;
        const char* name = SDL_GameControllerName(controller);
        PK_LOGI(kTag, "game controller %d: %s", static_cast<int>(id), name ? name : "(no name)");
    }

    // The surface is fetched anew at each call, so a software frame taken before a resize must not
    // be reused: come through here again before drawing.
    Renderer* renderer() override {
        // A software renderer draws into the window's surface, which a resize replaces.
        if (renderer_ && renderer_->isSoftware()) renderer_->setSoftwareFrame(SDL_GetWindowSurface(window_));
        return renderer_.get();
    }

    // Call it after drawing and before present, since SDL does not keep the back buffer's contents
    // past a present.
    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height) override {
        outputSize(width, height);
        rgba->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4);
        // ABGR8888 names the packed value, red lowest, so on a little-endian machine the bytes lie
        // in R, G, B, A order. Rows follow each other without padding: 1920 pixels make 7680
        // bytes.
        return SDL_RenderReadPixels(sdlRenderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba->data(),
                                    *width * 4) == 0;
    }

    // The fallback is in window units, which equal pixels only where the display is not scaled.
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
        // A zero size leaves the view's last frame size standing, and an unchanged size does not
        // set it again.
        if (w > 0 && h > 0 && view->getFrameSize() != frame) view->setFrameSize(frame.width, frame.height);
    }

private:
    // Makes one event for one point, so two fingers moving together give two events.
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

    // Has no destructor that closes the handle: whoever erases an entry must call
    // SDL_GameControllerClose first.
    struct Controller {
        SDL_GameController* controller = nullptr;
        ControllerKeys keys;
    };

    // Both raw pointers belong to this object and are released in its destructor.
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

std::unique_ptr<Platform> makeWindowPlatform(const PlatformOptions& options) {
    auto window = std::make_unique<WindowPlatform>(options);
    // On failure the unique_ptr destroys the half-built window on return, and its destructor
    // undoes the steps that succeeded.
    if (!window->init()) return nullptr;
    return window;
}

// Tells whether an init was ever begun, not whether a window is open now: it stays true after a
// failure or after the window is gone.
bool Platform::windowWasOpened() {
    return windowOpened.load();
}

}  // namespace engine
