/*
 * Opens the game's dialogs on a headless engine and checks what their buttons lead to. A test
 * builds a dialog with build() or ExitLayer directly, opens it on an Opener or a real level, and
 * taps buttons through the director's touch dispatch. Results are read back from four places: the
 * game data, the settings store, the engine's log lines (scene changes) and the host's lines on
 * the error output (calls to the Java side). Scene changes slide in, so tests run about 40 frames
 * before they ask which scene came last.
 */
#include <sstream>

#include "engine/render/Texture2D.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Transition.h"
#include "engine/store/SettingsStore.h"
#include "game/ExitLayer.h"
#include "menus/Levelscene.h"
#include "tests/game/GameTestSupport.h"
#include "tests/jni/JniTestSupport.h"

namespace {

using engine::Vec2;

// The screen that opens the dialogs: it listens for control actions as the level screen does.
class Opener : public GraphicsBase {
public:
    // Registers for control actions at once, so creating a screen already changes the observer
    // count that listening() reads. The result is autoreleased: add it to a scene or retain it.
    static Opener* create() {
        auto* screen = new Opener();
        screen->initBase(1280, 800);
        engine::NotificationCenter::getInstance().addObserver(
            screen, PK_NOTIFICATION_HANDLER(Opener::onAction), GameEvents::performAction);
        screen->autorelease();
        return screen;
    }
    // Empty because the tests look at whether the registration exists, not at what arrives.
    void onAction(engine::Ref*) {}
    bool listening() const {
        // The recorder of the fixture is the other observer.
        return engine::NotificationCenter::getInstance().observerCount(GameEvents::performAction) == 2;
    }
};

std::string pictureOf(engine::Node* node) {
    // The cast gives null for a null node as well as for a node that is no sprite, so both yield
    // an empty name, as does a sprite without a texture.
    auto* sprite = dynamic_cast<engine::Sprite*>(node);
    return sprite && sprite->getTexture() ? sprite->getTexture()->getName() : std::string();
}

class ExitLayerTest : public gametest::GameTest {
protected:
    void SetUp() override {
        host::JavaHost& vm = jnitest::startVM(PEMKO_TEST_CLASSPATH);
        ASSERT_TRUE(vm.hasHost()) << vm.error();
        vm_ = &vm;
        ASSERT_TRUE(vm_->configure("QueryConsent", ""));
        // The base SetUp() is not called by itself, and it must come before the opener: it resets
        // the director and creates the scene the opener is added to.
        GameTest::SetUp();
        opener = Opener::create();
        scene->addChild(opener);
    }

