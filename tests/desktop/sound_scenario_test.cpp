// What a headless run hears: pemko --audio-out writes the effects' mix, and every effect the game
// plays is logged with its frame. The recording must be exactly those effects, each starting at the
// first sample of its frame, and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/WavFile.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = PEMKO_BINARY_DIR "/host/pemko";
const fs::path kEffects = fs::path(PEMKO_RES_ROOT) / "gfx/sfx";
constexpr int kFrameSamples = 735;  // at --dt 1/60
// The effects volume a fresh store holds ("effectvol").
constexpr double kVolume = 0.5;

using testsupport::readFile;

struct Heard {
    std::string name;  // as the log names it
    long frame = 0;
};

struct Recording {
    int status = -1;
    std::string log;
    std::vector<Heard> heard;
    engine::PcmSound mix;  // stereo
};

// The log's name of each effect and its file.
const std::map<std::string, std::string> kFiles = {
    {"jump", "jump.wav"},
    {"long jump", "longjump.wav"},
    {"land", "land.wav"},
    {"coin", "coin.wav"},
    {"star", "star.wav"},
    {"bullet", "bullet.wav"},
    {"shoot", "shoot.wav"},
    {"enemy stomped", "stomp.wav"},
    {"enemy shot", "enemyshot.wav"},
    {"hero hurt", "hurt.wav"},
    {"checkpoint", "checkpoint.wav"},
    {"hidden block", "block.wav"},
    {"reward", "reward.wav"},
    {"bird", "bird.wav"},
    {"tick", "tick.wav"},
    {"level complete", "complete.wav"},
    {"level failed", "failed.wav"},
    {"time up", "timeup.wav"},
    {"button", "button.wav"},
    {"dialog", "dialog.wav"},
    {"coins credited", "credit.wav"},
    {"bullet bought", "buy.wav"},
};

class SoundScenario : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::makeTempFolder("pemko-sound"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    Recording run(const std::string& script, std::vector<std::string> args) {
        std::ofstream(dir / "input.txt") << script;
        const fs::path data = dir / ("data" + std::to_string(runs++));
        const fs::path wav = dir / "mix.wav", log = dir / "log.txt";
        std::string command = kProgram + " --headless --data '" + data.string() + "' --input '" +
                              (dir / "input.txt").string() + "' --audio-out '" + wav.string() + "'";
        for (const std::string& a : args) command += " '" + a + "'";
        Recording result;
        const int status = std::system((command + " 2>'" + log.string() + "' >/dev/null").c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.log = readFile(log);
        const std::regex line(R"(D/Sound: (.+), frame (\d+))");
        for (std::sregex_iterator it(result.log.begin(), result.log.end(), line), end; it != end; ++it)
            result.heard.push_back({(*it)[1].str(), std::stol((*it)[2].str())});
        std::string why;
        auto mix = engine::decodeWav(readFile(wav), &why);
        EXPECT_TRUE(mix) << why;
        if (mix) result.mix = std::move(*mix);
        return result;
    }

    static const engine::PcmSound& effect(const std::string& name) {
        static std::map<std::string, engine::PcmSound> cache;
        auto found = cache.find(name);
        if (found != cache.end()) return found->second;
        std::string why;
        const auto file = kFiles.find(name);
        EXPECT_NE(file, kFiles.end()) << "no file known for the effect '" << name << "'";
        auto sound = engine::decodeWav(file == kFiles.end() ? "" : readFile(kEffects / file->second), &why);
        EXPECT_TRUE(sound) << name << ": " << why;
        return cache.emplace(name, sound.value_or(engine::PcmSound{})).first->second;
    }

    // The recording must be the logged effects at their frames and nothing more: rebuilt from the log,
    // it matches sample for sample (where the limiter had nothing to do).
    static void expectMixIsWhatWasHeard(const Recording& r, long frames) {
        ASSERT_EQ(r.mix.channels, 2);
        ASSERT_EQ(r.mix.frames(), static_cast<size_t>(frames * kFrameSamples));
        std::vector<double> expected(r.mix.frames(), 0.0);
        for (const Heard& h : r.heard) {
            const engine::PcmSound& e = effect(h.name);
            const size_t start = static_cast<size_t>(h.frame - 1) * kFrameSamples;
            for (size_t i = 0; i < e.frames() && start + i < expected.size(); ++i)
                expected[start + i] += std::lrint(e.samples[i] * kVolume);
        }
        size_t compared = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (std::fabs(expected[i]) > 29000) continue;  // the limiter's business
            ++compared;
            ASSERT_NEAR(r.mix.samples[2 * i], expected[i], 2)
                << "sample " << i << ", frame " << i / kFrameSamples + 1;
            ASSERT_EQ(r.mix.samples[2 * i + 1], r.mix.samples[2 * i]) << "sample " << i;
        }
        EXPECT_GT(compared, expected.size() * 9 / 10);
    }

    fs::path dir;
    int runs = 0;
};

