// The menu screens on the headless engine: what each button and key leads to, what it changes in the
// store, and the rules behind the pages, stars, fees, locks and the hourly bonus.
#include <rapidjson/document.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/scene/MenuFocus.h"
#include "engine/widgets/TableView.h"
#include "game/ExitLayer.h"
#include "menus/CrossAds.h"
#include "menus/GamesLayer.h"
#include "menus/Levelscene.h"
#include "menus/MainmenuScene.h"
#include "menus/SplashScene.h"
#include "menus/themescene.h"
#include "tests/menus/MenuFixture.h"

namespace {

using engine::KeyCode;
using engine::Vec2;
using menutest::findNode;
using menutest::MenuTest;

// --- main menu ------------------------------------------------------------------------------------

TEST_F(MenuTest, MainMenuButtonsAndKeys) {
    MainmenuScene* menu = show(MainmenuScene::create());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(lastScene(), "MainmenuScene");

    // Sound off: stored at once, and the button shows the crossed speaker.
    tap(menu->soundButton);
    EXPECT_FALSE(data->sound);
    EXPECT_FALSE(engine::SettingsStore::getInstance().getBoolForKey("sound", true));
    tap(menu->soundButton);
    EXPECT_TRUE(engine::SettingsStore::getInstance().getBoolForKey("sound", false));

    // The leaderboard is pushed over the menu, which stays underneath.
    tap(menu->leaderboardButton);
    EXPECT_EQ(lastScene(), "LeaderboardScene");
    EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 2u);
    back();
    EXPECT_EQ(lastScene(), "MainmenuScene");
    EXPECT_EQ(engine::Director::getInstance()->getSceneCount(), 1u);

    // Play slides the world selection in; a second press during the slide does nothing.
    tap(menu->playButton);
    menu->playCallback(nullptr);
    frames(40);
    EXPECT_EQ(lastScene(), "themescene");
    EXPECT_EQ(scenesLogged(), 4);
}

TEST_F(MenuTest, BackOpensTheExitDialogWhoseButtonsLeaveOrStay) {
    MainmenuScene* menu = show(MainmenuScene::create());
    back();
    GamesLayer* exitDialog = findNode<GamesLayer>(menu);
    ASSERT_NE(exitDialog, nullptr);
    EXPECT_TRUE(menu->bDialogOpen);
    EXPECT_TRUE(showsText("Exit Game"));
    // Taps on the menu below are ignored while the dialog is open.
    menu->playCallback(nullptr);
    EXPECT_FALSE(menu->leaving);

    // Cancel only closes the dialog.
    tapAt(27 + 75, 15 + 36);
    EXPECT_EQ(findNode<GamesLayer>(menu), nullptr);
    EXPECT_FALSE(menu->bDialogOpen);
    EXPECT_FALSE(engine::Director::getInstance()->isEnded());

    // Back on the open dialog closes it too, and opens no second one.
    back();
    back();
    EXPECT_EQ(findNode<GamesLayer>(menu), nullptr);

    // The exit button ends the game.
    back();
    tapAt(1280 - 177 + 75, 15 + 36);
    EXPECT_TRUE(engine::Director::getInstance()->isEnded());
}

