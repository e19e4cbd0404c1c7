/*
 * Changes nodes over time: moves, scales, rotations, fades and instant effects, alone or combined.
 * startWithTarget() records the node's state, then step() adds up frame time and turns it into a
 * fraction from 0 to 1 for update(), which sets the node. Sequence, Spawn and Repeat turn their
 * own fraction back into seconds and call update() on their children directly, while RepeatForever
 * and Speed pass step() on to one inner action. A null target_ means stopped, and containers test
 * it after running a child because the child may have ended them. Containers retain their
 * children, and clone() and reverse() build new actions from the settings, without any progress.
 */
#include "engine/scene/Action.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "engine/base/ArgumentList.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

// Frame times add up in floating point; 60 frames of 1/60 s finish a 1 s action.
constexpr double kTimeTolerance = 1e-5;

// Gives the reference that came with new to the autorelease pool, so whoever wants to keep the
// action must retain it.
template <class T>
T* autoreleased(T* object) {
    object->autorelease();
    return object;
}

// The vector does not own the copies; they live on the pool's reference until createWithVector()
// retains them.
std::vector<FiniteTimeAction*> clones(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<FiniteTimeAction*> copies;
    for (FiniteTimeAction* a : actions) copies.push_back(a->clone());
    return copies;
}

// The reverse of each action in [first, last) into out; false when one cannot be reversed.
template <class It>
bool reverses(It first, It last, std::vector<FiniteTimeAction*>& out) {
    for (; first != last; ++first) {
        FiniteTimeAction* r = (*first)->reverse();
        // Reverses already put in out are left to the autorelease pool, so giving up here needs no
        // clean-up.
        if (!r) return false;
        out.push_back(r);
    }
    return true;
}

}  // namespace

// --- Action -------------------------------------------------------------------------------------

bool Action::isDone() const {
    // An action without a length of its own counts as done at once; those that take time override
    // this.
    return true;
}

void Action::startWithTarget(Node* target) {
    originalTarget_ = target;
    target_ = target;
}

// Leaves originalTarget_ as it was. Clearing target_ is what makes a running update() loop in a
// container end.
void Action::stop() {
    target_ = nullptr;
}
void Action::step(float) {}
void Action::update(float) {}

// --- ActionInterval -----------------------------------------------------------------------------

bool ActionInterval::initWithDuration(float duration) {
    // A negative duration becomes 0, which progress() treats as complete on the first step.
    duration_ = std::max(duration, 0.0f);
    elapsed_ = 0;
    done_ = false;
    return true;
}

// Set by step() alone. A child run by a container through update() never gets it, so the
// containers judge the end of a child by durations instead.
bool ActionInterval::isDone() const {
    return done_;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    done_ = false;
}

// A 2 s action at 0.5 s gives 0.25. A zero duration gives 1 before the division is reached, and
// the clamp holds negative elapsed time, as a negative Speed can produce, at 0.
float ActionInterval::progress() const {
    if (duration_ <= 0.0f) return 1.0f;
    if (elapsed_ + kTimeTolerance >= duration_) return 1.0f;
    return static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
}

void ActionInterval::step(float dt) {
    elapsed_ += dt;
    float t = progress();
    // Set before update(), so that if the update restarts this action, the false written by
    // startWithTarget() is not overwritten.
    if (t >= 1.0f) done_ = true;
    update(t);
}

// --- ActionInstant ------------------------------------------------------------------------------

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}

// The frame time does not matter: one step completes an instant. Inside a Sequence, Spawn or
// Repeat this is bypassed and update(1) is called directly.
void ActionInstant::step(float) {
    done_ = true;
    update(1.0f);
}

// --- RepeatForever ------------------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action) {
    // Null is passed through, so create(inner_->reverse()) style chains fail quietly rather than
    // wrap nothing.
    if (!action) return nullptr;
    auto* r = new RepeatForever();
    action->retain();
    r->inner_ = action;
    return autoreleased(r);
}

