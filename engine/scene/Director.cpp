/*
 * Drives the game frame by frame and owns the services nodes rely on. Scene changes are requested
 * through the stack functions, which only record nextScene_; mainLoop() carries them out between
 * updating and drawing. A scene is held by one reference for its place on the stack and another
 * while it is runningScene_, so a replaced or popped scene survives until the switch. Touches,
 * keys and text pass through here to the listeners, and are held back while a transition runs.
 */
#include "engine/scene/Director.h"

#include <sys/time.h>

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuFocus.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/scene/Transition.h"
#include "engine/store/SettingsStore.h"

namespace engine {

Director* Director::getInstance() {
    // Never destroyed: nodes released during static destruction still reach their services.
    static Director* director = new Director();
    return director;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      eventDispatcher_(std::make_unique<EventDispatcher>()),
      textureCache_(std::make_unique<TextureCache>()),
      menuFocus_(std::make_unique<MenuFocus>()) {
    // The scheduler steps all actions as one system-priority update, so pause(), which skips the
    // scheduler, freezes them too.
    ActionManager* actions = actionManager_.get();
    scheduler_->scheduleUpdate([actions](float dt) { actions->update(dt); }, actions,
                               Scheduler::PRIORITY_SYSTEM, false);
}

Director::~Director() = default;

void Director::dropAllScenes() {
    Scene* running = runningScene_;
    // The members are cleared before any callback runs, so code in onExit() or cleanup() no longer
    // finds the old scenes here.
    runningScene_ = nullptr;
    nextScene_ = nullptr;
    if (running) {
        if (running->isRunning()) {
            running->onExitTransitionDidStart();
            running->onExit();
        }
        running->cleanup();
        running->release();
    }
    std::vector<Scene*> stack;
    stack.swap(sceneStack_);
    for (Scene* s : stack) {
        // The running scene was cleaned up above; it gives up only its stack reference here.
        if (s != running) s->cleanup();
        s->release();
    }
}

void Director::reset() {
    menuFocus_->reset();
    dropAllScenes();
    for (Touch* t : activeTouches_) t->release();
    activeTouches_.clear();
    // Frees autoreleased leftovers of the dropped scenes while listeners, actions and scheduler
    // entries are still in place.
    AutoreleasePool::current().drain();
    eventDispatcher_->removeAllEventListeners();
    actionManager_->removeAllActions();
    scheduler_->unscheduleAll();
    // unscheduleAll() also removed the action manager's own entry, so it is registered again as in
    // the constructor; without it no action would advance after a reset.
    ActionManager* actions = actionManager_.get();
    scheduler_->scheduleUpdate([actions](float dt) { actions->update(dt); }, actions,
                               Scheduler::PRIORITY_SYSTEM, false);
    textureCache_->removeAllTextures();
    sendCleanupToScene_ = false;
    nextIsHandOver_ = false;
    ended_ = false;
    animating_ = true;
    paused_ = false;
    animationInterval_ = 1.0 / 60.0;
    deltaTime_ = 0;
    totalFrames_ = 0;
    simulatedClock_ = false;
    clock_ = 0;
    if (view_) view_->release();
    view_ = nullptr;
    drawTarget_ = nullptr;
    decodeAhead_ = false;
}

// --- scenes ---------------------------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    // With a scene already present this is an ordinary replacement and takes effect in the next
    // mainLoop().
    if (runningScene_ || !sceneStack_.empty()) {
        replaceScene(scene);
        return;
    }
    pushScene(scene);
    // The first scene starts at once: nothing is running that a switch could disturb.
    setNextScene();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (sceneStack_.empty()) {
        pushScene(scene);
        return;
    }
    // Retained before the old one is released, so replacing a scene with itself cannot destroy it.
    scene->retain();
    sceneStack_.back()->release();
    sceneStack_.back() = scene;
    // The replaced scene has left the stack and cannot be returned to, so the switch also cleans
    // it up.
    sendCleanupToScene_ = true;
    nextIsHandOver_ = false;
    nextScene_ = scene;
}

void Director::pushScene(Scene* scene) {
    if (!scene) return;
    scene->retain();
    sceneStack_.push_back(scene);
    // The scene below stays on the stack to be resumed later, so it exits without cleanup.
    sendCleanupToScene_ = false;
    nextIsHandOver_ = false;
    nextScene_ = scene;
}

void Director::popScene() {
    if (sceneStack_.empty()) return;
    // If this scene is running, the running reference keeps it alive until setNextScene() has
    // taken it off stage.
    sceneStack_.back()->release();
    sceneStack_.pop_back();
    if (sceneStack_.empty()) {
        // No scene is left to show, so popping the last one ends the game.
        end();
        return;
    }
    sendCleanupToScene_ = true;
    nextIsHandOver_ = false;
    nextScene_ = sceneStack_.back();
}

void Director::transitionFinished(Scene* transition, Scene* inScene) {
    // A transition that is no longer on top was overtaken by another scene change, and its late
    // report must not undo that.
    if (sceneStack_.empty() || sceneStack_.back() != transition || !inScene) return;
    inScene->retain();
    // The incoming scene takes over the transition's stack slot, so the stack depth stays the
    // same.
    sceneStack_.back() = inScene;
    transition->release();  // the running-scene reference still holds it until the switch
    nextScene_ = inScene;
    nextIsHandOver_ = true;
}

void Director::logScene(Scene* scene) const {
    if (auto* transition = dynamic_cast<TransitionScene*>(scene)) scene = transition->getInScene();
    if (!scene) return;
    std::string name = scene->getName();
    if (name.empty()) {
        const auto& children = scene->getChildren();
        // Scenes are often plain containers, so an unnamed one is logged under the class of its
        // first child, which tells more.
        name = children.empty() ? demangledClassName(scene) : demangledClassName(children.front());
    }
    PK_LOGI("Engine", "scene %s", name.c_str());
}

// Performs the recorded change. There are three cases: a finished transition hands over to its
// incoming scene, a new transition takes charge of the outgoing scene, or one scene directly
// follows another.
void Director::setNextScene() {
    Scene* next = nextScene_;
    // Cleared before any callback, so a change requested in onEnter() or onExit() is kept for the
    // next frame instead of being lost.
    nextScene_ = nullptr;
    if (!next || next == runningScene_) return;
    Scene* previous = runningScene_;
    auto* previousTransition = dynamic_cast<TransitionScene*>(previous);
    auto* nextTransition = dynamic_cast<TransitionScene*>(next);
    if (decodeAhead_ && nextTransition && nextTransition->getInScene()) {
        const GLView* view = getOpenGLView();
        // Walks the incoming scene's tree and asks textures and labels to decode before they are
        // first drawn. The function refers to itself to recurse, which works because it is only
        // called within this block.
        std::function<void(Node*)> ahead = [&ahead, view](Node* node) {
            if (auto* sprite = dynamic_cast<Sprite*>(node)) {
                if (Texture2D* texture = sprite->getTexture()) {
                    // Where the whole picture is drawn upright, the size it will be shown at.
                    int drawnW = 0, drawnH = 0;
                    const AffineTransform t = sprite->getNodeToWorldTransform();
                    const Rect& part = sprite->getTextureRect();
                    // The drawn size is worked out only without rotation, skew or flipping and for
                    // a sprite showing its full texture; otherwise 0 by 0 is passed. A width of
                    // 200 at node scale 0.5 and view scale 1.5 gives 150.
                    if (view && t.b == 0 && t.c == 0 && !sprite->isFlippedX() && !sprite->isFlippedY() &&
                        part.origin == Vec2::ZERO && part.size == texture->getContentSize()) {
                        const Size& size = sprite->getContentSize();
                        drawnW = Renderer::framePixels(std::fabs(t.a * size.width * view->getScaleX()));
                        drawnH = Renderer::framePixels(std::fabs(t.d * size.height * view->getScaleY()));
                    }
                    texture->decodeAhead(drawnW, drawnH);
                }
            } else if (auto* label = dynamic_cast<Label*>(node)) {
                label->decodeAhead();
            }
            for (Node* child : node->getChildren()) ahead(child);
        };
        ahead(nextTransition->getInScene());
    }

    if (nextIsHandOver_ && previousTransition) {
        // The incoming scene is on stage already; the transition and the outgoing scene leave.
        nextIsHandOver_ = false;
        // The scene was entered during the transition, so it gets neither onEnter() nor a log line
        // here, only the notice that the transition is over.
        next->retain();
        runningScene_ = next;
        previousTransition->onExit();
        previousTransition->cleanup();
        previousTransition->release();
        next->onEnterTransitionDidFinish();
        return;
    }

    if (nextTransition) {
        // The transition takes the outgoing scene over and lets it go when it ends.
        nextTransition->setOutScene(previous, sendCleanupToScene_);
    } else if (previous) {
        previous->onExitTransitionDidStart();
        previous->onExit();
        if (sendCleanupToScene_) previous->cleanup();
    }
    next->retain();
    runningScene_ = next;
    // The running reference is dropped only now, after the exit calls have run or setOutScene()
    // has received the scene.
    if (previous) previous->release();
    logScene(next);
    next->onEnter();
    // A transition gets no such call; the scene it brings in receives it at the hand-over above.
    if (!nextTransition) next->onEnterTransitionDidFinish();
}

void Director::end() {
    ended_ = true;
    if (view_) view_->end();
}

// --- loop -----------------------------------------------------------------------------------------

void Director::stopAnimation() {
    animating_ = false;
}
void Director::startAnimation() {
    animating_ = true;
}
void Director::setAnimationInterval(double interval) {
    // Zero and negative intervals are ignored and the previous value stays.
    if (interval > 0) animationInterval_ = interval;
}
void Director::pause() {
    paused_ = true;
}
void Director::resume() {
    paused_ = false;
}

// Runs one frame in a fixed order: queued functions, updates, scene change, drawing, then
// clean-up. stopAnimation() suspends all of it except the simulated clock, while pause() leaves
// out only the scheduler's updates.
void Director::mainLoop(float dt) {
    if (simulatedClock_) clock_ += dt;
    if (!animating_) return;
    deltaTime_ = dt;
    // Runs while paused as well, so work handed over by runOnMainThread() is not held up.
    scheduler_->runQueuedFunctions();
    if (!paused_) scheduler_->update(dt);
    // Switching after the updates keeps a scene from being torn down inside its own callback, and
    // lets the new one be drawn in this same frame.
    if (nextScene_) setNextScene();
    // Without a draw target, or when beginDraw() returns null, the frame is still updated and
    // counted but not drawn.
    if (drawTarget_) {
        if (Renderer* renderer = drawTarget_->beginDraw()) {
            drawScene(*renderer);
            drawTarget_->endDraw();
        }
    }
    ++totalFrames_;
    // Drained after drawing, so objects autoreleased during the updates last until the frame is
    // finished.
    AutoreleasePool::current().drain();
    SettingsStore& store = SettingsStore::getInstance();
    // Collects all settings changed during the frame into one flush.
    if (store.isDirty()) store.flush();
}

void Director::drawScene(Renderer& renderer) {
    if (runningScene_) runningScene_->visit(renderer, AffineTransform::IDENTITY);
    // Drawn after the scene so that the focus appears on top of it.
    menuFocus_->draw(renderer);
}

// The time of day is the system clock's seconds: a 32-bit count of them ends on 2038-01-19, so a
// 32-bit Linux target is built with a 64-bit time_t (-D_TIME_BITS=64, cmake/arm-linux-gnueabihf.cmake).
// Android's 32-bit ABIs have no such switch (android/README.md).
#ifndef __ANDROID__
static_assert(sizeof(timeval::tv_sec) >= 8,
              "the clock's seconds must outlast 2038: build with -D_TIME_BITS=64");
#endif

double Director::getTime() const {
    if (simulatedClock_) return clock_;
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Joins seconds and microseconds: 100 s and 250000 us become 100.25.
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

void Director::setTimeOfDay(double secondsSince1970) {
    // From here on time moves only by the dt given to mainLoop(), until reset() returns to the
    // system clock.
    simulatedClock_ = true;
    clock_ = secondsSince1970;
}

void Director::runOnMainThread(const std::function<void()>& function) {
    scheduler_->performFunctionInMainThread(function);
}

// --- view -----------------------------------------------------------------------------------------

void Director::setOpenGLView(GLView* view) {
    if (view == view_) return;
    // Takes the new reference before giving up the old one.
    if (view) view->retain();
    if (view_) view_->release();
    view_ = view;
}

Size Director::getWinSize() const {
    // The fixed size lets layout code work before a view is set.
    return view_ ? view_->getDesignResolutionSize() : Size(1280, 800);
}
Size Director::getVisibleSize() const {
    return view_ ? view_->getVisibleSize() : Size(1280, 800);
}
Vec2 Director::getVisibleOrigin() const {
    return view_ ? view_->getVisibleOrigin() : Vec2();
}

// --- input ----------------------------------------------------------------------------------------

bool Director::isInTransition() const {
    return dynamic_cast<TransitionScene*>(runningScene_) != nullptr;
}

// Maps platform points to Touch objects that live from BEGAN to ENDED or CANCELLED, so listeners
// see the same object throughout a gesture. activeTouches_ owns one reference to each.
void Director::dispatchTouches(TouchPhase phase, const std::vector<TouchPoint>& points) {
    if (phase == TouchPhase::BEGAN) menuFocus_->touched();
    std::vector<Touch*> touches;
    for (const TouchPoint& p : points) {
        auto it = std::find_if(activeTouches_.begin(), activeTouches_.end(),
                               [&](Touch* t) { return t->getID() == p.id; });
        Touch* touch = it == activeTouches_.end() ? nullptr : *it;
        if (phase == TouchPhase::BEGAN) {
            // A repeated BEGAN for an id still in the list reuses its Touch, so an id never has
            // two entries.
            if (!touch) {
                touch = new Touch();
                activeTouches_.push_back(touch);
            }
            touch->setTouchInfo(p.id, Vec2(p.x, p.y), true);
        } else {
            if (!touch) continue;  // a touch that never began
            touch->setTouchInfo(p.id, Vec2(p.x, p.y), false);
        }
        touches.push_back(touch);
    }
    if (touches.empty()) return;
    // A listener may call reset(), which releases the active touches; these extra references keep
    // the objects valid until the end of this function.
    for (Touch* t : touches) t->retain();
    // Only the delivery is skipped during a transition; the bookkeeping goes on, so a touch that
    // ends meanwhile is still removed.
    if (!isInTransition()) eventDispatcher_->dispatchTouchEvent(phase, touches);
    if (phase == TouchPhase::ENDED || phase == TouchPhase::CANCELLED) {
        for (Touch* t : touches) {
            // Looked up again because a listener may already have emptied the list; a touch no
            // longer in it must not be released twice.
            auto it = std::find(activeTouches_.begin(), activeTouches_.end(), t);
            if (it != activeTouches_.end()) {
                activeTouches_.erase(it);
                t->release();
            }
        }
    }
    for (Touch* t : touches) t->release();
}

void Director::dispatchKeyPressed(KeyCode key) {
    // The menu focus gets the key first, and listeners see it only if the focus did not use it.
    if (isInTransition() || menuFocus_->handleKey(key, true)) return;
    eventDispatcher_->dispatchKeyEvent(key, true);
}

void Director::dispatchKeyReleased(KeyCode key) {
    if (isInTransition() || menuFocus_->handleKey(key, false)) return;
    eventDispatcher_->dispatchKeyEvent(key, false);
}

void Director::dispatchTextInput(const std::string& text) {
    // Text goes straight to the listeners, without passing the menu focus as keys do.
    if (!isInTransition()) eventDispatcher_->dispatchTextInput(text);
}

}  // namespace engine