TEST_F(MenuTest, MoreGamesFromTheSettingsPanelIsTheNormalMode) {
    MainmenuScene* menu = show(MainmenuScene::create());
    tap(menu->settingButton);
    ASSERT_NE(menu->settingsPanel, nullptr);
    EXPECT_TRUE(menu->settingsPanel->isVisible());

    // With ads and a consent answer other than "3": ads, fb, share, more games, then consent 150 lower.
    std::vector<float> tops;
    for (engine::Node* child : menu->settingsPanel->getChildren()) {
        auto* item =
            child->getChildren().empty() ? nullptr : dynamic_cast<engine::MenuItem*>(child->getChildren()[0]);
        if (!item) continue;
        tops.push_back(800 - item->getPositionY() - item->getContentSize().height / 2);
    }
    const std::vector<float> expected = {800 / 2 - 431, 95, 205, 315, 425, 575};
    EXPECT_EQ(tops, expected);

    menu->moregamesCallback(nullptr);
    ASSERT_NE(findNode<GamesLayer>(menu), nullptr);
    EXPECT_TRUE(showsText("More Games from same Developer"));
    EXPECT_FALSE(showsText("Exit Game"));
    // Close (no cancel in this mode) closes; the game goes on.
    tapAt(1280 - 177 + 75, 15 + 36);
    EXPECT_EQ(findNode<GamesLayer>(menu), nullptr);
    EXPECT_FALSE(menu->bDialogOpen);
    EXPECT_FALSE(engine::Director::getInstance()->isEnded());

    // The panel's background hides it; the settings button shows it again.
    menu->popupMenu(nullptr);
    EXPECT_FALSE(menu->settingsPanel->isVisible());
    tap(menu->settingButton);
    EXPECT_TRUE(menu->settingsPanel->isVisible());
}

TEST_F(MenuTest, HourlyBonusAtTheHoursEdges) {
    struct Case {
        double bonustime;  // stored, relative to now (0: never started)
        int coins;         // paid
        bool restarts;     // bonustime becomes now
    };
    const Case cases[] = {
        {0, 0, true},          // first start: the clock starts, nothing is paid
        {-3599, 0, false},     // a second short of the hour
        {-3600, 150, true},    // the hour
        {-36000, 150, true},   // ten hours away: still one bonus
        {-3600.5, 150, true},  // a fraction past the hour counts in whole seconds
    };
    // The headless default; the first second a 32-bit time_t cannot hold (2038-01-19 03:14:08 UTC), so
    // that the hour before it is on the other side; and 2100-01-01.
    const double starts[] = {kStart, 2147483648.0, 4102444800.0};
    auto& store = engine::SettingsStore::getInstance();
    for (const double& start : starts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "start " << static_cast<long long>(start) << ", bonustime " << c.bonustime);
            engine::Director::getInstance()->reset();
            engine::Director::getInstance()->setTimeOfDay(start + 0.25);
            const std::string file = folder + "/bonus" + std::to_string(&start - starts) + "-" +
                                     std::to_string(&c - cases) + ".txt";
            store.open(file);
            data->credits = 500;
            data->bonustime = c.bonustime == 0 ? 0 : start + c.bonustime;
            const double before = data->bonustime;
            show(MainmenuScene::create());
            EXPECT_EQ(data->credits, 500 + c.coins);
            // Saved only when something changed.
            EXPECT_EQ(stored("credits"), c.restarts ? 500 + c.coins : -999);
            EXPECT_DOUBLE_EQ(store.getDoubleForKey("bonustime", -1), c.restarts ? start : -1.0);
            EXPECT_DOUBLE_EQ(data->bonustime, c.restarts ? start : before);
            EXPECT_EQ(showsText("+150 Bonus Coins"), c.coins > 0);
            // The saved clock comes back from the file to the second.
            store.open(file);
            EXPECT_EQ(store.getDoubleForKey("bonustime", -1), c.restarts ? start : -1.0);
        }
    }
}

