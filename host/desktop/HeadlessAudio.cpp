#include "host/desktop/HeadlessAudio.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioEngine.h"

namespace desktop {

bool HeadlessAudio::open(const std::string& path) {
    path_ = path;
    std::string why;
    if (!writer_.open(path, &why)) {
        error_ = "cannot write the sound to " + path + ": " + why;
        return false;
    }
    return true;
}

void HeadlessAudio::frameEnded(int64_t frame) {
    // Samples are counted from the start, so that frames of a rate that does not divide 44100 add up
    // to the run's length instead of drifting.
    const auto until =
        static_cast<int64_t>(std::llround(static_cast<double>(frame + 1) * dt_ * engine::kMixRate));
    const int frames = static_cast<int>(std::max<int64_t>(0, until - samplesDone_));
    samplesDone_ = std::max(samplesDone_, until);
    buffer_.assign(2 * static_cast<size_t>(frames), 0);
    // With sound off the engine is shut down: silence, and the engine is left closed.
    if (engine::AudioEngine* audio = engine::AudioEngine::existing())
        audio->mixWithoutDevice(buffer_.data(), frames);
    if (writer_.isOpen()) writer_.write(buffer_.data(), static_cast<size_t>(frames));
}

bool HeadlessAudio::finish() {
    std::string why;
    if (!writer_.close(&why)) {
        error_ = "cannot write the sound to " + path_ + ": " + why;
        return false;
    }
    return true;
}

}  // namespace desktop
