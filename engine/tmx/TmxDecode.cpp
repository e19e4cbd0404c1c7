/*
 * Turns the text of a tile layer into raw bytes in two steps: decodeBase64 gives the packed bytes,
 * and decompress unpacks them and checks their number. Both report through the returned text, so
 * out is meaningful only when that text is empty. The decompressors write into a buffer one byte
 * larger than the expected size, which bounds memory and still shows when a stream holds too much.
 */
#include "engine/tmx/TmxDecode.h"

#include <zlib.h>
#include <zstd.h>

#include <cstdint>

#include "engine/base/Base64.h"

namespace engine {
namespace tmx {
namespace {

using engine::base64Digit;

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

std::string inflateStream(const std::string& in, size_t expectedSize, bool gzip, std::string& out) {
    const char* what = gzip ? "gzip" : "zlib";
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header; without it only a zlib header
    // is accepted.
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) return "cannot start inflating";
    // One spare byte tells a stream that yields too much from one that fits exactly.
    out.assign(expectedSize + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = Z_OK;
    while (rc == Z_OK) rc = inflate(&stream, Z_NO_FLUSH);
    // The counters and the message are taken before inflateEnd, which frees the state of the
    // stream.
    const size_t produced = stream.total_out;
    const uInt leftIn = stream.avail_in;
    const std::string zmsg = stream.msg ? stream.msg : "";
    inflateEnd(&stream);

    if (rc == Z_STREAM_END) {
        // For 4 tiles the expected size is 16 and the buffer holds 17 bytes, so a stream of 17
        // ends normally but is caught here.
        if (produced > expectedSize) return std::string(what) + " data holds more than the layer's tiles";
        if (leftIn != 0) return std::string(what) + " data is followed by other bytes";
        if (produced < expectedSize) return std::string(what) + " data holds fewer than the layer's tiles";
        out.resize(produced);
        return {};
    }
    // No further progress was possible: either the output is full, spare byte included, or the
    // input ran out before the end of the stream.
    if (rc == Z_BUF_ERROR) {
        if (stream.avail_out == 0 && produced > expectedSize)
            return std::string(what) + " data holds more than the layer's tiles";
        return std::string(what) + " data is truncated";
    }
    if (rc == Z_NEED_DICT) return std::string(what) + " data needs a preset dictionary";
    return std::string(what) + " data is corrupt" + (zmsg.empty() ? "" : " (" + zmsg + ")");
}

std::string decompressZstd(const std::string& in, size_t expectedSize, std::string& out) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context) return "cannot start zstd";
    out.assign(expectedSize + 1, '\0');
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{&out[0], out.size(), 0};
    std::string error;
    if (in.empty()) error = "zstd data is empty";
    // Stops when the input is used up and a frame has just ended, or when a call makes no progress:
    // with room left in the output, that means the decoder waits for input that is not there.
    while (error.empty()) {
        const size_t inBefore = input.pos, outBefore = output.pos;
        const size_t rc = ZSTD_decompressStream(context, &output, &input);
        if (ZSTD_isError(rc)) {
            error = std::string("zstd data is corrupt (") + ZSTD_getErrorName(rc) + ")";
        } else if (output.pos > expectedSize) {
            error = "zstd data holds more than the layer's tiles";
        } else if (rc == 0 && input.pos == input.size) {
            // A result of 0 means that a frame is complete. If input is left, the loop goes on, so
            // several frames in a row are joined.
            break;
        } else if (input.pos == inBefore && output.pos == outBefore) {
            error = "zstd data is truncated";
        }
    }
    // Each way out of the loop comes through here, which is why errors are collected in a text
    // instead of returned at once.
    ZSTD_freeDCtx(context);
    if (!error.empty()) return error;
    if (output.pos < expectedSize) return "zstd data holds fewer than the layer's tiles";
    out.resize(output.pos);
    return {};
}

}  // namespace

std::string decodeBase64(const char* text, size_t length, std::string& out) {
    out.clear();
    // An upper bound, as four digits give three bytes: 10 characters reserve 9 bytes and decode to
    // at most 7.
    out.reserve(length / 4 * 3 + 3);
    uint32_t buffer = 0;
    int bits = 0;
    size_t digits = 0;
    size_t padding = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (isSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int digit = base64Digit(c);
        if (digit < 0 || padding > 0) {
            std::string shown =
                (c >= 0x20 && c < 0x7f) ? std::string(1, char(c)) : "byte " + std::to_string(c);
            return "base64 data has an invalid character '" + shown + "' at offset " + std::to_string(i);
        }
        // Older bits drop off the top of the 32-bit buffer. That does no harm, because at most 6
        // unread bits are waiting when a digit is added.
        buffer = (buffer << 6) | uint32_t(digit);
        bits += 6;
        ++digits;
        // After two digits there are 12 bits: the upper 8 become a byte and 4 stay for the next
        // one.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // A single digit left over carries 6 bits, too few for a byte; two or three left over give one
    // or two bytes.
    if (digits % 4 == 1) return "base64 data is cut off in the middle of a byte";
    // Padding is optional, but if present it must fill the last group: two digits take two signs,
    // so two digits with one sign are refused.
    if (padding > 0 && (digits + padding) % 4 != 0) return "base64 data has wrong padding";
    return {};
}

std::string decompress(Compression kind, const std::string& in, size_t expectedSize, std::string& out) {
    switch (kind) {
        case Compression::None:
            // Nothing is unpacked here, so the size check is the only one that uncompressed data
            // gets.
            if (in.size() != expectedSize) {
                return in.size() < expectedSize ? "base64 data holds fewer than the layer's tiles"
                                                : "base64 data holds more than the layer's tiles";
            }
            out = in;
            return {};
        case Compression::Zlib:
            return inflateStream(in, expectedSize, false, out);
        case Compression::Gzip:
            return inflateStream(in, expectedSize, true, out);
        case Compression::Zstd:
            return decompressZstd(in, expectedSize, out);
    }
    return "unknown compression";
}

}  // namespace tmx
}  // namespace engine
