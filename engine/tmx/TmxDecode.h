#pragma once
// Decoding of tile layer data: base64, zlib, gzip and zstd. Each function returns the empty text on
// success, or what is wrong with the data (for a message that the map loader prefixes with the file
// and the layer).
#include <cstddef>
#include <string>

namespace engine {
namespace tmx {

// Standard alphabet; whitespace anywhere is skipped; the "=" padding may be left out; anything else,
// including text after the padding, is an error.
std::string decodeBase64(const char* text, size_t length, std::string& out);

enum class Compression { None, Zlib, Gzip, Zstd };

// Decompresses one stream that must yield exactly expectedSize bytes: a stream that ends early, is cut
// off, is corrupt, yields more, or is followed by other bytes is an error. Never allocates more than
// expectedSize (+1) bytes, whatever the stream claims.
std::string decompress(Compression kind, const std::string& in, size_t expectedSize, std::string& out);

}  // namespace tmx
}  // namespace engine
