/*
 * Sends touches and keys through the director and checks which listeners hear them, in what order
 * and in which coordinates. Touch points go in measured from the top left of an 800-unit-high
 * screen and reach listeners measured from the bottom left, so y becomes 800 - y. Recording layers
 * write one line per callback into a shared vector, which shows grouping as well as order. The
 * menu tests build on the same fixture and add one button whose taps are collected by sender.
 */
#include "SceneTestSupport.h"

using namespace engine;
using scenetest::SceneTest;

namespace {

// A layer taking touches all at once; it records what it got.
class TouchLayer : public Layer {
public:
    // The log pointer must not be null: the callbacks write through it unchecked. It is set before
    // input is enabled, so no callback can find it unset.
    static TouchLayer* create(std::vector<std::string>* log, const std::string& id) {
        auto* l = new TouchLayer();
        l->init();
        l->log_ = log;
        l->id_ = id;
        l->setTouchEnabled(true);
        l->setKeypadEnabled(true);
        l->autorelease();
        return l;
    }
    void onTouchesBegan(const std::vector<Touch*>& touches, Event*) override { record("began", touches); }
    void onTouchesMoved(const std::vector<Touch*>& touches, Event*) override { record("moved", touches); }
    void onTouchesEnded(const std::vector<Touch*>& touches, Event*) override { record("ended", touches); }
    void onTouchesCancelled(const std::vector<Touch*>& touches, Event*) override {
        record("cancelled", touches);
    }
    // Other keys are dropped here, so only Back can appear in a test's expected lines.
    void onKeyReleased(KeyCode key, Event*) override {
        if (key == KeyCode::KEY_BACK) log_->push_back(id_ + " back");
    }
    std::vector<Vec2> locations;

private:
    // Writes a single line per callback, with the ids in delivery order, such as "L began 0 1".
    // Two touches split over two callbacks would give two lines and fail the comparison. Locations
    // pile up over all phases, so the first entries belong to the first event.
    void record(const std::string& phase, const std::vector<Touch*>& touches) {
        std::string line = id_ + " " + phase;
        for (Touch* t : touches) {
            line += " " + std::to_string(t->getID());
            locations.push_back(t->getLocation());
        }
        log_->push_back(line);
    }
    std::vector<std::string>* log_ = nullptr;
    std::string id_;
};

class InputTest : public SceneTest {
protected:
    // The base set-up has to come first, as runScene needs the director it prepares. Tests
    // therefore start with an empty scene already running.
    void SetUp() override {
        SceneTest::SetUp();
        scene = runScene();
    }
    void touch(TouchPhase phase, std::vector<TouchPoint> points) { director->dispatchTouches(phase, points); }
    Director* director = Director::getInstance();
    Scene* scene = nullptr;
    std::vector<std::string> got;
};

// Only the touches named in an event are passed on: the move of touch 1 does not bring touch 0
// along, though it is still down.
TEST_F(InputTest, AllTouchesOfOneEventArriveTogetherInEngineCoordinates) {
    TouchLayer* layer = TouchLayer::create(&got, "L");
    scene->addChild(layer);
    touch(TouchPhase::BEGAN, {{0, 100, 50}, {1, 300, 700}});
    touch(TouchPhase::MOVED, {{1, 310, 690}});
    touch(TouchPhase::ENDED, {{0, 100, 50}, {1, 310, 690}});
    touch(TouchPhase::MOVED, {{1, 0, 0}});  // no longer down: nothing
    EXPECT_EQ(got, (std::vector<std::string>{"L began 0 1", "L moved 1", "L ended 0 1"}));
    // From the top-left in design units to the bottom-left engine frame.
    ASSERT_GE(layer->locations.size(), 2u);
    // 800 - 50 = 750 and 800 - 700 = 100, while x is unchanged.
    EXPECT_EQ(layer->locations[0], Vec2(100, 750));
    EXPECT_EQ(layer->locations[1], Vec2(300, 100));
}

// After two moves the three locations differ: start stays at the touch-down, previous is the point
// of the first move and now that of the second. In y that is 800 - 790 = 10, then 20, then 30.
TEST_F(InputTest, PreviousAndStartLocationsFollowTheFinger) {
    Touch* seen = nullptr;
    auto* listener = EventListenerTouchOneByOne::create();
    // Returning true claims the touch. A one-by-one listener that returns false hears no moves or
    // end for it.
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    Vec2 start, previous, now;
    listener->onTouchMoved = [&](Touch* t, Event*) {
        seen = t;
        start = t->getStartLocation();
        previous = t->getPreviousLocation();
        now = t->getLocation();
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    touch(TouchPhase::BEGAN, {{3, 10, 790}});
    touch(TouchPhase::MOVED, {{3, 20, 780}});
    touch(TouchPhase::MOVED, {{3, 30, 770}});
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(start, Vec2(10, 10));
    EXPECT_EQ(previous, Vec2(20, 20));
    EXPECT_EQ(now, Vec2(30, 30));
}

// The z orders 5, 2 and 0 differ from the order of adding, so the expected front-to-back order can
// only come from z. Keys and touches follow the same order.
TEST_F(InputTest, FrontMostNodeFirstAndHiddenPausedOrOffStageNodesGetNothing) {
    TouchLayer* back = TouchLayer::create(&got, "back");
    TouchLayer* front = TouchLayer::create(&got, "front");
    TouchLayer* middle = TouchLayer::create(&got, "middle");
    scene->addChild(back, 0);
    scene->addChild(front, 5);
    scene->addChild(middle, 2);
    director->dispatchKeyReleased(KeyCode::KEY_BACK);
    touch(TouchPhase::BEGAN, {{0, 1, 1}});
    EXPECT_EQ(got, (std::vector<std::string>{"front back", "middle back", "back back", "front began 0",
                                             "middle began 0", "back began 0"}));
    got.clear();
    // Both layers received the touch-down, so this also shows that visibility and pausing are
    // looked at for each event and not fixed when the touch begins.
    front->setVisible(false);
    middle->pause();
    TouchLayer* loose = TouchLayer::create(&got, "loose");  // never added to the scene
    (void)loose;
    touch(TouchPhase::ENDED, {{0, 1, 1}});
    EXPECT_EQ(got, (std::vector<std::string>{"back ended 0"}));
}

// The one-by-one listener is asked about each touch separately: it takes touch 0 at x 50 and
// refuses touch 1 at x 500. The layer then gets its usual grouped callback with only touch 1 in
// it. The claim also covers the end of touch 0.
TEST_F(InputTest, ASwallowingListenerKeepsItsTouchFromTheRest) {
    TouchLayer* layer = TouchLayer::create(&got, "L");
    scene->addChild(layer, 0);
    // A bare node without a size. Its z order puts the listener in front, and the callback alone
    // decides what counts as a hit.
    Node* button = Node::create();
    scene->addChild(button, 1);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](Touch* t, Event*) { return t->getLocation().x < 100; };
    listener->onTouchEnded = [&](Touch* t, Event*) {
        got.push_back("button ended " + std::to_string(t->getID()));
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, button);
    touch(TouchPhase::BEGAN, {{0, 50, 50}, {1, 500, 50}});
    touch(TouchPhase::ENDED, {{0, 50, 50}, {1, 500, 50}});
    EXPECT_EQ(got, (std::vector<std::string>{"L began 1", "button ended 0", "L ended 1"}));
}

TEST_F(InputTest, AListenerRemovedDuringDeliveryGetsNothingMore) {
    TouchLayer* a = TouchLayer::create(&got, "a");
    scene->addChild(a, 0);
    auto* remover = EventListenerTouchAllAtOnce::create();
    Node* holder = Node::create();
    scene->addChild(holder, 1);
    // The holder is in front of the layer, so this runs while the layer is still waiting for the
    // same event. The delivery under way must notice the removal instead of working through a list
    // made beforehand.
    remover->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) {
        got.push_back("remover");
        a->removeFromParent();  // destroys the layer that would be called next
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(remover, holder);
    touch(TouchPhase::BEGAN, {{0, 1, 1}});
    EXPECT_EQ(got, (std::vector<std::string>{"remover"}));
}

// Puts one button near the top left of the running scene. The touch points in the tests are chosen
// against the button's range from the top, not against its engine position.
class MenuTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // 100 x 40 pictures: normal white, selected grey.
        std::vector<uint8_t> white(100 * 40 * 4, 255), grey(100 * 40 * 4, 128);
        Texture2D* normal = Texture2D::createWithRGBA(white.data(), 100, 40);
        Texture2D* selected = Texture2D::createWithRGBA(grey.data(), 100, 40);
        item = MenuItemSprite::create(Sprite::createWithTexture(normal), Sprite::createWithTexture(selected),
                                      nullptr, [this](Ref* sender) { taps.push_back(sender); });
        item->setPosition(60, 760);  // covers x 10..110, y 740..780; from the top: y 20..60
        Menu* menu = Menu::createWithItem(item);
        // A menu starts at the screen centre. Moving it to the origin makes the item's position
        // equal to its place in the scene.
        menu->setPosition(0, 0);
        scene->addChild(menu);
    }
    // Checks both pictures, since showing the selected one while the normal one stays visible
    // would be wrong too.
    bool showsSelected() const {
        return item->getSelectedImage()->isVisible() && !item->getNormalImage()->isVisible();
    }
    MenuItemSprite* item = nullptr;
    std::vector<Ref*> taps;
};

