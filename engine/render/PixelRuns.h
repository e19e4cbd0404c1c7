#pragma once
// A straight-alpha picture (ARGB8888) described row by row as runs of pixels that cover what lies
// under them (opaque) or blend with it (partly transparent); wholly transparent pixels are left out.
// Drawing a picture unscaled into a software frame then copies the opaque runs, blends only the
// pixels that need it and skips the rest: the menus' large, mostly transparent backgrounds cost a
// fraction of a full blend.
#include <cstdint>
#include <vector>

namespace engine {

class PixelRuns {
public:
    struct Rect {
        int x, y, w, h;
    };

    // The runs of a picture; pitch is in pixels. A picture whose runs would take more memory than a
    // fraction of its pixels (noise-like transparency) gets none: empty() is then true.
    static PixelRuns build(const uint32_t* pixels, int width, int height, int pitch);

    bool empty() const { return rowStart_.empty(); }
    // Whether every pixel is opaque (also known for a picture without runs).
    bool opaque() const { return opaque_; }

    // Draws the part src of the picture (pixels, pitch in pixels) with its top-left at (dx, dy) into an
    // XRGB8888 frame, within clip (frame pixels; the caller keeps it inside the frame). tint
    // (0xAARRGGBB) multiplies the colour and the opacity.
    void draw(const uint32_t* pixels, int pitch, const Rect& src, uint32_t* frame, int framePitch, int dx,
              int dy, const Rect& clip, uint32_t tint = 0xFFFFFFFFu) const;

private:
    struct Run {
        uint16_t x;
        uint16_t length;
        bool blend;
    };
    std::vector<uint32_t> rowStart_;  // height + 1 entries into runs_
    std::vector<Run> runs_;
    bool opaque_ = false;
};

}  // namespace engine
