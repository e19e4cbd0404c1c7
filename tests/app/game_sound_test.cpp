// The effects table and the rules of when an effect is heard, on the headless audio engine, whose mix
// the tests pull frame by frame as a headless run records it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/gameData.h"
#include "app/gameSound.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/WavFile.h"
#include "engine/base/FileUtils.h"
#include "entry/GameApp.h"
#include "tests/app/TestData.h"

namespace {

using engine::AudioEngine;

// 44100 samples a second divided by 60 frames is exactly 735, counted per channel, so a stereo
// buffer for one frame holds 1470 values.
constexpr int kFrame = 735;  // samples of a 1/60 s frame

// With the device off, the mix moves on only when a test calls nextFrame, so sample positions are
// exact. The settings and the engine outlive a single test; SetUp therefore writes each flag the
// tests rely on, and TearDown puts the switches back before it closes the engine.
class GameSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = engine::FileUtils::getInstance();
        files.setResourceRoot(PEMKO_RES_ROOT);
        files.setSearchPaths({"gfx"});
        AudioEngine::setDeviceEnabled(false);
        // Closing comes after the switch, so that the next use opens the engine afresh without a
        // device.
        AudioEngine::end();
        data = gameData::getData();
        // Sound is turned on after the engine was closed, because the first test expects this call
        // to have put the effects into memory.
        data->setSound(true);
        data->soundeffect = true;
        data->bActive = true;
        data->bPaused = false;
        // Half volume makes the expected mix easy to state: each decoded sample times 0.5.
        data->effectvol = 0.5f;
    }
    void TearDown() override {
        data->setSound(true);
        data->bPaused = false;
        data->bActive = true;
        AudioEngine::end();
        AudioEngine::setDeviceEnabled(true);
    }
    // The next frame of the mix, left channel; silence when the engine is shut down.
    std::vector<int16_t> nextFrame() {
        std::vector<int16_t> stereo(2 * kFrame, 0);
        // It asks for the existing engine and does not use getInstance, which would open one and
        // spoil the checks that audio stays shut after sound is turned off.
        if (AudioEngine* audio = AudioEngine::existing()) audio->mixWithoutDevice(stereo.data(), kFrame);
        std::vector<int16_t> left(kFrame);
        for (int i = 0; i < kFrame; ++i) left[i] = stereo[2 * i];
        return left;
    }
    static int peak(const std::vector<int16_t>& v) {
        int p = 0;
        for (int16_t s : v) p = std::max(p, std::abs(int(s)));
        return p;
    }
    // Decodes the effect's file apart from the engine, as the reference to compare the mix with. A
    // file that fails to decode is reported here and gives an empty sound.
    static engine::PcmSound decoded(SoundEvent event) {
        const std::string path =
            engine::FileUtils::getInstance().fullPathForFilename(gameSound::effectPath(event));
        std::string why;
        auto sound = engine::decodeWav(engine::FileUtils::readWholeFile(path).value_or(""), &why);
        EXPECT_TRUE(sound) << path << ": " << why;
        return sound.value_or(engine::PcmSound{});
    }
    TempStore store;
    gameData* data = nullptr;
};

TEST_F(GameSoundTest, EveryEventHasItsOwnEffectDecodedAtStartAndHeardFromTheFrameItHappens) {
    size_t count = 0;
    const gameSound::Effect* table = gameSound::effects(&count);
    // Sound on decoded every effect: none is read from a file during play.
    const size_t memory = AudioEngine::getInstance().effectsMemory();
    EXPECT_GT(memory, 0u);
    EXPECT_LE(memory, AudioEngine::kEffectsBudget);
    std::set<std::string> files;
    for (size_t i = 0; i < count; ++i) {
        const SoundEvent event = table[i].event;
        SCOPED_TRACE(table[i].name);
        // Comparing addresses shows that the lookup leads back to this very row; two rows for one
        // event could not both pass.
        EXPECT_EQ(&gameSound::effectFor(event), &table[i]);
        EXPECT_TRUE(files.insert(table[i].file).second) << "each event sounds its own way";
        nextFrame();  // a frame before the event stays as it was
        ASSERT_NE(gameSound::play(event), 0u);
        EXPECT_EQ(AudioEngine::getInstance().effectsMemory(), memory);
        const engine::PcmSound sound = decoded(event);
        const std::vector<int16_t> heard = nextFrame();
        // Effects shorter than a frame are compared up to their own end. The tolerance of 1 leaves
        // the rounding open: 1001 at half volume may be heard as 500 or 501.
        for (int k = 0; k < kFrame && k < static_cast<int>(sound.frames()); ++k)
            ASSERT_NEAR(heard[k], sound.samples[k] * 0.5, 1) << "sample " << k;
        AudioEngine::getInstance().stopAllEffects();
    }
    EXPECT_EQ(count, 22u);
}

