#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/base/FileUtils.h"
#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using engine::AudioEngine;

namespace {

struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun runChiptune(const fs::path& score, const fs::path& wav) {
    ToolRun run;
    const std::string cmd = std::string(PEMKO_PYTHON) + " " + PEMKO_CHIPTUNE + " '" + score.string() + "' '" +
                            wav.string() + "' 2>&1";
    const testsupport::CommandRun ran = testsupport::runCommand(cmd);
    run.output = ran.output;
    run.status = ran.status;
    return run;
}

// Left-channel samples of a 16-bit stereo WAV as the generator writes it (44-byte header).
std::vector<int16_t> leftChannel(const fs::path& wav, int* rate) {
    std::ifstream in(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> left;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return left;
    std::memcpy(rate, bytes.data() + 24, 4);
    for (size_t i = 44; i + 4 <= bytes.size(); i += 4) {
        int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        left.push_back(v);
    }
    return left;
}

int peak(const std::vector<int16_t>& s, size_t from, size_t to) {
    int p = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) p = std::max(p, std::abs(int(s[i])));
    return p;
}

class ChiptuneTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::makeTempFolder("pemko-chiptune"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path write(const std::string& text) {
        const fs::path p = dir / "test.score";
        std::ofstream(p) << text;
        return p;
    }
    fs::path dir;
};

const char* kHeader =
    "tempo 120\nmeter 4/4\nrate 8000\n"
    "voice sq square volume=0.5 gate=1 release=0.5\nvoice tri triangle\nvoice dr noise\n";

TEST_F(ChiptuneTest, ScoreErrorsNameTheLine) {
    struct Case {
        const char* body;
        int line;
        const char* message;
    } cases[] = {
        {"section a\nsq: c5:4 c5 c5\nsong a\n", 8, "bar of 3 beats in voice sq"},
        {"section a\nsq: c5:4 c5 c5 | c5 c5 c5 c5\nsong a\n", 8, "bar of 3 beats"},
        {"section a\nsq: h5:1\nsong a\n", 8, "bad note 'h5:1'"},
        {"section a\nsq: c5:3 c5 c5 c5\nsong a\n", 8, "bad length '3'"},
        {"section a\nxx: c5:1\nsong a\n", 8, "unknown voice 'xx'"},
        {"section a\ndr: c5:1\nsong a\n", 8, "noise voice dr plays k, s, h or o"},
        {"section a\nsq: -:1\nsong a\n", 8, "'-' holds a note"},
        {"section a\nsq: c5:1\nsong a b\n", 9, "unknown section 'b'"},
        {"section a\nsq: c5:1\ntri: c3:1 | c3:1\nsong a\n", 7, "the voices of section a differ in length"},
        {"sq: c5:1\n", 7, "notes outside a section"},
        {"section a\nsq: c5:1\n", 8, "no song line"},
        {"voice v saw\nsection a\n", 7, "voice NAME square|triangle|noise"},
        {"voice v square wobble=2\n", 7, "unknown voice setting 'wobble=2'"},
        {"tempo fast\n", 7, "bad tempo 'fast'"},
    };
    for (const Case& c : cases) {
        const fs::path score = write(std::string(kHeader) + c.body);
        const ToolRun run = runChiptune(score, dir / "out.wav");
        EXPECT_EQ(run.status, 1) << c.body;
        const std::string where = score.string() + ":" + std::to_string(c.line) + ": ";
        EXPECT_NE(run.output.find(where), std::string::npos) << c.body << " said: " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.body << " said: " << run.output;
    }
}

TEST_F(ChiptuneTest, LoopedSongIsExactAndItsTailRingsIntoTheHead) {
    // Two bars at 120 beats a minute: 4 s, 32000 samples at 8 kHz. The only note is held through the
    // last two beats (1 s) and then releases for 0.5 s, past the end of the song.
    const std::string body = "section a\nsq: r:1 | r:2 c5:2\nsong a\n";
    for (bool loop : {true, false}) {
        const fs::path score = write(std::string(kHeader) + (loop ? "loop\n" : "") + body);
        const ToolRun run = runChiptune(score, dir / "out.wav");
        ASSERT_EQ(run.status, 0) << run.output;
        int rate = 0;
        const std::vector<int16_t> s = leftChannel(dir / "out.wav", &rate);
        EXPECT_EQ(rate, 8000);
        ASSERT_EQ(s.size(), 32000u) << "a loop must be exactly its bars long";
        EXPECT_GT(peak(s, 24000, 32000), 10000);  // the note
        EXPECT_EQ(peak(s, 4400, 24000), 0);       // nothing between the tail and the note
        if (loop)
            EXPECT_GT(peak(s, 0, 2000), 1000) << "the release is heard over the beginning";
        else
            EXPECT_EQ(peak(s, 0, 4400), 0) << "without a loop the tail is cut";
    }
}

TEST_F(ChiptuneTest, DottedLengthsHoldsAndDrumsAddUp) {
    // dotted half + quarter, a held note, and a drum bar: all bars full, so the song renders.
    const fs::path score = write(std::string(kHeader) +
                                 "section a\nsq: c5:2. d5:4 | e5:2 -:2\ntri: c3:1 | c3:1\n"
                                 "dr: k:8 h s h k k s:16 s s s | o:1\nsong a a\n");
    const ToolRun run = runChiptune(score, dir / "out.wav");
    ASSERT_EQ(run.status, 0) << run.output;
    int rate = 0;
    EXPECT_EQ(leftChannel(dir / "out.wav", &rate).size(), 64000u);
}

// ---- the game's music as the engine plays it -------------------------------------------------

// The audio engine's mixer buffer, in frames.
constexpr size_t kMixerFrames = AudioEngine::kBufferFrames;

class GameMusicTest : public ::testing::Test {
protected:
    void TearDown() override {
        AudioEngine::end();
        unsetenv("SDL_DISKAUDIOFILE");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!output.empty()) fs::remove(output);
    }
    fs::path output;
};

