/*
 * Supplies one-shot actions that keep their argument in a field and put their effect in update().
 * Where there is nothing sensible to undo, reverse() hands back a clone, so that a sequence
 * holding a callback or a removal can still be reversed.
 */
#pragma once
// Actions that happen in one step.
#include <functional>

#include "engine/base/Geometry.h"
#include "engine/scene/Action.h"

namespace engine {

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& func);
    void update(float t) override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override { return clone(); }

protected:
    CallFunc() = default;
    // Owned by the action, so whatever the callable captures must stay valid for as long as the
    // action, or a clone carrying the same callable, can still run.
    std::function<void()> func_;
};

// Calls back with the target node.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(const std::function<void(Node*)>& func);
    void update(float t) override;
    CallFuncN* clone() const override;
    CallFuncN* reverse() const override { return clone(); }

protected:
    CallFuncN() = default;
    std::function<void(Node*)> func_;
};

// Removes the target from its parent (with cleanup).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;
    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override { return clone(); }

protected:
    RemoveSelf() = default;
    bool cleanup_ = true;
};

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
    Show* clone() const override;
    // The return type is the common base rather than Show, which leaves room for the opposite to
    // be an action of another class.
    ActionInstant* reverse() const override;

protected:
    Show() = default;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
    Hide* clone() const override;
    ActionInstant* reverse() const override;

protected:
    Hide() = default;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    void update(float t) override;
    ToggleVisibility* clone() const override;
    ToggleVisibility* reverse() const override { return clone(); }

protected:
    ToggleVisibility() = default;
};

// Declares no reverse(), so the inherited null applies: the position before the move is not kept
// in any field here. A Sequence containing a Place therefore has no reverse either.
class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    void update(float t) override;
    Place* clone() const override;

protected:
    Place() = default;
    Vec2 position_;
};

}  // namespace engine