TEST_F(MenuTest, RankAndRewardEventsReachTheMenuUntilPlayIsPressed) {
    MainmenuScene::bFirst = false;
    MainmenuScene::strRank = "MY RANK: ";
    data->devid = "device";
    MainmenuScene* menu = show(MainmenuScene::create());
    auto post = [](const char* name, const char* text) {
        engine::NotificationCenter::getInstance().postNotification(name, engine::RefString::create(text));
    };
    post("rankupdate", "12");
    EXPECT_EQ(menu->rankLabel->getString(), "MY RANK: 12");
    post("rankupdate", "");
    EXPECT_EQ(menu->rankLabel->getString(), "MY RANK: 12");
    post("assigninappads", "500");
    EXPECT_EQ(data->credits, 1000);
    EXPECT_EQ(stored("credits"), 1000);
    EXPECT_TRUE(showsText("500 Coins added!"));

    tap(menu->playButton);
    post("rankupdate", "3");
    EXPECT_EQ(menu->rankLabel->getString(), "MY RANK: 12");
    // A video's coins that come once the player has left the menu are credited all the same, once.
    post("assigninappads", "500");
    EXPECT_EQ(data->credits, 1500);
    EXPECT_EQ(stored("credits"), 1500);

    // A later visit shows the last rank text, and announces the coins that came meanwhile, once.
    frames(40);
    MainmenuScene* again = show(MainmenuScene::create());
    EXPECT_EQ(again->rankLabel->getString(), "MY RANK: 12");
    EXPECT_TRUE(showsText("500 Coins added!"));
    frames(40);
    show(MainmenuScene::create());
    EXPECT_FALSE(showsText("500 Coins added!"));
    EXPECT_EQ(data->credits, 1500);
}

TEST_F(MenuTest, ReferralDisplayFollowsTheStoredBonus) {
    struct Case {
        int bonus;
        int type;
        bool badge;
        bool button;
    };
    const Case cases[] = {{3, 1, true, true}, {0, 1, false, true}, {0, 0, false, false}};
    for (const Case& c : cases) {
        data->referralkey = "key";
        data->referraluid = "uid";
        data->referralbonus = c.bonus;
        data->bonustype = c.type;
        MainmenuScene* menu = show(MainmenuScene::create());
        ASSERT_NE(menu->referralBadge, nullptr);
        EXPECT_EQ(menu->referralBadge->isVisible(), c.badge) << c.bonus << c.type;
        EXPECT_EQ(menu->referralCountLabel->isVisible(), c.badge);
        EXPECT_EQ(menu->referralButton->isVisible(), c.button);
        if (c.badge) {
            EXPECT_EQ(menu->referralCountLabel->getString(), std::to_string(c.bonus));
        }
    }
    // The waiting bonus: the dialog credits it once and the badge and count go; the button stays.
    data->referralbonus = 15;
    data->bonustype = 1;
    data->credits = 500;
    MainmenuScene* menu = show(MainmenuScene::create());
    tap(menu->referralButton);
    ExitLayer* dialog = findNode<ExitLayer>(menu);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(menu->bDialogOpen);
    EXPECT_TRUE(showsText("You have got Referral Bonus 15 Coins !"));
    menu->playCallback(nullptr);
    EXPECT_FALSE(menu->leaving);
    dialog->credtiBonus(nullptr);
    frames(1);
    EXPECT_EQ(data->credits, 515);
    EXPECT_EQ(stored("credits"), 515);
    EXPECT_FALSE(menu->referralBadge->isVisible());
    EXPECT_FALSE(menu->referralCountLabel->isVisible());
    EXPECT_TRUE(menu->referralButton->isVisible());
    EXPECT_FALSE(menu->bDialogOpen);
    EXPECT_EQ(findNode<ExitLayer>(menu), nullptr);

    // Without a referral key there is no referral display at all.
    data->referralkey.clear();
    EXPECT_EQ(show(MainmenuScene::create())->referralBadge, nullptr);
}

// --- world selection ------------------------------------------------------------------------------

