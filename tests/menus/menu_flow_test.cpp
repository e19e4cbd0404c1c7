// The menus through the real program, headless, with the desktop host answering: the splash screen's
// exits, the rewarded video, and what the menus ask of the host.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = PEMKO_BINARY_DIR "/host/pemko";

using testsupport::readFile;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> scenes(const std::string& log) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("I/Engine: scene ", 0) == 0) found.push_back(line.substr(16));
    return found;
}

class MenuFlow : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("pemko-menuflow-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    struct Run {
        int status = -1;
        std::string out, err;
    };
    // pemko --headless with this test's data folder, SCRIPT as its input and HOST as its --host settings.
    Run run(int frames, const std::string& script, const std::vector<std::string>& host,
            std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--headless", "--data", (dir / "data").string(), "--frames",
                                         std::to_string(frames)};
        if (!script.empty()) {
            std::ofstream(dir / "input.txt") << script;
            args.insert(args.end(), {"--input", (dir / "input.txt").string()});
        }
        for (const std::string& h : host) args.insert(args.end(), {"--host", h});
        args.insert(args.end(), extra.begin(), extra.end());
        return exec(args);
    }
    // The stored value of KEY in this test's data folder.
    std::string stored(const std::string& key) {
        const Run r = exec({"--data", (dir / "data").string(), "--dump-store"});
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        return "";
    }

    Run exec(std::vector<std::string> args) {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        std::string command = kProgram;
        for (const std::string& a : args) command += " '" + a + "'";
        command += " >" + out.string() + " 2>" + err.string();
        Run r;
        const int status = std::system(command.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readFile(out);
        r.err = readFile(err);
        return r;
    }

    fs::path dir;
};

// Frames at 60 per second: the splash polls every 120 frames.
TEST_F(MenuFlow, SplashLeavesForTheMenuOrTheCrossPromotion) {
    struct Case {
        const char* what;
        std::vector<std::string> host;
        int frames;
        std::vector<std::string> seen;
        std::string logged;
    };
    const Case cases[] = {
        {"no app-open ads: the menu at the first tick",
         {"QueryConsent=0"},
         125,
         {"SplashScene", "MainmenuScene"},
         ""},
        {"no ad ready: the cross-promotion at the first tick",
         {"QueryConsent=1", "isAppOpenAdEnabled=1", "isAppOpenAd=0"},
         125,
         {"SplashScene", "CrossAds"},
         "checkAdAvailable count 1 ret 0"},
        {"still loading: six polls, then the cross-promotion",
         {"QueryConsent=1", "isAppOpenAdEnabled=1", "isAppOpenAd=2"},
         725,
         {"SplashScene", "CrossAds"},
         "checkAdAvailable count 6 ret 2"},
        {"ready at the second poll: the ad, then the menu when it closes",
         {"QueryConsent=1", "isAppOpenAdEnabled=1", "isAppOpenAd=2,1", "appOpenAdDelay=1000"},
         310,
         {"SplashScene", "MainmenuScene"},
         "I/Host: callback ApiLaunchMenuScreen(\"1\")"},
    };
    for (const Case& c : cases) {
        const Run r = run(c.frames, "", c.host);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(scenes(r.err), c.seen) << c.what << "\n" << r.err;
        if (!c.logged.empty()) {
            EXPECT_TRUE(contains(r.err, c.logged)) << c.what << "\n" << r.err;
        }
    }
    // Five polls of "still loading" are not enough to give up.
    const Run r = run(605, "", {"QueryConsent=1", "isAppOpenAdEnabled=1", "isAppOpenAd=2"});
    EXPECT_EQ(scenes(r.err), std::vector<std::string>{"SplashScene"}) << r.err;
}

