#include <SDL.h>
#include <SDL_image.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "RenderTestSupport.h"

using namespace engine;
using namespace rendertest;

namespace {

class HeadlessTest : public RenderTest {
protected:
    // A 10 x 10 picture: red with a green right half, so a mirror shows.
    void writeHalves() {
        writePicture("half.png", 10, 10, [](int x, int) { return x < 5 ? kRed : kGreen; });
    }
};

TEST_F(HeadlessTest, RotatedParentWithScaledAndFlippedChildrenDrawsWhereTheTransformsSay) {
    writeHalves();
    startHeadless(200, 200);
    Scene* scene = runScene();
    Node* parent = Node::create();
    parent->setPosition(100, 100);
    parent->setRotation(90);  // clockwise: local +x points down, local +y right
    scene->addChild(parent);
    Sprite* child = Sprite::create("half.png");
    child->setAnchorPoint(Vec2(0, 0));
    child->setPosition(0, 20);
    child->setScale(4.0f, 2.0f);  // 40 along local x, 20 along local y
    parent->addChild(child);
    Sprite* mirrored = Sprite::create("half.png");
    mirrored->setAnchorPoint(Vec2(0, 0));
    mirrored->setPosition(0, -60);
    mirrored->setScale(4.0f, 2.0f);
    mirrored->setFlippedX(true);
    parent->addChild(mirrored);
    // Turned 45 degrees clockwise, the picture's left (red) half faces up-left.
    Sprite* turned = Sprite::create("half.png");
    turned->setPosition(60, 160);
    turned->setScale(4.0f);
    turned->setRotation(45);
    scene->addChild(turned);
    // Turned inside a parent stretched on one axis, the quad is sheared (textured triangles).
    Node* stretched = Node::create();
    stretched->setPosition(160, 160);
    stretched->setScale(2.0f, 1.0f);
    scene->addChild(stretched);
    Sprite* sheared = Sprite::create("half.png");
    sheared->setScale(2.0f);
    sheared->setRotation(45);
    stretched->addChild(sheared);
    drawFrame();
    EXPECT_EQ(at(50, 170), kRed);
    EXPECT_EQ(at(70, 150), kGreen);
    EXPECT_EQ(at(60, 190), kBlack);  // beyond the corner-to-centre distance of 28
    // Local (-5, 5) and (5, -5) of the sheared one land at (160, 167) and (160, 153).
    EXPECT_EQ(at(160, 167), kRed);
    EXPECT_EQ(at(160, 153), kGreen);
    EXPECT_EQ(at(192, 160), kBlack);
    // The child covers world x 120..140 (local y 20..40) and y 60..100 (local x 0..40). Its red
    // half (local x 0..20) is the upper half, y 80..100.
    EXPECT_EQ(at(130, 95), kRed);
    EXPECT_EQ(at(130, 65), kGreen);
    EXPECT_EQ(at(145, 80), kBlack);
    EXPECT_EQ(at(130, 105), kBlack);
    // The mirrored one, world x 40..60: green on top.
    EXPECT_EQ(at(50, 95), kGreen);
    EXPECT_EQ(at(50, 65), kRed);
}

TEST_F(HeadlessTest, AFrameDrawsTheSameBytesWhateverWasDrawnBefore) {
    // Headless runs draw only the frames they keep, so a picture must not depend on how often
    // the same scene was drawn before (no drawing path may switch on history).
    writeHalves();
    startHeadless(100, 100);
    Scene* scene = runScene();
    Sprite* plain = Sprite::create("half.png");
    plain->setAnchorPoint(Vec2(0, 0));
    plain->setPosition(10, 10);
    plain->setScale(3.0f, 2.0f);  // x 10..40, y 10..30
    scene->addChild(plain);
    Sprite* mirrored = Sprite::create("half.png");
    mirrored->setAnchorPoint(Vec2(0, 0));
    mirrored->setPosition(50, 50);
    mirrored->setScale(4.0f, 3.0f);  // x 50..90, y 50..80
    mirrored->setFlippedX(true);
    scene->addChild(mirrored);
    Sprite* turned = Sprite::create("half.png");
    turned->setPosition(30, 70);
    turned->setScale(2.0f, 1.5f);
    turned->setRotation(30);
    scene->addChild(turned);
    std::vector<uint8_t> first;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        drawFrame();
        if (frame == 0) first = pixels;
        EXPECT_TRUE(pixels == first);
        EXPECT_EQ(at(12, 12), kRed);
        EXPECT_EQ(at(23, 28), kRed);
        EXPECT_EQ(at(27, 12), kGreen);
        EXPECT_EQ(at(38, 28), kGreen);
        EXPECT_EQ(at(42, 20), kBlack);
        EXPECT_EQ(at(20, 32), kBlack);
        EXPECT_EQ(at(52, 52), kGreen);
        EXPECT_EQ(at(88, 78), kRed);
        EXPECT_EQ(at(92, 60), kBlack);
    }
}

