#pragma once
// The first screen: the loading picture and indicator. (For now a plain screen that shows the base
// layer's operations at work; its set-up of sound, services and the app-open ad wait comes with the
// menus.)
#include "ui/GraphicsBase.h"

class SplashScene : public GraphicsBase {
public:
    static SplashScene* create();
    bool init() override;

    // The tap on the play button.
    void playCallback(engine::Ref* sender);

protected:
    SplashScene() = default;
};
