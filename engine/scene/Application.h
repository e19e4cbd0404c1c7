#pragma once
// The game's application object. Exactly one is live: constructing one makes it the instance (a
// previous one stays allocated but is no longer called). The platform calls initGLContextAttrs()
// before making the window, applicationDidFinishLaunching() once before the first frame, and the
// background/foreground pair when the app leaves and returns to the foreground.
namespace engine {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* getInstance();

    virtual void initGLContextAttrs() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // Whether the app is in the background (between the two calls above; kept by the platform).
    bool isInBackground() const { return inBackground_; }
    void setInBackground(bool background) { inBackground_ = background; }

private:
    bool inBackground_ = false;
};

}  // namespace engine