// A node that draws its children only inside its own rectangle.
class ClipNode : public Node {
public:
    static ClipNode* create() {
        auto* n = new ClipNode();
        n->init();
        n->autorelease();
        return n;
    }
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override {
        AffineTransform t = getNodeToParentTransform().concat(parentTransform);
        renderer.pushClip(t, Rect(0, 0, getContentSize().width, getContentSize().height));
        Node::visit(renderer, parentTransform);
        renderer.popClip();
    }
};

TEST_F(HeadlessTest, ClipsNestAndEndWithTheirScope) {
    startHeadless(100, 100);
    Scene* scene = runScene();
    ClipNode* outer = ClipNode::create();
    outer->setContentSize(Size(60, 60));
    outer->setPosition(10, 10);  // x, y 10..70
    scene->addChild(outer);
    ClipNode* inner = ClipNode::create();
    inner->setContentSize(Size(100, 20));
    inner->setPosition(20, 0);  // x 30..130 cut to 30..70, y 10..30
    outer->addChild(inner);
    inner->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 200, 200));
    scene->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 5, 5));  // after both clips ended
    drawFrame();
    EXPECT_EQ(at(35, 15), kRed);
    EXPECT_EQ(at(65, 25), kRed);
    EXPECT_EQ(at(75, 15), kBlack);
    EXPECT_EQ(at(35, 35), kBlack);
    EXPECT_EQ(at(25, 15), kBlack);
    EXPECT_EQ(at(2, 2), kGreen);
    // A clip off the output draws nothing at all (SDL would take an empty one as no clip).
    outer->setPosition(200, 200);
    drawFrame();
    EXPECT_EQ(at(35, 15), kBlack);
    EXPECT_EQ(at(99, 99), kBlack);
}

TEST_F(HeadlessTest, ExactFitStretchesTheDesignAreaOntoTheFrame) {
    // Design 100 x 100 on a 200 x 100 frame: x doubles, y stays.
    GLView* view = GLView::createWithRect("test", Rect(0, 0, 200, 100));
    view->setDesignResolutionSize(100, 100, ResolutionPolicy::EXACT_FIT);
    Director::getInstance()->setOpenGLView(view);
    createHeadless(200, 100, true);
    ASSERT_TRUE(platform);
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(100, 100));
    EXPECT_EQ(Director::getInstance()->getVisibleOrigin(), Vec2(0, 0));
    Scene* scene = runScene();
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 50, 50));  // the bottom-left quarter
    drawFrame();
    EXPECT_EQ(at(95, 45), kRed);
    EXPECT_EQ(at(105, 45), kBlack);
    EXPECT_EQ(at(95, 55), kBlack);
}

