#include "engine/render/PixelRuns.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {
// Runs never span more than this, so that their start and length fit 16 bits.
constexpr int kMaxRun = 0xFFFF;

inline uint32_t blendOver(uint32_t source, uint32_t under) {
    const uint32_t a = source >> 24;
    const uint32_t keep = 255 - a;
    auto channel = [&](int shift) {
        const uint32_t v = ((source >> shift) & 0xFF) * a + ((under >> shift) & 0xFF) * keep;
        return ((v + 128 + ((v + 128) >> 8)) >> 8) << shift;  // v / 255, rounded
    };
    return channel(16) | channel(8) | channel(0);
}

// The pixel with its colour multiplied by the tint's and its alpha by the tint's (0xAARRGGBB), each
// cut to a whole step as SDL's blits cut them.
inline uint32_t tinted(uint32_t source, uint32_t tint) {
    auto channel = [&](int shift) {
        return (((source >> shift) & 0xFF) * ((tint >> shift) & 0xFF) / 255) << shift;
    };
    return channel(24) | channel(16) | channel(8) | channel(0);
}
}  // namespace

PixelRuns PixelRuns::build(const uint32_t* pixels, int width, int height, int pitch) {
    PixelRuns out;
    out.opaque_ = true;
    if (width <= 0 || height <= 0 || width > kMaxRun) {
        out.opaque_ = false;  // drawn by blending, which is always right
        return out;
    }
    // Past this many runs the table would outweigh the blend it saves.
    const size_t limit =
        static_cast<size_t>(width) * static_cast<size_t>(height) / 8 + static_cast<size_t>(height);
    out.rowStart_.reserve(static_cast<size_t>(height) + 1);
    bool tooMany = false;
    for (int y = 0; y < height; ++y) {
        out.rowStart_.push_back(static_cast<uint32_t>(out.runs_.size()));
        const uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
        int x = 0;
        while (x < width) {
            const uint32_t a = row[x] >> 24;
            int end = x + 1;
            if (a == 0) {
                out.opaque_ = false;
                while (end < width && (row[end] >> 24) == 0) ++end;
            } else {
                const bool full = a == 0xFF;
                if (!full) out.opaque_ = false;
                while (end < width && ((row[end] >> 24) == 0xFF) == full && (row[end] >> 24) != 0) ++end;
                if (!tooMany) {
                    out.runs_.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(end - x), !full});
                    tooMany = out.runs_.size() > limit;
                }
            }
            x = end;
        }
    }
    out.rowStart_.push_back(static_cast<uint32_t>(out.runs_.size()));
    if (tooMany) {
        out.rowStart_.clear();
        out.runs_.clear();
        out.rowStart_.shrink_to_fit();
        out.runs_.shrink_to_fit();
    }
    return out;
}

void PixelRuns::draw(const uint32_t* pixels, int pitch, const Rect& src, uint32_t* frame, int framePitch,
                     int dx, int dy, const Rect& clip, uint32_t tint) const {
    if (empty() || (tint >> 24) == 0) return;
    // The destination rows and columns inside the clip, and the picture's columns they show.
    const int top = std::max(dy, clip.y), bottom = std::min(dy + src.h, clip.y + clip.h);
    const int left = std::max(dx, clip.x), right = std::min(dx + src.w, clip.x + clip.w);
    if (top >= bottom || left >= right) return;
    const int firstColumn = src.x + (left - dx), endColumn = src.x + (right - dx);
    const int shift = dx - src.x;  // picture column to frame column
    const bool plain = tint == 0xFFFFFFFFu;
    for (int y = top; y < bottom; ++y) {
        const int sy = src.y + (y - dy);
        const uint32_t* from = pixels + static_cast<size_t>(sy) * pitch;
        uint32_t* to = frame + static_cast<size_t>(y) * framePitch;
        // Runs lie left to right: a tile of a wide sheet starts at its own column, not the row's first.
        const Run* end = runs_.data() + rowStart_[sy + 1];
        const Run* run = std::partition_point(runs_.data() + rowStart_[sy], end,
                                              [&](const Run& r) { return r.x + r.length <= firstColumn; });
        for (; run != end && run->x < endColumn; ++run) {
            const int x0 = std::max<int>(run->x, firstColumn);
            const int x1 = std::min<int>(run->x + run->length, endColumn);
            if (plain && !run->blend) {
                std::memcpy(to + x0 + shift, from + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
            } else if (plain) {
                for (int x = x0; x < x1; ++x) to[x + shift] = blendOver(from[x], to[x + shift]);
            } else {
                for (int x = x0; x < x1; ++x) {
                    const uint32_t p = tinted(from[x], tint);
                    to[x + shift] = (p >> 24) == 0xFF ? p : blendOver(p, to[x + shift]);
                }
            }
        }
    }
}

}  // namespace engine