RepeatForever::~RepeatForever() {
    if (inner_) inner_->release();
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

// Does not call ActionInterval::step(), so done_ stays false after the start and the repetition
// ends only when it is stopped.
void RepeatForever::step(float dt) {
    inner_->step(dt);
    if (!target_) return;  // stopped from inside the inner action
    if (inner_->isDone()) {
        // For a 1 s inner action at 0.9 s, a frame of 0.3 s brings it to 1.2 s, and the next round
        // begins 0.2 s in. An inner action of no length carries nothing over, otherwise the whole
        // frame time would count as excess.
        double over = inner_->getDuration() > 0
                          ? static_cast<double>(inner_->getElapsed()) - inner_->getDuration()
                          : 0.0;
        Node* target = target_;
        // Each round is closed with stop() before the next start, which makes the inner action
        // read the node's state afresh.
        inner_->stop();
        inner_->startWithTarget(target);
        // The time past the end of one round goes to the next, so rounds stay in step.
        if (over > 0) inner_->step(static_cast<float>(over));
    }
}

void RepeatForever::stop() {
    // An inner action without a target was never started or has stopped already, so it is not
    // stopped a second time.
    if (inner_->getTarget()) inner_->stop();
    ActionInterval::stop();
}

// The inner action was given the target separately, so it has to be detached separately.
void RepeatForever::detachTarget() {
    inner_->detachTarget();
    ActionInterval::detachTarget();
}

RepeatForever* RepeatForever::clone() const {
    return create(inner_->clone());
}

RepeatForever* RepeatForever::reverse() const {
    ActionInterval* r = inner_->reverse();
    return r ? create(r) : nullptr;
}

// --- Speed --------------------------------------------------------------------------------------

Speed* Speed::create(ActionInterval* action, float speed) {
    if (!action) return nullptr;
    auto* s = new Speed();
    action->retain();
    s->inner_ = action;
    s->speed_ = speed;
    return autoreleased(s);
}

Speed::~Speed() {
    if (inner_) inner_->release();
}

// Speed keeps no clock; the inner action's elapsed time alone decides when it ends.
bool Speed::isDone() const {
    return inner_->isDone();
}

void Speed::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

// At speed 2 a frame of 0.1 s counts as 0.2 s for the inner action; at speed 0 it stands still.
void Speed::step(float dt) {
    inner_->step(dt * speed_);
}

void Speed::stop() {
    if (inner_->getTarget()) inner_->stop();
    Action::stop();
}

void Speed::detachTarget() {
    inner_->detachTarget();
    Action::detachTarget();
}

Speed* Speed::clone() const {
    return create(inner_->clone(), speed_);
}

// The speed is kept as it is; only the inner action is turned round. Null when that cannot be
// reversed.
Speed* Speed::reverse() const {
    ActionInterval* r = inner_->reverse();
    return r ? create(r, speed_) : nullptr;
}

// --- MoveBy / MoveTo ----------------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->delta_ = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // previous_ is the position this action last knew of; update() compares it with the real one
    // to find moves made by others.
    start_ = previous_ = target->getPosition();
}

void MoveBy::update(float t) {
    if (!target_) return;
    // Moves made by others meanwhile (another action, the game) are kept, so moves add up.
    Vec2 current = target_->getPosition();
    // With a delta of 100 from 0, the node is at 50 when t is 0.5. If the game pushes it to 60,
    // start_ becomes 10, and at t 0.6 the node goes to 70 instead of back to 60.
    start_ += current - previous_;
    Vec2 next = start_ + delta_ * t;
    target_->setPosition(next);
    previous_ = next;
}

MoveBy* MoveBy::clone() const {
    return create(duration_, delta_);
}
MoveBy* MoveBy::reverse() const {
    return create(duration_, -delta_);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->end_ = position;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Worked out at the start, not in create(), so a move later in a sequence sets out from where
    // the earlier ones left the node. A shift made by others during the move is kept, so the node
    // then ends that far from end_.
    delta_ = end_ - target->getPosition();
}