TEST_F(HeadlessTest, ExactFitMapsWindowPixelsToDesignUnits) {
    GLView* view = GLView::createWithRect("test", Rect(0, 0, 2560, 1000));
    view->setDesignResolutionSize(1280, 800, ResolutionPolicy::EXACT_FIT);
    EXPECT_FLOAT_EQ(view->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(view->getScaleY(), 1.25f);
    EXPECT_EQ(view->frameToDesign(Vec2(1280, 500)), Vec2(640, 400));
    EXPECT_EQ(view->frameToDesign(Vec2(2560, 1000)), Vec2(1280, 800));
    EXPECT_EQ(view->getVisibleSize(), Size(1280, 800));
}

TEST_F(HeadlessTest, ScreenshotsAreWrittenOffTheFramePathAndRepeatExactly) {
    writePicture("p.png", 16, 16, kGreen);
    startHeadless(64, 48);
    Scene* scene = runScene();
    Sprite* sprite = Sprite::create("p.png");
    sprite->setPosition(20, 10);
    sprite->setRotation(30);
    scene->addChild(sprite);
    std::string first = root + "/a.png", second = root + "/b.png";
    platform->requestScreenshot(first);
    platform->runFrame(1.0f / 60);
    platform->requestScreenshot(second);
    platform->runFrame(1.0f / 60);
    ASSERT_TRUE(platform->waitForScreenshots());

    SDL_Surface* shot = IMG_Load(first.c_str());
    ASSERT_NE(shot, nullptr);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(shot);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 64);
    EXPECT_EQ(rgba->h, 48);
    auto pixel = [&](int x, int yFromBottom) {
        const uint8_t* p =
            static_cast<const uint8_t*>(rgba->pixels) + (47 - yFromBottom) * rgba->pitch + x * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(20, 10), kGreen);
    EXPECT_EQ(pixel(60, 40), kBlack);
    SDL_FreeSurface(rgba);

    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(first), bytes(second));
    EXPECT_FALSE(bytes(first).empty());
}

TEST_F(HeadlessTest, ScreenshotToAnUnwritablePlaceFails) {
    startHeadless(16, 16);
    runScene();
    platform->requestScreenshot(root + "/no/such/folder/x.png");
    platform->runFrame(1.0f / 60);
    EXPECT_FALSE(platform->waitForScreenshots());
    EXPECT_TRUE(platform->waitForScreenshots());  // the failure is reported once
}

