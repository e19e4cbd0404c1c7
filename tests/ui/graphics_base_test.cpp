/*
 * Builds screens on a small engine scene and checks where they put buttons, pictures and labels,
 * how they draw and animate them, and how dialogs, backups and textures behave. The fixture writes
 * two small pictures once for the whole suite, then gives each test a freshly reset Director, a
 * resource root and a running scene. A test creates a screen and calls its methods, and where
 * movement matters it adds the screen to the scene with show() and steps the clock with run().
 * Expected positions are worked out by hand from the picture sizes and a 1280 x 800 area, so a
 * change to either breaks many numbers at once.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/base/FileUtils.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "tests/support/TestFiles.h"
#include "ui/GraphicsBase.h"

namespace {

using engine::Director;
using engine::Node;
using engine::Vec2;

// A screen made the way every screen is: a factory running its own initialisation.
class TestScreen : public GraphicsBase {
public:
    // The width alone picks the initialiser: with w at 0 the visible area is measured, and h is
    // then ignored. A failed screen is deleted by hand because it has not reached the autorelease
    // pool yet. A good one comes back autoreleased, so it has to be added to a parent or retained
    // before the pool is drained.
    static TestScreen* create(float w = 0, float h = 0) {
        auto* screen = new TestScreen();
        bool ok = w > 0 ? screen->initBase(w, h) : screen->initBase();
        if (!ok) {
            delete screen;
            return nullptr;
        }
        screen->autorelease();
        return screen;
    }
};

// A leaderboard-like screen that overrides the backup hooks.
class BackupScreen : public TestScreen {
public:
    // Both answers differ from the base defaults, an empty string and true, so a call that missed
    // the override would show up in the test.
    std::string getBackupData() override { return "backup"; }
    bool restoreData(const std::string&) override { return false; }
};

// Makes the missing parent folders, then saves an opaque picture of one colour. The tests depend
// on its size alone, never on its pixels.
void writePicture(const std::string& path, int w, int h) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 200, 40, 40, 255));
    IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
}

class GraphicsBaseTest : public ::testing::Test {
protected:
    // The sizes feed the expected positions: half of 100 x 40 is the (50, 20) that turns a
    // top-left corner into a centre.
    static void SetUpTestSuite() {
        root = testsupport::makeTempFolder("pemko-ui");
        writePicture(root + "/gfx/button.png", 100, 40);
        writePicture(root + "/gfx/mist.png", 64, 32);
    }
    // Passing an error code keeps remove_all from throwing, so a folder that can't be deleted does
    // not fail the suite.
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // The reset comes first so that a scene or view set by an earlier test does not leak into this
    // one. The search path lets tests ask for "button.png" without its folder.
    void SetUp() override {
        Director::getInstance()->reset();
        engine::FileUtils::getInstance().setResourceRoot(root);
        engine::FileUtils::getInstance().setSearchPaths({"gfx"});
        scene = engine::Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    // Many tests create screens that are never added to the scene. Draining the pool after the
    // reset gives up the references it still holds on them, before the next test starts.
    void TearDown() override {
        Director::getInstance()->reset();
        engine::AutoreleasePool::current().drain();
    }

    // The screen in the running scene, so that its actions run.
    TestScreen* show(TestScreen* screen) {
        scene->addChild(screen);
        return screen;
    }
    // Runs whole steps of dt, and stopping half a step early keeps rounding from adding or losing
    // one. For 1.5 s the limit is 1.4375, so t goes from 0 to 1.375 and the loop makes 12 steps. A
    // time that is no multiple of dt goes to the nearest step.
    void run(float seconds, float dt = 0.125f) {
        for (float t = 0; t < seconds - dt / 2; t += dt) Director::getInstance()->mainLoop(dt);
    }

    // Static because the suite-wide setup fills it before a fixture object exists; inline allows
    // the definition to stay inside the class.
    static inline std::string root;
    engine::Scene* scene = nullptr;
};

TEST_F(GraphicsBaseTest, MetricsFromTheVisibleAreaOrFromAGivenSize) {
    TestScreen* full = TestScreen::create();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->screenW, 1280);
    EXPECT_EQ(full->screenH, 800);
    EXPECT_FLOAT_EQ(full->viewW, 1280.0f);
    EXPECT_FLOAT_EQ(full->viewH, 800.0f);
    EXPECT_FLOAT_EQ(full->ratioX, 1.0f);
    EXPECT_FLOAT_EQ(full->ratioY, 1.0f);
    EXPECT_EQ(full->visibleSize.width, 1280.0f);
    EXPECT_EQ(full->visibleOrigin, Vec2(0, 0));
    EXPECT_EQ(full->nextZ, 0);
    EXPECT_FALSE(full->bDialogOpen);
    EXPECT_EQ(full->ownerLayer, nullptr);
    EXPECT_TRUE(full->isKeypadEnabled());

    // The given size is cut to whole units for screenW and viewW alike, which makes the ratio 1000
    // / 1000. The content size keeps its fraction.
    TestScreen* sized = TestScreen::create(1000.7f, 600.2f);
    EXPECT_EQ(sized->screenW, 1000);
    EXPECT_EQ(sized->screenH, 600);
    EXPECT_FLOAT_EQ(sized->viewW, 1000.0f);
    EXPECT_FLOAT_EQ(sized->viewH, 600.0f);
    EXPECT_FLOAT_EQ(sized->ratioX, 1.0f);
    EXPECT_FLOAT_EQ(sized->getContentSize().width, 1000.7f);
    EXPECT_FLOAT_EQ(sized->getContentSize().height, 600.2f);
    EXPECT_EQ(sized->getAnchorPoint(), Vec2(0, 0));
    EXPECT_TRUE(sized->isKeypadEnabled());

    // A fractional visible size gives ratios just under 1.
    engine::GLView* view = engine::GLView::create("test");
    view->setDesignResolutionSize(1280.5f, 800.25f, engine::ResolutionPolicy::EXACT_FIT);
    Director::getInstance()->setOpenGLView(view);
    TestScreen* fractional = TestScreen::create();
    EXPECT_EQ(fractional->screenW, 1280);
    EXPECT_EQ(fractional->screenH, 800);
    // Without a given size only screenW is cut, while viewW keeps the fraction. The ratio is
    // therefore 1280 / 1280.5, about 0.9996.
    EXPECT_FLOAT_EQ(fractional->viewW, 1280.5f);
    EXPECT_FLOAT_EQ(fractional->ratioX, 1280.0f / 1280.5f);
    EXPECT_FLOAT_EQ(fractional->ratioY, 800.0f / 800.25f);
}

// GraphicsBase::create() succeeds without measuring anything, so the metrics stay zero until
// initBase is called on the object it returned.
TEST_F(GraphicsBaseTest, ThePlainFactoryLeavesTheMetricsToTheCaller) {
    GraphicsBase* plain = GraphicsBase::create();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->visibleSize.width, 0.0f);
    EXPECT_EQ(plain->visibleOrigin, Vec2(0, 0));
    EXPECT_EQ(plain->screenW, 0);
    ASSERT_TRUE(plain->initBase(640, 400));
    EXPECT_EQ(plain->screenW, 640);
}

TEST_F(GraphicsBaseTest, ObjectsArePlacedFromTheTopLeftOfTheVisibleArea) {
    TestScreen* screen = TestScreen::create(1280, 800);
    engine::MenuItemImage* button =
        screen->addButton(10, 20, "button.png", "button.png", "button.png", nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getContentSize().width, 100.0f);
    // The arguments name the top left corner with y going down, while the position is the centre
    // with y going up: x = 10 + 100 / 2 = 60 and y = 800 - 20 - 40 / 2 = 760.
    EXPECT_EQ(button->getPosition(), Vec2(60, 760));

    engine::Sprite* picture = screen->addGraphics(10, 20, "button.png");
    EXPECT_EQ(picture->getPosition(), Vec2(60, 760));
    EXPECT_EQ(picture->getAnchorPoint(), Vec2(0.5f, 0.5f));

    // Labels are placed by the point itself, without half their size: (640, 400) stays put since
    // 800 - 400 = 400. Bitmap labels land 10 further left and 40 higher.
    EXPECT_EQ(screen->addLabel(640, 400, "centre", 20)->getPosition(), Vec2(640, 400));
    EXPECT_EQ(screen->addBMLabel(640, 400, "centre", 32)->getPosition(), Vec2(630, 440));

    // The frame follows the visible origin and the ratios.
    screen->visibleOrigin = Vec2(5, 7);
    screen->ratioX = 0.5f;
    screen->ratioY = 2.0f;
    // The centre (60, 40 from the top) is found first, then multiplied by the ratios and moved by
    // the origin: x = 5 + 30 = 35 and y = 7 + 800 - 80 = 727.
    EXPECT_EQ(screen->addButton(10, 20, "button.png", "", "", nullptr)->getPosition(),
              Vec2(5 + 60 * 0.5f, 7 + 800 - 40 * 2.0f));
    engine::Sprite* scaled = screen->addGraphics(10, 20, "button.png");
    EXPECT_EQ(scaled->getScaleX(), 0.5f);
    EXPECT_EQ(scaled->getScaleY(), 2.0f);
    // Placed by its unscaled size.
    EXPECT_EQ(scaled->getPosition(), Vec2(5 + 60 * 0.5f, 7 + 800 - 40 * 2.0f));
    EXPECT_EQ(screen->addLabel(100, 100, "x", 20)->getPosition(), Vec2(5 + 50, 7 + 800 - 200));
    // The shift of -10 and +40 is added after the ratios and is not scaled by them: the plain
    // label sits at (55, 607) and this one at (45, 647).
    EXPECT_EQ(screen->addBMLabel(100, 100, "x", 20)->getPosition(), Vec2(5 + 50 - 10, 7 + 800 - 200 + 40));
}

// A button's parent is its menu and not the screen, so code that moves, hides or reorders a button
// from outside has to know about the layer in between. With the menu at (0, 0) the button's own
// position is also its position on the screen.
TEST_F(GraphicsBaseTest, EachButtonHasAMenuOfItsOwnAtTheOrigin) {
    TestScreen* screen = TestScreen::create(1280, 800);
    int taps = 0;
    engine::MenuItemImage* one =
        screen->addButton(0, 0, "button.png", "button.png", "button.png", [&](engine::Ref*) { ++taps; });
    engine::MenuItemImage* two = screen->addButton(200, 0, "button.png", "button.png", "button.png", nullptr);
    auto* menu = dynamic_cast<engine::Menu*>(one->getParent());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(two->getParent(), menu);
    EXPECT_EQ(menu->getParent(), screen);
    EXPECT_EQ(menu->getChildrenCount(), 1u);
    EXPECT_EQ(menu->getPosition(), Vec2(0, 0));
    // activate() runs the callback directly, so the test needs no touch and no running scene.
    one->activate();
    EXPECT_EQ(taps, 1);
}

TEST_F(GraphicsBaseTest, DrawingOrderRisesOnTheLayerAndFollowsAGivenParent) {
    TestScreen* screen = TestScreen::create(1280, 800);
    Node* a = screen->addGraphics(0, 0, "button.png");
    Node* b = screen->addLabel(0, 0, "b", 20);
    engine::MenuItemImage* c = screen->addButton(0, 0, "button.png", "", "", nullptr);
    EXPECT_EQ(a->getLocalZOrder(), 0);
    EXPECT_EQ(b->getLocalZOrder(), 1);
    // For a button the drawing order belongs to the menu around it, as the menu is the screen's
    // direct child.
    EXPECT_EQ(c->getParent()->getLocalZOrder(), 2);
    EXPECT_EQ(screen->nextZ, 3);

    Node* parent = Node::create();
    for (int i = 0; i < 5; ++i) parent->addChild(Node::create());
    screen->addChild(parent);
    // With a given parent the order is its child count plus one, here 5 + 1 = 6. The screen's own
    // counter stays at 3, and adding the parent by plain addChild did not move it either.
    Node* child = screen->addBMLabel(0, 0, "d", 20, parent);
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(child->getLocalZOrder(), 6);
    EXPECT_EQ(screen->nextZ, 3);
}

TEST_F(GraphicsBaseTest, LabelsTakeTheAdvertFontOrTheDefaultOne) {
    TestScreen* screen = TestScreen::create(1280, 800);
    // Only the full path with its extension selects the advert font. The third row lacks ".ttf"
    // and falls back like an unknown or empty name.
    struct Case {
        const char* asked;
        const char* used;
    } cases[] = {
        {"fonts/advertregular.ttf", "fonts/advertregular.ttf"},
        {"Arial Bold", "fonts/font.fnt"},
        {"fonts/advertregular", "fonts/font.fnt"},
        {"", "fonts/font.fnt"},
    };
    for (const Case& c : cases) {
        engine::Label* label = screen->addLabel(0, 0, "text", c.asked, 20);
        EXPECT_EQ(label->getFontName(), c.used) << c.asked;
    }
    engine::Label* label = screen->addLabel(0, 0, "text", 30);
    EXPECT_EQ(label->getFontName(), "fonts/font.fnt");
    // Labels are drawn a tenth larger than asked: 30 x 1.1 = 33.
    EXPECT_FLOAT_EQ(label->getTTFFontSize(), 33.0f);
    EXPECT_EQ(label->getHorizontalAlignment(), engine::TextHAlignment::CENTER);
    EXPECT_EQ(label->getVerticalAlignment(), engine::TextVAlignment::TOP);
    EXPECT_EQ(label->getDimensions().width, 0.0f);
}

TEST_F(GraphicsBaseTest, BitmapLabelsScaleWithTheTextUnit) {
    TestScreen* screen = TestScreen::create(1280, 800);
    struct Case {
        int size;
        float scale;
    } cases[] = {{32, 1.0f}, {16, 0.5f}, {22, 0.6875f}, {0, 0.0f}};
    // The scale is size x 1.75 / 56 at a design width of 1280, which comes to size / 32: 22 gives
    // 38.5 / 56 = 0.6875. Size 0 gives scale 0 and not an error.
    for (const Case& c : cases) {
        engine::Label* label = screen->addBMLabel(0, 0, "BM", c.size);
        EXPECT_FLOAT_EQ(label->getScaleX(), c.scale) << c.size;
        EXPECT_FLOAT_EQ(label->getScaleY(), c.scale) << c.size;
        EXPECT_EQ(label->getFontName(), "fonts/font2.fnt");
        EXPECT_EQ(label->getHorizontalAlignment(), engine::TextHAlignment::LEFT);
    }
    // The unit follows the design width: at 640 it is 28, so size 32 is drawn twice as large.
    engine::GLView* view = engine::GLView::create("test");
    view->setDesignResolutionSize(640, 400, engine::ResolutionPolicy::EXACT_FIT);
    Director::getInstance()->setOpenGLView(view);
    // 32 x 1.75 / 28 = 2. The scale is worked out from the view in force at the call, so labels
    // made before a change of view are not covered here.
    EXPECT_FLOAT_EQ(GraphicsBase::bmLabelScale(32), 2.0f);
}

TEST_F(GraphicsBaseTest, BubblesRiseAndRemoveThemselves) {
    TestScreen* screen = show(TestScreen::create(1280, 800));
    screen->addGraphics(0, 0, "button.png");
    screen->addGraphics(0, 0, "button.png");

    // The rise of 30 gets 50 added, so the bubble travels 80 units in 3 s. Its drawing order comes
    // from the child count and leaves nextZ alone, unlike the bitmap bubble below.
    engine::Label* bubble = screen->showMessageBubble(640, 400, "Saved", 20, 30);
    EXPECT_EQ(bubble->getParent(), screen);
    EXPECT_EQ(bubble->getLocalZOrder(), 3);  // the layer's two children + 1
    EXPECT_EQ(screen->nextZ, 2);
    EXPECT_EQ(bubble->getFontName(), "fonts/font.fnt");
    EXPECT_FLOAT_EQ(bubble->getTTFFontSize(), 22.0f);
    EXPECT_EQ(bubble->getColor(), engine::Color3B::WHITE);
    // The bubble removes itself when its time is up. This extra reference keeps it alive so that
    // its parent can still be read afterwards, and the release below balances it.
    bubble->retain();

    run(1.5f);
    EXPECT_NEAR(bubble->getPositionY(), 400 + 40, 0.01);  // half of rise + 50
    run(1.5f);
    EXPECT_NEAR(bubble->getPositionY(), 400 + 80, 0.01);
    run(0.25f);
    EXPECT_EQ(bubble->getParent(), nullptr);
    EXPECT_EQ(screen->getChildrenCount(), 2u);
    bubble->release();

    engine::Label* bm = screen->showMessageBubbleBM(640, 400, "LEVEL UP", 15, 70);
    EXPECT_EQ(bm->getParent(), screen);
    EXPECT_EQ(bm->getLocalZOrder(), 2);  // no parent: the layer's next drawing order
    EXPECT_EQ(screen->nextZ, 3);
    // Built with size 22 (15 x 1.5 truncated): scale 22 x 1.75 / 56.
    EXPECT_FLOAT_EQ(bm->getScale(), 0.6875f);
    EXPECT_EQ(bm->getPosition(), Vec2(630, 440));
    bm->retain();
    // The bitmap bubble rises by exactly the 70 it was given: 70 x 0.75 / 1.4 = 37.5 above its
    // start at 440. Another 0.75 s makes 1.5 s, past the end, so it is gone.
    run(0.75f);  // steps of 0.125 s: after 0.75 s of 1.4 s
    EXPECT_NEAR(bm->getPositionY(), 440 + 70 * 0.75f / 1.4f, 0.01);
    run(0.75f);
    EXPECT_EQ(bm->getParent(), nullptr);
    bm->release();
}

TEST_F(GraphicsBaseTest, DriftsCrossTheScreenDropBelowAndComeBack) {
    // The targets are multiples of the 1280 x 800 screen: 2816 is 2.2 widths, 2560 is 2, 384 is
    // 0.3, and -800 is one height below the bottom edge. Type 3 ends its round at -1280 and not at
    // its start of 100, yet the second round meets the same targets, so the legs aim at fixed
    // points.
    struct Case {
        int type;
        float startX;  // where the sprite is put first (its own x when not moved)
        float legs[4][2];
    } cases[] = {
        {1, -2816, {{2816, 300}, {2816, -800}, {-2816, -800}, {-2816, 300}}},
        {2, 2816, {{-2816, 300}, {-2816, -800}, {2816, -800}, {2816, 300}}},
        {3, 100, {{-2560, 300}, {2560, -800}, {-1280, -800}, {-1280, 300}}},
        {4, -384, {{2560, 300}, {2560, -800}, {-384, -800}, {-384, 300}}},
    };
    // These are multiples of run()'s 0.125 s step, so a run ends right where a leg does. Other
    // values would stop short of the corner or beyond it and miss the 0.5 tolerance.
    const float durations[4] = {1.5f, 1.0f, 0.75f, 2.0f};  // d1, 1 s, d2, 2 s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TestScreen* screen = show(TestScreen::create(1280, 800));
        engine::Sprite* mist = screen->addGraphics(0, 0, "mist.png");
        // Replaces the place addGraphics chose, so that the expected points can be given directly
        // in engine coordinates.
        mist->setPosition(100, 300);
        screen->animateGraphics(mist, durations[0], durations[2], c.type);
        EXPECT_EQ(mist->getPosition(), Vec2(c.startX, 300));
        // Two rounds: the loop repeats.
        for (int round = 0; round < 2; ++round) {
            for (int leg = 0; leg < 4; ++leg) {
                run(durations[leg]);
                EXPECT_NEAR(mist->getPositionX(), c.legs[leg][0], 0.5) << "round " << round << " leg " << leg;
                EXPECT_NEAR(mist->getPositionY(), c.legs[leg][1], 0.5) << "round " << round << " leg " << leg;
            }
        }
        screen->removeFromParent();
    }

    // Any other type leaves the sprite alone.
    TestScreen* screen = show(TestScreen::create(1280, 800));
    engine::Sprite* mist = screen->addGraphics(0, 0, "mist.png");
    mist->setPosition(100, 300);
    screen->animateGraphics(mist, 1, 1, 5);
    screen->animateGraphics(mist, 1, 1, 0);
    EXPECT_EQ(mist->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(mist->getPosition(), Vec2(100, 300));
}

TEST_F(GraphicsBaseTest, ClosingADialogFreesItsOwnerFirst) {
    TestScreen* owner = show(TestScreen::create());
    TestScreen* other = show(TestScreen::create());
    // Set by hand on a screen that owns no dialog here, so the checks below can tell whether
    // closing cleared a flag that was not the owner's.
    other->bDialogOpen = true;

    TestScreen* dialog = TestScreen::create();
    owner->openDialog(dialog, 10);
    EXPECT_TRUE(owner->bDialogOpen);
    EXPECT_EQ(dialog->ownerLayer, owner);
    EXPECT_EQ(dialog->getParent(), owner);
    EXPECT_EQ(dialog->getLocalZOrder(), 10);
    GraphicsBase::closeDialog(dialog);
    EXPECT_FALSE(owner->bDialogOpen);
    EXPECT_EQ(owner->getChildrenCount(), 0u);

    // No owner: the dialog goes and no other screen is touched.
    TestScreen* orphan = TestScreen::create();
    // Added by plain addChild, so ownerLayer stays null. closeDialog goes by that field and not by
    // the parent, which is why the parent's flag survives.
    other->addChild(orphan);
    GraphicsBase::closeDialog(orphan);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    EXPECT_TRUE(other->bDialogOpen);
    GraphicsBase::closeDialog(nullptr);
}

TEST_F(GraphicsBaseTest, BackupHooksDefaultToNothingToDo) {
    GraphicsBase* plain = TestScreen::create();
    EXPECT_EQ(plain->getBackupData(), "");
    EXPECT_TRUE(plain->restoreData("anything"));
    plain->notificationScore(10, nullptr);

    // Made with new because the inherited create() would build a TestScreen. It never enters the
    // autorelease pool, so the release at the end gives up its first reference.
    auto* overriding = new BackupScreen();
    ASSERT_TRUE(overriding->initBase());
    GraphicsBase* base = overriding;
    EXPECT_EQ(base->getBackupData(), "backup");
    EXPECT_FALSE(base->restoreData(""));
    overriding->release();
}

TEST_F(GraphicsBaseTest, AScreenTakesItsUnusedPicturesAlongWhenItGoes) {
    engine::TextureCache* cache = Director::getInstance()->getTextureCache();
    TestScreen* keeper = show(TestScreen::create());
    keeper->addGraphics(0, 0, "mist.png");

    TestScreen* leaving = show(TestScreen::create());
    leaving->addGraphics(0, 0, "button.png");
    leaving->addGraphics(0, 0, "mist.png");
    // The pool still holds references to the new screens and sprites. Without this drain, removing
    // the screen would not destroy it, and its picture would still count as used.
    engine::AutoreleasePool::current().drain();
    ASSERT_NE(cache->getTextureForKey("button.png"), nullptr);

    leaving->removeFromParent();
    // "button.png" was shown by the leaving screen alone and is dropped. "mist.png" is still on
    // the other screen and has to stay in the cache.
    EXPECT_EQ(cache->getTextureForKey("button.png"), nullptr);
    EXPECT_NE(cache->getTextureForKey("mist.png"), nullptr);
}

}  // namespace

// Bubbles keep a twentieth of the screen's width (64 units) clear on either side.
TEST_F(GraphicsBaseTest, BubblesKeepAMarginOnEitherSide) {
    // `shrinks` marks the lines wider than the 1280 - 128 = 1152 units between the margins, which
    // must be scaled down. The others keep their scale and are moved sideways at most.
    struct Case {
        float x;
        const char* text;
        int size;
        bool shrinks;
        bool bitmap;
    } cases[] = {
        {640, "Select unlocked Theme to play", 60, true, true},  // far wider than the screen
        {900, "Not enough coins to play this level!", 60, true, true},
        {60, "Level locked", 20, false, true},    // near the left edge: moves right
        {1220, "Level locked", 20, false, true},  // near the right edge: moves left
        {640, "Account created successfully! Account created successfully!", 56, true, false},
        {40, "Account created", 56, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestScreen* screen = show(TestScreen::create(1280, 800));
        engine::Label* bubble = c.bitmap ? screen->showMessageBubbleBM(c.x, 400, c.text, c.size, 100)
                                         : screen->showMessageBubble(c.x, 400, c.text, c.size, 100);
        // The bounding box includes the scale, so it measures the bubble as drawn. It has to lie
        // between 64 and 1216, with 0.01 allowed for rounding.
        const engine::Rect box = bubble->getBoundingBox();
        EXPECT_GE(box.getMinX(), 64.0f - 0.01f);
        EXPECT_LE(box.getMaxX(), 1280.0f - 64.0f + 0.01f);
        // A long line fills the room between the margins, no less.
        if (c.shrinks)
            EXPECT_NEAR(box.size.width, 1280.0f - 128.0f, 0.1f);
        else if (c.bitmap)
            EXPECT_FLOAT_EQ(bubble->getScale(), GraphicsBase::bmLabelScale(c.size * 3 / 2));
        else
            EXPECT_FLOAT_EQ(bubble->getScale(), 1.0f);
    }
    // A short line in the middle keeps its size and place.
    TestScreen* screen = show(TestScreen::create(1280, 800));
    engine::Label* bm = screen->showMessageBubbleBM(640, 400, "OK", 20, 100);
    // A bitmap bubble is built one and a half times as large as asked: 20 x 3 / 2 = 30, a scale of
    // 30 x 1.75 / 56 = 0.9375.
    EXPECT_FLOAT_EQ(bm->getScale(), GraphicsBase::bmLabelScale(30));
}
