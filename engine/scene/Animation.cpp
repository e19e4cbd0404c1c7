/*
 * Plays a list of sprite frames on a sprite. Animation retains the frames and stores the timing;
 * Animate retains an Animation, takes its duration from it and turns progress t into a frame index
 * spanning all loops. If asked to, it also keeps the frame the sprite showed at the start, and
 * stop() puts that back. On a target that is not a sprite the action just lets its time pass.
 */
#include "engine/scene/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

Animation* Animation::create() {
    auto* a = new Animation();
    a->autorelease();
    return a;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delay,
                                             unsigned int loops) {
    Animation* a = create();
    // Going through addSpriteFrame() retains each frame and skips null ones, so the list never
    // holds a null.
    for (SpriteFrame* f : frames) a->addSpriteFrame(f);
    a->delayPerUnit_ = delay;
    a->loops_ = loops;
    return a;
}

Animation::~Animation() {
    for (SpriteFrame* f : frames_) f->release();
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    frame->retain();
    frames_.push_back(frame);
}

void Animation::addSpriteFrameWithFile(const std::string& picture) {
    addSpriteFrame(SpriteFrame::create(picture));
}

Animation* Animation::clone() const {
    Animation* a = createWithSpriteFrames(frames_, delayPerUnit_, loops_);
    a->restoreOriginalFrame_ = restoreOriginalFrame_;
    return a;
}

Animate* Animate::create(Animation* animation) {
    if (!animation) return nullptr;
    auto* a = new Animate();
    animation->retain();
    a->animation_ = animation;
    // Four frames of 0.1 seconds with 3 loops last 1.2 seconds; a loop count of 0 plays once. The
    // duration is fixed here, so later changes to the animation's delay or loops do not alter it.
    a->initWithDuration(animation->getDuration() * static_cast<float>(std::max(1u, animation->getLoops())));
    a->autorelease();
    return a;
}

Animate::~Animate() {
    if (originalFrame_) originalFrame_->release();
    if (animation_) animation_->release();
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The same action may be started again, so a frame kept from an earlier run is let go first.
    if (originalFrame_) originalFrame_->release();
    originalFrame_ = nullptr;
    currentFrame_ = -1;
    if (auto* sprite = dynamic_cast<Sprite*>(target)) {
        if (animation_->getRestoreOriginalFrame()) {
            originalFrame_ = sprite->getSpriteFrame();
            if (originalFrame_) originalFrame_->retain();
        }
    }
    // Shows the first frame at once instead of waiting for the first step.
    update(0.0f);
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    const auto& frames = animation_->getFrames();
    if (!sprite || frames.empty()) return;
    const size_t n = frames.size();
    const size_t total = n * std::max(1u, animation_->getLoops());
    // With 4 frames and 2 loops, t = 0.65 gives 5.2, so index 5 and frame 1 of the second loop.
    // The small addition absorbs rounding: 3.99995 counts as 4 rather than showing the old frame
    // for one more step.
    size_t index =
        static_cast<size_t>(std::floor(static_cast<double>(t) * static_cast<double>(total) + 1e-4));
    // At t = 1 the product equals total, one past the end; the limit keeps the last frame instead
    // of wrapping round to the first.
    if (index >= total) index = total - 1;
    int frame = static_cast<int>(index % n);
    if (frame != currentFrame_) {
        currentFrame_ = frame;
        sprite->setSpriteFrame(frames[static_cast<size_t>(frame)]);
    }
}

void Animate::stop() {
    if (auto* sprite = dynamic_cast<Sprite*>(target_)) {
        // Serves both endings, since the action manager calls stop() on completion and on removal.
        // After detachTarget() there is no sprite and nothing is restored.
        if (animation_->getRestoreOriginalFrame() && originalFrame_) sprite->setSpriteFrame(originalFrame_);
    }
    ActionInterval::stop();
}

void Animate::detachTarget() {
    ActionInterval::detachTarget();
}

Animate* Animate::clone() const {
    // The copy gets its own Animation, so changing loops or delay on one does not affect the
    // other; the frames themselves are shared.
    return create(animation_->clone());
}

Animate* Animate::reverse() const {
    std::vector<SpriteFrame*> frames(animation_->getFrames().rbegin(), animation_->getFrames().rend());
    Animation* reversed =
        Animation::createWithSpriteFrames(frames, animation_->getDelayPerUnit(), animation_->getLoops());
    reversed->setRestoreOriginalFrame(animation_->getRestoreOriginalFrame());
    return create(reversed);
}

}  // namespace engine