TEST_F(GameMusicTest, SoliLoopsSeamlessly) {
    auto& files = engine::FileUtils::getInstance();
    files.setResourceRoot(PEMKO_RES_ROOT);
    files.setSearchPaths({"gfx", "ads1", "fonts"});
    ASSERT_TRUE(files.isFileExist("sfx/soli.mp3")) << "built resources missing under " << PEMKO_RES_ROOT;

    char pattern[] = "/tmp/pemko-soli-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    output = pattern;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    AudioEngine& audio = AudioEngine::getInstance();
    ASSERT_EQ(audio.audioDriver(), "disk");
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    ASSERT_EQ(format, AUDIO_S16LSB);
    ASSERT_EQ(channels, 2);

    Mix_Music* probe = Mix_LoadMUS(files.fullPathForFilename("sfx/soli.mp3").c_str());
    ASSERT_NE(probe, nullptr) << Mix_GetError();
    const double seconds = Mix_MusicDuration(probe);
    Mix_FreeMusic(probe);
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 60.0);
    const size_t loopFrames = static_cast<size_t>(std::lround(seconds * rate));

    audio.playBackgroundMusic("sfx/soli.mp3");
    // The device writes silence from the moment it opens until the music starts; the music then
    // begins with a whole mixer buffer. Up to 3 s of that lead are allowed for a loaded machine.
    const size_t lead = 3 * rate;
    const uintmax_t wanted = (lead + loopFrames + 2 * rate) * 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!fs::exists(output) || fs::file_size(output) < wanted) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    AudioEngine::end();
    ASSERT_GE(fs::file_size(output), wanted);

    std::ifstream in(output, std::ios::binary);
    std::vector<int16_t> pcm(wanted / 2);
    in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(wanted));
    size_t firstSound = 0;
    while (firstSound < pcm.size() && pcm[firstSound] == 0) ++firstSound;
    const size_t start = firstSound / 2 / kMixerFrames * kMixerFrames;
    ASSERT_LE(start, lead) << "the music did not start";
    auto sample = [&](size_t frame, int ch) { return int(pcm[(start + frame) * 2 + ch]); };

    // The second time round repeats the first sample for sample: the loop point is exactly where the
    // song ends, with no gap, no padding and no lost samples.
    int worst = 0;
    for (size_t k = 0; k < static_cast<size_t>(rate); ++k)
        for (int ch = 0; ch < 2; ++ch)
            worst = std::max(worst, std::abs(sample(loopFrames + k, ch) - sample(k, ch)));
    EXPECT_LE(worst, 2);

    // The song never drops out, at the seam or anywhere else in it (a 5 ms silence would be a gap).
    size_t run = 0, longest = 0, longestEnd = 0;
    for (size_t f = 0; f < loopFrames + rate; ++f) {
        run = (std::abs(sample(f, 0)) < 64 && std::abs(sample(f, 1)) < 64) ? run + 1 : 0;
        if (run > longest) longest = run, longestEnd = f;
    }
    EXPECT_LT(longest, static_cast<size_t>(rate / 200)) << "silence ending at frame " << longestEnd;

    // And across the seam the wave moves no more than it does inside the song.
    int jumpInside = 0, jumpAtSeam = 0;
    for (size_t f = 1; f < loopFrames; ++f)
        jumpInside = std::max(jumpInside, std::abs(sample(f, 0) - sample(f - 1, 0)));
    for (size_t f = loopFrames - 64; f < loopFrames + 64; ++f)
        jumpAtSeam = std::max(jumpAtSeam, std::abs(sample(f, 0) - sample(f - 1, 0)));
    EXPECT_LE(jumpAtSeam, jumpInside);

    double sum = 0;
    for (size_t f = 0; f < loopFrames; ++f) sum += double(sample(f, 0)) * sample(f, 0);
    EXPECT_GT(std::sqrt(sum / loopFrames) / 32768.0, 0.1) << "the music is too quiet";
}

}  // namespace
