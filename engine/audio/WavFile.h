#pragma once
// Sound effects as the game keeps them: 16-bit PCM at the mixer's rate, read from WAV files, and a
// WAV writer for a recorded mix.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The one rate of effects and of the mix (the device is opened at it; SDL converts if it must).
inline constexpr int kMixRate = 44100;

struct PcmSound {
    int channels = 1;              // 1 or 2
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
    size_t bytes() const { return samples.size() * sizeof(int16_t); }
};

// Reads a WAV file's bytes: RIFF/WAVE with uncompressed 16-bit PCM (or WAVE_FORMAT_EXTENSIBLE holding
// it), one or two channels, at kMixRate; other chunks are skipped. Anything else gives nothing and
// says why: "not a WAV file", "8-bit samples (16-bit only)", "48000 Hz (44100 only)", "cut short
// in its data", ...
std::optional<PcmSound> decodeWav(const std::string& bytes, std::string* why);

// Writes 16-bit stereo at kMixRate as it comes; the sizes in the header are filled in by close().
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    bool open(const std::string& path, std::string* why);
    bool isOpen() const { return file_ != nullptr; }
    void write(const int16_t* stereo, size_t frames);
    // Completes the header; false (with the reason) when something could not be written.
    bool close(std::string* why);

private:
    std::FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

}  // namespace engine
