#pragma once
// The cross-promotion screen. (For now a plain screen with the promotion picture, a drifting
// promotion button and a message on tap; the promotion flow comes with the menus.)
#include "ui/GraphicsBase.h"

class CrossAds : public GraphicsBase {
public:
    static CrossAds* create();
    bool init() override;

    // The tap on a promotion button.
    void showAd(engine::Ref* sender);

    // The promotion button chosen to pulse.
    engine::MenuItemImage* highlighted = nullptr;

protected:
    CrossAds() = default;
};