TEST_F(MenuTest, WorldsOpenUpToTheStoredTheme) {
    struct Case {
        int theme;
        int open;  // worlds 1 to open are open
    };
    for (const Case c : {Case{1, 1}, Case{3, 3}, Case{5, 5}, Case{6, 6}, Case{9, 6}}) {
        data->theme = c.theme;
        themescene* worlds = show(themescene::create());
        int locks = 0;
        for (engine::Node* child : worlds->getChildren()) {
            auto* sprite = dynamic_cast<engine::Sprite*>(child);
            if (sprite && sprite->getScaleX() == 0.7f) ++locks;
        }
        EXPECT_EQ(locks, 6 - c.open) << c.theme;
        for (int n = 2; n <= 6; ++n) {
            log.clear();
            data->curTheme = 0;
            tap(worlds->worldButtons[n - 1]);
            const bool open = n <= c.open;
            EXPECT_EQ(data->curTheme, open ? n : 0) << c.theme << " world " << n;
            EXPECT_EQ(showsText("Select unlocked Theme to play"), !open) << c.theme << " world " << n;
            frames(40);
            if (!open) continue;
            EXPECT_EQ(lastScene(), "Levelscene");
            worlds = show(themescene::create());
        }
    }
    data->theme = 1;
    themescene* worlds = show(themescene::create());
    tap(worlds->worldButtons[0]);
    EXPECT_EQ(data->curTheme, 1);
    frames(40);
    EXPECT_EQ(lastScene(), "Levelscene");
    show(themescene::create());
    back();
    frames(40);
    EXPECT_EQ(lastScene(), "MainmenuScene");
}

// --- level selection ------------------------------------------------------------------------------

// The numbers and stars shown on the page, slot by slot: "" for a hidden slot, "L" for a lock, else
// the number and its stars ("3:**").
std::vector<std::string> page(const Levelscene* levels) {
    std::vector<std::string> shown;
    for (const Levelscene::LevelSlot& s : levels->levelSlots) {
        if (!s.button->isVisible()) {
            shown.push_back("");
        } else if (s.lock->isVisible()) {
            shown.push_back("L");
        } else {
            std::string text = s.number->getString() + ":";
            for (const engine::Sprite* star : s.stars)
                if (star->isVisible()) text += "*";
            shown.push_back(text);
        }
    }
    return shown;
}

TEST_F(MenuTest, LevelPagesOpenAtTheFrontierAndStopAtTheLastPage) {
    struct Case {
        int world;
        int level;
        int first;  // firstLevel of the page shown
        bool prev, next;
    };
    const Case cases[] =
        {
            {1, 1, 0, false, true},  {1, 8, 0, false, true},   {1, 9, 8, true, false},
            {1, 16, 8, true, false}, {4, 17, 16, true, false}, {4, 16, 8, true, true},
            {1, 40, 8, true, false},  // past the world's end: its last page, not an empty one
        };
    for (const Case& c : cases) {
        data->theme = c.world;
        data->curTheme = c.world;
        data->level = c.level;
        Levelscene* levels = show(Levelscene::create());
        EXPECT_EQ(levels->firstLevel, c.first) << c.world << "-" << c.level;
        EXPECT_EQ(levels->prevButton->isEnabled(), c.prev) << c.world << "-" << c.level;
        EXPECT_EQ(levels->nextButton->isEnabled(), c.next) << c.world << "-" << c.level;
    }

    // World 4 has three pages; forward and back walk them.
    data->theme = 4;
    data->curTheme = 4;
    data->level = 1;
    Levelscene* levels = show(Levelscene::create());
    EXPECT_EQ(levels->levelCount, 24);
    tap(levels->nextButton);
    tap(levels->nextButton);
    EXPECT_EQ(levels->firstLevel, 16);
    EXPECT_FALSE(levels->nextButton->isEnabled());
    EXPECT_EQ(page(levels), (std::vector<std::string>{"L", "L", "L", "L", "L", "L", "L", "L"}));
    tap(levels->prevButton);
    tap(levels->prevButton);
    EXPECT_EQ(levels->firstLevel, 0);
    EXPECT_FALSE(levels->prevButton->isEnabled());
    EXPECT_TRUE(levels->nextButton->isEnabled());
}

