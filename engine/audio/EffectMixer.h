#pragma once
// The effects' own mixer: plays decoded effects over whatever the stream already holds (the music)
// and limits the sum, so that any number of effects at once never clips. The audio device's thread
// calls mixInto; everything else comes from the main thread; one lock keeps them apart, held only for
// the few microseconds of a call.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/WavFile.h"

namespace engine {

class EffectMixer {
public:
    // More than this at once and the oldest (a held one first) makes way.
    static constexpr int kVoices = 16;
    // The limiter's ceiling, a decibel under full scale (-1 dBFS), and how soon it lets go.
    static constexpr float kCeiling = 0.8913f;
    static constexpr float kReleaseSeconds = 0.08f;

    void play(std::shared_ptr<const PcmSound> sound, bool loop, unsigned id);
    // Holds the effects playing now; effects started afterwards play.
    void pauseAll();
    void resumeAll();
    void stopAll();
    void setVolume(float volume);
    int voices() const;

    // Adds the playing effects to FRAMES frames of interleaved 16-bit stereo and limits the sum to
    // the ceiling. With nothing playing (and the limiter at rest) the stream is left as it is.
    void mixInto(int16_t* stereo, int frames);

    // The id of the last effect that began to sound, the stream frame of its first sample (frames
    // counted over every mixInto call), and when it was mixed; id 0 before any.
    struct Onset {
        unsigned id = 0;
        uint64_t frame = 0;
        std::chrono::steady_clock::time_point mixedAt;
    };
    Onset lastOnset() const;
    uint64_t framesMixed() const;

private:
    struct Voice {
        std::shared_ptr<const PcmSound> sound;
        size_t position = 0;
        bool loop = false;
        bool held = false;
        bool started = false;
        unsigned id = 0;
        uint64_t order = 0;
    };
    mutable std::mutex lock_;
    std::vector<Voice> voices_;
    std::vector<float> scratch_;
    float volume_ = 1.0f;
    float reduction_ = 0.0f;  // the limiter's present gain is 1 - reduction_
    uint64_t order_ = 0;
    uint64_t framesMixed_ = 0;
    Onset onset_;
};

}  // namespace engine
