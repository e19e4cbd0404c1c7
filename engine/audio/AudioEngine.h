#pragma once
// The audio engine: one looping background music on SDL2_mixer, and short effects, decoded once into
// memory and mixed over the music by our own mixer (EffectMixer: a limiter keeps any pile of them
// from clipping). The device takes 512 frames a buffer (11.6 ms at 44.1 kHz), so an effect played
// during a frame sounds at the next buffer. With no audio device it falls back to a silent one (or
// to no device at all) and still tracks its state, so the game behaves the same with or without
// sound; without a device the caller may pull the effects' mix frame by frame (mixWithoutDevice), as
// a headless run does to record it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class EffectMixer;

class AudioEngine {
public:
    // Frames per device buffer, and the budget of all decoded effects together.
    static constexpr int kBufferFrames = 512;
    static constexpr size_t kEffectsBudget = 2u << 20;

    static AudioEngine& getInstance();
    // The engine if it exists, else null (never opens it).
    static AudioEngine* existing();
    // Full shut-down: music and effects stop and are released; the next use opens the device again.
    static void end();

    void playBackgroundMusic(const std::string& name, bool loop = true);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    bool isBackgroundMusicPaused() const;
    const std::string& currentMusic() const;

    float getBackgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);  // 0 to 1
    float getEffectsVolume() const;
    void setEffectsVolume(float volume);  // 0 to 1

    // Decodes an effect into memory ahead of its first play; false (logged once) when it is missing,
    // unreadable or would take the effects past kEffectsBudget.
    bool preloadEffect(const std::string& name);
    // Returns an id for the playing effect, 0 when it could not be played.
    unsigned int playEffect(const std::string& name, bool loop = false);
    // Holds the effects playing now; resumeAllEffects lets them go on. Effects played after a pause
    // play: the held ones belong to a moment that is gone.
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    bool effectsPaused() const;
    // Bytes of decoded effects held.
    size_t effectsMemory() const;
    const EffectMixer& effectMixer() const;

    // Without a device: writes the next FRAMES frames of the effects' mix (interleaved 16-bit
    // stereo) to OUT. With a device the device's thread pulls the mix instead, and this writes
    // silence.
    void mixWithoutDevice(int16_t* out, int frames);

    // Whether a real (or the dummy/disk) audio device is open.
    bool hasDevice() const;
    // The SDL audio driver in use ("alsa", "dummy", "disk", ...), empty with no device.
    const std::string& audioDriver() const;
    // Seconds into the current music as the mixer has played it; -1 when unknown (no device, no
    // music, or a format that cannot tell).
    double getBackgroundMusicPosition() const;

    // With false, the engine never opens an audio device (the headless backend): every call still
    // tracks its state. Takes effect when the engine is next created (after end()).
    static void setDeviceEnabled(bool enabled);

private:
    AudioEngine();
    ~AudioEngine();
    struct State;
    State* state_;
};

}  // namespace engine
