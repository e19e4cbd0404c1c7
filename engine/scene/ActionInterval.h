/*
 * Declares the timed actions, which all plug into ActionInterval: startWithTarget() captures the
 * node's state at that moment, and update() turns progress t into a value between start and end.
 * Because the start is read late, one action can be created long before it runs. Sequence, Spawn
 * and Repeat are interval actions themselves, so they nest, and they pass start, stop and detach
 * on to the actions they hold.
 */
#pragma once
// Actions with a duration. "To" actions reach an absolute value from wherever the target is when
// they start; "By" actions add a relative change and can be reversed.
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/scene/Action.h"

namespace engine {

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

protected:
    MoveBy() = default;
    Vec2 delta_, start_, previous_;
};

// Builds on MoveBy: the absolute goal waits in end_, and the relative move is known only once
// startWithTarget() sees the node. A node at (10, 0) sent to (30, 5) has to travel (20, 5).
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    MoveTo* clone() const override;
    // Blocks the version inherited from MoveBy, since a move defined by its end point does not
    // know where it will begin.
    MoveTo* reverse() const override { return nullptr; }

protected:
    MoveTo() = default;
    Vec2 end_;
};

// Has no reverse() of its own and so returns the inherited null; ScaleBy, being relative, supplies
// one.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;

protected:
    ScaleTo() = default;
    void initWithScale(float duration, float scaleX, float scaleY);
    float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1, deltaX_ = 0, deltaY_ = 0;
};

// Multiplies the scale at the start by the factors.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    // The end scale depends on the node, so it can be settled only here: a node at scale 2 with
    // factor 1.5 ends at 3.
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;

protected:
    ScaleBy() = default;
};

// Turns the shortest way (at most 180 degrees) to the angle.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;

protected:
    RotateTo() = default;
    // The signed turn follows the shorter side: from 350 to 10 degrees it is +20, not -340.
    float to_ = 0, start_ = 0, delta_ = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaDegrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

protected:
    RotateBy() = default;
    float delta_ = 0, start_ = 0;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;

protected:
    FadeTo() = default;
    void initWithOpacity(float duration, uint8_t opacity);
    uint8_t to_ = 255, from_ = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
    // Typed as the shared base so that the opposite fade can be a sibling class instead of another
    // FadeIn.
    FadeTo* reverse() const override;

protected:
    FadeIn() = default;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    FadeTo* reverse() const override;

protected:
    FadeOut() = default;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    // Nothing to apply to the node; the action matters only through its duration, which holds back
    // whatever follows it in a Sequence.
    void update(float) override {}
    DelayTime* clone() const override;
    DelayTime* reverse() const override;

protected:
    DelayTime() = default;
};

// Runs actions one after another.
class Sequence : public ActionInterval {
public:
    // nullptr-terminated list.
    static Sequence* create(FiniteTimeAction* action, ...);
    static Sequence* createWithVector(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    void startWithTarget(Node* target) override;
    void stop() override;
    // Must reach the inner actions as well, because each keeps its own target pointer, which would
    // dangle once the node is gone.
    void detachTarget() override;
    void update(float t) override;
    Sequence* clone() const override;
    // The reversed actions in the opposite order; null when one cannot be reversed.
    Sequence* reverse() const override;
    // The vector holds plain pointers and releases nothing by itself, so giving up the inner
    // actions is left to this destructor.
    ~Sequence() override;

protected:
    Sequence() = default;
    std::vector<FiniteTimeAction*> actions_;
    // Durations of 1, 2 and 0.5 seconds give 1, 3 and 3.5; the last entry is the length of the
    // whole sequence.
    std::vector<float> ends_;  // cumulative end time of each action
    // Index into actions_; -1 means that none has been started.
    int current_ = -1;
    float currentStart_ = 0;
};

// Runs actions at the same time; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    // The variable arguments carry no count, so the list has to end with nullptr, as for
    // Sequence::create().
    static Spawn* create(FiniteTimeAction* action, ...);
    static Spawn* createWithVector(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void detachTarget() override;
    void update(float t) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;
    ~Spawn() override;

protected:
    Spawn() = default;
    std::vector<FiniteTimeAction*> actions_;
    // Runs parallel to actions_, since shorter actions end before the whole does: with durations
    // of 1 and 3 seconds the first is complete at t = 1/3.
    std::vector<bool> finished_;
};

// Takes any finite action, instant ones included, whereas RepeatForever accepts only interval
// actions.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void detachTarget() override;
    void update(float t) override;
    bool isDone() const override;
    Repeat* clone() const override;
    Repeat* reverse() const override;
    ~Repeat() override;

protected:
    Repeat() = default;
    FiniteTimeAction* inner_ = nullptr;
    unsigned int times_ = 1;
    unsigned int total_ = 0;
};

}  // namespace engine