TEST_F(MenuFlow, RewardedVideoPaysWhenWatchedAndNothingWhenAbandoned) {
    // The menu from frame 122; the coin button's centre is at (76, 86) (110 x 110 at (10, 20)).
    const std::string tapCoin = "130 down 0 76 86\n131 up 0 76 86\n";
    Run r = run(500, tapCoin, {"QueryConsent=0", "isVideoAd=true", "videoAdDelay=1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Host: showVideoAd(500)")) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Host: callback ApiInAppAdResponse(\"500\")")) << r.err;
    EXPECT_EQ(stored("credits"), "1000");

    fs::remove_all(dir / "data");
    r = run(500, tapCoin, {"QueryConsent=0", "isVideoAd=true", "videoAdWatched=false"});
    EXPECT_TRUE(contains(r.err, "I/Host: video abandoned")) << r.err;
    EXPECT_FALSE(contains(r.err, "ApiInAppAdResponse")) << r.err;
    EXPECT_EQ(stored("credits"), "500");

    // The player leaves for the world selection while the video plays: its coins still arrive.
    fs::remove_all(dir / "data");
    r = run(500, tapCoin + "260 down 0 640 375\n261 up 0 640 375\n",
            {"QueryConsent=0", "isVideoAd=true", "videoAdDelay=1000"});
    EXPECT_TRUE(contains(r.err, "I/Host: callback ApiInAppAdResponse(\"500\")")) << r.err;
    EXPECT_EQ(scenes(r.err), (std::vector<std::string>{"SplashScene", "MainmenuScene", "themescene"}))
        << r.err;
    EXPECT_EQ(stored("credits"), "1000");

    // No video on offer: no button, and the tap there does nothing.
    fs::remove_all(dir / "data");
    r = run(500, tapCoin, {"QueryConsent=0"});
    EXPECT_FALSE(contains(r.err, "showVideoAd")) << r.err;
}

TEST_F(MenuFlow, MenusAskTheHostForSharingStorePagesAndConsent) {
    // Settings at (240, 700); then, on its panel: fb (66, 255), share (66, 365), consent (73, 630),
    // more games (66, 475), and in the more-games dialog the first icon (182, 288).
    const std::string script =
        "130 down 0 240 700\n131 up 0 240 700\n"
        "140 down 0 66 255\n141 up 0 66 255\n"
        "150 down 0 66 365\n151 up 0 66 365\n"
        "160 down 0 73 630\n161 up 0 73 630\n"
        "170 down 0 66 475\n171 up 0 66 475\n"
        "180 down 0 182 288\n181 up 0 182 288\n";
    const Run r = run(200, script, {"QueryConsent=0", "ShowConsent=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Host: showAppRating(\"Pemko's World\", \"var.ud.udivovivuz\", 1)"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "I/Host: showFB()")) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Host: showAppSharing(\"Pemko's World\", \"var.ud.udivovivuz\", 1)"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "I/Host: ShowConsent()")) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Host: showAppDownload(\"")) << r.err;
}