    // The dialog's buttons by picture, in the order they were added.
    static std::vector<engine::MenuItemImage*> buttonsOf(ExitLayer* dialog) {
        // Looks two levels deep, at image buttons directly inside menus that are direct children
        // of the dialog.
        std::vector<engine::MenuItemImage*> found;
        for (engine::Node* child : dialog->getChildren())
            if (dynamic_cast<engine::Menu*>(child))
                for (engine::Node* item : child->getChildren())
                    if (auto* button = dynamic_cast<engine::MenuItemImage*>(item)) found.push_back(button);
        return found;
    }
    static engine::MenuItemImage* buttonOf(ExitLayer* dialog, const std::string& picture) {
        for (auto* button : buttonsOf(dialog))
            if (pictureOf(button->getNormalImage()) == picture) return button;
        // Callers must check for null or know the button exists, since tap() dereferences it.
        return nullptr;
    }
    // A finger lifted on the button, as a player taps it.
    void tap(engine::MenuItemImage* button) {
        // The button's position is in its menu's space, so the parent converts it. World y grows
        // upwards while touches count from the top, hence winH - y: in a window 800 high, world y
        // 200 is touched at 600.
        const Vec2 at = button->getParent()->convertToWorldSpace(button->getPosition());
        const float winH = engine::Director::getInstance()->getWinSize().height;
        engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::BEGAN, {{9, at.x, winH - at.y}});
        engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::ENDED, {{9, at.x, winH - at.y}});
    }
    // The host's calls while FN runs (and one frame after it), one "name(args)" per line.
    template <class Fn>
    std::string hostCalls(Fn fn) {
        // Captures descriptor 2, the standard error stream, while the function runs.
        jnitest::OutputCapture err(2);
        fn();
        // One frame more, so that work the function left for the next frame still falls inside the
        // capture.
        frames(1);
        std::istringstream in(err.finish());
        std::string line, calls;
        // Keeps the lines that begin with the 8-character host prefix, strips it and joins the
        // calls with "; ", the form the expected strings use. Other output is dropped.
        while (std::getline(in, line))
            if (line.rfind("I/Host: ", 0) == 0) calls += (calls.empty() ? "" : "; ") + line.substr(8);
        return calls;
    }
    std::string lastScene() const {
        auto scenes = loggedStarting("I/Engine: scene ");
        // The prefix searched for is 16 characters long, so what remains is the scene's name.
        // Clear `lines` beforehand to ask about one step alone; with no scene line the result is
        // empty.
        return scenes.empty() ? std::string() : scenes.back().substr(16);
    }

    // Builds one of the dialogs: a type code, or "consent", "referral1", "referral2", "message".
    ExitLayer* build(const std::string& kind) {
        // Returns the dialog built but not yet opened; open() gives it its parent. A kind that is
        // not one of the four names must be a number, as std::stoi throws otherwise.
        ExitLayer* dialog = ExitLayer::create();
        if (kind == "consent") return dialog->ShowManageAds(20, opener);
        if (kind == "referral1") return dialog->getReferralScreenLayer(opener, 1);
        if (kind == "referral2") return dialog->getReferralScreenLayer(opener, 2);
        if (kind == "message") return dialog->showMessageLayer("Jump over the gap");
        return dialog->getGameOverLayer(std::stoi(kind), opener);
    }

    static engine::Label* labelWith(engine::Node* parent, const std::string& text) {
        for (engine::Node* child : parent->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child))
                if (label->getString() == text) return label;
        return nullptr;
    }
    // Top-left corners of the dialog's pictures named NAME, in the dialog's top-down frame.
    static std::vector<Vec2> placesOf(ExitLayer* dialog, const std::string& name) {
        std::vector<Vec2> places;
        for (engine::Node* child : dialog->getChildren())
            if (pictureOf(child) == name) {
                const engine::Size& size = child->getContentSize();
                // Takes the position as the picture's centre, steps back half its size and flips
                // y. With viewH 739, a 1034 x 739 picture centred at (517, 369.5) gives (0, 0).
                // Places come in child order, which expected lists must follow.
                places.push_back(Vec2(child->getPositionX() - size.width / 2,
                                      dialog->viewH - child->getPositionY() - size.height / 2));
            }
        return places;
    }

    host::JavaHost* vm_ = nullptr;
    // Held by its scene rather than by this pointer, so a test that replaces the scene must retain
    // the opener first or stop using it.
    Opener* opener = nullptr;
};

// What the main menu asks the host when it is built: a video to offer, and whether to ask for a rating.
#define MENU_BUILT "isVideoAd(); showAppRating(\"Pemko's World\", \"var.ud.udivovivuz\", 1)"

TEST_F(ExitLayerTest, TappingYesTwiceActsOnce) {
    ExitLayer* dialog = build("2");
    dialog->open(opener);
    engine::MenuItemImage* yes = buttonOf(dialog, "yes.png");
    std::string calls = hostCalls([&] {
        tap(yes);
        // No frame runs between the two taps, so the second one arrives before the scene change
        // has been carried out.
        tap(yes);
    });
    // The expected text is one literal: MENU_BUILT is a string macro that joins the literal after
    // it. A second reaction would repeat showDOZav(1).
    EXPECT_EQ(calls, MENU_BUILT "; showDOZav(1)");
    EXPECT_EQ(loggedStarting("I/Engine: scene MainmenuScene").size(), 1u);
}

