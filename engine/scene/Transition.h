#pragma once
// Scene transitions. A transition is a scene that shows the outgoing and the incoming scene for a
// while, then hands over to the incoming one. Input is ignored while it runs. The incoming scene gets
// onEnter at the start and onEnterTransitionDidFinish at the end; the outgoing scene gets
// onExitTransitionDidStart at the start and onExit at the end.
#include "engine/scene/Scene.h"

namespace engine {

class TransitionScene : public Scene {
public:
    static TransitionScene* create(float duration, Scene* scene);
    bool initWithDuration(float duration, Scene* scene);

    Scene* getInScene() const { return inScene_; }
    Scene* getOutScene() const { return outScene_; }
    float getDuration() const { return duration_; }
    float getElapsed() const { return elapsed_; }
    bool isFinished() const { return finished_; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

    // Hands the stage to the incoming scene (between frames, through the director).
    void finish();
    // Set by the director when the transition starts: the scene it covers, and whether that scene
    // is cleaned up when the transition ends (not when it stays on the stack under a push).
    void setOutScene(Scene* scene, bool cleanupWhenDone);

protected:
    TransitionScene() = default;
    ~TransitionScene() override;
    // Places the two scenes for progress t in [0, 1].
    virtual void layout(float t);
    // Whether the incoming scene is drawn on top.
    virtual bool incomingOnTop() const { return true; }

    Scene* inScene_ = nullptr;
    Scene* outScene_ = nullptr;
    float duration_ = 0;
    float elapsed_ = 0;
    bool finished_ = false;
    bool cleanupOut_ = true;
};

// The incoming scene slides in from the right edge to its place over the duration; the outgoing
// scene stays where it is.
class TransitionSlideInR : public TransitionScene {
public:
    static TransitionSlideInR* create(float duration, Scene* scene);

protected:
    TransitionSlideInR() = default;
    void layout(float t) override;

public:
    // The outgoing scene is drawn only where the incoming one does not cover it yet.
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;
};

}  // namespace engine
