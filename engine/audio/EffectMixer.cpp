#include "engine/audio/EffectMixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

void EffectMixer::play(std::shared_ptr<const PcmSound> sound, bool loop, unsigned id) {
    if (!sound || sound->frames() == 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (static_cast<int>(voices_.size()) >= kVoices) {
        // A held effect will not be heard again: it goes first, else the one playing longest.
        auto victim = std::min_element(voices_.begin(), voices_.end(), [](const Voice& a, const Voice& b) {
            return a.held != b.held ? a.held : a.order < b.order;
        });
        voices_.erase(victim);
    }
    Voice voice;
    voice.sound = std::move(sound);
    voice.loop = loop;
    voice.id = id;
    voice.order = ++order_;
    voices_.push_back(std::move(voice));
}

void EffectMixer::pauseAll() {
    std::lock_guard<std::mutex> guard(lock_);
    for (Voice& v : voices_) v.held = true;
}

void EffectMixer::resumeAll() {
    std::lock_guard<std::mutex> guard(lock_);
    for (Voice& v : voices_) v.held = false;
}

void EffectMixer::stopAll() {
    std::lock_guard<std::mutex> guard(lock_);
    voices_.clear();
}

void EffectMixer::setVolume(float volume) {
    std::lock_guard<std::mutex> guard(lock_);
    volume_ = volume;
}

int EffectMixer::voices() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(voices_.size());
}

EffectMixer::Onset EffectMixer::lastOnset() const {
    std::lock_guard<std::mutex> guard(lock_);
    return onset_;
}

uint64_t EffectMixer::framesMixed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return framesMixed_;
}

void EffectMixer::mixInto(int16_t* stereo, int frames) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t first = framesMixed_;
    framesMixed_ += static_cast<uint64_t>(std::max(frames, 0));
    const bool anyPlaying =
        std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.held; });
    if (frames <= 0 || (!anyPlaying && reduction_ == 0.0f)) return;

    const size_t n = static_cast<size_t>(frames);
    scratch_.assign(2 * n, 0.0f);
    for (size_t i = 0; i < 2 * n; ++i) scratch_[i] = stereo[i] / 32768.0f;
    const float scale = volume_ / 32768.0f;
    for (Voice& v : voices_) {
        if (v.held) continue;
        if (!v.started) {
            v.started = true;
            onset_ = {v.id, first, std::chrono::steady_clock::now()};
        }
        const PcmSound& s = *v.sound;
        const size_t length = s.frames();
        for (size_t i = 0; i < n; ++i) {
            if (v.position >= length) {
                if (!v.loop) break;
                v.position = 0;
            }
            const size_t at = v.position * static_cast<size_t>(s.channels);
            const float left = s.samples[at] * scale;
            const float right = s.channels == 2 ? s.samples[at + 1] * scale : left;
            scratch_[2 * i] += left;
            scratch_[2 * i + 1] += right;
            ++v.position;
        }
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return !v.loop && v.position >= v.sound->frames(); }),
                  voices_.end());

    // A peak limiter without look-ahead: the gain drops at once to what keeps this frame under the
    // ceiling, and comes back smoothly, so a pile of effects ducks the mix for a moment instead of
    // clipping it.
    // The reduction (1 - gain) is what decays: near a gain of 1 its steps would vanish in a float.
    const float keep = std::exp(-1.0f / (kReleaseSeconds * kMixRate));
    for (size_t i = 0; i < n; ++i) {
        const float peak = std::max(std::fabs(scratch_[2 * i]), std::fabs(scratch_[2 * i + 1]));
        const float needed = peak > kCeiling ? 1.0f - kCeiling / peak : 0.0f;
        reduction_ = std::max(needed, reduction_ * keep);
        if (reduction_ < 1e-5f) reduction_ = 0.0f;  // under a tenth of a 16-bit step at full scale
        const float gain = 1.0f - reduction_;
        for (int c = 0; c < 2; ++c) {
            const float v = scratch_[2 * i + c] * gain * 32768.0f;
            stereo[2 * i + c] = static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
        }
    }
}

}  // namespace engine
