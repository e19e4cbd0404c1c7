/*
 * Builds the main menu and leads from its buttons to the world selection, the leaderboard, the
 * dialogs and the host's services. init lays out the nodes and registers for notifications before
 * it checks the bonus, announces a video reward and requests the rank, so the answers find their
 * handlers and labels ready. bFirst and strRank are static and outlive a single menu: the first
 * one requests the rank, later ones show the stored text. bDialogOpen makes play, leaderboard,
 * sharing and several other buttons ignore taps while a dialog is up.
 */
#include "menus/MainmenuScene.h"

#include <cmath>
#include <cstdio>

#include "app/GameEvents.h"
#include "app/Screens.h"
#include "app/gameData.h"
#include "app/gameSound.h"
#include "app/javaInvoke.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"
#include "game/ExitLayer.h"
#include "menus/GamesLayer.h"
#include "menus/LeaderboardLink.h"
#include "ui/ParallaxScroller.h"

using engine::NotificationCenter;

namespace {
const char* const kTag = "MainmenuScene";

// An endless swell and shrink of a button that wants attention.
void pulse(engine::Node* node, float factor) {
    // ScaleBy multiplies the scale the node already has, so callers set that scale first. A button
    // at 0.5 with factor 1.2 grows to 0.6 in two seconds and takes two more to return to 0.5.
    auto* grow = engine::ScaleBy::create(2.0f, factor);
    node->runAction(engine::RepeatForever::create(engine::Sequence::create(grow, grow->reverse(), nullptr)));
}

}  // namespace

// True until a menu has finished its entry transition. Menus built after that skip the rank,
// device key and referral requests.
bool MainmenuScene::bFirst = true;
// Holds the last rank text received, so that a later menu can show it without a new request; until
// a rank arrives it is only the prefix.
std::string MainmenuScene::strRank = "MY RANK: ";