TEST_F(MenuTest, StarsAndLocksOfAPage) {
    auto& store = engine::SettingsStore::getInstance();
    const int results[][2] = {{91, 100}, {90, 100}, {60, 100}, {59, 100}, {0, 0}, {5, 0}, {70, 70}};
    for (int i = 0; i < 7; ++i) {
        store.setIntegerForKey("obtnxplvl2" + std::to_string(i + 1), results[i][0]);
        store.setIntegerForKey("txplvl2" + std::to_string(i + 1), results[i][1]);
    }
    data->theme = 2;
    data->curTheme = 2;
    data->level = 7;
    Levelscene* levels = show(Levelscene::create());
    EXPECT_EQ(page(levels),
              (std::vector<std::string>{"1:***", "2:**", "3:**", "4:*", "5:*", "6:***", "7:***", "L"}));
    tap(levels->nextButton);
    EXPECT_EQ(page(levels), (std::vector<std::string>{"L", "L", "L", "L", "L", "L", "L", "L"}));

    // A world below the frontier is open whatever the stored level.
    data->theme = 3;
    levels = show(Levelscene::create());
    tap(levels->nextButton);
    EXPECT_EQ(page(levels)[7], "16:*");
}

// The eight buttons stand centred on their panel, each number and lock on its button's centre.
TEST_F(MenuTest, TheLevelGridIsCentredOnItsPanel) {
    data->level = 5;
    Levelscene* levels = show(Levelscene::create());
    const engine::Rect panel = levels->levelBg->getBoundingBox();
    float left = 1e9f, right = -1e9f;
    for (const Levelscene::LevelSlot& slot : levels->levelSlots) {
        const engine::Rect button = slot.button->getBoundingBox();
        left = std::min(left, button.getMinX());
        right = std::max(right, button.getMaxX());
        for (engine::Node* mark :
             {static_cast<engine::Node*>(slot.number), static_cast<engine::Node*>(slot.lock)}) {
            const engine::Rect box = mark->getBoundingBox();
            EXPECT_NEAR(box.getMidX(), button.getMidX(), 0.5f);
            EXPECT_NEAR(box.getMidY(), button.getMidY(), 0.5f);
        }
    }
    EXPECT_NEAR((left + right) / 2, panel.getMidX(), 0.5f);
}

TEST_F(MenuTest, ChoosingALevelTakesTheFeeOnceAndOpensTheStarsDialog) {
    data->credits = 10;
    data->level = 3;
    data->lives = 0;
    data->checkPoint = 4;
    Levelscene* levels = show(Levelscene::create());

    // A locked level: a message, no fee.
    tap(levels->levelSlots[5].button);
    EXPECT_TRUE(showsText("Select unlocked level to play"));
    EXPECT_EQ(data->credits, 10);
    EXPECT_FALSE(levels->levelChosen);

    tap(levels->levelSlots[2].button);
    EXPECT_EQ(data->credits, -15);
    EXPECT_EQ(stored("credits"), -15);
    EXPECT_EQ(data->curLevel, 3);
    EXPECT_EQ(data->lives, 2);
    EXPECT_EQ(data->checkPoint, -1);
    EXPECT_TRUE(levels->levelChosen);
    EXPECT_FALSE(levels->levelBg->isVisible());
    EXPECT_FALSE(levels->levelSlots[0].button->isVisible());
    ExitLayer* dialog = findNode<ExitLayer>(engine::Director::getInstance()->getRunningScene());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->dialogType, 5);
    EXPECT_EQ(dialog->getPosition(), Vec2(640 - 517, 400 - 369));

    // A second choice while the dialog is open does nothing.
    levels->button_1Callback(levels->levelSlots[0].button);
    EXPECT_EQ(data->credits, -15);
    EXPECT_EQ(data->curLevel, 3);
}

