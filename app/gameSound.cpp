/*
 * Turns game events into sounds. A SoundEvent's number is its row in the effects table; play()
 * takes the file from that row once the switches and the pause state in gameData allow it. Music
 * goes straight to the audio engine with no such test. gameData::setSound() sets bSound, starts
 * the music and preloads the effects.
 */
#include "app/gameSound.h"

#include <cstdio>

#include "app/gameData.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"

bool gameSound::bMusic = true;
bool gameSound::bSound = true;
const char* const gameSound::pref = "sfx/";

namespace {

// The game's effects: one row per event, in the order of SoundEvent. The sounds are made by our
// chiptune generator from res/music/effects/FILE.score.
const gameSound::Effect kEffects[] = {
    {SoundEvent::Jump, "jump", "jump.wav", false},
    {SoundEvent::LongJump, "long jump", "longjump.wav", false},
    {SoundEvent::Land, "land", "land.wav", false},
    {SoundEvent::Coin, "coin", "coin.wav", false},
    {SoundEvent::Star, "star", "star.wav", false},
    {SoundEvent::BulletPickup, "bullet", "bullet.wav", false},
    {SoundEvent::Shoot, "shoot", "shoot.wav", false},
    {SoundEvent::EnemyStomped, "enemy stomped", "stomp.wav", false},
    {SoundEvent::EnemyShot, "enemy shot", "enemyshot.wav", false},
    {SoundEvent::HeroHurt, "hero hurt", "hurt.wav", false},
    {SoundEvent::Checkpoint, "checkpoint", "checkpoint.wav", false},
    {SoundEvent::HiddenBlock, "hidden block", "block.wav", false},
    {SoundEvent::RewardAppears, "reward", "reward.wav", false},
    {SoundEvent::BirdMounted, "bird", "bird.wav", false},
    {SoundEvent::ClockTick, "tick", "tick.wav", false},
    // The end of a level is heard as its dialog opens over the stopped level.
    {SoundEvent::LevelComplete, "level complete", "complete.wav", true},
    {SoundEvent::LevelFailed, "level failed", "failed.wav", true},
    {SoundEvent::TimeUp, "time up", "timeup.wav", true},
    {SoundEvent::ButtonPress, "button", "button.wav", true},
    {SoundEvent::DialogOpens, "dialog", "dialog.wav", true},
    {SoundEvent::CoinsCredited, "coins credited", "credit.wav", true},
    {SoundEvent::BulletBought, "bullet bought", "buy.wav", true},
};
constexpr size_t kEffectCount = sizeof kEffects / sizeof kEffects[0];
// BulletBought is the last event, number 21, so there must be 22 rows. An event added after it has
// to be named here instead. Only the count is checked; the row order must be kept by hand because
// effectFor() indexes by it.
static_assert(static_cast<size_t>(SoundEvent::BulletBought) + 1 == kEffectCount, "one row per event");

}  // namespace

std::string gameSound::backgroundMusicPath() {
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", pref, "soli.mp3");
    return path;
}

// Tests no switch itself; gameData checks music, bMusic and bSound before calling.
void gameSound::playBackgroundMusic() {
    engine::AudioEngine::getInstance().playBackgroundMusic(backgroundMusicPath(), true);
}

void gameSound::stopBackgroundMusic() {
    engine::AudioEngine::getInstance().stopBackgroundMusic();
}

// COUNT must not be null. The table is static, so the pointer stays valid for the life of the
// process.
const gameSound::Effect* gameSound::effects(size_t* count) {
    *count = kEffectCount;
    return kEffects;
}

const gameSound::Effect& gameSound::effectFor(SoundEvent event) {
    return kEffects[static_cast<size_t>(event)];
}

std::string gameSound::effectPath(SoundEvent event) {
    return std::string(pref) + effectFor(event).file;
}

unsigned gameSound::play(SoundEvent event) {
    // With sound off the audio engine is shut down; asking it anything would open it again.
    if (!bSound) return 0;
    gameData* data = gameData::getData();
    const Effect& effect = effectFor(event);
    if (!data->soundeffect || !data->bActive) return 0;
    // While the level is paused, Coin is dropped and LevelComplete is heard, as their rows say.
    if (data->bPaused && !effect.dialogSound) return 0;
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    // Compared at play time, so a change to effectvol is heard from the next effect on.
    if (audio.getEffectsVolume() != data->effectvol) audio.setEffectsVolume(data->effectvol);
    const unsigned id = audio.playEffect(effectPath(event));
    // An id of 0 means the engine played nothing, so nothing is logged.
    if (id)
        PK_LOGD("Sound", "%s, frame %llu", effect.name,
                static_cast<unsigned long long>(engine::Director::getInstance()->getTotalFrames() + 1));
    return id;
}

void gameSound::preloadEffects() {
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    // Builds the same path as effectPath(), so that play() asks the engine for the very name that
    // was preloaded.
    for (const Effect& effect : kEffects) audio.preloadEffect(std::string(pref) + effect.file);
}
