/*
 * Checks the audio engine's music and effects on three kinds of output: no device at all, SDL's
 * dummy driver, and SDL's disk driver, whose raw file is measured with sox. The sound files are
 * generated once per process, the music with lame, so both programs must be installed. The common
 * fixture points the resource lookup at those files and collects error lines; the disk fixture
 * adds the raw file and the helpers that wait for it and measure it. The device switch and the SDL
 * variables have to be set while the engine is closed, because they take effect when getInstance
 * opens it. Raw output is measured after the engine is shut down.
 */
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/EffectMixer.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using engine::AudioEngine;

namespace {

// 16-bit stereo PCM WAV of a pure tone.
void writeToneWav(const fs::path& path, double seconds, double hz) {
    const int rate = 44100;
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    // A frame is two channels of two bytes. Half a second gives 22050 frames and 88200 bytes.
    const uint32_t dataBytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    // Numbers are written as they lie in memory, which is the little-endian order WAV wants as
    // long as the host is little-endian.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of format chunk and 8 of data
    // header make 36, then the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        // A peak of 12000 is about 0.37 of full scale, an RMS near 0.26, which the disk tests use
        // as their yardstick.
        const auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / rate));
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v));
    }
}

// Error output is merged in because sox prints the figures of its stat effect there.
std::string runCommand(const std::string& command) {
    return testsupport::runCommand(command + " 2>&1").output;
}

// Builds the sound files once per process: a tone as WAV (effects) and a longer one as MP3 (music).
class AudioFiles {
public:
    // Built on first use and destroyed at process exit, so the slow encoding is done once and the
    // tests share one folder.
    static const AudioFiles& get() {
        static AudioFiles files;
        return files;
    }
    fs::path dir;
    bool ready = false;

private:
    AudioFiles() {
        dir = testsupport::makeTempFolder("pemko-audio");
        fs::create_directories(dir / "sfx");
        writeToneWav(dir / "sfx/beep.wav", 0.5, 880);
        writeToneWav(dir / "tune.wav", 20.0, 440);
        runCommand("lame --quiet -b 96 '" + (dir / "tune.wav").string() + "' '" +
                   (dir / "sfx/tune.mp3").string() + "'");
        // Success is judged by the file, not by lame's exit status. 20 s at 96 kbit/s is about
        // 240000 bytes, so the limit of 1000 just weeds out a missing or aborted encoding.
        ready = fs::exists(dir / "sfx/tune.mp3") && fs::file_size(dir / "sfx/tune.mp3") > 1000;
    }
    ~AudioFiles() {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor that runs at exit.
        fs::remove_all(dir, ignored);
    }
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        const AudioFiles& files = AudioFiles::get();
        ASSERT_TRUE(files.ready) << "lame could not encode the test music";
        auto& fu = engine::FileUtils::getInstance();
        fu.setResourceRoot(files.dir.string());
        fu.setSearchPaths({""});
        // Keeps errors as "tag: message", the form the tests compare with. The sink holds a
        // pointer to this fixture, so TearDown must remove it before the fixture is gone.
        engine::setLogSink([this](engine::LogPriority p, const std::string& tag, const std::string& m) {
            if (p == engine::LogPriority::Error) errors.push_back(tag + ": " + m);
        });
    }
    void TearDown() override {
        // The engine is closed while the sink is still in place; the device is then allowed again
        // for whichever test comes next.
        AudioEngine::end();
        AudioEngine::setDeviceEnabled(true);
        engine::setLogSink({});
    }
    std::vector<std::string> errors;
};

// ---- state machine, with and without a device -------------------------------------------------

enum class Op { Play, PlayOnce, Pause, Resume, Stop, End, Background, Foreground, PlayMissing };

// One operation and the state expected right after it. An empty current name means that no music
// is loaded.
struct Step {
    Op op;
    bool playing;
    bool paused;
    const char* current;
    bool effectsPaused;
};

// The parameter says whether the engine may open a device; both variants must show the same
// states.
class AudioStateTest : public AudioTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AudioStateTest, MusicAndEffectsFollowTheLifecycle) {
    AudioEngine::setDeviceEnabled(GetParam());
    AudioEngine::end();
    ASSERT_EQ(AudioEngine::getInstance().hasDevice(), GetParam());
    // Missing names are reported once per process, so each variant asks for its own.
    const std::string missing = std::string("sfx/nothere-") + (GetParam() ? "d" : "n") + ".mp3";