MainmenuScene* MainmenuScene::create() {
    auto* screen = new MainmenuScene();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

MainmenuScene::~MainmenuScene() {
    // The notification centre calls its observers by pointer, so none of them may outlast this
    // object.
    NotificationCenter::getInstance().removeAllObservers(this);
}

bool MainmenuScene::init() {
    if (!initBase(1280, 800)) return false;
    setFocusScope(true);
    scroller = ParallaxScroller::createMenuBackground();
    if (scroller) addChild(scroller);
    parallaxSpeed = -10;
    settingsPanel = nullptr;
    leaving = false;

    const float u = textUnit();
    const float w = static_cast<float>(screenW);
    const float h = static_cast<float>(screenH);
    gameData* data = gameData::getData();

    addGraphics(w / 2 - 517, h / 2 - 369, "main-pop.png");
    rankLabel = addBMLabel(w / 2, h - 210, "MY RANK: -", static_cast<int>(u * 0.5f));
    playButton = addButton(w / 2 - 141, 330, "play.png", "play.png", "play.png",
                           [this](engine::Ref* s) { playCallback(s); });
    if (playButton) playButton->setScale(1.1f);
    leaderboardButton = addButton(w / 2 - 141, 430, "leaderboard.png", "leaderboard.png", "leaderboard.png",
                                  [this](engine::Ref* s) { leaderCallback(s); });
    if (leaderboardButton) leaderboardButton->setScale(1.1f);
    settingButton = addButton(w / 2 - 450, 650, "setting.png", "setting.png", "setting.png",
                              [this](engine::Ref* s) { settingsCallback(s); });
    if (settingButton) settingButton->setScale(1.3f);
    // The picture shows what a tap will do: the mute picture while sound is on, the sound picture
    // while it is off.
    const char* soundPicture = data->sound ? "mute.png" : "sound.png";
    soundButton = addButton(w / 2 + 350, 650, soundPicture, soundPicture, soundPicture,
                            [this](engine::Ref* s) { soundCallback(s); });
    if (soundButton) soundButton->setScale(1.3f);

    schedule(PK_SCHEDULE_SELECTOR(MainmenuScene::updateparallax), 0.1f);
    // Registered before claimBonus and the rank request below, so that an answer to either cannot
    // arrive unheard.
    auto& centre = NotificationCenter::getInstance();
    centre.addObserver(this, PK_NOTIFICATION_HANDLER(MainmenuScene::referralBonus),
                       GameEvents::referralAvailable);
    centre.addObserver(this, PK_NOTIFICATION_HANDLER(MainmenuScene::assignInAppAdIncentive),
                       GameEvents::assignInAppAds);
    centre.addObserver(this, PK_NOTIFICATION_HANDLER(MainmenuScene::rankUpdate), GameEvents::rankUpdate);

    claimBonus();
    // The coins of a video that ended while the player was elsewhere.
    assignInAppAdIncentive(nullptr);

    if (gameData::bAdSupported) {
        showWheelOfFortune();
        javaInvoke::showAppRating("Pemko's World", "var.ud.udivovivuz", gameData::DownloadMarket);
    }

    if (bFirst) {
        // A stored device id allows the rank to be requested. Without one the label is hidden and
        // a key is requested instead.
        if (!data->devid.empty()) {
            LeaderboardLink::requestRank();
        } else {
            if (rankLabel) rankLabel->setVisible(false);
            LeaderboardLink::requestDeviceKey();
        }
    } else if (!data->devid.empty() && rankLabel) {
        rankLabel->setString(strRank);
    }
    return true;
}

void MainmenuScene::onEnterTransitionDidFinish() {
    GraphicsBase::onEnterTransitionDidFinish();
    // Cleared here and not in init, because init reads the flag twice: inside claimBonus and again
    // for the rank.
    bFirst = false;
}

void MainmenuScene::updateparallax(float dt) {
    if (scroller) scroller->updateWithVelocity(engine::Vec2(static_cast<float>(parallaxSpeed), 0.0f), dt);
}

// Does two separate jobs: pays the timed coin bonus when it is due, then builds the referral
// button with its badge and count, and hides whichever of them do not apply.
void MainmenuScene::claimBonus() {
    gameData* data = gameData::getData();
    const float u = textUnit();
    const float w = static_cast<float>(screenW);
    const float h = static_cast<float>(screenH);

    // Whole seconds of the engine's clock, so that a headless run with --clock is exact.
    const double now = std::floor(engine::Director::getInstance()->getTime());
    // Zero means the bonus clock has not started. It starts now, which makes the elapsed time 0,
    // so nothing is paid on this visit.
    if (data->bonustime == 0.0) {
        data->bonustime = now;
        data->save();
    }
    const double elapsed = now - data->bonustime;
    // One bonus however long the player was away; the clock restarts when it is paid.
    if (std::trunc(elapsed / kBonusPeriod) >= 1.0) {
        // After 2.7 periods trunc gives 2, yet the bonus is paid once, and the remaining time is
        // lost because the clock restarts at now. The coins and the new start time are saved
        // together.
        data->credits += kBonusCoins;
        data->bonustime = now;
        data->save();
        gameSound::play(SoundEvent::CoinsCredited);
        char text[64];
        std::snprintf(text, sizeof text, "+%d Bonus Coins", kBonusCoins);
        showMessageBubbleBM(w / 2, h / 2, text, static_cast<int>(u * 0.8f), 100);
    }

    PK_LOGD(kTag, "referral key %s", data->referralkey.c_str());
    // Without both values no referral node is made, which is why the referral handlers test their
    // pointers before use.
    if (data->referralkey.empty() || data->referraluid.empty()) return;

    referralButton = addButton(w - 200, -40, "referralbonus.png", "referralbonus.png", "referralbonus.png",
                               [this](engine::Ref* s) { referralCallback(s); });
    if (referralButton) {
        referralButton->setScale(0.5f);
        pulse(referralButton, 1.2f);
    }
    referralBadge = addGraphics(w - 85, 35, "chatnoti.png");
    if (referralBadge) referralBadge->setScale(2.1f);
    referralCountLabel = addLabel(w - 72, 45, "0", "Arial Bold", static_cast<int>(u * 0.5f));

    // With no bonus waiting, the badge and count are hidden, and the button goes too when
    // bonustype is 0. With one or more, all three stay and the label shows the count.
    if (data->referralbonus < 1) {
        if (bFirst) gameData::getReferralBonus(gameData::referralGame, data->referraluid);
        hideReferralNotice();
        if (data->bonustype == 0 && referralButton) {
            // The pulse repeats forever, so it is stopped as well as hidden.
            referralButton->stopAllActions();
            referralButton->setVisible(false);
        }
    } else if (referralCountLabel) {
        referralCountLabel->setString(std::to_string(data->referralbonus));
    }
    // Comes last so that it overrides the choices above: without ad support no part of the
    // referral notice stays visible.
    if (!gameData::bAdSupported) {
        hideReferralNotice();
        if (referralButton) {
            referralButton->stopAllActions();
            referralButton->setVisible(false);
        }
    }
}

void MainmenuScene::hideReferralNotice() {
    if (referralBadge) referralBadge->setVisible(false);
    if (referralCountLabel) referralCountLabel->setVisible(false);
}

void MainmenuScene::referralBonus(engine::Ref* /*payload*/) {
    // A null badge means claimBonus stopped before building the referral nodes, so there is
    // nothing to update.
    if (!referralBadge) return;
    // Brings back the badge that claimBonus hid while the count was still below 1.
    referralBadge->setVisible(true);
    if (referralCountLabel) {
        referralCountLabel->setVisible(true);
        referralCountLabel->setString(std::to_string(gameData::getData()->referralbonus));
    }
}

void MainmenuScene::referralCallback(engine::Ref* /*sender*/) {
    if (bDialogOpen) return;
    ExitLayer* dialog = ExitLayer::create();
    if (!dialog) return;
    // The dialog is opened in form 2 when at least one bonus is waiting, otherwise in form 1.
    dialog->getReferralScreenLayer(this, gameData::getData()->referralbonus >= 1 ? 2 : 1);
    // The dialog lives on this screen, so the callback cannot outlive it.
    dialog->referralCredited = [this] { hideReferralNotice(); };
    bDialogOpen = true;
    dialog->ownerLayer = this;
    dialog->open(this);
}

void MainmenuScene::showWheelOfFortune() {
    // Stays null when no video is available; both video callbacks take that as a reason to do
    // nothing.
    videoButton = nullptr;
    if (!javaInvoke::isVideoAdAvailable()) return;
    videoButton = addButton(10, 20, "coin22.png", "coin22.png", "coin22.png",
                            [this](engine::Ref* s) { videoAdCallback(s); });
    if (videoButton) {
        videoButton->setScale(1.2f);
        pulse(videoButton, 1.3f);
    }
}

void MainmenuScene::videoAdCallback(engine::Ref* /*sender*/) {
    if (bDialogOpen || !videoButton) return;
    const float u = textUnit();
    showMessageBubbleBM(static_cast<float>(screenW) / 2, static_cast<float>(screenH) / 2,
                        "+500 Coins watch this video", static_cast<int>(u * 0.6f), 100);
    // The message is shown first and the video is requested two seconds later, from
    // launchVideoAdCallback.
    scheduleOnce(PK_SCHEDULE_SELECTOR(MainmenuScene::launchVideoAdCallback), 2.0f);
}

void MainmenuScene::launchVideoAdCallback(float /*dt*/) {
    if (!videoButton) return;
    // Nothing in this menu shows the button again; a newly built menu asks afresh whether a video
    // is available.
    videoButton->setVisible(false);
    javaInvoke::showVideoAd(500);
}

// The game state has credited the coins already (it owns the reward, so coins that come while
// another screen shows are not lost); the menu only announces them.
void MainmenuScene::assignInAppAdIncentive(engine::Ref* /*payload*/) {
    // init calls this with a null payload and the notification calls it too. The payload is
    // ignored: the notice kept by gameData decides whether anything is shown.
    if (!gameData::getData()->takeVideoRewardNotice()) return;
    showMessageBubbleBM(static_cast<float>(screenW) / 2, static_cast<float>(screenH) / 2, "500 Coins added!",
                        static_cast<int>(textUnit() * 0.6f), 200);
}

void MainmenuScene::rankUpdate(engine::Ref* payload) {
    auto* text = dynamic_cast<engine::RefString*>(payload);
    // A payload of another type casts to null. That and an empty text are dropped, so the last
    // good rank stays; "12" turns into "MY RANK: 12".
    if (!text || text->getString().empty()) return;
    strRank = "MY RANK: " + text->getString();
    if (rankLabel) rankLabel->setString(strRank);
}

void MainmenuScene::stopObserving() {
    auto& centre = NotificationCenter::getInstance();
    centre.removeObserver(this, GameEvents::referralAvailable);
    centre.removeObserver(this, GameEvents::assignInAppAds);
    centre.removeObserver(this, GameEvents::rankUpdate);
}

void MainmenuScene::playCallback(engine::Ref* /*sender*/) {
    if (bDialogOpen || leaving) return;
    stopObserving();
    // Stays set for the rest of this menu's life, so a second tap during the change of screen does
    // not start another one.
    leaving = true;
    goToScreen(Screen::WorldSelection);
}

void MainmenuScene::leaderCallback(engine::Ref* /*sender*/) {
    if (bDialogOpen) return;
    // The leaderboard is pushed over this menu, which stays on the scene stack, so unlike
    // playCallback this neither stops observing nor sets leaving.
    LeaderboardLink::show();
}

void MainmenuScene::setSoundPictures() {
    if (!soundButton) return;
    const char* picture = gameData::getData()->sound ? "mute.png" : "sound.png";
    soundButton->setNormalImageName(picture);
    soundButton->setSelectedImageName(picture);
}

void MainmenuScene::soundCallback(engine::Ref* /*sender*/) {
    gameData* data = gameData::getData();
    const bool on = !data->sound;
    // Set before setSoundPictures, which reads the flag from gameData to choose the picture.
    data->sound = on;
    setSoundPictures();
    data->setSound(on);
    data->save();
}

void MainmenuScene::settingsCallback(engine::Ref* /*sender*/) {
    // The panel is built on the first press only; later presses show or hide the same one.
    if (settingsPanel) {
        settingsPanel->setVisible(!settingsPanel->isVisible());
        return;
    }
    GraphicsBase* panel = GraphicsBase::create();
    if (!panel || !panel->initBase()) return;
    settingsPanel = panel;
    panel->setPosition(engine::Vec2(0.0f, 0.0f));
    addChild(panel, nextZ++);

    const float h = static_cast<float>(screenH);
    // The inner callback copies this and the handler because it outlives this function. The panel
    // is captured by reference only in the outer lambda, which is used before the function
    // returns.
    auto button = [&](float x, float y, const char* picture, void (MainmenuScene::*handler)(engine::Ref*)) {
        return addButton(
            x, y, picture, picture, picture, [this, handler](engine::Ref* s) { (this->*handler)(s); }, panel);
    };
    // The background is itself a button, so tapping it closes the panel.
    if (auto* background = button(-4, h / 2 - 431, "opction-bg.png", &MainmenuScene::popupMenu))
        background->setScale(0.8f);
    // With screenH 800, y starts at 125. If the ads button is shown it stands at 95 and Facebook
    // at 205; with ad support, share follows at 315, more games at 425 and consent at 575. Without
    // ad support, consent comes at 315 + 50 = 365.
    int y = (screenH - 550) / 2;
    if (javaInvoke::QueryConsent() != "3") {
        button(11, static_cast<float>(y - 30), "ads.png", &MainmenuScene::AdSettings);
        y += 80;
    }
    button(11, static_cast<float>(y), "fb.png", &MainmenuScene::fbCallback);
    y += 110;
    if (gameData::bAdSupported) {
        button(11, static_cast<float>(y), "share.png", &MainmenuScene::shareCallback);
        y += 110;
        button(11, static_cast<float>(y), "moregames.png", &MainmenuScene::moregamesCallback);
    }
    const int gap = gameData::bAdSupported ? 150 : 50;
    consentButton = button(-2, static_cast<float>(y + gap), "consent.png", &MainmenuScene::showConsent);
    if (consentButton) consentButton->setScale(0.7f);
}

void MainmenuScene::popupMenu(engine::Ref* /*sender*/) {
    if (settingsPanel) settingsPanel->setVisible(false);
}

void MainmenuScene::AdSettings(engine::Ref* /*sender*/) {
    if (bDialogOpen) return;
    ExitLayer* dialog = ExitLayer::create();
    if (!dialog) return;
    dialog->ShowManageAds(ExitLayer::dialogAdConsent, this);
    dialog->open(this);
}

void MainmenuScene::fbCallback(engine::Ref* /*sender*/) {
    if (bDialogOpen) return;
    javaInvoke::showFB();
}

void MainmenuScene::shareCallback(engine::Ref* /*sender*/) {
    if (bDialogOpen) return;
    javaInvoke::showAppSharing("Pemko's World", gameData::packageID, gameData::DownloadMarket);
}

void MainmenuScene::moregamesCallback(engine::Ref* /*sender*/) {
    if (bDialogOpen) return;
    // Set before openMoreGames, because the dialog takes its mode from this flag while it is
    // built.
    GamesLayer::bExitAd = false;
    openMoreGames();
}

void MainmenuScene::openMoreGames() {
    GamesLayer* games = GamesLayer::create();
    if (!games) return;
    // The content is built before the dialog is attached to the menu; if create fails, bDialogOpen
    // is left untouched and the menu stays usable.
    games->getPopupLayer();
    bDialogOpen = true;
    gameSound::play(SoundEvent::DialogOpens);
    games->ownerLayer = this;
    games->setPosition(engine::Vec2(0.0f, 0.0f));
    addChild(games, static_cast<int>(getChildrenCount()) + 1);
}

void MainmenuScene::showConsent(engine::Ref* /*sender*/) {
    javaInvoke::ShowConsent();
}

void MainmenuScene::onKeyReleased(engine::KeyCode key, engine::Event* /*event*/) {
    // Back does not leave the game directly; it opens the same dialog as the more-games button,
    // only in exit mode.
    if (key != engine::KeyCode::KEY_BACK) return;
    // The more-games dialog doubles as the exit confirmation.
    GamesLayer::bExitAd = true;
    openMoreGames();
}
