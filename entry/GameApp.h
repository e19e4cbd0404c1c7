#pragma once
// The game's application object: sets up the view, the resource search paths and the frame rate,
// loads the game state, chooses the first screen and runs it; pauses and resumes with the app.
#include <functional>
#include <string>

#include "engine/scene/Application.h"

class GameApp : public engine::Application {
public:
    GameApp() = default;
    ~GameApp() override;

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    enum class FirstScreen { Splash, CrossAds };
    // The first screen. queryConsent asks the host for its consent answer; it is called only in builds
    // with ads.
    static FirstScreen chooseFirstScreen(bool adSupported, const std::function<std::string()>& queryConsent,
                                         bool appOpenAd);
};