    // The rows form one sequence, each starting from the state the last one left, so a row cannot
    // be moved or removed alone. Once Background has paused the effects, the flag survives
    // Foreground, Play and Stop here; End is what clears it.
    const Step steps[] = {
        {Op::Play, true, false, "sfx/tune.mp3", false},
        {Op::Pause, false, true, "sfx/tune.mp3", false},
        {Op::Pause, false, true, "sfx/tune.mp3", false},
        {Op::Resume, true, false, "sfx/tune.mp3", false},
        {Op::Resume, true, false, "sfx/tune.mp3", false},
        {Op::Stop, false, false, "", false},
        {Op::Resume, false, false, "", false},  // nothing to resume after a stop
        {Op::Pause, false, false, "", false},
        {Op::Play, true, false, "sfx/tune.mp3", false},
        {Op::Background, false, true, "sfx/tune.mp3", true},
        {Op::Foreground, true, false, "sfx/tune.mp3", true},  // effects stay paused
        {Op::Play, true, false, "sfx/tune.mp3", true},        // playing again restarts, still looped
        {Op::End, false, false, "", false},
        {Op::Play, true, false, "sfx/tune.mp3", false},  // the next use opens the engine again
        {Op::PlayMissing, false, false, "", false},      // replaces the music even when missing
        {Op::PlayMissing, false, false, "", false},
        {Op::Resume, false, false, "", false},
        {Op::PlayOnce, true, false, "sfx/tune.mp3", false},  // 20 s: still going during the test
        {Op::Background, false, true, "sfx/tune.mp3", true},
        {Op::Stop, false, false, "", true},
    };
    int index = 0;
    for (const Step& step : steps) {
        // Fetched anew for each step, since End shuts the engine down and a reference kept from
        // before would be stale.
        AudioEngine& audio = AudioEngine::getInstance();
        switch (step.op) {
            case Op::Play:
                audio.playBackgroundMusic("sfx/tune.mp3");
                break;
            case Op::PlayOnce:
                audio.playBackgroundMusic("sfx/tune.mp3", false);
                break;
            case Op::Pause:
                audio.pauseBackgroundMusic();
                break;
            case Op::Resume:
                audio.resumeBackgroundMusic();
                break;
            case Op::Stop:
                audio.stopBackgroundMusic();
                break;
            case Op::End:
                AudioEngine::end();
                break;
            case Op::Background:
                audio.pauseBackgroundMusic();
                audio.pauseAllEffects();
                break;
            case Op::Foreground:
                audio.resumeBackgroundMusic();
                break;
            case Op::PlayMissing:
                audio.playBackgroundMusic(missing);
                break;
        }
        // After End this call opens a new engine, so the state expected for that row is that of a
        // fresh one.
        AudioEngine& now = AudioEngine::getInstance();
        EXPECT_EQ(now.isBackgroundMusicPlaying(), step.playing) << "step " << index;
        EXPECT_EQ(now.isBackgroundMusicPaused(), step.paused) << "step " << index;
        EXPECT_EQ(now.currentMusic(), step.current) << "step " << index;
        EXPECT_EQ(now.effectsPaused(), step.effectsPaused) << "step " << index;
        ++index;
    }
    // Two plays of the missing file, one log line.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Engine: missing resource " + missing);
}

TEST_P(AudioStateTest, VolumesAreClampedAndResetByEnd) {
    AudioEngine::setDeviceEnabled(GetParam());
    AudioEngine::end();
    struct Case {
        float set, expected;
    } cases[] = {{0.25f, 0.25f},
                 {0.6f, 0.6f},
                 {-1.0f, 0.0f},
                 {2.0f, 1.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {1.0f, 1.0f}};
    AudioEngine& audio = AudioEngine::getInstance();
    for (const Case& c : cases) {
        audio.setBackgroundMusicVolume(c.set);
        // The effects get another value than the music, so a mix-up of the two would show. It also
        // reaches both limits: -1 gives 1.5, clamped to 1, and 2 gives 0.
        audio.setEffectsVolume(1.0f - c.set * 0.5f);
        EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), c.expected) << c.set;
        // NaN is handled apart because clamp's comparisons with it are false and would hand it
        // back, and NaN equals nothing.
        EXPECT_FLOAT_EQ(audio.getEffectsVolume(),
                        std::isnan(c.set) ? 0.0f : std::clamp(1.0f - c.set * 0.5f, 0.0f, 1.0f))
            << c.set;
    }
    if (GetParam()) {
        audio.setBackgroundMusicVolume(0.5f);
        // An argument of -1 asks SDL_mixer for the volume without changing it. Its scale ends at
        // 128, so one half is 64.
        EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    }
    // Both volumes must differ from 1 before End for the reset to show: the music is set to 0.3
    // here, and the last case left the effects at 0.5.
    audio.setBackgroundMusicVolume(0.3f);
    AudioEngine::end();
    EXPECT_FLOAT_EQ(AudioEngine::getInstance().getBackgroundMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getInstance().getEffectsVolume(), 1.0f);
}