// Half of the 1280 x 800 design size. The item takes its size from its 100 x 40 pictures without
// being given one.
TEST_F(MenuTest, MenuDefaultsToTheScreenCentre) {
    Menu* menu = Menu::create();
    EXPECT_EQ(menu->getPosition(), Vec2(640, 400));
    EXPECT_EQ(item->getContentSize(), Size(100, 40));
}

TEST_F(MenuTest, PressSelectsAndReleaseOverTheItemFires) {
    // Close to the item's top-left corner: (15, 25) becomes (15, 775), just inside x 10..110 and y
    // 740..780. A missing anchor offset or y flip would miss it.
    touch(TouchPhase::BEGAN, {{0, 15, 25}});
    EXPECT_TRUE(showsSelected());
    EXPECT_TRUE(taps.empty());  // fires on release, not on touch-down
    touch(TouchPhase::ENDED, {{0, 15, 25}});
    EXPECT_FALSE(showsSelected());
    EXPECT_EQ(taps, (std::vector<Ref*>{item}));
}

// The menu keeps following the touch it took at touch-down, so the picture changes each time the
// finger crosses the edge. Only the place of release decides whether the item fires.
TEST_F(MenuTest, MovingOffDeselectsAndReleasingThereDoesNothing) {
    touch(TouchPhase::BEGAN, {{0, 50, 40}});
    touch(TouchPhase::MOVED, {{0, 300, 40}});
    EXPECT_FALSE(showsSelected());
    touch(TouchPhase::MOVED, {{0, 60, 45}});  // and back on
    EXPECT_TRUE(showsSelected());
    touch(TouchPhase::MOVED, {{0, 300, 40}});
    touch(TouchPhase::ENDED, {{0, 300, 40}});
    EXPECT_TRUE(taps.empty());
}

