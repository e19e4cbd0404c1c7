/*
 * Shows two scenes for a set time, then has the director switch to the incoming one. onEnter
 * starts the incoming scene, resets the clock and schedules update, which turns elapsed time into
 * progress for layout. finish ends the run, and onExit closes down an outgoing scene that still
 * runs. setOutScene has to come before onEnter, or the outgoing scene misses its exit notice. The
 * transition keeps a retain on both scenes, dropped in the destructor. The slide subclass replaces
 * layout and visit and leaves the timing alone.
 */
#include "engine/scene/Transition.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"

namespace engine {

TransitionScene* TransitionScene::create(float duration, Scene* scene) {
    auto* t = new TransitionScene();
    if (t->initWithDuration(duration, scene)) {
        t->autorelease();
        return t;
    }
    // After a failed init inScene_ is still null, so the destructor releases nothing.
    delete t;
    return nullptr;
}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    if (!scene || !Scene::init()) return false;
    duration_ = std::max(duration, 0.0f);
    scene->retain();
    inScene_ = scene;
    return true;
}

TransitionScene::~TransitionScene() {
    if (inScene_) inScene_->release();
    if (outScene_) outScene_->release();
}

void TransitionScene::setOutScene(Scene* scene, bool cleanupWhenDone) {
    // Retaining before releasing keeps the scene alive when the same one is set again.
    if (scene) scene->retain();
    if (outScene_) outScene_->release();
    outScene_ = scene;
    cleanupOut_ = cleanupWhenDone;
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    if (outScene_ && outScene_->isRunning()) outScene_->onExitTransitionDidStart();
    inScene_->onEnter();
    elapsed_ = 0;
    finished_ = false;
    layout(0.0f);
    scheduleUpdate();
    // With no duration there is nothing to animate: update takes t = 1 and finishes within
    // onEnter.
    if (duration_ <= 0.0f) update(0.0f);
}

void TransitionScene::update(float dt) {
    if (finished_) return;
    elapsed_ += dt;
    float t = duration_ > 0 ? std::min(1.0f, elapsed_ / duration_) : 1.0f;
    // The tolerance ends the run when rounding leaves the sum just short, such as 0.499995 of 0.5.
    if (duration_ > 0 && elapsed_ + 1e-5f >= duration_) t = 1.0f;
    if (t >= 1.0f)
        finish();
    else
        layout(t);
}

void TransitionScene::finish() {
    if (finished_) return;
    // Set before the director is called, so a repeated finish() or a late update() returns early
    // and the handover is not requested twice.
    finished_ = true;
    layout(1.0f);
    unscheduleUpdate();
    Director::getInstance()->transitionFinished(this, inScene_);
}

void TransitionScene::onExit() {
    Scene::onExit();
    if (outScene_ && outScene_->isRunning()) {
        outScene_->onExit();
        if (cleanupOut_) outScene_->cleanup();
    }
    // Replaced before the incoming scene took over: it leaves with the transition.
    if (inScene_->isRunning() && Director::getInstance()->getRunningScene() != inScene_) {
        inScene_->onExit();
        inScene_->cleanup();
    }
}

void TransitionScene::cleanup() {
    Scene::cleanup();
}

void TransitionScene::layout(float) {}

void TransitionScene::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) return;
    if (incomingOnTop()) {
        if (outScene_) outScene_->visit(renderer, parentTransform);
        inScene_->visit(renderer, parentTransform);
    } else {
        inScene_->visit(renderer, parentTransform);
        if (outScene_) outScene_->visit(renderer, parentTransform);
    }
    Scene::visit(renderer, parentTransform);
}

TransitionSlideInR* TransitionSlideInR::create(float duration, Scene* scene) {
    auto* t = new TransitionSlideInR();
    if (t->initWithDuration(duration, scene)) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

void TransitionSlideInR::layout(float t) {
    float width = Director::getInstance()->getWinSize().width;
    // With a width of 800, t = 0.25 puts the left edge at 600, and t = 1 puts it at 0.
    inScene_->setPosition(width * (1.0f - t), 0.0f);
}

void TransitionSlideInR::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) return;
    // Half the pixels of a frame in the software backend: what lies under the incoming scene is
    // never drawn.
    const Size win = Director::getInstance()->getWinSize();
    const float edge = inScene_->getPositionX();
    if (outScene_ && edge > 0.0f) {
        // With the edge at 600 of 800, the outgoing scene is clipped to x 0 to 600 and the
        // incoming one to 600 to 800.
        renderer.pushClip(AffineTransform::IDENTITY, Rect(0.0f, 0.0f, std::min(edge, win.width), win.height));
        outScene_->visit(renderer, parentTransform);
        renderer.popClip();
    }
    // The incoming scene shows within its own bounds: a layer scrolled a little to the left (a
    // parallax background) would otherwise reach over the seam into the outgoing one.
    const bool clipIn = edge > 0.0f && edge < win.width;
    if (clipIn) renderer.pushClip(AffineTransform::IDENTITY, Rect(edge, 0.0f, win.width - edge, win.height));
    inScene_->visit(renderer, parentTransform);
    if (clipIn) renderer.popClip();
    Scene::visit(renderer, parentTransform);
}

}  // namespace engine