MoveTo* MoveTo::clone() const {
    return create(duration_, end_);
}

// --- ScaleTo / ScaleBy --------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->initWithScale(duration, scaleX, scaleY);
    return autoreleased(a);
}

void ScaleTo::initWithScale(float duration, float scaleX, float scaleY) {
    initWithDuration(duration);
    endX_ = scaleX;
    endY_ = scaleY;
}

// Unlike MoveBy, the scale is always computed from these start values, so changes others make to
// it meanwhile are overwritten.
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
    deltaX_ = endX_ - startX_;
    deltaY_ = endY_ - startY_;
}

void ScaleTo::update(float t) {
    if (!target_) return;
    // A fraction above 1 lands on the end scale instead of going past it.
    if (t >= 1.0f)
        target_->setScale(startX_ + deltaX_, startY_ + deltaY_);
    else
        target_->setScale(startX_ + deltaX_ * t, startY_ + deltaY_ * t);
}

ScaleTo* ScaleTo::clone() const {
    return create(duration_, endX_, endY_);
}

ScaleBy* ScaleBy::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleBy();
    a->initWithScale(duration, scaleX, scaleY);
    return autoreleased(a);
}

void ScaleBy::startWithTarget(Node* target) {
    // Records the start scale; the deltas it computes treat the end values as absolute and are
    // replaced below. From scale 2 with factor 1.5 the delta is 2 * 1.5 - 2 = 1, so
    // ScaleTo::update() ends at 3.
    ScaleTo::startWithTarget(target);
    // The end values are factors here.
    deltaX_ = startX_ * endX_ - startX_;
    deltaY_ = startY_ * endY_ - startY_;
}

ScaleBy* ScaleBy::clone() const {
    return create(duration_, endX_, endY_);
}

// Factor 2 is undone by 0.5. A factor of 0 has no inverse, so 0 is used to avoid dividing by zero.
ScaleBy* ScaleBy::reverse() const {
    return create(duration_, endX_ != 0 ? 1.0f / endX_ : 0.0f, endY_ != 0 ? 1.0f / endY_ : 0.0f);
}

// --- RotateTo / RotateBy ------------------------------------------------------------------------

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->to_ = degrees;
    return autoreleased(a);
}

// Turns the shorter way round. From 350 to 10 degrees the difference is -340, which becomes +20,
// so the node turns from 350 to 370, the same angle as 10.
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = std::fmod(target->getRotation(), 360.0f);
    delta_ = to_ - start_;
    // Drops whole turns, so that the single correction of 360 below is enough to bring the
    // difference within -180 to 180.
    delta_ = std::fmod(delta_, 360.0f);
    if (delta_ > 180.0f) delta_ -= 360.0f;
    if (delta_ < -180.0f) delta_ += 360.0f;
}

void RotateTo::update(float t) {
    if (target_) target_->setRotation(start_ + delta_ * t);
}

RotateTo* RotateTo::clone() const {
    return create(duration_, to_);
}

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    auto* a = new RotateBy();
    a->initWithDuration(duration);
    a->delta_ = deltaDegrees;
    return autoreleased(a);
}

// The angle is not reduced here, so a delta of 720 really makes two full turns.
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_) target_->setRotation(start_ + delta_ * t);
}

RotateBy* RotateBy::clone() const {
    return create(duration_, delta_);
}
RotateBy* RotateBy::reverse() const {
    return create(duration_, -delta_);
}

// --- fades --------------------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithOpacity(duration, opacity);
    return autoreleased(a);
}

void FadeTo::initWithOpacity(float duration, uint8_t opacity) {
    initWithDuration(duration);
    to_ = opacity;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // A fade begins at the node's present opacity. FadeIn therefore changes nothing on a node that
    // is already at 255.
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!target_) return;
    float v = from_ + (static_cast<float>(to_) - from_) * t;
    // Clamped before the cast because a value outside 0 to 255 would not fit uint8_t, and rounded
    // rather than cut off: halfway from 255 to 0 is 127.5, which gives 128.
    target_->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
}

