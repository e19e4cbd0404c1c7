#pragma once
// The audio engine: one looping background music and short effects, on SDL2_mixer. With no audio
// device it falls back to a silent one (or to no device at all) and still tracks its state, so the
// game behaves the same with or without sound.
#include <string>

namespace engine {

class AudioEngine {
public:
    static AudioEngine& getInstance();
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

    // Returns an id for the playing effect, 0 when it could not be played.
    unsigned int playEffect(const std::string& name, bool loop = false);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    bool effectsPaused() const;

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
