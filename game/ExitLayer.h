#pragma once
// The game's modal dialog: one panel with a caption and one or two buttons. Play dialogs are chosen by
// a type code (dialogLevelFailed, …).
#include <functional>
#include <string>

#include "app/gameSound.h"
#include "ui/GraphicsBase.h"

class ExitLayer : public GraphicsBase {
public:
    // The dialogs' type codes (dialogType).
    static constexpr int dialogLevelFailed = 1;
    static constexpr int dialogQuit = 2;
    static constexpr int dialogTimeOut = 3;
    static constexpr int dialogLevelComplete = 4;
    static constexpr int dialogCollectStars = 5;  // opened by the level selection before a level starts
    static constexpr int dialogPaused = 7;
    static constexpr int dialogBuyBullet = 8;
    static constexpr int dialogAdConsent = 20;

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

    // Adds the built dialog the way every opener does: centred on the opener's screen, on top of the
    // running scene (the referral dialog: on the opener itself, whose input it then holds).
    void open(GraphicsBase* opener);
    // What is heard as a dialog of this type opens.
    static SoundEvent openingSound(int type);

    // The web address that referral links start with: the setting under shareHostKey (the game
    // service's own address, where it serves the share page), else shareLinkBase.
    static const char* const shareLinkBase;
    static constexpr const char* shareHostKey = "service.share";
    // One bullet costs this many coins.
    static constexpr int bulletPrice = 500;
    // Called when the waiting referral bonus has been credited; the main menu hides its notice.
    std::function<void()> referralCredited;

    int dialogType = 0;
    GraphicsBase* ownerScreen = nullptr;
    int starsCollected = 0;
    int starsTotal = 0;

protected:
    ExitLayer() = default;

private:
    using Handler = void (ExitLayer::*)(engine::Ref*);
    // The panel of every dialog: the base layer at the panel's size and its picture.
    bool beginPanel();
    engine::Sprite* picture(float x, float y, const char* name, float scale);
    engine::MenuItemImage* button(float x, float y, const char* name, float scale, Handler handler,
                                  const char* disabled = nullptr);
    // The first steps of closing and of leaving: the owner takes input again, play is unpaused.
    void freeOwner();
    // The level stops listening for control actions.
    void leaveLevel();
    // Removes the dialog from its parent.
    void close();
    // Play goes on in the level that opened the dialog.
    void resumeLevel();
    // A new level scene of the chosen level, slid in; false (logged) when the level cannot be built.
    bool startLevel();

    bool referral = false;
};