// Each state is undone before the next is tried, so either must block the tap alone. The last tap,
// at the same point, proves that the point does hit the item.
TEST_F(MenuTest, DisabledOrHiddenItemsIgnoreTaps) {
    item->setEnabled(false);
    touch(TouchPhase::BEGAN, {{0, 50, 40}});
    touch(TouchPhase::ENDED, {{0, 50, 40}});
    item->setEnabled(true);
    item->setVisible(false);
    touch(TouchPhase::BEGAN, {{0, 50, 40}});
    touch(TouchPhase::ENDED, {{0, 50, 40}});
    EXPECT_TRUE(taps.empty());
    item->setVisible(true);
    touch(TouchPhase::BEGAN, {{0, 50, 40}});
    touch(TouchPhase::ENDED, {{0, 50, 40}});
    EXPECT_EQ(taps.size(), 1u);
}

TEST_F(MenuTest, ACallbackThatRemovesItsOwnMenuIsSafe) {
    // Replaces the fixture's callback and removes the menu while that menu is still handling the
    // release. The tap is recorded first, so the count shows that the callback ran once.
    item->setCallback([this](Ref*) {
        taps.push_back(item);
        item->getParent()->removeFromParent();
    });
    touch(TouchPhase::BEGAN, {{0, 50, 40}});
    touch(TouchPhase::ENDED, {{0, 50, 40}});
    EXPECT_EQ(taps.size(), 1u);
    // The menu was the scene's only child, so zero means that it really left.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(MenuTest, TheMenuSwallowsItsTouchesButNotOthers) {
    TouchLayer* layer = TouchLayer::create(&got, "L");
    // Behind the menu, so it sees only what the menu leaves. Touch 0 hits the item and is kept,
    // while touch 1 lands beside it and passes through although the menu is in front.
    scene->addChild(layer, -1);
    touch(TouchPhase::BEGAN, {{0, 50, 40}, {1, 600, 400}});
    touch(TouchPhase::ENDED, {{0, 50, 40}, {1, 600, 400}});
    EXPECT_EQ(got, (std::vector<std::string>{"L began 1", "L ended 1"}));
    EXPECT_EQ(taps.size(), 1u);
}

}  // namespace
