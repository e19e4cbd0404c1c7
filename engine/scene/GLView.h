#pragma once
// The view: the frame (the window, in pixels) and the design resolution that every layout number is
// given in, with the policy that maps one onto the other. With EXACT_FIT the whole design area is
// stretched onto the whole frame, each axis on its own: the visible size is the design size and the
// visible origin (0, 0).
//
// The view is plain data; the platform backend reads it each frame to size its output and to map
// window pixels to design units.
#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH, UNKNOWN };

struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
    int multisamplingCount = 0;
};

class GLView : public Ref {
public:
    // A view with the default frame of 1280 x 800.
    static GLView* create(const std::string& title);
    static GLView* createWithRect(const std::string& title, const Rect& rect, float frameZoomFactor = 1.0f);

    // Recorded for the backend; applied as SDL GL attributes when a window is made with OpenGL.
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    const std::string& getViewName() const { return title_; }
    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return frameSize_; }
    float getFrameZoomFactor() const { return zoom_; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The design size, or the frame size when none was set.
    const Size& getDesignResolutionSize() const;
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // Pixels per design unit.
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // The rectangle of the frame (pixels, origin top-left) that the design area is drawn into.
    Rect getViewPortRect() const { return viewPort_; }

    // A window position (pixels, origin top-left) to design units (origin top-left).
    Vec2 frameToDesign(const Vec2& framePoint) const;

    // Asks the backend to take typed text (desktop: SDL text input) for an edit box.
    void setIMEKeyboardState(bool open) { imeOpen_ = open; }
    bool isIMEKeyboardOpen() const { return imeOpen_; }

    // Set by the backend (e.g. "software", "opengl").
    void setBackendName(const std::string& name) { backendName_ = name; }
    const std::string& getBackendName() const { return backendName_; }

    // Asks the platform to close the window (Director::end()).
    void end() { endRequested_ = true; }
    bool isEndRequested() const { return endRequested_; }

private:
    GLView(const std::string& title, const Size& frame, float zoom);
    void updateScaling();

    std::string title_;
    Size frameSize_;
    float zoom_ = 1.0f;
    Size designSize_;
    ResolutionPolicy policy_ = ResolutionPolicy::UNKNOWN;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    Rect viewPort_;
    bool imeOpen_ = false;
    bool endRequested_ = false;
    std::string backendName_;
};

}  // namespace engine
