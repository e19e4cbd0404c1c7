#pragma once
// A quick look at a music file before the mixer plays it. The mixer plays a cut file without a word,
// up to where it ends, so the music would stop short (or its loop jump early) with nothing in the log.
#include <string>

namespace engine {

struct MusicFileCheck {
    // Whole also stands for a format this does not look into: the mixer then judges alone.
    enum class Verdict { Whole, Empty, Truncated };
    Verdict verdict = Verdict::Whole;
    std::string detail;  // for Truncated: where the file ends short, as "the last MP3 frame needs ..."
};

// MP3 (with or without an ID3v2 tag): every frame header is walked, the last frame must be whole, and
// a frame count in the encoder's info frame must be reached.
MusicFileCheck checkMusicFile(const std::string& bytes);

}  // namespace engine