// The fee pays for a level played: backing out of the collect-the-stars dialog gives it back, once;
// once its OK has started the level, Back changes nothing.
TEST_F(MenuTest, BackingOutBeforeTheLevelStartsGivesTheFeeBack) {
    Levelscene* levels = show(Levelscene::create());
    tap(levels->levelSlots[0].button);
    EXPECT_EQ(data->credits, 475);
    back();
    back();
    EXPECT_EQ(data->credits, 500);
    EXPECT_EQ(stored("credits"), 500);
    frames(40);
    EXPECT_EQ(lastScene(), "MainmenuScene");

    levels = show(Levelscene::create());
    tap(levels->levelSlots[0].button);
    tapAt(640, 680);  // the dialog's OK
    back();
    frames(40);
    EXPECT_EQ(lastScene(), "MainScene1");
    EXPECT_EQ(data->credits, 475);
    EXPECT_EQ(stored("credits"), 475);
}

TEST_F(MenuTest, LevelSelectionCloseAndBackGoHome) {
    for (int way = 0; way < 2; ++way) {
        Levelscene* levels = show(Levelscene::create());
        log.clear();
        if (way == 0) {
            levels->homeCallback(nullptr);
        } else {
            back();
        }
        frames(40);
        EXPECT_EQ(lastScene(), "MainmenuScene") << way;
    }
}

// --- more games and cross-promotion ---------------------------------------------------------------

TEST_F(MenuTest, CatalogueIsTheGamesListInThreePages) {
    // The list in the code is the one the icons are drawn from.
    std::ifstream in(std::string(PEMKO_SOURCE_DIR) + "/res/catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document json;
    json.Parse(text.str().c_str());
    ASSERT_TRUE(json.IsObject());
    const auto& games = json["games"];
    const auto& entries = GamesLayer::catalogueEntries();
    ASSERT_EQ(entries.size(), games.Size());
    for (rapidjson::SizeType i = 0; i < games.Size(); ++i) {
        EXPECT_STREQ(entries[i].title, games[i]["title"].GetString());
        EXPECT_STREQ(entries[i].package, games[i]["package"].GetString());
        EXPECT_STREQ(entries[i].icon, games[i]["icon"].GetString());
    }

    MainmenuScene* menu = show(MainmenuScene::create());
    menu->moregamesCallback(nullptr);
    GamesLayer* games_ = findNode<GamesLayer>(menu);
    ASSERT_NE(games_, nullptr);
    ASSERT_EQ(games_->catalogue.size(), 18u);
    EXPECT_EQ(games_->gamesTable->numberOfCells(), 3);
    EXPECT_EQ(games_->rowH, 240);
    EXPECT_EQ(games_->colW, 305);

    // The third page holds the last two entries, top row, columns 0 and 1.
    auto* last = games_->tableCellAtIndex(games_->gamesTable, 2);
    int icons = 0;
    std::function<void(engine::Node*)> count = [&](engine::Node* n) {
        if (dynamic_cast<engine::MenuItem*>(n)) ++icons;
        for (engine::Node* c : n->getChildren()) count(c);
    };
    count(last);
    EXPECT_EQ(icons, 2);

    // Page 0, row 1, column 2 is entry 6, with g = 762.
    auto* first = games_->tableCellAtIndex(games_->gamesTable, 0);
    engine::MenuItem* icon6 = nullptr;
    std::function<void(engine::Node*)> find = [&](engine::Node* n) {
        if (auto* item = dynamic_cast<engine::MenuItem*>(n); item && item->getTag() == 6) icon6 = item;
        for (engine::Node* c : n->getChildren()) find(c);
    };
    find(first);
    ASSERT_NE(icon6, nullptr);
    // Its top-left corner at (726, 262) of the 480-unit-tall page.
    EXPECT_FLOAT_EQ(icon6->getPositionX() - icon6->getContentSize().width / 2, 726);
    EXPECT_FLOAT_EQ(480 - icon6->getPositionY() - icon6->getContentSize().height / 2, 262);
}

TEST_F(MenuTest, CatalogueOrderChangesOnEveryOpening) {
    MainmenuScene* menu = show(MainmenuScene::create());
    std::vector<std::vector<std::string>> orders;
    for (int i = 0; i < 2; ++i) {
        menu->moregamesCallback(nullptr);
        GamesLayer* games = findNode<GamesLayer>(menu);
        ASSERT_NE(games, nullptr);
        std::vector<std::string> order;
        for (const gameItem* item : games->catalogue) order.push_back(item->package->getString());
        orders.push_back(order);
        games->menuCloseCallback(nullptr);
        frames(1);
    }
    EXPECT_NE(orders[0], orders[1]);
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(orders[0]), sorted(orders[1]));
}

