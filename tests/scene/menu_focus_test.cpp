// Keyboard focus in menus: which button an arrow reaches, what Enter and Space do, and that keys pass
// untouched where no focus scope is shown (a level in play).
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuFocus.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using engine::Director;
using engine::KeyCode;
using engine::MenuItem;

class MenuFocusTest : public scenetest::SceneTest {
protected:
    // A screen with a 3 x 2 grid of 100 x 60 buttons, one menu each, 200 units apart.
    engine::Layer* grid(bool scope = true) {
        engine::Scene* scene = runScene();
        engine::Layer* screen = engine::Layer::create();
        screen->setFocusScope(scope);
        scene->addChild(screen);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                const int n = r * 3 + c;
                MenuItem* item = MenuItem::create([this, n](engine::Ref*) { pressed.push_back(n); });
                item->setContentSize(engine::Size(100, 60));
                item->setPosition(200.0f + 200.0f * c, 600.0f - 200.0f * r);
                engine::Menu* menu = engine::Menu::createWithItem(item);
                menu->setPosition(0, 0);
                screen->addChild(menu);
                items.push_back(item);
            }
        }
        frames(1);
        return screen;
    }
    void key(KeyCode code) {
        Director::getInstance()->dispatchKeyPressed(code);
        Director::getInstance()->dispatchKeyReleased(code);
    }
    MenuItem* focused() { return Director::getInstance()->getMenuFocus()->getFocused(); }

    std::vector<MenuItem*> items;
    std::vector<int> pressed;
};

TEST_F(MenuFocusTest, ArrowsMoveToTheNearestButtonInTheirDirection) {
    grid();
    EXPECT_EQ(focused(), nullptr);
    key(KeyCode::KEY_RIGHT_ARROW);  // the first key shows the focus on the first button
    EXPECT_EQ(focused(), items[0]);
    struct Step {
        KeyCode key;
        int to;
    };
    const Step steps[] = {{KeyCode::KEY_RIGHT_ARROW, 1}, {KeyCode::KEY_RIGHT_ARROW, 2},
                          {KeyCode::KEY_RIGHT_ARROW, 2},  // nothing further right: stays
                          {KeyCode::KEY_DOWN_ARROW, 5},  {KeyCode::KEY_LEFT_ARROW, 4},
                          {KeyCode::KEY_UP_ARROW, 1},    {KeyCode::KEY_UP_ARROW, 1}};
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(focused(), items[static_cast<size_t>(s.to)]);
    }
    // Hidden and disabled buttons are skipped.
    items[2]->setVisible(false);
    items[5]->setEnabled(false);
    key(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(focused(), items[1]);
}

TEST_F(MenuFocusTest, EnterAndSpacePressTheFocusedButtonOnRelease) {
    grid();
    key(KeyCode::KEY_ENTER);  // shows the focus, presses nothing
    EXPECT_TRUE(pressed.empty());
    key(KeyCode::KEY_DOWN_ARROW);
    Director::getInstance()->dispatchKeyPressed(KeyCode::KEY_SPACE);
    EXPECT_TRUE(items[3]->isSelected());
    EXPECT_TRUE(pressed.empty());
    Director::getInstance()->dispatchKeyPressed(KeyCode::KEY_SPACE);  // auto-repeat
    Director::getInstance()->dispatchKeyReleased(KeyCode::KEY_SPACE);
    EXPECT_FALSE(items[3]->isSelected());
    EXPECT_EQ(pressed, std::vector<int>{3});
    key(KeyCode::KEY_ENTER);
    EXPECT_EQ(pressed, (std::vector<int>{3, 3}));
    // A button disabled while the key is down is not pressed.
    Director::getInstance()->dispatchKeyPressed(KeyCode::KEY_ENTER);
    items[3]->setEnabled(false);
    Director::getInstance()->dispatchKeyReleased(KeyCode::KEY_ENTER);
    EXPECT_EQ(pressed.size(), 2u);
}