// A screenshot that cannot be written leaves what stood at its path, removes nothing it did not make,
// and says why.
TEST_F(HeadlessTest, FailedScreenshotKeepsWhatStoodAtItsPathAndSaysWhy) {
    std::vector<uint8_t> noise(64 * 64 * 4);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string fifo = root + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string kept = root + "/kept.png";
    std::ofstream(kept) << "the player's own file";
    const auto before = entries();

    // A FIFO (or a device) is never written over: no hang, no removal.
    log.clear();
    EXPECT_FALSE(Platform::writePNG(fifo, noise.data(), 64, 64));
    EXPECT_EQ(countLog("E/Engine: cannot write screenshot " + fifo + ": it is not a regular file"), 1);
    // A full disk (here: a file size limit) in the middle of the write keeps the old file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<std::string> lines;
        setLogSink([&](LogPriority, const std::string& tag, const std::string& m) {
            lines.push_back(tag + ": " + m);
        });
        const bool ok = Platform::writePNG(kept, noise.data(), 64, 64);
        const bool said =
            lines.size() == 1 && lines[0] == "Engine: cannot write screenshot " + kept + ": File too large";
        ::_exit(ok ? 1 : said ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "1: the write succeeded; 2: the message";
    EXPECT_EQ(entries(), before);
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the player's own file");
    // And where it can be written, it replaces the old file whole.
    EXPECT_TRUE(Platform::writePNG(kept, noise.data(), 64, 64));
    EXPECT_EQ(entries(), before);
    SDL_Surface* back = IMG_Load(kept.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->w, 64);
    SDL_FreeSurface(back);
}

TEST_F(HeadlessTest, HeadlessFramesAreDrawnOnlyWhenAPictureIsAsked) {
    createHeadless(32, 32);
    ASSERT_TRUE(platform);
    writePicture("q.png", 8, 8, kRed);
    Scene* scene = runScene();
    Sprite* sprite = Sprite::create("q.png");
    scene->addChild(sprite);
    platform->runFrame(1.0f / 60);
    EXPECT_FALSE(sprite->getTexture()->isDecoded());
    platform->requestScreenshot(root + "/q-shot.png");
    platform->runFrame(1.0f / 60);
    EXPECT_TRUE(sprite->getTexture()->isDecoded());
    EXPECT_TRUE(platform->waitForScreenshots());
}

TEST_F(HeadlessTest, RunLoopCountsFramesAndTakesScriptedScreenshots) {
    createHeadless(32, 32);
    ASSERT_TRUE(platform);
    runScene();
    Director::getInstance()->setTimeOfDay(100.0);
    std::vector<int64_t> started;
    LoopOptions loop;
    loop.dt = 0.5f;
    loop.maxFrames = 4;
    loop.onFrameStart = [&](int64_t frame) { started.push_back(frame); };
    loop.screenshots = {{2, root + "/frame2.png"}};
    EXPECT_EQ(platform->runLoop(loop), 0);
    EXPECT_EQ(started, (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_DOUBLE_EQ(Director::getInstance()->getTime(), 102.0);
    EXPECT_TRUE(std::filesystem::exists(root + "/frame2.png"));
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 4u);
}

// A screen that records the background and foreground calls of the application.
class RecordingApp : public Application {
public:
    bool applicationDidFinishLaunching() override {
        calls.push_back("launch");
        return true;
    }
    void applicationDidEnterBackground() override {
        calls.push_back("background");
        Director::getInstance()->stopAnimation();
    }
    void applicationWillEnterForeground() override {
        calls.push_back("foreground");
        Director::getInstance()->startAnimation();
    }
    std::vector<std::string> calls;
};

TEST_F(HeadlessTest, BackgroundAndForegroundReachTheApplicationOnce) {
    RecordingApp app;
    createHeadless(16, 16);
    ASSERT_TRUE(platform);
    EXPECT_TRUE(platform->launch());
    platform->enterBackground();
    platform->enterBackground();
    EXPECT_FALSE(Director::getInstance()->isAnimating());
    platform->enterForeground();
    platform->enterForeground();
    EXPECT_TRUE(Director::getInstance()->isAnimating());
    EXPECT_EQ(app.calls, (std::vector<std::string>{"launch", "background", "foreground"}));
}

// The window backend under SDL's dummy video driver: real SDL events in, touches out.
TEST_F(HeadlessTest, WindowMouseIsTouchZeroMappedThroughExactFit) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    GLView* view = GLView::createWithRect("test", Rect(0, 0, 640, 400));
    view->setDesignResolutionSize(1280, 800, ResolutionPolicy::EXACT_FIT);
    Director::getInstance()->setOpenGLView(view);
    PlatformOptions options;
    options.width = 640;
    options.height = 400;
    platform = Platform::create(options);
    ASSERT_TRUE(platform) << "no window under the dummy driver";
    Scene* scene = runScene();
    std::vector<std::string> got;
    std::vector<Vec2> where;
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->onTouchesBegan = [&](const std::vector<Touch*>& t, Event*) {
        got.push_back("began " + std::to_string(t[0]->getID()));
        where.push_back(t[0]->getLocation());
    };
    listener->onTouchesEnded = [&](const std::vector<Touch*>& t, Event*) {
        got.push_back("ended " + std::to_string(t[0]->getID()));
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [&](KeyCode k, Event*) {
        if (k == KeyCode::KEY_BACK) got.push_back("back");
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = 320;
    e.button.y = 100;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    SDL_Event k{};
    k.type = SDL_KEYUP;
    k.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&k);
    k.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&k);
    EXPECT_TRUE(platform->pollEvents());
    EXPECT_EQ(got, (std::vector<std::string>{"began 0", "ended 0", "back", "back"}));
    ASSERT_EQ(where.size(), 1u);
    // (320, 100) of a 640 x 400 window is (640, 200) from the top of the design area: y 600 up.
    EXPECT_EQ(where[0], Vec2(640, 600));

    // Focus lost or minimised sends the app to the background (once); focus back brings it back.
    RecordingApp app;
    for (Uint8 what : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED,
                       SDL_WINDOWEVENT_FOCUS_GAINED}) {
        SDL_Event w{};
        w.type = SDL_WINDOWEVENT;
        w.window.event = what;
        SDL_PushEvent(&w);
    }
    EXPECT_TRUE(platform->pollEvents());
    EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground"}));
    EXPECT_TRUE(Director::getInstance()->isAnimating());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(platform->pollEvents());
}

}  // namespace

