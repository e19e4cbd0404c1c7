#pragma once
// The director runs the game: one scene at a time (with a stack for push/pop), the frame loop
// (mainLoop), the clock, and the engine services (scheduler, actions, input, textures).
//
// One frame, mainLoop(dt): functions queued with runOnMainThread, the scheduler (timers, updates,
// actions), the pending scene change, drawing through the draw target (when there is one), draining
// the autorelease pool, flushing the settings store when it changed. Input is dispatched by the
// platform before mainLoop. Without a draw target (unit tests) a frame does everything but draw.
//
// Scene changes requested during a frame (replaceScene, pushScene, popScene) take effect between
// the update and the drawing of that frame, never inside a callback. Each change logs
// "I/Engine: scene NAME", NAME being the scene's name if set, else the class name of its first child
// (screens are layers added to a plain scene); for a transition, the incoming scene's.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/scene/Event.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class GLView;
class MenuFocus;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;
class Touch;

// Where frames are drawn; implemented by the platform backend.
class DrawTarget {
public:
    virtual ~DrawTarget() = default;
    // The renderer for this frame, cleared and mapped to the view; null to skip drawing this frame.
    virtual Renderer* beginDraw() = 0;
    virtual void endDraw() = 0;
};

// One touch of an injected event: id, and position in design units from the top-left corner.
struct TouchPoint {
    int id = 0;
    float x = 0;
    float y = 0;
};

class Director {
public:
    static Director* getInstance();
    // Drops every scene, timer, action, listener and texture and makes the director as new (tests).
    void reset();

    // --- scenes -------------------------------------------------------------------------------
    // The first scene: takes effect at once when no scene runs yet, else as replaceScene.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    // Covers the running scene (which leaves the stage: onExit) with the new one.
    void pushScene(Scene* scene);
    // Back to the scene under the running one; with one scene left, ends the application.
    void popScene();
    Scene* getRunningScene() const { return runningScene_; }
    // Scenes on the stack, the running one last.
    size_t getSceneCount() const { return sceneStack_.size(); }
    bool isSendCleanupToScene() const { return sendCleanupToScene_; }

    // Ends the application: the platform leaves its loop after this frame.
    void end();
    bool isEnded() const { return ended_; }

    // --- the loop -----------------------------------------------------------------------------
    // Drawing loop off/on: while off, mainLoop runs nothing (no frames, no updates, no timers).
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }
    void setAnimationInterval(double interval);
    double getAnimationInterval() const { return animationInterval_; }
    void pause();
    void resume();
    bool isPaused() const { return paused_; }

    // One frame of dt seconds.
    void mainLoop(float dt);
    // dt of the frame being run (0 before the first).
    float getDeltaTime() const { return deltaTime_; }
    uint64_t getTotalFrames() const { return totalFrames_; }
    // Time the platform has measured but not yet run as a frame (a window runs whole fixed frames
    // from an accumulator); 0 headless. Drawing may place motion this far beyond the last frame.
    void setFrameLag(float seconds) { frameLag_ = seconds; }
    float getFrameLag() const { return frameLag_; }

    // The time of day in seconds since 1970. Real time, unless a simulated clock was set: then it
    // starts at the given value and advances by each frame's dt (headless runs).
    double getTime() const;
    void setTimeOfDay(double secondsSince1970);
    void clearTimeOfDay() { simulatedClock_ = false; }
    bool isTimeSimulated() const { return simulatedClock_; }

    // Runs the function on the main thread at the start of the next frame; callable from any thread.
    void runOnMainThread(const std::function<void()>& function);

    // --- view ---------------------------------------------------------------------------------
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return view_; }
    // Design units; the design size when a view is set, else 1280 x 800.
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    void setDrawTarget(DrawTarget* target) { drawTarget_ = target; }
    // Where every frame is drawn: the pictures of a scene that slides in are decoded on worker
    // threads as it starts, not on the frames that first show them.
    void setDecodeAhead(bool ahead) { decodeAhead_ = ahead; }
    bool isDecodeAhead() const { return decodeAhead_; }
    DrawTarget* getDrawTarget() const { return drawTarget_; }
    // Draws the running scene now through the renderer (the platform's frame and benchmarks).
    void drawScene(Renderer& renderer);

    // --- services -----------------------------------------------------------------------------
    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_.get(); }
    TextureCache* getTextureCache() const { return textureCache_.get(); }
    // The keyboard's focus in menus: it sees every key before the listeners do.
    MenuFocus* getMenuFocus() const { return menuFocus_.get(); }

    // --- input injection (platform, scripted runs, tests) -------------------------------------
    // All touches of one event together; positions in design units from the top-left corner.
    // Ignored while a transition runs.
    void dispatchTouches(TouchPhase phase, const std::vector<TouchPoint>& touches);
    void dispatchKeyPressed(KeyCode key);
    void dispatchKeyReleased(KeyCode key);
    void dispatchTextInput(const std::string& text);
    // Whether a transition is running now (input is ignored).
    bool isInTransition() const;

    // Called by a finished transition: its incoming scene takes over between frames.
    void transitionFinished(Scene* transition, Scene* inScene);

private:
    Director();
    ~Director();
    void setNextScene();
    void logScene(Scene* scene) const;
    void dropAllScenes();

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;
    std::unique_ptr<TextureCache> textureCache_;
    std::unique_ptr<MenuFocus> menuFocus_;

    Scene* runningScene_ = nullptr;
    Scene* nextScene_ = nullptr;
    std::vector<Scene*> sceneStack_;  // one reference each
    bool sendCleanupToScene_ = false;
    bool nextIsHandOver_ = false;
    bool ended_ = false;
    bool animating_ = true;
    bool paused_ = false;
    double animationInterval_ = 1.0 / 60.0;
    float deltaTime_ = 0.0f;
    float frameLag_ = 0.0f;
    uint64_t totalFrames_ = 0;
    bool simulatedClock_ = false;
    double clock_ = 0.0;
    GLView* view_ = nullptr;
    DrawTarget* drawTarget_ = nullptr;
    bool decodeAhead_ = false;
    std::vector<Touch*> activeTouches_;
};

}  // namespace engine