TEST_F(GameSoundTest, EffectsAreHeardOnlyWithSoundOnInTheForegroundAndDuringADialogOnlyItsOwn) {
    // Each row sets all three flags, so its result does not depend on the row before it.
    struct Case {
        const char* what;
        bool soundeffect, active, paused;
        SoundEvent event;
        bool heard;
    } cases[] = {
        {"playing", true, true, false, SoundEvent::Jump, true},
        {"the stored effects switch off", false, true, false, SoundEvent::Jump, false},
        {"in the background", true, false, false, SoundEvent::Coin, false},
        {"a dialog pauses the level: play is silent", true, true, true, SoundEvent::Coin, false},
        {"... and the clock's tick too", true, true, true, SoundEvent::ClockTick, false},
        {"... the dialog's own sounds are heard", true, true, true, SoundEvent::DialogOpens, true},
        {"... and its buttons", true, true, true, SoundEvent::ButtonPress, true},
        {"... and the coins it credits", true, true, true, SoundEvent::CoinsCredited, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data->soundeffect = c.soundeffect;
        data->bActive = c.active;
        data->bPaused = c.paused;
        // The returned id and the mix are checked separately: a refused effect must give 0 and
        // also leave the frame silent.
        EXPECT_EQ(gameSound::play(c.event) != 0, c.heard);
        EXPECT_EQ(peak(nextFrame()) > 0, c.heard);
        AudioEngine::getInstance().stopAllEffects();
    }
}

TEST_F(GameSoundTest, TheStoredEffectsVolumeApplies) {
    const engine::PcmSound star = decoded(SoundEvent::Star);
    const int full = peak(std::vector<int16_t>(star.samples.begin(), star.samples.begin() + kFrame));
    // The volume is written straight into the stored setting with no call to the engine, so play
    // has to pick it up for each effect.
    for (float volume : {0.25f, 1.0f, 0.0f}) {
        data->effectvol = volume;
        gameSound::play(SoundEvent::Star);
        EXPECT_NEAR(peak(nextFrame()), full * volume, 1.5) << volume;
        AudioEngine::getInstance().stopAllEffects();
    }
}

TEST_F(GameSoundTest, TurningSoundOffStopsTheEffectsAndKeepsTheAudioShut) {
    gameSound::play(SoundEvent::LevelComplete);  // 0.8 s: still going after one frame
    ASSERT_GT(peak(nextFrame()), 0);
    data->setSound(false);
    EXPECT_EQ(AudioEngine::existing(), nullptr);
    EXPECT_EQ(gameSound::play(SoundEvent::ButtonPress), 0u);
    EXPECT_EQ(AudioEngine::existing(), nullptr)
        << "an effect asked for with sound off opened the audio again";
    data->setSound(true);
    EXPECT_EQ(peak(nextFrame()), 0) << "the stopped effect does not come back";
    EXPECT_NE(gameSound::play(SoundEvent::ButtonPress), 0u);
    EXPECT_GT(peak(nextFrame()), 0);
}

TEST_F(GameSoundTest, AnEffectPausedInTheBackgroundIsNotResumedButLaterOnesPlay) {
    GameApp app;
    gameSound::play(SoundEvent::LevelFailed);  // 0.7 s
    ASSERT_GT(peak(nextFrame()), 0);
    app.applicationDidEnterBackground();
    // 0.7 s is 42 frames and one has been pulled, so silence here comes from the pause and not
    // from the effect's end.
    EXPECT_EQ(peak(nextFrame()), 0);
    EXPECT_EQ(gameSound::play(SoundEvent::Coin), 0u) << "nothing plays in the background";
    app.applicationWillEnterForeground();
    EXPECT_EQ(peak(nextFrame()), 0) << "the held effect stays silent";
    EXPECT_NE(gameSound::play(SoundEvent::Coin), 0u);
    // The coin is heard although the older effect is still held: the pause belongs to the effects
    // that were playing, not to later ones.
    EXPECT_GT(peak(nextFrame()), 0);
}

}  // namespace