FadeTo* FadeTo::clone() const {
    return create(duration_, to_);
}

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithOpacity(duration, 255);
    return autoreleased(a);
}
FadeIn* FadeIn::clone() const {
    return create(duration_);
}
// Built as a FadeOut, so reversing twice gives a FadeIn again.
FadeTo* FadeIn::reverse() const {
    return FadeOut::create(duration_);
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithOpacity(duration, 0);
    return autoreleased(a);
}
FadeOut* FadeOut::clone() const {
    return create(duration_);
}
FadeTo* FadeOut::reverse() const {
    return FadeIn::create(duration_);
}

// --- DelayTime ----------------------------------------------------------------------------------

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}
DelayTime* DelayTime::clone() const {
    return create(duration_);
}
// A pause is the same in both directions; returning a copy rather than null lets a sequence that
// contains one be reversed.
DelayTime* DelayTime::reverse() const {
    return create(duration_);
}

// --- Sequence -----------------------------------------------------------------------------------

Sequence* Sequence::create(FiniteTimeAction* action, ...) {
    va_list args;
    va_start(args, action);
    // The argument list must end with a null pointer, as nothing else marks where it stops.
    std::vector<FiniteTimeAction*> actions = nullTerminatedList(action, args);
    va_end(args);
    return createWithVector(actions);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    return createWithVector({one, two});
}

// ends_ holds the running total after each child: lengths 1, 0 and 2 give ends 1, 1 and 3. Null
// entries are skipped, and an empty list makes a sequence of length 0.
Sequence* Sequence::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Sequence();
    float total = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        s->actions_.push_back(a);
        total += a->getDuration();
        s->ends_.push_back(total);
    }
    s->initWithDuration(total);
    return autoreleased(s);
}

Sequence::~Sequence() {
    for (FiniteTimeAction* a : actions_) a->release();
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // -1 means no child has begun. Children are started by update() when their turn comes, so that
    // each reads the node as the one before left it.
    current_ = -1;
    currentStart_ = 0;
}

void Sequence::stop() {
    // Only the current child can be running: update() stopped the earlier ones and the later ones
    // have not begun. The range test covers -1 and the value n set at the end.
    if (current_ >= 0 && current_ < static_cast<int>(actions_.size()) && actions_[current_]->getTarget())
        actions_[current_]->stop();
    ActionInterval::stop();
}

void Sequence::detachTarget() {
    // Goes to all children, not just the current one, since stop() leaves originalTarget_ in those
    // that have ended.
    for (FiniteTimeAction* a : actions_) a->detachTarget();
    ActionInterval::detachTarget();
}

void Sequence::update(float t) {
    const int n = static_cast<int>(actions_.size());
    // At the end the time is put a second past the total, so rounding in the summed lengths cannot
    // leave the last child unfinished.
    const double now = t >= 1.0f ? static_cast<double>(duration_) + 1.0 : static_cast<double>(t) * duration_;
    // Each action runs from the end of the previous one; every action that the time has passed is
    // finished with update(1), so none is skipped however long the frame.
    while (target_) {
        if (current_ < 0 || current_ >= n) {
            int next = current_ + 1;
            // Reached with an empty sequence, and on any update after the last child has ended,
            // when current_ is n.
            if (next >= n) return;
            current_ = next;
            currentStart_ = next == 0 ? 0.0f : ends_[next - 1];
            actions_[current_]->startWithTarget(target_);
        }
        FiniteTimeAction* a = actions_[current_];
        double end = ends_[current_];
        // With lengths 1, 0 and 2 and t 0.5, the time is 1.5: the first child is finished, the
        // second runs whole in the same update, and the third starts and gets (1.5 - 1) / 2 =
        // 0.25.
        if (now + kTimeTolerance >= end) {
            a->update(1.0f);
            if (!target_) return;  // the action stopped the sequence (or removed the target)
            a->stop();
            if (current_ == n - 1) {
                // Marks the sequence as used up, so stop() does not stop the last child again.
                current_ = n;
                return;
            }
            current_ = current_ + 1;
            currentStart_ = static_cast<float>(end);
            actions_[current_]->startWithTarget(target_);
            continue;
        }
        float d = a->getDuration();
        float local = d > 0 ? static_cast<float>((now - currentStart_) / d) : 1.0f;
        a->update(std::clamp(local, 0.0f, 1.0f));
        return;
    }
}