long frameOf(const Recording& r, const std::string& name, int nth = 0) {
    for (const Heard& h : r.heard)
        if (h.name == name && nth-- == 0) return h.frame;
    return -1;
}

// A short play of level 1-1 that touches the player's own actions, each heard on the frame of its
// input: a shot, a jump and its landing, the pause dialog (whose button is heard over the paused
// level while a jump key pressed under it is not), and the dialog's continue button.
const char* const kPlayScript =
    "10 key down X\n11 key up X\n"
    "30 key down Space\n36 key up Space\n"
    "120 key down P\n121 key up P\n"
    "130 key down Space\n131 key up Space\n"
    "150 down 0 305 680\n151 up 0 305 680\n"
    "200 quit\n";

TEST_F(SoundScenario, EveryEffectStartsOnItsEventsFrameAndNothingElseIsHeard) {
    const Recording r = run(kPlayScript, {"--no-jvm", "--level", "1-1"});
    ASSERT_EQ(r.status, 0) << r.log;
    struct Row {
        const char* event;
        long frame;  // the input's frame; 0 for "after the input, on a frame of the game's own"
    } table[] = {
        {"shoot", 10}, {"jump", 30}, {"land", 0}, {"dialog", 120}, {"button", 151},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.event);
        const long heardAt = frameOf(r, row.event);
        ASSERT_GT(heardAt, 0) << r.log;
        if (row.frame) EXPECT_EQ(heardAt, row.frame);
    }
    EXPECT_GT(frameOf(r, "land"), 30);
    EXPECT_EQ(frameOf(r, "jump", 1), -1) << "a jump key under the pause dialog is not heard";
    expectMixIsWhatWasHeard(r, 200);
}

TEST_F(SoundScenario, ALevelPlayedThroughIsHeardThroughToItsJingle) {
    const std::string solution = readFile(fs::path(PEMKO_SOURCE_DIR) / "res/levels/solutions/level11.txt");
    ASSERT_FALSE(solution.empty());
    const Recording r = run(solution, {"--no-jvm", "--level", "1-1"});
    ASSERT_EQ(r.status, 0) << r.log;
    for (const char* name : {"jump", "land", "coin", "star", "level complete"})
        EXPECT_GT(frameOf(r, name), 0) << name;
    long last = 0;
    for (const Heard& h : r.heard) last = std::max(last, h.frame);
    EXPECT_EQ(r.heard.back().name, "level complete");
    expectMixIsWhatWasHeard(r, static_cast<long>(r.mix.frames() / kFrameSamples));
}

TEST_F(SoundScenario, WithSoundOffNothingIsHeard) {
    const Recording r = run(kPlayScript, {"--no-jvm", "--level", "1-1", "--store-set", "sound=false"});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(r.heard.empty()) << r.heard.front().name;
    ASSERT_EQ(r.mix.frames(), 200u * kFrameSamples);
    EXPECT_TRUE(std::all_of(r.mix.samples.begin(), r.mix.samples.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(SoundScenario, ASoundFileThatCannotBeWrittenFailsTheRunAndSaysWhy) {
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {"/dev/full", "the disk refused some of it (full?)"},
        {(dir / "missing/mix.wav").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        const std::string log = (dir / "log.txt").string();
        const std::string command = kProgram + " --headless --no-jvm --frames 30 --data '" +
                                    (dir / "data").string() + "' --audio-out '" + c.path + "' 2>'" + log +
                                    "' >/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.path;
        EXPECT_NE(readFile(log).find("E/Desktop: cannot write the sound to " + c.path + ": " + c.why),
                  std::string::npos)
            << readFile(log);
    }
}

// The host's simulated video reports its reward after its delay in game time: the coins are heard on
// the frame the report reaches the game, the same frame in every run.
TEST_F(SoundScenario, AVideosRewardIsHeardWhenTheHostReportsIt) {
    const std::string tap = "140 down 0 70 80\n141 up 0 70 80\n";
    const std::vector<std::string> args = {"--host", "QueryConsent=0",    "--host",   "isVideoAd=true",
                                           "--host", "videoAdDelay=1000", "--frames", "400"};
    const Recording first = run(tap, args);
    ASSERT_EQ(first.status, 0) << first.log;
    EXPECT_EQ(frameOf(first, "button"), 141);
    const long credited = frameOf(first, "coins credited");
    ASSERT_GT(credited, 0) << first.log;
    // The video starts 2 s after the press and pays 1 s after that.
    EXPECT_NEAR(credited, 141 + 120 + 60, 2);
    const size_t report = first.log.find("I/Host: callback ApiInAppAdResponse(\"500\")");
    ASSERT_NE(report, std::string::npos);
    EXPECT_EQ(first.log.find("D/Sound: coins credited"), first.log.find('\n', report) + 1)
        << "the coins are heard as the report arrives";
    expectMixIsWhatWasHeard(first, 400);
    const Recording second = run(tap, args);
    EXPECT_EQ(frameOf(second, "coins credited"), credited);
    EXPECT_EQ(second.mix.samples, first.mix.samples);
}

}  // namespace
