// The effect reader on arbitrary bytes: it must end, read nothing beyond the bytes, give a reason for
// every refusal, and never hand back more samples than the bytes hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/audio/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    const auto sound = engine::decodeWav(std::string(reinterpret_cast<const char*>(data), size), &why);
    if (!sound && why.empty()) std::abort();
    if (sound && (sound->samples.empty() || sound->bytes() > size)) std::abort();
    return 0;
}