// A slide-in shows the outgoing scene left of the incoming one's edge and the incoming one right of
// it, and draws nothing of the outgoing scene where the incoming one covers it.
TEST_F(HeadlessTest, SlideInDrawsEachSceneOnItsOwnSideOfTheEdge) {
    startHeadless(100, 50);
    Scene* out = runScene();
    out->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 100, 50));
    drawFrame();
    Scene* in = Scene::create();
    // Half of the incoming scene is see-through: the outgoing scene does not show through it. What
    // lies left of the incoming scene's origin (a layer scrolled past it) stays off the outgoing one.
    in->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 50, 50));
    LayerColor* past = LayerColor::create(Color4B(0, 255, 0, 255), 10, 50);
    past->setPosition(-10, 0);
    in->addChild(past);
    Director::getInstance()->replaceScene(TransitionSlideInR::create(0.5f, in));
    for (int i = 0; i < 20; ++i) drawFrame();  // about two thirds of the way in
    const int edge = static_cast<int>(in->getPositionX());
    ASSERT_GT(edge, 10);
    ASSERT_LT(edge, 45);
    EXPECT_EQ(at(edge - 5, 25), kRed);
    EXPECT_EQ(at(edge + 5, 25), kBlue);
    EXPECT_EQ(at(edge + 55, 25), kBlack);
    for (int i = 0; i < 15; ++i) drawFrame();
    EXPECT_EQ(at(20, 25), kBlue);
    EXPECT_EQ(at(90, 25), kBlack);
}

// A picture wholly off the output is neither drawn nor decoded; once any of it shows, it is.
TEST_F(HeadlessTest, OffScreenPicturesAreNotDecodedUntilTheyShow) {
    startHeadless(100, 50);
    Scene* scene = runScene();
    writePicture("red.png", 20, 20, kRed);
    Sprite* sprite = Sprite::create(root + "/red.png");
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(-11, 25);  // right edge at x = -1
    scene->addChild(sprite);
    drawFrame();
    EXPECT_FALSE(sprite->getTexture()->isDecoded());
    EXPECT_EQ(platform->renderer()->getDrawCount(), 0);
    sprite->setPosition(-9, 25);  // one unit shows
    drawFrame();
    EXPECT_TRUE(sprite->getTexture()->isDecoded());
    EXPECT_EQ(at(0, 25), kRed);
}

// A picture decoded ahead on the worker draws exactly as one decoded when first drawn; one dropped
// while it is being decoded goes cleanly.
TEST_F(HeadlessTest, PicturesDecodedAheadDrawTheSame) {
    startHeadless(40, 20);
    Scene* scene = runScene();
    writePicture("half.png", 20, 20, [](int x, int) { return x < 10 ? kRed : Pixel{0, 0, 255, 128}; });
    Sprite* plain = Sprite::create(root + "/half.png");
    plain->setPosition(10, 10);
    scene->addChild(plain);
    drawFrame();
    const std::vector<uint8_t> expected = pixels;

    TextureCache* cache = Director::getInstance()->getTextureCache();
    cache->removeAllTextures();
    plain->removeFromParentAndCleanup(true);
    Sprite* ahead = Sprite::create(root + "/half.png");
    ASSERT_FALSE(ahead->getTexture()->isDecoded());
    ahead->getTexture()->decodeAhead();
    ahead->getTexture()->decodeAhead();  // once is enough
    ahead->setPosition(10, 10);
    scene->addChild(ahead);
    drawFrame();
    EXPECT_TRUE(ahead->getTexture()->isDecoded());
    EXPECT_EQ(pixels, expected);
    EXPECT_FALSE(ahead->getTexture()->isOpaque());

    const size_t live = Texture2D::liveCount();
    Texture2D* dropped = Texture2D::createWithFile(root + "/half.png");
    dropped->retain();
    dropped->decodeAhead();
    dropped->release();
    engine::AutoreleasePool::current().drain();
    EXPECT_EQ(Texture2D::liveCount(), live);
}