TEST_F(ExitLayerTest, ThePanelIsCentredAndOnlyPlayDialogsPause) {
    struct {
        const char* dialog;
        bool paused;
        bool ownerHeld;
    } cases[] = {{"2", true, false},         {"8", true, false},         {"consent", false, false},
                 {"referral1", false, true}, {"referral2", false, true}, {"message", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        // Both flags are reset by hand, so a value left by the previous dialog cannot pass for the
        // work of this one.
        data->bPaused = false;
        opener->bDialogOpen = false;
        ExitLayer* dialog = build(c.dialog);
        dialog->open(opener);
        EXPECT_EQ(data->bPaused, c.paused);
        EXPECT_EQ(opener->bDialogOpen, c.ownerHeld);
        // The referral dialog sits on the main menu itself; the others on top of the running scene.
        EXPECT_EQ(dialog->getParent(), c.ownerHeld ? static_cast<engine::Node*>(opener) : scene);
        // Centred on the opener's 1280 x 800 view: (1280 - 1034) / 2 = 123, and (800 - 739) / 2 =
        // 30.5, expected as 31.
        EXPECT_EQ(dialog->getPosition(), Vec2(123, 31));
        EXPECT_EQ(dialog->getContentSize(), engine::Size(1034, 739));
        EXPECT_EQ(dialog->getAnchorPoint(), Vec2(0, 0));
        // The panel picture's top-left corner falls on the dialog's own corner.
        EXPECT_EQ(placesOf(dialog, "main-pop.png"), std::vector<Vec2>{Vec2(0, 0)});
        EXPECT_EQ(dialog->ownerLayer,
                  dynamic_cast<GraphicsBase*>(c.dialog == std::string("message") ? nullptr : opener));
        // Taken down so that the next case opens without this dialog on the scene.
        dialog->removeFromParent();
    }
}

// A dialog opened while its screen is still sliding in stays with that screen.
TEST_F(ExitLayerTest, ADialogOpenedDuringTheSlideInStaysWithItsScreen) {
    engine::Scene* next = engine::Scene::create();
    Opener* sliding = Opener::create();
    next->addChild(sliding);
    engine::Director::getInstance()->replaceScene(engine::TransitionSlideInR::create(0.5f, next));
    // Two frames are about 0.03 s of a 0.5 s slide, so the transition is still the running scene
    // when the dialog opens.
    frames(2);
    ASSERT_TRUE(engine::Director::getInstance()->isInTransition());
    ExitLayer* dialog = build("7");
    dialog->open(sliding);
    // Were the parent the running scene, it would be the transition, and the dialog would be lost
    // with it once the slide ends.
    EXPECT_EQ(dialog->getParent(), next);
    // About 0.67 s, enough to finish the slide.
    frames(40);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), next);
    EXPECT_EQ(dialog->getParent(), next);
    engine::NotificationCenter::getInstance().removeAllObservers(sliding);
}

// With 100 to gain, the cases 0, 61 and 91 give one, two and three stars. The left edges lie 100
// apart and average 467 in each row, so the row stays centred whatever its length.
TEST_F(ExitLayerTest, LevelCompleteShowsOneToThreeStarsCentred) {
    struct {
        int obtained;
        std::vector<Vec2> stars;
    } cases[] = {
        {0, {Vec2(467, 299)}},
        {61, {Vec2(417, 299), Vec2(517, 299)}},
        {91, {Vec2(367, 299), Vec2(467, 299), Vec2(567, 299)}},
    };
    data->curTheme = 1;
    data->curLevel = 3;
    // The 3 that ends both keys is the level number, so it has to agree with curLevel above.
    engine::SettingsStore::getInstance().setIntegerForKey("txplvl3", 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obtained);
        engine::SettingsStore::getInstance().setIntegerForKey("obtnxplvl3", c.obtained);
        ExitLayer* dialog = build("4");
        EXPECT_EQ(placesOf(dialog, "st_green.png"), c.stars);
        // The caption keeps its place however many stars are shown.
        EXPECT_EQ(placesOf(dialog, "txtlevelup.png"), std::vector<Vec2>{Vec2(426, 469)});
    }
}

TEST_F(ExitLayerTest, LevelFailedCountsTheStars) {
    ExitLayer* dialog = ExitLayer::create();
    // Set before getGameOverLayer(), which builds the count label from these two fields; build()
    // would leave no room for that.
    dialog->starsCollected = 3;
    dialog->starsTotal = 5;
    dialog->getGameOverLayer(1, opener);
    // Both numbers are padded to two characters, hence the spaces.
    engine::Label* count = labelWith(dialog, " 3/ 5");
    ASSERT_NE(count, nullptr);
    // 517 is half the dialog's width of 1034; the label sits 10 to the left of the middle.
    EXPECT_EQ(count->getPositionX(), 517 - 10);
    // Below its place in the layout only as far as it takes to clear the caption above it.
    EXPECT_LE(count->getPositionY(), 739 - 509 + 40);
    EXPECT_FLOAT_EQ(count->getScale(), GraphicsBase::bmLabelScale(50));
    EXPECT_EQ(placesOf(dialog, "txtlevelfailed.png"), std::vector<Vec2>{Vec2(361, 319)});
    engine::Node* caption = nullptr;
    for (engine::Node* child : dialog->getChildren())
        if (pictureOf(child) == "txtstarscollected.png") caption = child;
    ASSERT_NE(caption, nullptr);
    // Y grows upwards, so the label's top edge must be lower than the caption's bottom edge.
    EXPECT_LT(count->getBoundingBox().getMaxY(), caption->getBoundingBox().getMinY());
    // The gap is a tenth of 56, that is 5.6, with half a unit of tolerance.
    EXPECT_NEAR(count->getBoundingBox().getMaxY(), caption->getBoundingBox().getMinY() - 56 * 0.1f, 0.5f);
}

