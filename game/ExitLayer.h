#pragma once
// The game's modal dialog: one panel with a caption and one or two buttons. Play dialogs are chosen by
// a type code: 1 level failed, 2 quit, 3 time out, 4 level complete, 5 collect the stars, 7 paused,
// 8 buy a bullet, 20 ad consent.
#include <string>

#include "ui/GraphicsBase.h"

class ExitLayer : public GraphicsBase {
public:
    static ExitLayer* create();
    bool init() override;

    ExitLayer* getGameOverLayer(int type, GraphicsBase* owner);
    ExitLayer* getReferralScreenLayer(GraphicsBase* owner, int mode);
    ExitLayer* showMessageLayer(const std::string& text);
    ExitLayer* ShowManageAds(int type, GraphicsBase* owner);

    void yesCallback(engine::Ref* sender);
    void noCallback(engine::Ref* sender);
    void msgCloseCallback(engine::Ref* sender);
    void buybulletCallback(engine::Ref* sender);
    void shareCallback(engine::Ref* sender);
    void closeReferral(engine::Ref* sender);
    void credtiBonus(engine::Ref* sender);
    void showConsent(engine::Ref* sender);

    int dialogType = 0;
    GraphicsBase* ownerScreen = nullptr;
    int starsCollected = 0;
    int starsTotal = 0;

protected:
    ExitLayer() = default;
};
