#pragma once
// Frame animation: a list of sprite frames, each shown for delayPerUnit seconds, repeated `loops`
// times. Animate runs it on a sprite; with "restore original frame" the sprite shows the frame it had
// before the animation once the animation ends or is stopped.
#include <string>
#include <vector>

#include "engine/scene/Action.h"

namespace engine {

class Sprite;
class SpriteFrame;

class Animation : public Ref {
public:
    static Animation* create();
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delay = 0.0f,
                                             unsigned int loops = 1);
    void addSpriteFrame(SpriteFrame* frame);
    void addSpriteFrameWithFile(const std::string& picture);
    void setDelayPerUnit(float delay) { delayPerUnit_ = delay; }
    float getDelayPerUnit() const { return delayPerUnit_; }
    void setLoops(unsigned int loops) { loops_ = loops; }
    unsigned int getLoops() const { return loops_; }
    void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }
    const std::vector<SpriteFrame*>& getFrames() const { return frames_; }
    // One loop's duration.
    float getDuration() const { return delayPerUnit_ * static_cast<float>(frames_.size()); }
    Animation* clone() const;
    ~Animation() override;

protected:
    Animation() = default;
    std::vector<SpriteFrame*> frames_;
    float delayPerUnit_ = 0.0f;
    unsigned int loops_ = 1;
    bool restoreOriginalFrame_ = false;
};

class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    void startWithTarget(Node* target) override;
    void stop() override;
    void detachTarget() override;
    void update(float t) override;
    Animate* clone() const override;
    Animate* reverse() const override;
    Animation* getAnimation() const { return animation_; }
    // The index of the frame shown last (-1 before the first).
    int getCurrentFrameIndex() const { return currentFrame_; }
    ~Animate() override;

protected:
    Animate() = default;
    Animation* animation_ = nullptr;
    SpriteFrame* originalFrame_ = nullptr;
    int currentFrame_ = -1;
};

}  // namespace engine
