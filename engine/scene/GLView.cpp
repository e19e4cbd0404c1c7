/*
 * Works out how an area laid out in design units sits on a pixel frame. The constructor,
 * setFrameSize and setDesignResolutionSize all end in updateScaling, which stores the two scales
 * and the viewport rectangle; getVisibleSize, getVisibleOrigin and frameToDesign work from those
 * stored values. New code that changes the frame, the design size or the policy must call
 * updateScaling as well, or positions are mapped with stale numbers.
 */
#include "engine/scene/GLView.h"

#include <algorithm>

namespace engine {
namespace {
GLContextAttrs& contextAttrs() {
    static GLContextAttrs attrs;
    return attrs;
}
}  // namespace

GLView::GLView(const std::string& title, const Size& frame, float zoom)
    : title_(title), frameSize_(frame), zoom_(zoom) {
    updateScaling();
}

GLView* GLView::create(const std::string& title) {
    return createWithRect(title, Rect(0, 0, 1280, 800));
}

GLView* GLView::createWithRect(const std::string& title, const Rect& rect, float frameZoomFactor) {
    auto* view = new GLView(title, rect.size, frameZoomFactor > 0 ? frameZoomFactor : 1.0f);
    view->autorelease();
    return view;
}

void GLView::setGLContextAttrs(const GLContextAttrs& attrs) {
    contextAttrs() = attrs;
}
GLContextAttrs GLView::getGLContextAttrs() {
    return contextAttrs();
}

void GLView::setFrameSize(float width, float height) {
    frameSize_ = Size(width, height);
    updateScaling();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0) return;
    designSize_ = Size(width, height);
    policy_ = policy;
    updateScaling();
}

const Size& GLView::getDesignResolutionSize() const {
    return designSize_.width > 0 ? designSize_ : frameSize_;
}

void GLView::updateScaling() {
    const Size& design = getDesignResolutionSize();
    // An empty frame leaves both scales at 1, so the divisions in getVisibleSize and frameToDesign
    // do not hit zero.
    if (design.width <= 0 || design.height <= 0 || frameSize_.width <= 0 || frameSize_.height <= 0) {
        scaleX_ = scaleY_ = 1.0f;
        viewPort_ = Rect(0, 0, frameSize_.width, frameSize_.height);
        return;
    }
    scaleX_ = frameSize_.width / design.width;
    scaleY_ = frameSize_.height / design.height;
    // A 1280 x 800 frame with a 640 x 480 design starts from scales 2 and 1.667. NO_BORDER takes
    // 2: the viewport is 1280 x 960 at y = -80 and overflows the frame. SHOW_ALL takes 1.667:
    // 1066.7 x 800 at x = 106.7, with bars left and right.
    switch (policy_) {
        case ResolutionPolicy::NO_BORDER:
            scaleX_ = scaleY_ = std::max(scaleX_, scaleY_);
            break;
        case ResolutionPolicy::SHOW_ALL:
            scaleX_ = scaleY_ = std::min(scaleX_, scaleY_);
            break;
        case ResolutionPolicy::FIXED_HEIGHT:
            scaleX_ = scaleY_;
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            scaleY_ = scaleX_;
            break;
        default:
            break;
    }
    float w = design.width * scaleX_, h = design.height * scaleY_;
    viewPort_ = Rect((frameSize_.width - w) / 2, (frameSize_.height - h) / 2, w, h);
}

Size GLView::getVisibleSize() const {
    const Size& design = getDesignResolutionSize();
    if (policy_ == ResolutionPolicy::NO_BORDER)
        return Size(frameSize_.width / scaleX_, frameSize_.height / scaleY_);
    if (policy_ == ResolutionPolicy::FIXED_HEIGHT || policy_ == ResolutionPolicy::FIXED_WIDTH)
        return Size(frameSize_.width / scaleX_, frameSize_.height / scaleY_);
    return design;
}

Vec2 GLView::getVisibleOrigin() const {
    if (policy_ == ResolutionPolicy::NO_BORDER) {
        const Size& design = getDesignResolutionSize();
        Size visible = getVisibleSize();
        // In the NO_BORDER example 800 / 2 = 400 of 480 design units are visible, so the origin is
        // (0, 40).
        return Vec2((design.width - visible.width) / 2, (design.height - visible.height) / 2);
    }
    return Vec2();
}

Vec2 GLView::frameToDesign(const Vec2& p) const {
    return Vec2((p.x - viewPort_.origin.x) / scaleX_, (p.y - viewPort_.origin.y) / scaleY_);
}

}  // namespace engine