// Both referral requests name the game by its referral identifier, not by its score identifier.
TEST_F(MenuFlow, ReferralRequestsNameTheGameByItsReferralIdentifier) {
    Run r = run(125, "", {"QueryConsent=0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, R"(I/Host: ExecuteRequest("/users.svc/Rest/key", "{\"game\":\"rizir\"}")"))
        << r.err;
    r = run(125, "", {"QueryConsent=0"}, {"--store-set", "referralkey=K1", "--store-set", "referraluid=U1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(
        r.err, R"(I/Host: ExecuteRequest("/users.svc/Rest/bonus", "{\"game\":\"rizir\",\"key\":\"U1\"}")"))
        << r.err;
}

TEST_F(MenuFlow, CrossPromotionTellsTheHostWhichGameWasTapped) {
    // No settings: the cross-promotion screen first; its first promotion button centred at (830, 200).
    const Run r = run(120, "90 down 0 830 200\n91 up 0 830 200\n100 back\n", {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "I/Host: showCrossAd(1, 1)")) << r.err;
    EXPECT_EQ(scenes(r.err), (std::vector<std::string>{"CrossAds", "SplashScene"})) << r.err;
}

}  // namespace

namespace {

// Start-up → main menu → world 1 → level 1 (its fee) → the level played to its end by the level's own
// solution → the level-complete dialog → the level selection → close → the main menu.
TEST_F(MenuFlow, TheWholeLoopThroughLevelOneOne) {
    const std::string solutionFile = std::string(PEMKO_SOURCE_DIR) + "/res/levels/solutions/level11.txt";
    std::ifstream in(solutionFile);
    if (!in) GTEST_SKIP() << "no solution of level 1-1 in " << solutionFile;
    // The solution plays the level from `pemko --level 1-1` (frame 1). Here the level scene is made
    // at frame 240 by the dialog's OK and slides in for 30 frames, taking no input; 280 frames later
    // the level's 0.035 s steps fall on the same frames as from --level, with the slide-in long over.
    const int shift = 280;
    std::ostringstream script;
    script << "130 down 0 640 375\n131 up 0 640 375\n"   // play
              "180 down 0 235 320\n181 up 0 235 320\n"   // world 1
              "230 down 0 320 235\n231 up 0 320 235\n"   // level 1
              "240 down 0 640 680\n241 up 0 640 680\n";  // the collect-the-stars dialog's OK
    std::string line;
    long last = 0;
    std::vector<std::pair<std::string, std::string>> expected;  // from the solution's "# expect" line
    while (std::getline(in, line)) {
        if (line.rfind("# expect ", 0) == 0) {
            std::istringstream pairs(line.substr(9));
            std::string pair;
            while (pairs >> pair) {
                const size_t eq = pair.find('=');
                if (eq != std::string::npos) expected.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
            }
        }
        const std::string event = line.substr(0, line.find('#'));
        std::istringstream fields(event);
        long frame = 0;
        std::string rest;
        if (!(fields >> frame) || !std::getline(fields, rest)) continue;
        // The script quits 240 frames after the level is finished: the level-complete dialog is open then.
        if (rest == " quit") {
            last = std::max(last, frame - 240 + 20 + shift);
            continue;
        }
        last = frame + shift;
        script << last << rest << "\n";
    }
    script << last + 10 << " down 0 640 680\n"
           << last + 11 << " up 0 640 680\n"  // the level-complete OK
           << last + 70 << " down 0 640 655\n"
           << last + 71 << " up 0 640 655\n";  // close
    const Run r = run(static_cast<int>(last + 130), script.str(), {"QueryConsent=0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(scenes(r.err),
              (std::vector<std::string>{"SplashScene", "MainmenuScene", "themescene", "Levelscene",
                                        "MainScene1", "Levelscene", "MainmenuScene"}))
        << r.err;
    // The level's results are what the solution stores when it is played on its own, but for the
    // time: here the level's clock ran under the slide-in before the first key, so the run takes up
    // to a second longer, and the experience that depends on it may be a little lower.
    ASSERT_FALSE(expected.empty());
    for (const auto& [key, value] : expected) {
        if (key == "timelvl1") {
            EXPECT_GE(std::stoi(stored(key)), std::stoi(value));
            EXPECT_LE(std::stoi(stored(key)), std::stoi(value) + 1);
        } else if (key == "obtnxplvl1") {
            EXPECT_GT(std::stoi(stored(key)), std::stoi(value) * 9 / 10);
            EXPECT_LE(std::stoi(stored(key)), std::stoi(value));
        } else {
            EXPECT_EQ(stored(key), value) << key;
        }
    }
    EXPECT_EQ(stored("level"), "2");
    // 500, less the fee of 25 taken once, plus the coins picked up (some coin units are rewards that
    // pay nothing).
    const int credits = std::stoi(stored("credits"));
    EXPECT_GE(credits, 500 - 25);
    EXPECT_LE(credits, 500 - 25 + std::stoi(stored("coinslvl1")));
}

}  // namespace

namespace {

// The menus with keys alone, as a keyboard or a controller's d-pad, A and B deliver them.
TEST_F(MenuFlow, KeysAloneWorkTheMenus) {
    const std::string script =
        "130 key down Down\n131 key up Down\n"      // the focus shows on play
        "135 key down Return\n136 key up Return\n"  // play
        "180 key down Right\n181 key up Right\n"    // world 1
        "185 key down Space\n186 key up Space\n"
        "230 key down Right\n231 key up Right\n"  // level 1 ...
        "232 key down Right\n233 key up Right\n"  // ... level 2 (locked)
        "235 key down Space\n236 key up Space\n"
        "240 key down X\n241 key up X\n"             // Back: home
        "280 key down Escape\n281 key up Escape\n";  // the exit dialog
    const Run r =
        run(300, script, {"QueryConsent=0"}, {"--screenshot", "290:" + (dir / "exit.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(scenes(r.err), (std::vector<std::string>{"SplashScene", "MainmenuScene", "themescene",
                                                       "Levelscene", "MainmenuScene"}))
        << r.err;
    // The locked level took no fee.
    EXPECT_EQ(stored("credits"), "500");
}

}  // namespace
