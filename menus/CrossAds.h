#pragma once
// The cross-promotion screen: the game's own large poster and four promotion buttons that fly into
// place, one of which then pulses. A promotion button tells the host which was tapped; the poster,
// the close button and Back go on into the game.
#include "ui/GraphicsBase.h"

class CrossAds : public GraphicsBase {
public:
    static CrossAds* create();
    bool init() override;

    // A promotion button was tapped.
    void showad(engine::Ref* sender);
    // On into the game: the main menu when the host runs app-open ads, else the splash screen.
    void gotoGameScreen(engine::Ref* sender);
    // Starts the pulse of the highlighted button.
    void showBackImage(float dt);
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

    // The promotion button chosen to pulse.
    engine::MenuItemImage* highlighted = nullptr;

protected:
    CrossAds() = default;

private:
    bool leaving = false;
};
