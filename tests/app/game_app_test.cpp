/*
 * Checks the life of the application object without a Java VM: which first screen it picks, what a
 * launch sets up, what going to the background and back does, and what its destruction leaves
 * behind. The choice of screen is tested as a plain function, while the fixture tests launch a
 * real GameApp and then look at the shared Director, audio engine and game data. These objects
 * outlive a test, so the fixture resets the Director, ends the audio and clears the search paths
 * before each launch. Log lines are collected through a sink, since the scene that was shown is
 * read from the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gameData.h"
#include "app/gameSound.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"
#include "entry/AppEntry.h"
#include "entry/GameApp.h"
#include "tests/app/TestData.h"

namespace {

using engine::AudioEngine;
using engine::Director;
using Screen = GameApp::FirstScreen;

// Without ads the answer is Splash and consent is not asked for. With ads, consent "0" or app-open
// ads give Splash, and what remains gives CrossAds. Consent is matched as text, not as a number:
// "00" is not "0" and so leads to CrossAds.
TEST(FirstScreen, DependsOnAdsConsentAndAppOpenAds) {
    struct Case {
        bool adSupported;
        const char* consent;
        bool appOpenAd;
        Screen expected;
        bool consentAsked;
    } cases[] = {
        {false, "1", false, Screen::Splash, false},  {false, "0", true, Screen::Splash, false},
        {true, "0", false, Screen::Splash, true},    {true, "0", true, Screen::Splash, true},
        {true, "1", false, Screen::CrossAds, true},  {true, "1", true, Screen::Splash, true},
        {true, "", false, Screen::CrossAds, true},  // no host: no answer
        {true, "00", false, Screen::CrossAds, true}, {true, "3", true, Screen::Splash, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.adSupported << " \"" << c.consent << "\" " << c.appOpenAd);
        // Counting the calls shows that the question is put exactly once with ads and not at all
        // without them.
        int asked = 0;
        Screen chosen = GameApp::chooseFirstScreen(
            c.adSupported,
            [&] {
                ++asked;
                return std::string(c.consent);
            },
            c.appOpenAd);
        EXPECT_EQ(chosen, c.expected);
        EXPECT_EQ(asked, c.consentAsked ? 1 : 0);
    }
}

TEST(GameAppContext, AsksForEightBitColourDepth24Stencil8AndNoMultisampling) {
    GameApp app;
    // Every field first gets a value other than the expected one, so the checks below pass only if
    // the app sets all seven itself.
    engine::GLView::setGLContextAttrs(engine::GLContextAttrs{1, 1, 1, 1, 1, 1, 4});
    app.initGLContextAttrs();
    engine::GLContextAttrs attrs = engine::GLView::getGLContextAttrs();
    EXPECT_EQ(attrs.redBits, 8);
    EXPECT_EQ(attrs.greenBits, 8);
    EXPECT_EQ(attrs.blueBits, 8);
    EXPECT_EQ(attrs.alphaBits, 8);
    EXPECT_EQ(attrs.depthBits, 24);
    EXPECT_EQ(attrs.stencilBits, 8);
    EXPECT_EQ(attrs.multisamplingCount, 0);
}

class GameAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::getInstance()->reset();
        AudioEngine::end();
        AudioEngine::setDeviceEnabled(false);
        // A launch adds gfx to the search paths, so the music name sfx/soli.mp3 resolves to this
        // file under res/gfx.
        temp.addResource("gfx/sfx/soli.mp3");
        engine::FileUtils::getInstance().setResourceRoot(temp.folder() + "/res");
        engine::FileUtils::getInstance().setSearchPaths({});
        engine::setLogSink(
            [this](engine::LogPriority priority, const std::string& tag, const std::string& message) {
                lines.push_back(std::string(1, engine::logLetter(priority)) + "/" + tag + ": " + message);
            });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be removed before the fixture is
        // destroyed; a later log line would otherwise write into a dead object.
        engine::setLogSink(nullptr);
        Director::getInstance()->reset();
        engine::AutoreleasePool::current().drain();
    }
    bool logged(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }

    TempStore temp;
    std::vector<std::string> lines;
};

// Without a Java VM every host call takes its default: no files folder, app-open ads off, no consent
// answer; with ads in this build that leads to the cross-promotion screen.
TEST_F(GameAppTest, StartingWithoutAHostShowsTheCrossPromotionFirst) {
    GameApp app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    Director* director = Director::getInstance();
    director->mainLoop(1.0f / 60);

    EXPECT_TRUE(logged("I/Engine: scene CrossAds"));
    EXPECT_FALSE(logged("I/Engine: scene SplashScene"));
    engine::Scene* scene = director->getRunningScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(engine::demangledClassName(scene->getChildren()[0]), "CrossAds");

    engine::GLView* view = director->getOpenGLView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewName(), "My Game");
    EXPECT_EQ(view->getFrameSize().width, 1280.0f);
    EXPECT_EQ(view->getFrameSize().height, 800.0f);
    EXPECT_EQ(view->getDesignResolutionSize().width, 1280.0f);
    EXPECT_EQ(view->getDesignResolutionSize().height, 800.0f);
    EXPECT_EQ(view->getResolutionPolicy(), engine::ResolutionPolicy::EXACT_FIT);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    // The empty first entry is the files folder as it comes out without a host; it keeps its place
    // ahead of the packaged folders.
    EXPECT_EQ(engine::FileUtils::getInstance().getSearchPaths(),
              (std::vector<std::string>{"", "ads1", "gfx", "fonts"}));

    gameData* data = gameData::getData();
    EXPECT_FALSE(data->bAppOpenAd);
    EXPECT_TRUE(data->bActive);
    EXPECT_EQ(data->credits, 500);
}

// A view set before the launch is used instead of a new one, and its frame size stays. The 1280 by
// 800 design area is stretched over 1920 by 1080, a factor of 1.5 across and 1.35 down, so the
// visible height is still 800 design units.
TEST_F(GameAppTest, AnExistingViewIsKeptAndStretched) {
    engine::GLView* view = engine::GLView::create("host view");
    view->setFrameSize(1920, 1080);
    Director::getInstance()->setOpenGLView(view);
    GameApp app;
    app.applicationDidFinishLaunching();
    EXPECT_EQ(Director::getInstance()->getOpenGLView(), view);
    EXPECT_EQ(view->getFrameSize().width, 1920.0f);
    EXPECT_EQ(view->getDesignResolutionSize().width, 1280.0f);
    EXPECT_EQ(view->getVisibleSize().height, 800.0f);
}

TEST_F(GameAppTest, BackgroundPausesEverythingAndForegroundResumesTheMusicOnly) {
    GameApp app;
    app.applicationDidFinishLaunching();
    gameData* data = gameData::getData();
    AudioEngine& audio = AudioEngine::getInstance();
    // The state loads (and starts the music) only once per process.
    gameSound::playBackgroundMusic();
    ASSERT_TRUE(audio.isBackgroundMusicPlaying());
    // Effects are made to run first, so that finding them paused later is the work of the move to
    // the background and not a leftover.
    audio.resumeAllEffects();
    ASSERT_FALSE(audio.effectsPaused());

    app.applicationDidEnterBackground();
    EXPECT_FALSE(Director::getInstance()->isAnimating());
    EXPECT_FALSE(data->bActive);
    EXPECT_TRUE(audio.isBackgroundMusicPaused());
    EXPECT_TRUE(audio.effectsPaused());

    app.applicationWillEnterForeground();
    EXPECT_TRUE(Director::getInstance()->isAnimating());
    EXPECT_TRUE(data->bActive);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    EXPECT_EQ(audio.currentMusic(), "sfx/soli.mp3");
    // Coming back resumes the music but leaves the effects paused; whoever needs them has to
    // resume them separately.
    EXPECT_TRUE(audio.effectsPaused());
}

TEST_F(GameAppTest, TheApplicationShutsTheAudioDownWhenItGoes) {
    {
        // The inner block ends the life of the app, so the check after it sees what the destructor
        // did to the audio engine.
        GameApp app;
        app.applicationDidFinishLaunching();
        gameSound::playBackgroundMusic();
        ASSERT_EQ(AudioEngine::getInstance().currentMusic(), "sfx/soli.mp3");
    }
    EXPECT_EQ(AudioEngine::getInstance().currentMusic(), "");
}

TEST_F(GameAppTest, TheEntryPointKeepsExactlyOneApplication) {
    pemko_app_init();
    GameApp* first = pemkoApp();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine::Application::getInstance(), first);
    // The first pointer is not used after this second call, since the object behind it may have
    // been replaced. What has to hold is that the registered application and the one pemkoApp
    // returns are the same.
    pemko_app_init();
    ASSERT_NE(pemkoApp(), nullptr);
    EXPECT_EQ(engine::Application::getInstance(), pemkoApp());
}

}  // namespace