Sequence* Sequence::clone() const {
    return createWithVector(clones(actions_));
}

// The order is turned round as well as each child: A then B becomes reversed B, then reversed A.
// One child without a reverse makes the whole result null.
Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    return reverses(actions_.rbegin(), actions_.rend(), reversed) ? createWithVector(reversed) : nullptr;
}

// --- Spawn --------------------------------------------------------------------------------------

Spawn* Spawn::create(FiniteTimeAction* action, ...) {
    va_list args;
    va_start(args, action);
    std::vector<FiniteTimeAction*> actions = nullTerminatedList(action, args);
    va_end(args);
    return createWithVector(actions);
}

Spawn* Spawn::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Spawn();
    float longest = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        s->actions_.push_back(a);
        // Children run side by side, so the longest one sets the length; shorter ones end early in
        // update().
        longest = std::max(longest, a->getDuration());
    }
    s->initWithDuration(longest);
    return autoreleased(s);
}

Spawn::~Spawn() {
    for (FiniteTimeAction* a : actions_) a->release();
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // One flag per child, cleared on each start so that a Spawn inside a repeat runs all its
    // children again.
    finished_.assign(actions_.size(), false);
    for (FiniteTimeAction* a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i] && actions_[i]->getTarget()) actions_[i]->stop();
    ActionInterval::stop();
}

void Spawn::detachTarget() {
    for (FiniteTimeAction* a : actions_) a->detachTarget();
    ActionInterval::detachTarget();
}

// With children of 1 s and 3 s and t 0.5, the time is 1.5: the first gets update(1) and is
// stopped, the second gets 0.5. The loop tests target_ because one child may stop the whole Spawn.
void Spawn::update(float t) {
    double now = static_cast<double>(t) * duration_;
    for (size_t i = 0; i < actions_.size() && target_; ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* a = actions_[i];
        float d = a->getDuration();
        // The test for no length makes an instant run on the first update and keeps it away from
        // the division below. At t 1 every child still running is finished, whatever the rounding.
        bool over = t >= 1.0f || d <= 0 || now + kTimeTolerance >= d;
        a->update(over ? 1.0f : static_cast<float>(now / d));
        if (!target_) return;
        if (over) {
            finished_[i] = true;
            a->stop();
        }
    }
}

Spawn* Spawn::clone() const {
    return createWithVector(clones(actions_));
}

Spawn* Spawn::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    return reverses(actions_.begin(), actions_.end(), reversed) ? createWithVector(reversed) : nullptr;
}

// --- Repeat -------------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) return nullptr;
    auto* r = new Repeat();
    action->retain();
    r->inner_ = action;
    r->times_ = times;
    // Zero times gives length 0; isDone() is then true from the start and the inner action is
    // never started.
    r->initWithDuration(action->getDuration() * static_cast<float>(times));
    return autoreleased(r);
}