TEST_F(ExitLayerTest, TheConsentDialogShowsTheHostsAnswer) {
    // The answer is compared whole: "12" begins like a known answer but still reads as no
    // response, the same as "0".
    struct {
        const char* answer;
        const char* status;
    } cases[] = {{"1", "Ad Personalization - Personalized ads"},
                 {"2", "Ad Personalization - NON Personalized ads"},
                 {"0", "Ad Personalization - No response"},
                 {"", "Ad Personalization - No response"},
                 {"12", "Ad Personalization - No response"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Has to precede build(): the status line is already there when the dialog has been built,
        // before it is opened.
        ASSERT_TRUE(vm_->configure("QueryConsent", c.answer));
        ExitLayer* dialog = build("consent");
        // Both lines in the face of the game's other dialogs: its TrueType font, white.
        for (const char* text : {c.status, "Do you want to change consent ?"}) {
            engine::Label* line = labelWith(dialog, text);
            ASSERT_NE(line, nullptr) << text;
            EXPECT_FALSE(line->isBMFont()) << text;
            EXPECT_EQ(line->getFontName(), GraphicsBase::fontName) << text;
            EXPECT_EQ(line->getColor(), engine::Color3B::WHITE) << text;
        }
        EXPECT_EQ(dialog->dialogType, 20);
        EXPECT_EQ(dialog->ownerScreen, opener);
    }
}

TEST_F(ExitLayerTest, SharingSendsTheReferralLink) {
    // Chosen to need escaping: in the link "&" becomes %26 and the space %20, while "-" stays as
    // it is. Unescaped, the "&" would end the key parameter early.
    data->referralkey = "K3y-7&x y";
    data->perReferralBonus = 25;
    ExitLayer* dialog = build("referral1");
    dialog->open(opener);
    EXPECT_NE(labelWith(dialog,
                        "Recommend Pemko's World to your friends; share on facebook, twitter, g+ etc and get "
                        "free bonus 25 Coins per referral. Recommend it to Support your favorite game"),
              nullptr);
    engine::MenuItemImage* share = buttonOf(dialog, "yes.png");
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(pictureOf(share->getDisabledImage()), "ok.png");
    // The tap takes the dialog off its parent, which would drop it before getParent() is asked
    // below.
    dialog->retain();
    std::string calls = hostCalls([&] { tap(share); });
    EXPECT_EQ(calls, "showAppSharing(\"Pemko's World\", \"" + std::string(ExitLayer::shareLinkBase) +
                         "/pemko.aspx?key=K3y-7%26x%20y\", 10)");
    EXPECT_EQ(dialog->getParent(), nullptr);
    EXPECT_FALSE(opener->bDialogOpen);
    dialog->release();

    // The share host setting names the service that serves the page.
    engine::SettingsStore::getInstance().setStringForKey(ExitLayer::shareHostKey, "http://127.0.0.1:8123/");
    dialog = build("referral1");
    dialog->open(opener);
    share = buttonOf(dialog, "yes.png");
    ASSERT_NE(share, nullptr);
    calls = hostCalls([&] { tap(share); });
    EXPECT_EQ(
        calls,
        "showAppSharing(\"Pemko's World\", \"http://127.0.0.1:8123/pemko.aspx?key=K3y-7%26x%20y\", 10)");
}

TEST_F(ExitLayerTest, AWaitingReferralBonusIsCreditedOnce) {
    data->credits = 700;
    data->referralbonus = 15;
    ExitLayer* dialog = build("referral2");
    int noticesHidden = 0;
    // Counts how often the dialog reports a credited bonus; two taps must still give 1.
    dialog->referralCredited = [&] { ++noticesHidden; };
    dialog->open(opener);
    EXPECT_NE(labelWith(dialog, "You have got Referral Bonus 15 Coins !"), nullptr);
    engine::MenuItemImage* ok = buttonOf(dialog, "ok.png");
    tap(ok);
    // Comes before the next frame. Crediting twice would give 730 coins instead of 700 + 15 = 715.
    tap(ok);
    frames(1);
    EXPECT_EQ(data->credits, 715);
    EXPECT_EQ(data->referralbonus, 0);
    // The store must agree with the game data, or the bonus would be lost or paid again after a
    // restart.
    EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("credits", -1), 715);
    EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("referralbonus", -1), 0);
    EXPECT_EQ(noticesHidden, 1);
    EXPECT_FALSE(opener->bDialogOpen);
    EXPECT_EQ(opener->getChildrenCount(), 0u);

    // A bonus the balance cannot hold fills it up.
    data->credits = 2147483000;
    data->referralbonus = 1000;
    dialog = build("referral2");
    dialog->open(opener);
    tap(buttonOf(dialog, "ok.png"));
    EXPECT_EQ(data->credits, 2147483647);
}

