#include "engine/audio/MusicFile.h"

#include <cstdint>

namespace engine {
namespace {

struct FrameHeader {
    int version = 0;  // the header's code: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;    // 1, 2 or 3
    int sampleRate = 0;
    bool mono = false;
    size_t length = 0;  // bytes, header included
};

// The frame header at h (4 bytes), or false when they are none. The free format (bit-rate index 0)
// counts as none: its frames carry no length, so the walk cannot step over them.
bool readFrameHeader(const unsigned char* h, FrameHeader& out) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const int version = (h[1] >> 3) & 3, layerCode = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layerCode == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    static const int kBitrates[2][3][15] = {
        // MPEG-1, layers I, II, III (kbit/s)
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        // MPEG-2 and 2.5
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    out.version = version;
    out.layer = 4 - layerCode;
    out.sampleRate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    out.mono = (h[3] >> 6) == 3;
    const long bitrate = kBitrates[mpeg1 ? 0 : 1][out.layer - 1][bitrateIndex] * 1000L;
    if (out.layer == 1)
        out.length = static_cast<size_t>((12 * bitrate / out.sampleRate + padding) * 4);
    else if (out.layer == 3 && !mpeg1)
        out.length = static_cast<size_t>(72 * bitrate / out.sampleRate + padding);
    else
        out.length = static_cast<size_t>(144 * bitrate / out.sampleRate + padding);
    return true;
}

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

MusicFileCheck truncated(std::string detail) {
    return {MusicFileCheck::Verdict::Truncated, std::move(detail)};
}

}  // namespace

MusicFileCheck checkMusicFile(const std::string& bytes) {
    if (bytes.empty()) return {MusicFileCheck::Verdict::Empty, {}};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t pos = 0;

    // ID3v2 tags before the frames: "ID3", version, flags, a 28-bit size (7 bits a byte), a footer flag.
    bool tagged = false;
    while (size - pos >= 3 && bytes.compare(pos, 3, "ID3") == 0) {
        if (size - pos < 10) return truncated("it ends inside its ID3 tag");
        const unsigned char* t = data + pos;
        if ((t[6] | t[7] | t[8] | t[9]) & 0x80) break;  // no tag after all
        const size_t length = 10 +
                              ((size_t(t[6]) << 21) | (size_t(t[7]) << 14) | (size_t(t[8]) << 7) | t[9]) +
                              ((t[5] & 0x10) ? 10 : 0);
        if (length > size - pos)
            return truncated("its ID3 tag needs " + std::to_string(length) + " bytes, " +
                             std::to_string(size - pos) + " are there");
        pos += length;
        tagged = true;
    }
    FrameHeader first;
    if (size - pos < 4 || !readFrameHeader(data + pos, first)) {
        if (tagged && pos == size) return truncated("it ends after its ID3 tag, before any MP3 frame");
        return {};  // no MP3 stream here: the mixer judges it
    }

    // An encoder's info frame ("Xing" or "Info", after the side information) may announce the number
    // of audio frames: a file cut at a frame boundary is found by that count.
    long announced = -1;
    const size_t sideInfo = first.version == 3 ? (first.mono ? 17 : 32) : (first.mono ? 9 : 17);
    const size_t info = pos + 4 + sideInfo;
    if (first.layer == 3 && info + 12 <= size && first.length >= 4 + sideInfo + 12 &&
        (bytes.compare(info, 4, "Xing") == 0 || bytes.compare(info, 4, "Info") == 0) &&
        (bigEndian32(data + info + 4) & 1))
        announced = static_cast<long>(bigEndian32(data + info + 8));

    long frames = 0;
    while (pos < size) {
        const size_t left = size - pos;
        FrameHeader frame;
        if (left < 4) {
            if (data[pos] == 0xFF) return truncated("it ends inside an MP3 frame header");
            break;
        }
        // Anything else after the frames (an ID3v1 or APE tag, padding) is not looked into.
        if (!readFrameHeader(data + pos, frame) || frame.version != first.version ||
            frame.layer != first.layer || frame.sampleRate != first.sampleRate)
            break;
        if (frame.length > left)
            return truncated("its last MP3 frame needs " + std::to_string(frame.length) + " bytes, " +
                             std::to_string(left) + " are there");
        pos += frame.length;
        ++frames;
    }
    // The info frame holds no sound of its own.
    if (announced >= 0 && frames - 1 < announced)
        return truncated("it holds " + std::to_string(frames - 1) + " of the " + std::to_string(announced) +
                         " frames its info frame announces");
    return {};
}

}  // namespace engine