TEST_F(MenuFocusTest, ATouchHidesTheFocusAndTouchesStillWork) {
    grid();
    key(KeyCode::KEY_DOWN_ARROW);
    ASSERT_NE(focused(), nullptr);
    // (300, 800 - 600): the second button's centre, in the touch's top-down frame.
    Director::getInstance()->dispatchTouches(engine::TouchPhase::BEGAN, {{0, 400, 200}});
    Director::getInstance()->dispatchTouches(engine::TouchPhase::ENDED, {{0, 400, 200}});
    EXPECT_EQ(focused(), nullptr);
    EXPECT_EQ(pressed, std::vector<int>{1});
    key(KeyCode::KEY_DOWN_ARROW);  // back where it was
    EXPECT_EQ(focused(), items[0]);
}

TEST_F(MenuFocusTest, KeysPassToListenersWithoutAScope) {
    engine::Layer* screen = grid(false);
    std::vector<KeyCode> heard;
    auto* listener = engine::EventListenerKeyboard::create();
    listener->onKeyReleased = [&heard](KeyCode k, engine::Event*) { heard.push_back(k); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, screen);
    key(KeyCode::KEY_RIGHT_ARROW);
    key(KeyCode::KEY_SPACE);
    key(KeyCode::KEY_X);
    EXPECT_EQ(heard, (std::vector<KeyCode>{KeyCode::KEY_RIGHT_ARROW, KeyCode::KEY_SPACE, KeyCode::KEY_X}));
    EXPECT_TRUE(pressed.empty());

    // In a scope the navigation keys are taken, X becomes Back and other keys go on.
    heard.clear();
    screen->setFocusScope(true);
    key(KeyCode::KEY_RIGHT_ARROW);
    key(KeyCode::KEY_X);
    key(KeyCode::KEY_P);
    EXPECT_EQ(heard, (std::vector<KeyCode>{KeyCode::KEY_BACK, KeyCode::KEY_P}));
}

TEST_F(MenuFocusTest, TheFrontMostScopeOwnsTheFocus) {
    engine::Layer* screen = grid();
    key(KeyCode::KEY_DOWN_ARROW);
    // A dialog over the screen: its button is the only one the focus reaches.
    engine::Layer* dialog = engine::Layer::create();
    dialog->setFocusScope(true);
    MenuItem* ok = MenuItem::create([this](engine::Ref*) { pressed.push_back(99); });
    ok->setContentSize(engine::Size(100, 60));
    ok->setPosition(640, 400);
    engine::Menu* menu = engine::Menu::createWithItem(ok);
    menu->setPosition(0, 0);
    dialog->addChild(menu);
    screen->addChild(dialog, 10);
    key(KeyCode::KEY_DOWN_ARROW);
    EXPECT_EQ(focused(), ok);
    key(KeyCode::KEY_LEFT_ARROW);
    EXPECT_EQ(focused(), ok);
    key(KeyCode::KEY_ENTER);
    EXPECT_EQ(pressed, std::vector<int>{99});
    dialog->removeFromParentAndCleanup(true);
    key(KeyCode::KEY_UP_ARROW);
    EXPECT_EQ(focused(), items[0]);
}

}  // namespace

namespace {

// A key held down when a dialog opens is released to the listener that saw it go down, and a key
// pressed in a dialog is released there even when the dialog has gone meanwhile.
TEST_F(MenuFocusTest, AKeysReleaseGoesWhereItsPressWent) {
    engine::Layer* screen = grid(false);
    std::vector<std::string> heard;
    auto* listener = engine::EventListenerKeyboard::create();
    listener->onKeyPressed = [&heard](KeyCode, engine::Event*) { heard.push_back("down"); };
    listener->onKeyReleased = [&heard](KeyCode, engine::Event*) { heard.push_back("up"); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, screen);
    Director::getInstance()->dispatchKeyPressed(KeyCode::KEY_RIGHT_ARROW);
    screen->setFocusScope(true);  // a dialog opens
    Director::getInstance()->dispatchKeyReleased(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(heard, (std::vector<std::string>{"down", "up"}));

    Director::getInstance()->dispatchKeyPressed(KeyCode::KEY_LEFT_ARROW);
    screen->setFocusScope(false);  // it closes
    Director::getInstance()->dispatchKeyReleased(KeyCode::KEY_LEFT_ARROW);
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
