// Start-up against the desktop host in a real Java VM: the host's answers decide the first screen,
// and its files folder comes before the packaged pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/gameData.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "entry/GameApp.h"
#include "tests/app/TestData.h"
#include "tests/jni/JniTestSupport.h"

namespace {

using engine::Director;

// The Director, the audio engine, the file utilities and the settings store outlive each test, so
// SetUp brings them to a known state. The temp member is built before SetUp and destroyed after
// TearDown, so its folder is there for as long as the game uses it.
class GameAppHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::JavaHost& vm = jnitest::startVM(PEMKO_TEST_CLASSPATH, {}, {});
        ASSERT_TRUE(vm.hasHost()) << vm.error();
        vm_ = &vm;
        Director::getInstance()->reset();
        engine::AudioEngine::end();
        engine::AudioEngine::setDeviceEnabled(false);
        engine::FileUtils::getInstance().setResourceRoot(temp.folder() + "/res");
        // Has to be set before a start, since the launch puts this folder into the search paths.
        // Nothing creates the folder here; a test that wants files in it does so itself.
        ASSERT_TRUE(vm_->configure("getFileDir", temp.folder() + "/files"));
    }
    void TearDown() override {
        Director::getInstance()->reset();
        engine::AutoreleasePool::current().drain();
    }
    // Starts the game with the host answering as given; returns the scene lines of the log.
    std::vector<std::string> startWith(const std::string& appOpenAdEnabled, const std::string& consent) {
        EXPECT_TRUE(vm_->configure("isAppOpenAdEnabled", appOpenAdEnabled));
        EXPECT_TRUE(vm_->configure("QueryConsent", consent));
        Director::getInstance()->reset();
        jnitest::LogCapture log;
        GameApp app;
        EXPECT_TRUE(app.applicationDidFinishLaunching());
        // One frame runs while both the app and the log capture are alive, and only then is the
        // log read.
        Director::getInstance()->mainLoop(1.0f / 60);
        std::vector<std::string> scenes;
        for (const std::string& line : log.linesOf("Engine"))
            if (line.rfind("I/Engine: scene ", 0) == 0) scenes.push_back(line);
        return scenes;
    }

    TempStore temp;
    host::JavaHost* vm_ = nullptr;
};

TEST_F(GameAppHostTest, TheHostsAnswersChooseTheFirstScreen) {
    struct Case {
        const char* appOpenAdEnabled;
        const char* consent;
        const char* scene;
        bool appOpenAd;
    } cases[] =
        {
            {"0", "0", "SplashScene", false}, {"0", "1", "CrossAds", false},
            {"1", "1", "SplashScene", true},  {"1", "0", "SplashScene", true},
            {"7", "2", "SplashScene", true},  // any non-zero answer means app-open ads
            {"0", "", "CrossAds", false},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "isAppOpenAdEnabled " << c.appOpenAdEnabled << " consent \"" << c.consent << "\"");
        // The whole list is compared, so a second scene line fails just like a wrong one. Consent
        // decides only while app-open ads are off: "0" with "1" gives CrossAds, but "1" with "1"
        // gives SplashScene.
        EXPECT_EQ(startWith(c.appOpenAdEnabled, c.consent),
                  std::vector<std::string>{std::string("I/Engine: scene ") + c.scene});
        EXPECT_EQ(gameData::getData()->bAppOpenAd, c.appOpenAd);
    }
}

TEST_F(GameAppHostTest, PicturesInTheHostsFolderComeFirst) {
    temp.addResource("gfx/bg.png");
    // This name exists only under res/gfx, so the lookup passes over the host's folder and ads1
    // before gfx yields it. The name bg.png exists in both places and has to stop at the host's
    // folder.
    temp.addResource("gfx/only-packaged.png");
    std::filesystem::create_directories(temp.folder() + "/files");
    std::ofstream(temp.folder() + "/files/bg.png") << "downloaded";

    startWith("0", "0");
    engine::FileUtils& files = engine::FileUtils::getInstance();
    EXPECT_EQ(files.getSearchPaths(),
              (std::vector<std::string>{temp.folder() + "/files", "ads1", "gfx", "fonts"}));
    EXPECT_EQ(files.fullPathForFilename("bg.png"), temp.folder() + "/files/bg.png");
    EXPECT_EQ(files.fullPathForFilename("only-packaged.png"), temp.folder() + "/res/gfx/only-packaged.png");
}

}  // namespace