Repeat::~Repeat() {
    if (inner_) inner_->release();
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    total_ = 0;
    if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop() {
    // While total_ is below times_ a round is open; after the last one update() has already
    // stopped the inner action.
    if (total_ < times_ && inner_->getTarget()) inner_->stop();
    ActionInterval::stop();
}

void Repeat::detachTarget() {
    inner_->detachTarget();
    ActionInterval::detachTarget();
}

// Counts finished rounds instead of using done_, so it is also right when a container drives this
// through update().
bool Repeat::isDone() const {
    return total_ >= times_;
}

// Catches up on all rounds the time has passed. For 3 rounds of 1 s and t 0.5 the time is 1.5:
// round one is finished and closed, round two is started and gets 0.5.
void Repeat::update(float t) {
    if (times_ == 0) return;
    double d = inner_->getDuration();
    double now = t >= 1.0f ? d * times_ + 1.0 : static_cast<double>(t) * duration_;
    while (target_ && total_ < times_) {
        double roundEnd = d * (total_ + 1);
        // An inner action of no length uses up all its rounds in one update: a CallFunc repeated 5
        // times is called 5 times in a row. This also keeps a zero length out of the division
        // below.
        if (now + kTimeTolerance >= roundEnd || d <= 0) {
            inner_->update(1.0f);
            // The inner action may have stopped this repeat, so the round is not counted and
            // nothing is restarted.
            if (!target_) return;
            inner_->stop();
            ++total_;
            if (total_ < times_) inner_->startWithTarget(target_);
            continue;
        }
        inner_->update(static_cast<float>((now - d * total_) / d));
        return;
    }
}

Repeat* Repeat::clone() const {
    return create(inner_->clone(), times_);
}

Repeat* Repeat::reverse() const {
    FiniteTimeAction* r = inner_->reverse();
    return r ? create(r, times_) : nullptr;
}

// --- instants -----------------------------------------------------------------------------------

CallFunc* CallFunc::create(const std::function<void()>& func) {
    auto* a = new CallFunc();
    a->func_ = func;
    return autoreleased(a);
}
void CallFunc::update(float) {
    // Runs without looking at target_, unlike CallFuncN, which needs a node to pass on. An empty
    // function is skipped.
    if (func_) func_();
}
CallFunc* CallFunc::clone() const {
    return create(func_);
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& func) {
    auto* a = new CallFuncN();
    a->func_ = func;
    return autoreleased(a);
}
void CallFuncN::update(float) {
    if (func_ && target_) func_(target_);
}
CallFuncN* CallFuncN::clone() const {
    return create(func_);
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->cleanup_ = cleanup;
    return autoreleased(a);
}
void RemoveSelf::update(float) {
    // Removing the node may stop the actions running on it, including the container that called
    // this one; that is why containers look at target_ again after each update().
    if (target_) target_->removeFromParentAndCleanup(cleanup_);
}
RemoveSelf* RemoveSelf::clone() const {
    return create(cleanup_);
}

Show* Show::create() {
    return autoreleased(new Show());
}
void Show::update(float) {
    if (target_) target_->setVisible(true);
}
Show* Show::clone() const {
    return create();
}
// Show and Hide are each other's reverse; neither remembers whether the node was visible before.
ActionInstant* Show::reverse() const {
    return Hide::create();
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}
void Hide::update(float) {
    if (target_) target_->setVisible(false);
}
Hide* Hide::clone() const {
    return create();
}
ActionInstant* Hide::reverse() const {
    return Show::create();
}

ToggleVisibility* ToggleVisibility::create() {
    return autoreleased(new ToggleVisibility());
}
void ToggleVisibility::update(float) {
    // Depends on the state at the moment it runs, so running it twice brings the node back to
    // where it was.
    if (target_) target_->setVisible(!target_->isVisible());
}
ToggleVisibility* ToggleVisibility::clone() const {
    return create();
}

Place* Place::create(const Vec2& position) {
    auto* a = new Place();
    a->position_ = position;
    return autoreleased(a);
}
void Place::update(float) {
    // A MoveBy running on the same node takes this jump as a move by others and carries on from
    // the new position.
    if (target_) target_->setPosition(position_);
}
Place* Place::clone() const {
    return create(position_);
}

}  // namespace engine
