/*
 * Tests sound effects from the bottom up: decoding WAV bytes, mixing voices into a stream, loading
 * and playing through the engine, and finally the built effect files themselves. The first two
 * stages run on data made in memory, without an engine or files; the engine stage writes its own
 * WAV files to a temporary folder and pulls the mix by hand with the device off. Mixer streams are
 * interleaved stereo, and mixInto adds to what the buffer already holds, so the tests refill or
 * clear it where that matters.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/EffectMixer.h"
#include "engine/audio/WavFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using engine::AudioEngine;
using engine::EffectMixer;
using engine::PcmSound;

namespace {

// Lowest byte first: 44100 is 0xAC44, so four bytes come out as 44 AC 00 00.
std::string le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

// A WAV file's bytes, its fields given so that each case can spoil one.
std::string wav(int channels, int rate, int bits, const std::vector<int16_t>& samples, uint16_t format = 1,
                const std::string& extra = "") {
    std::string data;
    for (int16_t s : samples) data += le(static_cast<uint16_t>(s), 2);
    // The byte rate and the frame size follow from the other fields: mono, 16 bits at 44100 gives
    // 88200 and 2. The samples stay 16-bit whatever the header says, so the 8-bit case differs in
    // its header alone.
    std::string fmt = le(format, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
                      le(channels * bits / 8, 2) + le(bits, 2);
    // The extension's 22 bytes are the valid bits (2), the channel mask (4) and the sub-format
    // (16), whose first two bytes say 1 for PCM. The other 14 are filler, so the decoder must
    // accept the file without checking them.
    if (format == 0xFFFE) fmt += le(22, 2) + le(bits, 2) + le(3, 4) + le(1, 2) + std::string(14, 'x');
    const std::string body =
        "WAVEfmt " + le(fmt.size(), 4) + fmt + extra + "data" + le(data.size(), 4) + data;
    return "RIFF" + le(body.size(), 4) + body;
}

TEST(WavFile, ReadsOurEffectsAndNamesWhatItRefuses) {
    const std::vector<int16_t> four = {0, 1000, -1000, 32767};
    const std::string good = wav(1, 44100, 16, four);
    // The good file is 52 bytes: 12 of RIFF header, 24 of format chunk, 8 of data header and 8 of
    // samples. Cutting 3 leaves 5 of the 8 sample bytes, and keeping 36 ends it right before the
    // data chunk. The LIST chunk has an odd size of 3, so a padding byte follows that the reader
    // must step over. A chunk size of 0xFFFFFFFF would wrap a 32-bit offset; it has to end in an
    // ordinary refusal.
    struct Case {
        const char* what;
        std::string bytes;
        int channels;       // 0: refused
        const char* error;  // the reason given
    } cases[] = {
        {"mono", good, 1, ""},
        {"stereo, a chunk before the data",
         wav(2, 44100, 16, four, 1, "LIST" + le(3, 4) + std::string("abc\0", 4)), 2, ""},
        {"extensible PCM", wav(1, 44100, 16, four, 0xFFFE), 1, ""},
        {"empty", "", 0, "the file is empty"},
        {"text", "this is no sound at all", 0, "not a WAV file"},
        {"8-bit", wav(1, 44100, 8, four), 0, "8-bit samples (16-bit only)"},
        {"48 kHz", wav(1, 48000, 16, four), 0, "48000 Hz (44100 only)"},
        {"three channels", wav(3, 44100, 16, {0, 0, 0}), 0, "3 channels (one or two only)"},
        {"compressed", wav(1, 44100, 16, four, 3), 0, "compressed samples (plain PCM only)"},
        {"cut in its data", good.substr(0, good.size() - 3), 0, "cut short in its data"},
        {"no samples", wav(1, 44100, 16, {}), 0, "it holds no samples"},
        {"no data chunk", good.substr(0, 36), 0, "it has no samples (no data chunk)"},
        {"a chunk that claims 4 GiB", "RIFF" + le(100, 4) + "WAVEjunk" + le(0xFFFFFFFF, 4) + "xx", 0,
         "it has no format chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const auto sound = engine::decodeWav(c.bytes, &why);
        if (!c.channels) {
            EXPECT_FALSE(sound);
            EXPECT_EQ(why, c.error);
            continue;
        }
        ASSERT_TRUE(sound) << why;
        EXPECT_EQ(sound->channels, c.channels);
        // The same four values are expected for stereo, where they are two interleaved frames.
        EXPECT_EQ(sound->samples, four);
    }
}

// A full-scale square wave: the loudest thing an effect can be.
std::shared_ptr<const PcmSound> square(size_t frames, int period = 100) {
    auto s = std::make_shared<PcmSound>();
    // With a period of 100 the first 50 samples are high and the next 50 low. A new square starts
    // high, so several started together add up from the first sample.
    for (size_t i = 0; i < frames; ++i) s->samples.push_back((i / (period / 2)) % 2 ? -32767 : 32767);
    return s;
}

int peakOf(const std::vector<int16_t>& v) {
    int p = 0;
    for (int16_t s : v) p = std::max(p, std::abs(int(s)));
    return p;
}

// "Music": a steady tone at half scale, as the device hands the stream to the effects.
std::vector<int16_t> music(int frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = static_cast<int16_t>(16000 * std::sin(i * 0.05));
    return out;
}

TEST(EffectMixer, EffectsAddToTheMusicAndEightAtOnceNeverClip) {
    EffectMixer mixer;
    mixer.setVolume(1.0f);
    const int n = 4410;
    // Nothing playing: the music goes through untouched.
    std::vector<int16_t> stream = music(n);
    mixer.mixInto(stream.data(), n);
    EXPECT_EQ(stream, music(n));

    // One quiet effect at half volume is added exactly.
    auto quiet = std::make_shared<PcmSound>();
    quiet->samples.assign(n, 2000);
    // 2000 at half volume is the 1000 expected on top of the music in both channels.
    mixer.setVolume(0.5f);
    mixer.play(quiet, false, 1);
    // The stream still holds the music that the first mix left untouched, so it needs no refill.
    mixer.mixInto(stream.data(), n);
    const std::vector<int16_t> base = music(n);
    for (size_t i = 0; i < stream.size(); ++i) ASSERT_NEAR(stream[i], base[i] + 1000, 1) << i;
    EXPECT_EQ(mixer.voices(), 0) << "an effect played to its end is let go";

    // Eight full-scale effects over the music, at full volume: the limiter holds the ceiling.
    mixer.setVolume(1.0f);
    // The periods run from 140 to 182, so the waves drift apart after a common start. That start
    // is the hardest moment: eight times full scale at once, with no quieter samples before it to
    // warn the limiter.
    for (unsigned id = 10; id < 18; ++id) mixer.play(square(n, 80 + 6 * id), false, id);
    stream = music(n);
    mixer.mixInto(stream.data(), n);
    EXPECT_LE(peakOf(stream), static_cast<int>(EffectMixer::kCeiling * 32768) + 1);
    EXPECT_GT(peakOf(stream), 25000) << "limited, not silenced";
    // Once they are over, the gain comes back and the music is untouched again.
    for (int round = 0; round < 10; ++round) {
        // Ten rounds of 4410 frames give the gain a second to recover; just the last round is
        // compared.
        stream = music(n);
        mixer.mixInto(stream.data(), n);
    }
    EXPECT_EQ(stream, music(n));
}

TEST(EffectMixer, HeldEffectsStaySilentWhileNewOnesPlayAndGoFirstWhenAllVoicesAreTaken) {
    EffectMixer mixer;
    auto tone = std::make_shared<PcmSound>();
    tone->samples.assign(44100, 1000);
    mixer.play(tone, true, 1);
    // The looped voice would sound for the whole test if it were not held, so the silence below is
    // the pause at work.
    mixer.pauseAll();
    std::vector<int16_t> stream(2 * 512);
    mixer.mixInto(stream.data(), 512);
    EXPECT_EQ(peakOf(stream), 0) << "a held effect is silent";
    mixer.play(tone, false, 2);
    mixer.mixInto(stream.data(), 512);
    // Two sounding voices would give 2000, so 1000 means the held one adds nothing.
    EXPECT_EQ(peakOf(stream), 1000) << "an effect played after the pause is heard, alone";
    EXPECT_EQ(mixer.lastOnset().id, 2u);
    // Onsets are counted in frames mixed so far: one call of 512 frames came before this effect.
    EXPECT_EQ(mixer.lastOnset().frame, 512u);

    // Fifteen more effects join the held one and number 2, which is one too many for 16 voices.
    // The last of them therefore takes the held voice's place.
    for (unsigned id = 3; id < 3 + EffectMixer::kVoices - 1; ++id) mixer.play(tone, true, id);
    ASSERT_EQ(mixer.voices(), EffectMixer::kVoices);
    mixer.resumeAll();  // were the held one still there, this would make it heard
    // Now that no voice is held, a further effect must still find room without raising the count.
    mixer.play(tone, true, 99);
    EXPECT_EQ(mixer.voices(), EffectMixer::kVoices);
    // mixInto adds to the buffer, so the earlier tone has to be cleared before the peak is
    // measured.
    std::fill(stream.begin(), stream.end(), 0);
    mixer.mixInto(stream.data(), 512);
    EXPECT_EQ(peakOf(stream), EffectMixer::kVoices * 1000) << "16 voices, not 17";
}

class EffectsEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeTempFolder("pemko-effects");
        fs::create_directories(dir / "sfx");
        auto& files = engine::FileUtils::getInstance();
        files.setResourceRoot(dir.string());
        files.setSearchPaths({""});
        engine::setLogSink([this](engine::LogPriority p, const std::string&, const std::string& m) {
            if (p == engine::LogPriority::Error) errors.push_back(m);
        });
        AudioEngine::setDeviceEnabled(false);
        // Closes any engine opened earlier, so that the test's first use starts with empty effects
        // memory and no device.
        AudioEngine::end();
    }
    void TearDown() override {
        AudioEngine::end();
        AudioEngine::setDeviceEnabled(true);
        engine::setLogSink({});
        // The folder goes last, after the engine that played from it has been closed.
        fs::remove_all(dir);
    }
    fs::path dir;
    std::vector<std::string> errors;
};

TEST_F(EffectsEngineTest, EffectsStayWithinTheirBudgetAndBadOnesAreNamedOnce) {
    // 0.9 MiB each: two fit in the 2 MiB, the third does not.
    const std::vector<int16_t> long_(9 * 1024 * 1024 / 20, 100);
    // 471859 samples of two bytes are 943718 bytes. Two files make about 1.8 MiB and a third would
    // make 2.7.
    for (const char* name : {"a", "b", "c"})
        std::ofstream(dir / "sfx" / (std::string(name) + ".wav")) << wav(1, 44100, 16, long_);
    std::ofstream(dir / "sfx/bad.wav") << "RIFF....WAVE";
    AudioEngine& audio = AudioEngine::getInstance();
    EXPECT_TRUE(audio.preloadEffect("sfx/a.wav"));
    EXPECT_TRUE(audio.preloadEffect("sfx/b.wav"));
    EXPECT_FALSE(audio.preloadEffect("sfx/c.wav"));
    // Playing an effect that did not fit is refused as well, and without a second error line.
    EXPECT_EQ(audio.playEffect("sfx/c.wav"), 0u);
    EXPECT_NE(audio.playEffect("sfx/a.wav"), 0u) << "a loaded effect plays from memory";
    EXPECT_FALSE(audio.preloadEffect("sfx/bad.wav"));
    EXPECT_EQ(audio.playEffect("sfx/bad.wav"), 0u);
    EXPECT_LE(audio.effectsMemory(), AudioEngine::kEffectsBudget);
    // Four calls were refused, two for each file, but a file is named once.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "effect " + (dir / "sfx/c.wav").string() +
                             " is not loaded: the effects would take more than their 2 MiB");
    EXPECT_EQ(errors[1],
              "effect " + (dir / "sfx/bad.wav").string() + " is unreadable: it has no format chunk");
}

TEST_F(EffectsEngineTest, WithoutADeviceTheMixIsPulledFrameByFrame) {
    std::vector<int16_t> samples(1000, 3000);
    std::ofstream(dir / "sfx/t.wav") << wav(1, 44100, 16, samples);
    AudioEngine& audio = AudioEngine::getInstance();
    audio.setEffectsVolume(0.5f);
    std::vector<int16_t> frame(2 * 735);
    // A silent frame goes first, so the onset below must be 735; an onset of 0 could not be told
    // from one that was not counted.
    audio.mixWithoutDevice(frame.data(), 735);
    EXPECT_EQ(peakOf(frame), 0);
    audio.playEffect("sfx/t.wav");
    audio.mixWithoutDevice(frame.data(), 735);
    EXPECT_EQ(frame[0], 1500);
    // The right channel of the frame's last sample, which shows that a mono effect fills both
    // channels to the end.
    EXPECT_EQ(frame[2 * 734 + 1], 1500);
    // The buffer still holds 1500 everywhere. The zero expected below therefore also shows that
    // this call overwrites the frame, where mixInto would add to it.
    audio.mixWithoutDevice(frame.data(), 735);
    // 735 of the 1000 samples went into the frame before, so 265 are left, at positions 0 to 264.
    EXPECT_EQ(frame[2 * 264], 1500) << "the effect's last sample";
    EXPECT_EQ(frame[2 * 265], 0);
    EXPECT_EQ(audio.effectMixer().lastOnset().frame, 735u);
}

// ---- the game's effects as built -------------------------------------------------------------

struct BuiltEffect {
    std::string name;
    PcmSound sound;
};

std::vector<BuiltEffect> builtEffects() {
    std::vector<BuiltEffect> out;
    for (const auto& entry : fs::directory_iterator(fs::path(PEMKO_RES_ROOT) / "gfx/sfx")) {
        if (entry.path().extension() != ".wav") continue;
        std::string why;
        auto sound =
            engine::decodeWav(engine::FileUtils::readWholeFile(entry.path().string()).value_or(""), &why);
        EXPECT_TRUE(sound) << entry.path() << ": " << why;
        // A file that cannot be decoded has already failed the check above; it is left out so that
        // the others are still examined.
        if (sound) out.push_back({entry.path().filename().string(), std::move(*sound)});
    }
    // A directory is listed in no fixed order; sorting by name keeps the order of failures the
    // same from run to run.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

// The RMS of the loudest 50 ms, in dB: what a short sound is heard by.
double loudnessDb(const PcmSound& s) {
    // 50 ms at 44100 Hz is 2205 samples. A shorter sound is measured over its whole length.
    const size_t window = std::min<size_t>(s.frames(), 2205);
    double best = 0, sum = 0;
    for (size_t i = 0; i < s.frames(); ++i) {
        const double v = s.samples[i] / 32767.0;
        sum += v * v;
        // The sum slides along: the newest square is added and the one that left the window is
        // taken off, so each sample is visited once as it enters and once as it leaves.
        if (i >= window) {
            const double old = s.samples[i - window] / 32767.0;
            sum -= old * old;
        }
        // Nothing is compared until the window is full, as a partial sum divided by the whole
        // window would read too low.
        if (i + 1 >= window) best = std::max(best, sum / window);
    }
    // The value is a mean square, so the factor is 10 and no root is needed. A constant half scale
    // gives 0.25, about -6 dB.
    return 10 * std::log10(best);
}

TEST(GameEffects, OneLoudnessNoClipNoClickAndTogetherWithinTheirBudget) {
    const std::vector<BuiltEffect> effects = builtEffects();
    ASSERT_GE(effects.size(), 22u);
    // The lowest starts at the top of the scale and the highest far below any audible sound, so
    // the first effect replaces both.
    double lowest = 0, highest = -100;
    size_t bytes = 0, short_ = 0;
    for (const BuiltEffect& e : effects) {
        SCOPED_TRACE(e.name);
        const PcmSound& s = e.sound;
        EXPECT_EQ(s.channels, 1);
        const double loud = loudnessDb(s);
        lowest = std::min(lowest, loud);
        highest = std::max(highest, loud);
        // One dB below full scale is 32767 times 0.8913, rounded to 29204.
        EXPECT_LE(peakOf(s.samples), 29204) << "peak above -1 dBFS";
        // No click: both ends are silent and the first and last 2 ms only ramp.
        const size_t ramp = 88;
        // The start and end ramps must not overlap, and the indexing from both ends below needs
        // that many samples.
        ASSERT_GT(s.frames(), 2 * ramp);
        for (size_t i = 0; i < ramp; ++i) {
            // The bound grows by about 372 a sample: 372 at the first, half scale at the 44th,
            // full scale at the 88th.
            const double bound = 32767.0 * (i + 1) / ramp;
            ASSERT_LE(std::abs(s.samples[i]), bound) << "start, sample " << i;
            ASSERT_LE(std::abs(s.samples[s.frames() - 1 - i]), bound) << "end, sample " << i;
        }
        // Stricter than the ramp, which would still let the first sample be as high as 372.
        EXPECT_EQ(s.samples.front(), 0);
        EXPECT_EQ(s.samples.back(), 0);
        EXPECT_LT(s.frames(), 44100u) << "an effect is short";
        // 0.4 s is 17640 frames; the comparison adds 1 for each effect below that.
        short_ += s.frames() < 0.4 * 44100;
        bytes += s.bytes();
    }
    // The level is compared between the loudest and the quietest effect, so one file that is out
    // of line fails the whole set.
    EXPECT_LE(highest - lowest, 4.0) << "loudness from " << lowest << " to " << highest << " dB";
    EXPECT_GT(short_, effects.size() / 2) << "most effects are under 0.4 s";
    EXPECT_LE(bytes, AudioEngine::kEffectsBudget);
}

}  // namespace
