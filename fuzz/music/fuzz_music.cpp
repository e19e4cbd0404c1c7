// The music file check on arbitrary bytes: it must end, read nothing beyond the bytes, and give a
// reason for every cut it finds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/audio/MusicFile.h"

using engine::MusicFileCheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MusicFileCheck check =
        engine::checkMusicFile(std::string(reinterpret_cast<const char*>(data), size));
    if ((check.verdict == MusicFileCheck::Verdict::Empty) != (size == 0)) std::abort();
    if ((check.verdict == MusicFileCheck::Verdict::Truncated) == check.detail.empty()) std::abort();
    return 0;
}