TEST_P(AudioStateTest, EffectsNeedTheirFile) {
    AudioEngine::setDeviceEnabled(GetParam());
    AudioEngine::end();
    AudioEngine& audio = AudioEngine::getInstance();
    const unsigned first = audio.playEffect("sfx/beep.wav");
    const unsigned second = audio.playEffect("sfx/beep.wav", true);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    // The same file played twice gives two ids, because an id stands for one playing and not for
    // the sound.
    EXPECT_NE(first, second);
    const std::string missing = std::string("sfx/none-") + (GetParam() ? "d" : "n") + ".wav";
    EXPECT_EQ(audio.playEffect(missing), 0u);
    // The second request is refused like the first but must add no second error line.
    EXPECT_EQ(audio.playEffect(missing), 0u);
    audio.stopAllEffects();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Engine: missing resource " + missing);
}

// The suffix names the variant in the test's name, so a failure tells which of the two broke.
INSTANTIATE_TEST_SUITE_P(Device, AudioStateTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dummy" : "NoDevice"; });

TEST_F(AudioTest, UnknownDriverFallsBackToTheSilentOne) {
    std::vector<std::string> warnings;
    engine::setLogSink([&](engine::LogPriority p, const std::string&, const std::string& m) {
        if (p == engine::LogPriority::Warn) warnings.push_back(m);
    });
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // Two rounds with a full shutdown between them: the fallback has to work both times, but the
    // warning may come once.
    for (int round = 0; round < 2; ++round) {
        AudioEngine& audio = AudioEngine::getInstance();
        EXPECT_TRUE(audio.hasDevice());
        EXPECT_EQ(audio.audioDriver(), "dummy");
        audio.playBackgroundMusic("sfx/tune.mp3");
        EXPECT_TRUE(audio.isBackgroundMusicPlaying());
        AudioEngine::end();
    }
    // The second opening remembers that the driver failed and goes straight to the silent one.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no-such-driver unavailable"), std::string::npos) << warnings[0];
    // The variable belongs to the whole process, so a driver that works is put back for later
    // tests.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(AudioTest, FaultyMusicFilesAreNamedWithTheirFaultAndCutOnesStillPlay) {
    const fs::path dir = AudioFiles::get().dir;
    // 96 kbit/s at 48 kHz: every frame is 288 bytes, the first one the encoder's info frame.
    runCommand("lame --quiet -b 96 --resample 48 '" + (dir / "tune.wav").string() + "' '" +
               (dir / "tune48.mp3").string() + "'");
    // An MP3 frame here holds 1152 samples, 24 ms at 48 kHz, and 96 kbit/s makes that 288 bytes.
    // At 44.1 kHz the length would switch between 313 and 314, and the cuts below could not be
    // placed by multiplication.
    const std::string frames = engine::FileUtils::readWholeFile((dir / "tune48.mp3").string()).value_or("");
    // The cuts below keep about 100 frames, so with more than 200 frames' worth of bytes a good
    // part of the tune is really gone.
    ASSERT_GT(frames.size(), 288u * 200);
    // An ID3v2 tag of 20 bytes (all padding) before the frames.
    const std::string tag = std::string("ID3\x03\0\0\0\0\0\x14", 10) + std::string(20, '\0');
    // The cut file keeps 100 whole frames and 100 bytes of the next, hence "needs 288, 100 are
    // there". The boundary file ends exactly after 100 frames, so no frame is broken; the loss
    // shows only against the count in the info frame, which is itself one of the 100 and leaves
    // 99.
    const struct {
        const char* name;
        std::string bytes;
        bool plays;
        const char* error;  // the start of the one error line after the path; null for none
    } cases[] = {
        {"whole.mp3", tag + frames, true, nullptr},
        {"cut.mp3", tag + frames.substr(0, 288 * 100 + 100), true,
         "is truncated (its last MP3 frame needs 288 bytes, 100 are there): playing what is there"},
        {"boundary.mp3", tag + frames.substr(0, 288 * 100), true, "is truncated (it holds 99 of the "},
        {"empty.mp3", "", false, "is unreadable: the file is empty"},
        {"text.mp3", "this is no music", false, "is unreadable: "},
    };
    AudioEngine& audio = AudioEngine::getInstance();
    ASSERT_TRUE(audio.hasDevice());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("sfx/") + c.name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the engine opens it.
        std::ofstream(dir / name, std::ios::binary) << c.bytes;
        errors.clear();
        audio.playBackgroundMusic(name);
        audio.playBackgroundMusic(name);  // named once
        EXPECT_EQ(audio.isBackgroundMusicPlaying(), c.plays);
        // A refused file must not stay behind as the current music.
        EXPECT_EQ(audio.currentMusic(), c.plays ? name : "");
        if (!c.error) {
            // The message reads errors[0] only when the check fails, and then there is at least
            // one entry.
            EXPECT_TRUE(errors.empty()) << errors[0];
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        const std::string start = "Engine: music " + (dir / name).string() + " " + c.error;
        // Searching backwards from position 0 can match only there, which makes this a test for
        // the prefix; the rest of the line is left open.
        EXPECT_EQ(errors[0].rfind(start, 0), 0u) << errors[0];
    }
}

// ---- what really comes out of the mixer: the disk driver writes it to a file ------------------

class DiskAudioTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // Each test writes a file named after itself, and a leftover is removed so that byte
        // offsets start from this run.
        output = AudioFiles::get().dir /
                 (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw");
        fs::remove(output);
        // These variables must be set before the getInstance below, which opens the device. A
        // delay of 0 lets the driver write as fast as it can instead of at playing speed.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        AudioEngine& audio = AudioEngine::getInstance();
        // Without this check a fallback to the silent driver would look like silence in the mix.
        ASSERT_EQ(audio.audioDriver(), "disk");
        int channels = 0;
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
        // The helpers count 4 bytes to a frame, which holds just for 16-bit stereo.
        ASSERT_EQ(format, AUDIO_S16LSB);
        ASSERT_EQ(channels, 2);
    }
    void TearDown() override {
        // The base class goes first, because it closes the engine that still writes to the file.
        AudioTest::TearDown();
        unsetenv("SDL_DISKAUDIOFILE");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    uintmax_t bytes() const { return fs::exists(output) ? fs::file_size(output) : 0; }
    // The cast drops a partial frame before the multiplication, so an offset always falls on a
    // frame boundary.
    uintmax_t bytesFor(double seconds) const { return static_cast<uintmax_t>(seconds * rate) * 4; }
    // The disk driver runs at full speed, so this waits for audio written, not for wall time.
    void waitForMoreAudio(double seconds) {
        const uintmax_t target = bytes() + bytesFor(seconds);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (bytes() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A fatal failure leaves this helper, not the test that called it, so the test still runs
        // on to its own checks.
        ASSERT_GE(bytes(), target) << "the disk driver wrote too little";
    }
    // sox's figures for the samples from byte offset `from` (after the engine is shut down) on.
    double amplitude(const char* which, uintmax_t from, uintmax_t to = 0) {
        // Raw data has no header, so rate, sample format and channels are spelled out. Trim counts
        // in samples per channel, hence the division by 4.
        std::string cmd = "sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c 2 -L '" +
                          output.string() + "' -n trim " + std::to_string(from / 4) + "s";
        // Without an end beyond the start, the measurement runs to the end of the file.
        if (to > from) cmd += " " + std::to_string((to - from) / 4) + "s";
        const std::string stat = runCommand(cmd + " stat");
        std::smatch m;
        // The figures are fractions of full scale, and the first word of the line selects one of
        // them: Maximum, Minimum or RMS.
        const std::regex line(std::string(which) + R"(\s+amplitude:\s+([-0-9.e]+))");
        if (!std::regex_search(stat, m, line)) {
            ADD_FAILURE() << "no sox figure in: " << stat;
            return -1;
        }
        return std::stod(m[1]);
    }
    // A few mixer buffers can be on their way to the file when a pause takes effect.
    uintmax_t inFlight() const { return 8 * 1024 * 4; }

    fs::path output;
    // Taken from the opened device in SetUp; offsets and sox's arguments depend on it.
    int rate = 0;
};

TEST_F(DiskAudioTest, MusicReallyPlays) {
    const uintmax_t before = bytes();  // the device writes silence until the music starts
    AudioEngine::getInstance().playBackgroundMusic("sfx/tune.mp3");
    // Three seconds are written and the stretch from 0.5 to 2.5 is measured, which keeps the start
    // and the shutdown out of the figure.
    waitForMoreAudio(3.0);
    AudioEngine::end();
    // A 440 Hz sine at 12000/32768 peak has an RMS of about 0.26.
    EXPECT_GT(amplitude("RMS", before + bytesFor(0.5), before + bytesFor(2.5)), 0.15);
}

TEST_F(DiskAudioTest, PausedMusicIsSilentAndContinuesWhereItPaused) {
    AudioEngine& audio = AudioEngine::getInstance();
    audio.playBackgroundMusic("sfx/tune.mp3");
    waitForMoreAudio(2.0);
    audio.pauseBackgroundMusic();
    const uintmax_t pausedAt = bytes();
    const double pausedPosition = audio.getBackgroundMusicPosition();
    waitForMoreAudio(2.0);
    const uintmax_t resumedAt = bytes();
    // Two more seconds of output have gone by, yet the position must not have moved at all.
    EXPECT_DOUBLE_EQ(audio.getBackgroundMusicPosition(), pausedPosition);
    audio.resumeBackgroundMusic();
    waitForMoreAudio(1.0);
    // Paused again first, so that the position and the file size read next are not taken from
    // running music.
    audio.pauseBackgroundMusic();
    const double later = audio.getBackgroundMusicPosition();
    // Seconds of output since the resume, the most the music can have advanced. The driver outruns
    // real time, so the clock could not tell.
    const double played = static_cast<double>(bytes() - resumedAt) / bytesFor(1.0);
    AudioEngine::end();

    EXPECT_GT(pausedPosition, 1.0);
    EXPECT_GT(later, pausedPosition + 0.5);           // went on from where it was, not from the start
    EXPECT_LT(later, pausedPosition + played + 0.5);  // and not past what the mixer played
    // The skipped part is 32768 bytes, 8192 frames, or about 0.19 s at 44100 Hz. After it the
    // output must be exactly zero, not merely quiet.
    EXPECT_EQ(amplitude("Maximum", pausedAt + inFlight(), resumedAt), 0.0);
    EXPECT_GT(amplitude("RMS", resumedAt + inFlight(), resumedAt + bytesFor(0.8)), 0.15);
}

TEST_F(DiskAudioTest, PausedEffectStaysSilentAfterTheMusicResumes) {
    AudioEngine& audio = AudioEngine::getInstance();
    const uintmax_t before = bytes();
    // Looped, because the beep lasts half a second and would otherwise end by itself before the
    // silence is measured.
    ASSERT_NE(audio.playEffect("sfx/beep.wav", true), 0u);
    waitForMoreAudio(1.0);
    audio.pauseAllEffects();
    audio.pauseBackgroundMusic();
    // Resuming the music must not release the paused effects, even though both were paused
    // together.
    audio.resumeBackgroundMusic();
    const uintmax_t pausedAt = bytes();
    waitForMoreAudio(2.0);
    AudioEngine::end();
    EXPECT_GT(amplitude("RMS", before + inFlight(), pausedAt - inFlight()), 0.15);
    EXPECT_EQ(amplitude("Maximum", pausedAt + inFlight()), 0.0);
}

TEST_F(DiskAudioTest, EightEffectsOverTheMusicNeverClip) {
    AudioEngine& audio = AudioEngine::getInstance();
    audio.setEffectsVolume(1.0f);
    audio.playBackgroundMusic("sfx/tune.mp3");
    waitForMoreAudio(0.5);
    const uintmax_t before = bytes();
    // Each a sine of 12000: together with the music nearly three times full scale.
    for (int i = 0; i < 8; ++i) ASSERT_NE(audio.playEffect("sfx/beep.wav", true), 0u);
    waitForMoreAudio(1.0);
    AudioEngine::end();
    // One 16-bit step is about 0.00003 of full scale, so the margin allows roughly three steps of
    // rounding.
    EXPECT_LE(amplitude("Maximum", before), engine::EffectMixer::kCeiling + 1e-4);
    EXPECT_GE(amplitude("Minimum", before), -engine::EffectMixer::kCeiling - 1e-4);
    // A single beep has an RMS near 0.26, so a value above 0.4 shows that the limiter still lets a
    // loud sum through.
    EXPECT_GT(amplitude("RMS", before + inFlight(), before + bytesFor(0.9)), 0.4) << "limited, not silenced";
}

TEST_F(DiskAudioTest, EffectsVolumeScalesTheOutput) {
    AudioEngine& audio = AudioEngine::getInstance();
    audio.setEffectsVolume(0.25f);
    const uintmax_t before = bytes();
    audio.playEffect("sfx/beep.wav", true);
    waitForMoreAudio(1.0);
    AudioEngine::end();
    const double rms = amplitude("RMS", before + inFlight(), before + bytesFor(0.9));
    // A quarter of 0.26 is 0.065, and 20 percent either way gives 0.052 to 0.078. Silence and full
    // volume both fall outside.
    EXPECT_GT(rms, 0.26 * 0.25 * 0.8);
    EXPECT_LT(rms, 0.26 * 0.25 * 1.2);
}

}  // namespace