TEST_F(ExitLayerTest, EveryButtonDoesWhatItsDialogSays) {
    // One row per button, run from the same start: 2 lives, checkpoint 4, 1 bullet and the row's
    // coins. Values that differ from these are the button's effect. Rows 8/yes mark the price: 500
    // coins buy a bullet and leave 0, while 499 buy nothing and the dialog stays open.
    struct Case {
        const char* dialog;
        const char* button;
        int credits;
        // what follows: the next scene ("" none), the host calls, whether the dialog is still open,
        // whether play is still paused and the level still gets control actions
        const char* scene;
        const char* host;
        // Read one frame after the tap, before the slide-in has run; the remaining columns are
        // read after it.
        bool open;
        bool paused;
        // False where the button ends play on the opener's screen: it must then be off the list of
        // control action observers.
        bool listening;
        // the game state after: lives, checkpoint, coins, bullets
        int lives, checkPoint, creditsAfter, bullets;
    } cases[] = {
        {"1", "ok.png", 700, "Levelscene", "showDOZav(1)", true, false, false, 2, 4, 700, 1},
        {"2", "yes.png", 700, "MainmenuScene", MENU_BUILT "; showDOZav(1)", true, false, false, 2, 4, 700, 1},
        {"2", "no.png", 700, "", "", false, false, true, 2, 4, 700, 1},
        {"3", "yes.png", 700, "Levelscene", "", true, false, false, 3, -1, 700, 1},  // back to choose
        {"3", "no.png", 700, "MainmenuScene", MENU_BUILT, true, false, false, 2, 4, 700, 1},
        {"4", "ok.png", 700, "Levelscene", "showDOZav(1)", true, false, false, 3, -1, 700, 1},
        {"5", "ok.png", 700, "", "", false, false, false, 2, 4, 700, 1},  // stays, with a bubble
        {"7", "continue.png", 700, "", "", false, false, true, 2, 4, 700, 1},
        {"7", "menu.png", 700, "MainmenuScene", MENU_BUILT "; showDOZav(1)", true, false, false, 2, 4, 700,
         1},
        {"8", "yes.png", 500, "", "", false, false, true, 2, 4, 0, 2},
        {"8", "yes.png", 499, "", "", true, true, true, 2, 4, 499, 1},
        {"8", "no.png", 700, "", "", false, false, true, 2, 4, 700, 1},
        {"consent", "no.png", 700, "", "QueryConsent()", false, false, true, 2, 4, 700, 1},
        {"consent", "yes.png", 700, "", "QueryConsent(); ShowConsent()", false, false, true, 2, 4, 700, 1},
        {"message", "ok.png", 700, "", "", false, false, true, 2, 4, 700, 1},
        {"referral1", "no.png", 700, "", "", false, false, true, 2, 4, 700, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.button + " with " + std::to_string(c.credits));
        data->credits = c.credits;
        data->bullets = 1;
        data->lives = 2;
        data->checkPoint = 4;
        data->curLevel = 99;  // no such map: a restart cannot build the level
        // Puts the starting coins in the store too, so the store check below also holds for
        // buttons that do not touch the balance.
        data->save();
        // Kept alive past its scene, to be asked afterwards.
        opener->retain();
        opener->bDialogOpen = false;
        // Lets lastScene() report nothing when this case changes no scene.
        lines.clear();
        ExitLayer* dialog = nullptr;
        // Building and opening are captured as well, because the consent dialog asks the host
        // QueryConsent() before a button is tapped. The calls of the tap are appended, which gives
        // "QueryConsent(); ShowConsent()".
        std::string calls = hostCalls([&] {
            dialog = build(c.dialog);
            dialog->open(opener);
        });
        // Needed for the questions asked after the tap, which may have removed the dialog or
        // replaced its scene.
        dialog->retain();
        engine::MenuItemImage* button = buttonOf(dialog, c.button);
        ASSERT_NE(button, nullptr);
        const std::string tapCalls = hostCalls([&] { tap(button); });
        if (!tapCalls.empty()) calls += (calls.empty() ? "" : "; ") + tapCalls;
        // A dialog that leads elsewhere goes with its scene.
        EXPECT_EQ(dialog->getParent() != nullptr, c.open);
        frames(40);  // the slide-in is over

        EXPECT_EQ(lastScene(), c.scene);
        EXPECT_EQ(calls, c.host);
        EXPECT_EQ(data->bPaused, c.paused);
        EXPECT_FALSE(opener->bDialogOpen);
        EXPECT_EQ(opener->listening(), c.listening);
        EXPECT_EQ(data->lives, c.lives);
        EXPECT_EQ(data->checkPoint, c.checkPoint);
        EXPECT_EQ(data->credits, c.creditsAfter);
        EXPECT_EQ(data->bullets, c.bullets);
        EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("credits", -1), c.creditsAfter);
        // The refused purchase is the one row that stays paused, and the dialog must then say why.
        if (c.paused) {
            EXPECT_NE(labelWith(dialog, "Coins are not sufficient!"), nullptr);
        }
        dialog->release();

        // The next case starts on a fresh screen in a scene of its own.
        scene = engine::Scene::create();
        engine::Director::getInstance()->replaceScene(scene);
        frames(1);
        // Done before the new opener registers: listening() compares a bare count, so a leftover
        // registration would spoil it for the next case.
        engine::NotificationCenter::getInstance().removeAllObservers(opener);
        opener->release();
        opener = Opener::create();
        scene->addChild(opener);
    }
}

