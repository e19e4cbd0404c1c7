#pragma once
// The sound of a headless run: with no device, the effects' mix is pulled here after every frame, one
// frame's samples at a time, so effects play out in game time; with --audio-out it is written to a
// WAV file, where an effect played during frame N (counting from 1) starts at sample
// round((N - 1) * dt * 44100).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/WavFile.h"

namespace desktop {

class HeadlessAudio {
public:
    explicit HeadlessAudio(double dt) : dt_(dt) {}
    // Starts writing the mix to PATH; false with error() set when the file cannot be made.
    bool open(const std::string& path);
    // After frame FRAME (from 0): mixes its samples.
    void frameEnded(int64_t frame);
    // Completes the file; false with error() set when not all of it could be written.
    bool finish();
    const std::string& error() const { return error_; }

private:
    double dt_;
    int64_t samplesDone_ = 0;
    std::vector<int16_t> buffer_;
    engine::WavWriter writer_;
    std::string path_;
    std::string error_;
};

}  // namespace desktop