TEST_F(MenuTest, CrossPromotionLeadsOnAndOneButtonPulses) {
    struct Case {
        bool appOpenAd;
        bool byBack;
        const char* next;
    };
    const Case cases[] = {
        {false, false, "SplashScene"}, {false, true, "SplashScene"}, {true, false, "MainmenuScene"}};
    for (const Case& c : cases) {
        data->bAppOpenAd = c.appOpenAd;
        engine::seedRandom(7);
        const uint32_t r = engine::randomUInt32();
        engine::seedRandom(7);
        CrossAds* ads = show(CrossAds::create());
        ASSERT_NE(ads->highlighted, nullptr);
        EXPECT_EQ(ads->highlighted->getTag(), static_cast<int>(r % 4) + 1);
        frames(90);
        // The promotion buttons have flown in; the chosen one pulses, the others stand still.
        EXPECT_NE(ads->highlighted->getScale(), 0.97f);
        log.clear();
        if (c.byBack) {
            back();
        } else {
            tapAt(100, 400);
        }
        EXPECT_EQ(lastScene(), c.next);
    }
}

// --- splash ---------------------------------------------------------------------------------------

TEST_F(MenuTest, SplashWithoutAppOpenAdsGoesToTheMenuOnTheFirstTick) {
    data->bAppOpenAd = false;
    show(SplashScene::create());
    frames(118);
    EXPECT_EQ(lastScene(), "SplashScene");
    frames(3);
    EXPECT_EQ(lastScene(), "MainmenuScene");
    // A late "gotoMenuScreen" from the host changes nothing more.
    engine::NotificationCenter::getInstance().postNotification("gotoMenuScreen",
                                                               engine::RefString::create("1"));
    frames(1);
    EXPECT_EQ(scenesLogged(), 2);
}

// --- keyboard focus on the real screens -----------------------------------------------------------

TEST_F(MenuTest, KeyboardWorksTheMainMenuAndTheWorldSelection) {
    MainmenuScene* menu = show(MainmenuScene::create());
    engine::MenuFocus* focus = engine::Director::getInstance()->getMenuFocus();
    key(KeyCode::KEY_DOWN_ARROW);
    EXPECT_EQ(focus->getFocused(), menu->playButton);
    key(KeyCode::KEY_DOWN_ARROW);
    EXPECT_EQ(focus->getFocused(), menu->leaderboardButton);
    key(KeyCode::KEY_UP_ARROW);
    key(KeyCode::KEY_ENTER);
    frames(40);
    EXPECT_EQ(lastScene(), "themescene");

    // On the new screen the first arrow shows the focus on its first button; Space presses it.
    key(KeyCode::KEY_RIGHT_ARROW);
    auto* worlds = findNode<themescene>(engine::Director::getInstance()->getRunningScene());
    ASSERT_NE(worlds, nullptr);
    EXPECT_EQ(focus->getFocused(), worlds->worldButtons[0]);
    key(KeyCode::KEY_SPACE);
    frames(40);
    EXPECT_EQ(lastScene(), "Levelscene");
    // X (a controller's B) is Back.
    key(KeyCode::KEY_X);
    frames(40);
    EXPECT_EQ(lastScene(), "MainmenuScene");
}

}  // namespace
