#pragma once
// Actions change a node over time. An action runs on one target at a time (Node::runAction); the
// action manager steps it every frame with the frame time until it is done, then drops it.
//
// Interval actions have a duration and map elapsed time to progress t in [0, 1] through update(t);
// instant actions do their work in one step. reverse() gives the opposite action (for the relative
// ones and for compounds of them); actions with no meaningful reverse return null.
#include <string>

#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual bool isDone() const;
    // Called when the action starts on the target.
    virtual void startWithTarget(Node* target);
    // Called when the action is removed before it is done, or when it finishes.
    virtual void stop();
    // dt: seconds since the previous step.
    virtual void step(float dt);
    // t: progress in [0, 1].
    virtual void update(float t);
    virtual Action* clone() const = 0;
    virtual Action* reverse() const { return nullptr; }
    // Forgets the target without touching it (the target is being destroyed); inner actions too.
    virtual void detachTarget() { target_ = nullptr; }

    Node* getTarget() const { return target_; }
    void setTarget(Node* target) { target_ = target; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Action() = default;
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = INVALID_TAG;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void setDuration(float duration) { duration_ = duration; }
    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    float duration_ = 0.0f;
};

class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float duration);
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    float getElapsed() const { return static_cast<float>(elapsed_); }
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override { return nullptr; }

protected:
    // Progress for the elapsed time: 1 once the duration is reached (within a tolerance for the sum
    // of frame times).
    float progress() const;
    double elapsed_ = 0.0;
    bool done_ = false;
};

class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return done_; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override { return nullptr; }

protected:
    bool done_ = false;
};

// Repeats an interval action until stopped.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void stop() override;
    void detachTarget() override;
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    ActionInterval* getInnerAction() const { return inner_; }
    ~RepeatForever() override;

protected:
    RepeatForever() = default;
    ActionInterval* inner_ = nullptr;
};

// Makes its inner action run at a different speed (1 = normal).
class Speed : public Action {
public:
    static Speed* create(ActionInterval* action, float speed);
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void stop() override;
    void detachTarget() override;
    Speed* clone() const override;
    Speed* reverse() const override;
    void setSpeed(float speed) { speed_ = speed; }
    float getSpeed() const { return speed_; }
    ~Speed() override;

protected:
    Speed() = default;
    ActionInterval* inner_ = nullptr;
    float speed_ = 1.0f;
};

}  // namespace engine
