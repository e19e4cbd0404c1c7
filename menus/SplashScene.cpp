/*
 * Starts the background work of a run and decides which screen comes next. init() builds the
 * picture, sets up the sound, sends the identity requests and starts a two-second timer;
 * checkAdAvailable() then polls the host and either leaves for the cross-promotion screen or has
 * the ad shown and waits. Both exits set leaving first, so just one of them changes the screen.
 */
#include "menus/SplashScene.h"

#include "app/GameEvents.h"
#include "app/Screens.h"
#include "app/gameData.h"
#include "app/gameSound.h"
#include "app/javaInvoke.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Animation.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "menus/LeaderboardLink.h"

namespace {
const char* const kTag = "SplashScene";
// Six polls two seconds apart: the longest a player waits for an app-open ad.
constexpr int kMaxPolls = 6;
}  // namespace

LeaderboardScene* SplashScene::leaderboard = nullptr;

SplashScene* SplashScene::create() {
    auto* screen = new SplashScene();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

SplashScene::~SplashScene() {
    // The observer was registered with this, so it has to go before the object does.
    engine::NotificationCenter::getInstance().removeAllObservers(this);
}

bool SplashScene::init() {
    if (!initBase()) return false;
    adState = -1;
    pollCount = 0;
    addGraphics(0, 0, "loadingbg.png");

    auto* animation = engine::Animation::create();
    for (const char* frame : {"loading1.png", "loading2.png", "loading3.png", "loading4.png"})
        animation->addSpriteFrameWithFile(frame);
    animation->setDelayPerUnit(0.325f);
    animation->setRestoreOriginalFrame(true);
    if (engine::Sprite* indicator = addGraphics(static_cast<float>(screenW) / 2 - 139, 565, "loading1.png"))
        indicator->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));

    gameData* data = gameData::getData();
    auto& audio = engine::AudioEngine::getInstance();
    audio.setEffectsVolume(0.6f);
    audio.setBackgroundMusicVolume(0.6f);
    // The player's saved volumes have the last word; they are set before the music starts, so it
    // begins at the right level.
    audio.setEffectsVolume(data->effectvol);
    audio.setBackgroundMusicVolume(data->musicvol);
    if (gameSound::bMusic && gameSound::bSound) gameSound::playBackgroundMusic();

    if (data->referralkey.empty()) gameData::getReferralKey(gameData::referralGame);
    LeaderboardLink::startBackground();

    engine::NotificationCenter::getInstance().addObserver(
        this, PK_NOTIFICATION_HANDLER(SplashScene::gotoMenuScreen), GameEvents::gotoMenuScreen);
    schedule(PK_SCHEDULE_SELECTOR(SplashScene::checkAdAvailable), 2.0f);
    return true;
}

void SplashScene::checkAdAvailable(float /*dt*/) {
    if (leaving) return;
    // With app-open ads switched off, the first tick, 2 s after init(), leads straight to the menu
    // and nothing is polled.
    if (!gameData::getData()->bAppOpenAd) {
        gotoMenuScreen(nullptr);
        return;
    }
    ++pollCount;
    adState = javaInvoke::isAppOpenAd();
    PK_LOGD(kTag, "checkAdAvailable count %d ret %d", pollCount, adState);
    // An answer of 0 ends the wait at once. The count is tested before the answer 1, so the sixth
    // poll leaves for the cross-promotion screen even if an ad has just become ready. Before that,
    // an answer other than 0 or 1 just waits for the next tick.
    if (adState == 0 || pollCount >= kMaxPolls) {
        leaving = true;
        unschedule(PK_SCHEDULE_SELECTOR(SplashScene::checkAdAvailable));
        engine::NotificationCenter::getInstance().removeObserver(this, GameEvents::gotoMenuScreen);
        goToScreen(Screen::CrossAds, Arrival::AtOnce);
    } else if (adState == 1) {
        // The host shows its ad and posts "gotoMenuScreen" when the player closes it.
        unschedule(PK_SCHEDULE_SELECTOR(SplashScene::checkAdAvailable));
        javaInvoke::showAd(2);
    }
}

void SplashScene::gotoMenuScreen(engine::Ref* /*payload*/) {
    // One exit only: a late "gotoMenuScreen" after the timer's exit changes nothing.
    if (leaving) return;
    leaving = true;
    unschedule(PK_SCHEDULE_SELECTOR(SplashScene::checkAdAvailable));
    engine::NotificationCenter::getInstance().removeObserver(this, GameEvents::gotoMenuScreen);
    goToScreen(Screen::MainMenu, Arrival::AtOnce);
}