TEST_F(ExitLayerTest, OnALevel) {
    MainScene1* level = playLevel();
    ASSERT_NE(level, nullptr) << MainScene1::lastError();
    // The level is still read after the quit button has asked for another scene, so it needs a
    // reference of its own.
    level->retain();
    // Captures `level` by reference, so after playLevel() assigns a new one the same lambda opens
    // dialogs on that.
    auto openOnLevel = [&](int type) {
        ExitLayer* dialog = ExitLayer::create()->getGameOverLayer(type, level);
        dialog->open(level);
        return dialog;
    };

    // A bullet bought shows on the level's counters at once.
    data->credits = 650;
    tap(buttonOf(openOnLevel(8), "yes.png"));
    EXPECT_EQ(data->bullets, 2);
    EXPECT_EQ(level->bulletsLabel->getString(), "x2");
    EXPECT_EQ(level->coinsLabel->getString(), "150");
    EXPECT_FALSE(data->bPaused);

    // Quitting: the level hears no control action any more.
    tap(buttonOf(openOnLevel(2), "yes.png"));
    // Set to a known value, so that a handler still registered would show by changing it on
    // "right".
    level->direction = 0;
    engine::NotificationCenter::getInstance().postNotification(GameEvents::performAction,
                                                               engine::RefString::create("right"));
    EXPECT_EQ(level->direction, 0);
    frames(40);
    EXPECT_EQ(lastScene(), "MainmenuScene");
    level->release();

    // Time out, yes: the same level again from its start, with three lives.
    level = playLevel();
    ASSERT_NE(level, nullptr);
    // Differs from -1, so the reset to the level's start is visible below.
    data->checkPoint = 2;
    lines.clear();
    tap(buttonOf(openOnLevel(3), "yes.png"));
    frames(40);
    EXPECT_EQ(lastScene(), "MainScene1");
    EXPECT_EQ(data->lives, 3);
    EXPECT_EQ(data->checkPoint, -1);
    // The lines were cleared just before the tap, so this one comes from the level built by the
    // restart.
    EXPECT_TRUE(logged("D/Game: mainscene1"));

    // Collect the stars, ok: the chosen level starts.
    auto* selection = Levelscene::create();
    engine::Director::getInstance()->getRunningScene()->addChild(selection);
    lines.clear();
    ExitLayer* dialog = ExitLayer::create()->getGameOverLayer(5, selection);
    dialog->open(selection);
    tap(buttonOf(dialog, "ok.png"));
    frames(40);
    EXPECT_EQ(lastScene(), "MainScene1");
}

}  // namespace
