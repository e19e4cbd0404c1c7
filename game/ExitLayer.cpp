/*
 * Builds the game's panel dialogs and carries out what their buttons decide. A dialog comes from
 * create, is filled by one builder method, and is then attached and sounded by open. The button
 * handlers release the owner and the pause flag, then either close the panel and let the level run
 * on, or change the screen; where one handler serves several dialogs, dialogType tells it which.
 * ownerLayer is the layer whose dialog-open flag is cleared, while ownerScreen is the one whose
 * control actions are cut off or whose play is resumed.
 */
#include "game/ExitLayer.h"

#include <cstdio>
#include <limits>

#include "app/GameEvents.h"
#include "app/Screens.h"
#include "app/gameData.h"
#include "app/gameSound.h"
#include "app/javaInvoke.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "game/MainScene1.h"

using engine::Director;
using engine::Ref;
using engine::Vec2;

// Used when the setting under shareHostKey gives no host. It has no trailing slash because
// shareCallback appends a path that begins with one.
const char* const ExitLayer::shareLinkBase = "https://pemkosworld.example";

namespace {

// beginPanel sizes the layer by these two numbers and open centres it by them, so both places have
// to keep using the same pair.
constexpr int panelW = 1034;
constexpr int panelH = 739;

// Percent-encodes everything but the characters a URL query value may carry as they are.
std::string queryValue(const std::string& text) {
    std::string out;
    // Read as unsigned, so a byte above 127 prints as two hex digits and not as a sign-extended
    // number. Text is encoded byte by byte: a space becomes %20, and a two-byte UTF-8 letter
    // becomes two escapes.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Percent sign, two digits and the terminating zero fill the four bytes exactly.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

// The layer comes back autoreleased: it has to get a parent or be retained before the pool drains,
// or it is destroyed.
ExitLayer* ExitLayer::create() {
    auto* layer = new ExitLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Sets up the bare layer only. The panel's size and picture come later, when a builder calls
// beginPanel and the base is initialised again with the panel's measures.
bool ExitLayer::init() {
    if (!initBase()) return false;
    // Every dialog can be worked with the keyboard or a controller.
    setFocusScope(true);
    // Stays null for a dialog whose builder names no screen, which turns leaveLevel and
    // resumeLevel into calls without effect.
    ownerScreen = nullptr;
    return true;
}

// Each builder calls this before anything else, since the layouts read screenW and screenH and add
// their pictures on top of the background.
bool ExitLayer::beginPanel() {
    if (!initBase(panelW, panelH)) return false;
    addGraphics(0, 0, "main-pop.png");
    return true;
}

engine::Sprite* ExitLayer::picture(float x, float y, const char* name, float scale) {
    engine::Sprite* sprite = addGraphics(x, y, name);
    if (sprite) sprite->setScale(scale);
    return sprite;
}

engine::MenuItemImage* ExitLayer::button(float x, float y, const char* name, float scale, Handler handler,
                                         const char* disabled) {
    // One picture serves the normal and pressed states, and the disabled state too unless another
    // is given. The lambda holds a bare this, so the button must not outlive its dialog.
    engine::MenuItemImage* item = addButton(x, y, name, name, disabled ? disabled : name,
                                            [this, handler](Ref* sender) { (this->*handler)(sender); });
    if (item) item->setScale(scale);
    return item;
}

// Fills the panel for one of the dialog codes and pauses the game. For a failed level
// starsCollected and starsTotal must be set before this call, because their text is formatted here
// and not refreshed later. The pause lasts until one of the button handlers clears it.
ExitLayer* ExitLayer::getGameOverLayer(int type, GraphicsBase* owner) {
    beginPanel();
    dialogType = type;
    ownerScreen = owner;
    ownerLayer = owner;
    referral = false;
    gameData::getData()->bPaused = true;

    const int W = screenW;
    const int H = screenH;
    const float u = textUnit();
    switch (type) {
        case dialogLevelFailed: {
            picture(W / 2 - 156, H / 2 - 50, "txtlevelfailed.png", 1.5f);
            engine::Sprite* caption = picture(W / 2 - 162, H / 2 + 40, "txtstarscollected.png", 1.5f);
            char text[48];
            std::snprintf(text, sizeof text, " %d/ %d", starsCollected, starsTotal);
            engine::Label* count = addBMLabel(W / 2, H / 2 + 140, text, static_cast<int>(u * 0.9f));
            // The bitmap font stands taller than the layout allows for: the count goes down just
            // far enough to clear its caption.
            if (caption && count) {
                // The y axis points up, so the count's top edge must stay below the caption's
                // bottom edge less the gap. With the caption's bottom at 300 and a gap of 4, a
                // count reaching up to 310 overlaps by 14 and moves down by 14; one reaching 290
                // stays put.
                const float gap = u * 0.1f;
                const float overlap =
                    count->getBoundingBox().getMaxY() - (caption->getBoundingBox().getMinY() - gap);
                if (overlap > 0.0f) count->setPositionY(count->getPositionY() - overlap);
            }
            button(W / 2 - 131, H - 140, "ok.png", 0.8f, &ExitLayer::yesCallback);
            break;
        }
        // Both questions share their buttons, and the handlers tell them apart by dialogType:
        // after a time-out yes starts the level again and no gives it up, while for quitting yes
        // leaves and no plays on.
        case dialogQuit:
        case dialogTimeOut:
            if (type == dialogQuit)
                picture(W / 2 - 256, H / 2 + 50, "txtquit.png", 1.5f);
            else
                picture(W / 2 - 165, H / 2 + 50, "txttimeout.png", 1.7f);
            button(W / 2 + 75, H - 140, "yes.png", 0.8f, &ExitLayer::yesCallback);
            button(W / 2 - 315, H - 140, "no.png", 0.8f, &ExitLayer::noCallback);
            break;
        case dialogLevelComplete: {
            const int m =
                MainScene1::starsEarned(gameData::getData()->curTheme, gameData::getData()->curLevel);
            // Centres the row with 100 units for each star: with W at 1034 and two stars, they
            // start at 417 and 517.
            const int x = (W - 100 * m) / 2;
            for (int i = 0; i < m && i < 3; ++i) picture(x + 100 * i, H / 2 - 70, "st_green.png", 1.5f);
            picture(W / 2 - 91, H / 2 + 100, "txtlevelup.png", 1.7f);
            button(W / 2 - 131, H - 140, "ok.png", 0.8f, &ExitLayer::yesCallback);
            break;
        }
        case dialogCollectStars:
            picture(W / 2 - 250, H / 2 + 40, "txtcollectstars.png", 1.5f);
            button(W / 2 - 131, H - 140, "ok.png", 0.8f, &ExitLayer::yesCallback);
            break;
        // Here the button that plays on is wired to noCallback and the one that leaves to
        // yesCallback, matching the quit dialog, where yes also means leaving.
        case dialogPaused:
            picture(W / 2 - 106, H / 2 + 40, "txtgamepaused.png", 1.7f);
            button(W / 2 - 355, H - 120, "continue.png", 1.0f, &ExitLayer::noCallback);
            button(W / 2 + 75, H - 120, "menu.png", 1.0f, &ExitLayer::yesCallback);
            break;
        case dialogBuyBullet:
            picture(W / 2 - 216, H / 2 - 50, "txtbullet1.png", 1.5f);
            picture(W / 2 - 256, H / 2 + 40, "txtbullet2.png", 1.5f);
            // Refusing goes to msgCloseCallback and not to noCallback, whose default branch would
            // abandon the level for the main menu.
            button(W / 2 + 95, H - 140, "no.png", 0.8f, &ExitLayer::msgCloseCallback);
            button(W / 2 - 335, H - 140, "yes.png", 0.8f, &ExitLayer::buybulletCallback);
            break;
        default:
            // No dialog has this code: the panel alone.
            break;
    }
    return this;
}

// Mode 1 invites the player to share the game; any other mode announces a bonus whose ok button
// credits it. Only ownerLayer is recorded, so no level is resumed when the panel closes.
ExitLayer* ExitLayer::getReferralScreenLayer(GraphicsBase* owner, int mode) {
    beginPanel();
    ownerLayer = owner;
    dialogType = mode;
    // Tells open to hang the panel on the opener itself and to raise the opener's dialog flag.
    referral = true;

    const int W = screenW;
    const int H = screenH;
    const float u = textUnit();
    gameData* data = gameData::getData();
    char text[512];
    if (mode == 1) {
        button(W / 4 - 121, H - 140, "yes.png", 0.8f, &ExitLayer::shareCallback, "ok.png");
        button(3 * W / 4 - 121, H - 140, "no.png", 0.8f, &ExitLayer::closeReferral);
        std::snprintf(
            text, sizeof text,
            "Recommend Pemko's World to your friends; share on facebook, twitter, g+ etc and get free "
            "bonus %d %s per referral. Recommend it to Support your favorite game",
            data->perReferralBonus, "Coins");
        engine::Label* label =
            engine::Label::createWithTTF(text, "Arial Bold", u * 0.7f, engine::Size(800, 400),
                                         engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER);
        if (label) {
            label->setColor(engine::Color3B::WHITE);
            label->setPosition(placeCentre(W / 2, H / 2 + 50));
            addBuilt(label, nullptr);
        }
    } else {
        button(W / 2 - 131, H - 140, "ok.png", 0.8f, &ExitLayer::credtiBonus);
        std::snprintf(text, sizeof text, "You have got Referral Bonus %d %s !", data->referralbonus, "Coins");
        engine::Label* label = addLabel(W / 2, H / 2 + 50, text, "Arial Bold", static_cast<int>(u * 0.7f));
        if (label) label->setColor(engine::Color3B::WHITE);
    }
    return this;
}

// Records neither an owner nor a dialog code. Unless the caller sets them, the ok button just
// clears the pause flag and closes the panel.
ExitLayer* ExitLayer::showMessageLayer(const std::string& text) {
    beginPanel();
    referral = false;
    const int W = screenW;
    const int H = screenH;
    engine::Label* label =
        engine::Label::createWithTTF(text, fontName, textUnit() * 0.65f, engine::Size(750, 350),
                                     engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER);
    if (label) {
        label->setColor(engine::Color3B::WHITE);
        // The panel's own point, from its lower-left corner.
        label->setPosition(Vec2(W / 2, H / 2 - 50));
        addBuilt(label, nullptr);
    }
    button(W / 2 - 131, H - 140, "ok.png", 0.8f, &ExitLayer::msgCloseCallback);
    return this;
}

// The type decides what the no button does: with dialogAdConsent noCallback merely closes the
// panel, while a code it has no case for would lead to the main menu.
ExitLayer* ExitLayer::ShowManageAds(int type, GraphicsBase* owner) {
    beginPanel();
    dialogType = type;
    ownerScreen = owner;
    ownerLayer = owner;
    referral = false;

    const int W = screenW;
    const int H = screenH;
    const int size = static_cast<int>(textUnit() * 0.7f);
    const std::string answer = javaInvoke::QueryConsent();
    // Any answer other than these two, an empty one included, is shown as no response.
    const char* status = answer == "1"   ? "Ad Personalization - Personalized ads"
                         : answer == "2" ? "Ad Personalization - NON Personalized ads"
                                         : "Ad Personalization - No response";
    // In the face of the game's captions and its other dialogs' texts, white on the panel.
    for (engine::Label* line :
         {addLabel(W / 2, H / 2, status, fontName, size),
          addLabel(W / 2, H / 2 + 100, "Do you want to change consent ?", fontName, size)})
        if (line) line->setColor(engine::Color3B::WHITE);
    button(W / 2 + 75, H - 140, "yes.png", 0.8f, &ExitLayer::showConsent);
    button(W / 2 - 315, H - 140, "no.png", 0.8f, &ExitLayer::noCallback);
    return this;
}

SoundEvent ExitLayer::openingSound(int type) {
    // The dialogs that end a level are heard as that end.
    switch (type) {
        case dialogLevelFailed:
            return SoundEvent::LevelFailed;
        case dialogTimeOut:
            return SoundEvent::TimeUp;
        case dialogLevelComplete:
            return SoundEvent::LevelComplete;
        default:
            return SoundEvent::DialogOpens;
    }
}

// A builder has to run first, because referral picks the parent and dialogType picks the sound.
// With a null opener nothing is attached, and the autoreleased dialog goes when the pool drains
// unless someone retained it.
void ExitLayer::open(GraphicsBase* opener) {
    if (!opener) return;
    // The lower-left corner that puts the panel's middle on the opener's middle: for a 1280 by 800
    // opener, 640 - 517 = 123 and 400 - 369 = 31.
    const Vec2 at(static_cast<float>(opener->screenW / 2 - panelW / 2),
                  static_cast<float>(opener->screenH / 2 - panelH / 2));
    setPosition(at);
    // The opener itself remains the parent when no scene is found either.
    engine::Node* parent = opener;
    if (referral) {
        opener->bDialogOpen = true;
    } else if (engine::Scene* own = opener->getScene()) {
        // The opener's own scene: while it is still sliding in, the running scene is the transition.
        parent = own;
    } else if (engine::Scene* running = Director::getInstance()->getRunningScene()) {
        parent = running;
    }
    // The order grows with the number of children, so a dialog opened over another lies above it:
    // with five children the first gets 6, and the next, now with six, gets 7.
    parent->addChild(this, static_cast<int>(parent->getChildrenCount()) + 1);
    gameSound::play(openingSound(dialogType));
}

// --- handlers -----------------------------------------------------------------------------------

void ExitLayer::freeOwner() {
    // Runs before any screen change, which may tear the owner down.
    if (ownerLayer) ownerLayer->bDialogOpen = false;
    gameData::getData()->bPaused = false;
}

// Meant for the ways out of a level. A handler that only closes the dialog to play on must skip
// it, or the level would no longer hear its controls.
void ExitLayer::leaveLevel() {
    // No control action may reach a level that is being torn down.
    if (ownerScreen)
        engine::NotificationCenter::getInstance().removeObserver(ownerScreen, GameEvents::performAction);
}

// The extra reference is handed to the pool, so callers may still use members after this returns,
// as noCallback does when it goes on to resumeLevel.
void ExitLayer::close() {
    // Removing the dialog may destroy it; it stays alive until the end of the frame.
    retain();
    autorelease();
    removeFromParentAndCleanup(true);
}

// On false the current screen is still running and only the log knows the reason, so each caller
// has to provide its own way on.
bool ExitLayer::startLevel() {
    engine::Scene* level = MainScene1::scene();
    if (!level) {
        PK_LOGE("Game", "the level cannot be started: %s", MainScene1::lastError().c_str());
        return false;
    }
    showScene(level);
    return true;
}

void ExitLayer::yesCallback(Ref* sender) {
    // Disabled at once, so that a second press while the next screen slides in cannot run the same
    // choice again.
    if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) item->setEnabled(false);
    freeOwner();
    leaveLevel();
    gameData* data = gameData::getData();
    switch (dialogType) {
        case dialogLevelFailed:
            goToScreen(Screen::LevelSelection);
            javaInvoke::showAd(1);
            break;
        case dialogQuit:
        case dialogPaused:
            goToScreen(Screen::MainMenu);
            javaInvoke::showAd(1);
            break;
        case dialogTimeOut:
            data->lives = 3;
            data->checkPoint = -1;
            // A level that can no longer be built sends the player back to choose another.
            if (!startLevel()) goToScreen(Screen::LevelSelection);
            break;
        case dialogLevelComplete:
            data->lives = 3;
            // The finished level's checkpoint must not carry over into the level chosen next.
            data->checkPoint = -1;
            goToScreen(Screen::LevelSelection);
            javaInvoke::showAd(1);
            break;
        case dialogCollectStars:
            // The bubble goes on the owner because this panel closes right afterwards and would
            // take its own children with it.
            if (!startLevel()) {
                // The player stays on the level selection, told why.
                if (ownerLayer)
                    ownerLayer->showMessageBubbleBM(static_cast<float>(ownerLayer->screenW) / 2,
                                                    static_cast<float>(ownerLayer->screenH) / 2,
                                                    "This level cannot be played",
                                                    static_cast<int>(textUnit() * 0.5f), 100);
                close();
            }
            break;
        default:
            break;
    }
}

void ExitLayer::noCallback(Ref*) {
    freeOwner();
    switch (dialogType) {
        case dialogQuit:
        case dialogPaused:
            close();
            resumeLevel();
            break;
        case dialogAdConsent:
            close();
            break;
        default:
            // A refused time-out dialog ends up here: declining another try gives up the level.
            leaveLevel();
            goToScreen(Screen::MainMenu);
            break;
    }
}

// Serves plain messages as well as the bullet offer, since resumeLevel does nothing when there is
// no level behind the dialog.
void ExitLayer::msgCloseCallback(Ref*) {
    freeOwner();
    close();
    resumeLevel();
}

void ExitLayer::resumeLevel() {
    // The cast gives null both for a missing owner and for a screen that is not a level.
    if (auto* level = dynamic_cast<MainScene1*>(ownerScreen)) level->resumePlay();
}

void ExitLayer::closeReferral(Ref*) {
    freeOwner();
    close();
}

void ExitLayer::buybulletCallback(Ref*) {
    gameData* data = gameData::getData();
    // A balance equal to the price is enough and drops to zero. With less, the dialog stays open
    // and the game stays paused, so the player can still refuse.
    if (data->credits < bulletPrice) {
        showMessageBubbleBM(static_cast<float>(screenW) / 2, static_cast<float>(screenH) / 2,
                            "Coins are not sufficient!", static_cast<int>(textUnit() * 0.5f), 100);
        return;
    }
    // Without an owner nothing is charged and no bullet is given; the dialog just closes.
    if (ownerLayer) {
        ownerLayer->bDialogOpen = false;
        data->bullets += 1;
        data->credits -= bulletPrice;
        gameSound::play(SoundEvent::BulletBought);
        // The coins are spent for good, as every other change of the balance is.
        data->save();
        if (auto* level = dynamic_cast<MainScene1*>(ownerLayer)) level->updateCoins();
    }
    data->bPaused = false;
    close();
    resumeLevel();
}

void ExitLayer::shareCallback(Ref*) {
    // The stored host takes precedence over the built-in one. Trailing slashes are cut so that
    // exactly one precedes the page name, and a setting made only of slashes ends up empty and
    // falls back to the default.
    std::string base = engine::SettingsStore::getInstance().getStringForKey(shareHostKey);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) base = shareLinkBase;
    // The key is encoded so that a character such as & cannot end the parameter early: a&b is sent
    // as a%26b.
    const std::string link = base + "/pemko.aspx?key=" + queryValue(gameData::getData()->referralkey);
    javaInvoke::showAppSharing("Pemko's World", link.c_str(), 10);
    GraphicsBase* owner = ownerLayer;
    close();
    if (owner) owner->bDialogOpen = false;
}

void ExitLayer::credtiBonus(Ref*) {
    gameData* data = gameData::getData();
    // A bonus beyond what the balance can hold fills it up instead of wrapping round.
    const long long sum = static_cast<long long>(data->credits) + data->referralbonus;
    // The sum is formed in the wider type before the comparison: 2147483600 plus 100 would
    // overflow an int, but here it gives 2147483647. The lower bound does the same for a negative
    // sum.
    data->credits = sum > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                    : sum < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                            : static_cast<int>(sum);
    // Cleared before the save, so the bonus just added to the balance is not still pending when
    // the state is written.
    data->referralbonus = 0;
    data->save();
    gameSound::play(SoundEvent::CoinsCredited);
    // The callback is optional, and it runs while the dialog is still attached, with the new
    // balance already in place.
    if (referralCredited) referralCredited();
    GraphicsBase* owner = ownerLayer;
    close();
    if (owner) owner->bDialogOpen = false;
}

void ExitLayer::showConsent(Ref* sender) {
    if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) item->setEnabled(false);
    // Only the dialog flag is lowered, because ShowManageAds does not pause the game. The panel is
    // closed before the host is asked to show its consent form.
    if (ownerLayer) ownerLayer->bDialogOpen = false;
    close();
    javaInvoke::ShowConsent();
}
