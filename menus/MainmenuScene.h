#pragma once
// The main menu: play, the leaderboard, the settings panel, the sound switch, the hourly coin bonus,
// the rewarded video, the referral bonus, the player's rank, and the Back key's exit dialog.
#include <string>

#include "ui/GraphicsBase.h"

class ParallaxScroller;

class MainmenuScene : public GraphicsBase {
public:
    static MainmenuScene* create();
    bool init() override;

    void updateparallax(float dt);
    // The hourly bonus and the referral display.
    void claimBonus();
    // The rewarded-video button, when the host has a video.
    void showWheelOfFortune();

    // Named events.
    void referralBonus(engine::Ref* payload);
    void assignInAppAdIncentive(engine::Ref* payload);
    void rankUpdate(engine::Ref* payload);

    // Buttons.
    void playCallback(engine::Ref* sender);
    void leaderCallback(engine::Ref* sender);
    void settingsCallback(engine::Ref* sender);
    void soundCallback(engine::Ref* sender);
    void referralCallback(engine::Ref* sender);
    void videoAdCallback(engine::Ref* sender);
    void launchVideoAdCallback(float dt);
    void popupMenu(engine::Ref* sender);
    void AdSettings(engine::Ref* sender);
    void fbCallback(engine::Ref* sender);
    void shareCallback(engine::Ref* sender);
    void moregamesCallback(engine::Ref* sender);
    void showConsent(engine::Ref* sender);
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;
    void onEnterTransitionDidFinish() override;

    // Hides the waiting-referral badge and its count (the referral dialog, once the bonus is credited).
    void hideReferralNotice();

    ParallaxScroller* scroller = nullptr;
    int parallaxSpeed = -10;
    engine::Layer* settingsPanel = nullptr;
    bool leaving = false;
    engine::MenuItemImage* consentButton = nullptr;
    engine::Label* referralCountLabel = nullptr;
    engine::Label* rankLabel = nullptr;
    engine::Sprite* referralBadge = nullptr;
    engine::MenuItemImage* videoButton = nullptr;
    engine::MenuItemImage* playButton = nullptr;
    engine::MenuItemImage* settingButton = nullptr;
    engine::MenuItemImage* soundButton = nullptr;
    engine::MenuItemImage* leaderboardButton = nullptr;
    // The pulsing referral button, when the player has a referral key.
    engine::MenuItemImage* referralButton = nullptr;

    // True until the menu's entering transition has finished once in this run.
    static bool bFirst;
    // The rank text shown last ("MY RANK: " at start).
    static std::string strRank;

    // The hourly bonus and how often it is paid.
    static constexpr int kBonusCoins = 150;
    static constexpr double kBonusPeriod = 3600.0;

protected:
    MainmenuScene() = default;
    ~MainmenuScene() override;

private:
    void openMoreGames();
    void stopObserving();
    void setSoundPictures();
};
