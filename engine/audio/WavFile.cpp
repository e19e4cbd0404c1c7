/*
 * Turns the bytes of a WAV file into 16-bit samples, and writes a stereo mix out as a WAV file.
 * Decoding is one pass over the chunks that ends at the first data chunk; a refusal hands back a
 * reason instead of a sound. Writing goes open, write as often as needed, then close: the sizes
 * are not known until the end, so open puts down a header with zero sizes and close goes back to
 * overwrite it. A failed write is remembered and reported by close.
 */
#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace engine {
namespace {

// The caller must have checked that four bytes exist at this offset. Going through uint8_t keeps a
// byte such as 0xAC from being sign-extended where char is signed: 44 AC 00 00 gives 44100.
uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

std::optional<PcmSound> fail(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

std::optional<PcmSound> decodeWav(const std::string& bytes, std::string* why) {
    if (bytes.empty()) return fail(why, "the file is empty");
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return fail(why, "not a WAV file");
    bool haveFormat = false;
    int channels = 0;
    size_t at = 12;
    // Chunks follow each other, each padded to an even length; sizes are checked against what is left
    // before they are used, so a lying size can neither overrun nor loop.
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const uint64_t size = le32(bytes, at + 4);
        const size_t body = at + 8;
        const uint64_t left = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || size > left) return fail(why, "its format chunk is cut short");
            uint16_t format = le16(bytes, body);
            // An extensible format chunk keeps the actual code in the first two bytes of its
            // sub-format field, 24 bytes into the body.
            if (format == kFormatExtensible && size >= 40) format = le16(bytes, body + 24);
            if (format != kFormatPcm) return fail(why, "compressed samples (plain PCM only)");
            channels = le16(bytes, body + 2);
            const uint32_t rate = le32(bytes, body + 4);
            const uint16_t bits = le16(bytes, body + 14);
            if (bits != 16) return fail(why, std::to_string(bits) + "-bit samples (16-bit only)");
            if (channels != 1 && channels != 2)
                return fail(why, std::to_string(channels) + " channels (one or two only)");
            if (rate != static_cast<uint32_t>(kMixRate))
                return fail(why, std::to_string(rate) + " Hz (" + std::to_string(kMixRate) + " only)");
            // From here on channels is 1 or 2, so the data branch never divides by zero.
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return fail(why, "its samples come before their format");
            if (size > left) return fail(why, "cut short in its data");
            const size_t frameBytes = 2 * static_cast<size_t>(channels);
            // A trailing partial frame is dropped: 10 bytes of stereo make 2 frames, so 4 samples,
            // and the last 2 bytes are left out.
            const size_t frames = static_cast<size_t>(size) / frameBytes;
            if (frames == 0) return fail(why, "it holds no samples");
            PcmSound sound;
            sound.channels = channels;
            sound.samples.resize(frames * static_cast<size_t>(channels));
            for (size_t i = 0; i < sound.samples.size(); ++i)
                sound.samples[i] = static_cast<int16_t>(le16(bytes, body + 2 * i));
            return sound;
        }
        if (size > left) break;
        // An odd size is followed by a pad byte: a 5-byte body starting at 20 puts the next chunk
        // at 26.
        at = body + static_cast<size_t>(size) + (size & 1);
    }
    return fail(why, haveFormat ? "it has no samples (no data chunk)" : "it has no format chunk");
}

// Closes the handle only. The sizes are filled in by close(), so a recording dropped without it
// keeps the zeros from open().
WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

namespace {

void put32(unsigned char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void header(unsigned char out[44], uint32_t dataBytes) {
    std::memcpy(out, "RIFF", 4);
    put32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    out[20] = 1, out[21] = 0;  // PCM
    out[22] = 2, out[23] = 0;  // stereo
    put32(out + 24, kMixRate);
    // Bytes per second, then bytes per frame: 2 channels of 2 bytes make 4, and 44100 frames make
    // 176400.
    put32(out + 28, kMixRate * 4);
    out[32] = 4, out[33] = 0;
    out[34] = 16, out[35] = 0;
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, dataBytes);
}

}  // namespace

bool WavWriter::open(const std::string& path, std::string* why) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    unsigned char head[44];
    header(head, 0);
    // A header that cannot be written does not fail open(): write() then does nothing and close()
    // returns false.
    failed_ = std::fwrite(head, 1, sizeof head, file_) != sizeof head;
    dataBytes_ = 0;
    return true;
}

void WavWriter::write(const int16_t* stereo, size_t frames) {
    if (!file_ || failed_) return;
    unsigned char buffer[4096];
    size_t done = 0;
    const size_t values = frames * 2;
    while (done < values) {
        // The buffer holds 2048 values, so 3000 frames (6000 values) go out as 2048, 2048 and
        // 1904.
        const size_t n = std::min(values - done, sizeof buffer / 2);
        for (size_t i = 0; i < n; ++i) {
            const auto v = static_cast<uint16_t>(stereo[done + i]);
            buffer[2 * i] = static_cast<unsigned char>(v);
            buffer[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
        if (std::fwrite(buffer, 1, 2 * n, file_) != 2 * n) failed_ = true;
        done += n;
    }
    dataBytes_ += 2 * values;
}

bool WavWriter::close(std::string* why) {
    if (!file_) return true;
    // A WAV file counts its bytes in 32 bits: a longer recording keeps its samples with the largest
    // size written, which players read to its end.
    const uint32_t size = dataBytes_ > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(dataBytes_);
    unsigned char head[44];
    header(head, size);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(head, 1, sizeof head, file_) != sizeof head)
        failed_ = true;
    // Buffered bytes may reach the disk only now, so a failing fclose counts as a failed write
    // too.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_ && why) *why = "the disk refused some of it (full?)";
    return !failed_;
}

}  // namespace engine
