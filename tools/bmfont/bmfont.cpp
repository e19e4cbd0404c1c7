// pemko_bmfont: renders the characters of a TrueType font, filled with a vertical gradient, outlined
// and with a drop shadow, into page pictures and writes the BMFont text description of them.
//
//   pemko_bmfont --font FILE.ttf --size PT [--outline PX] [--shadow PX] [--first N] [--last N]
//                [--page-width PX] [--face NAME] OUT.fnt
//
// The pages are written beside OUT.fnt as OUT_0.png, OUT_1.png, ... Output depends only on the inputs,
// so the build can compare it and rebuild only when the font or the tool changes.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string font;
    std::string out;
    std::string face;
    int size = 48;
    int outline = 4;
    int shadow = 3;
    int first = 32;
    int last = 126;
    int pageWidth = 1024;
};

struct Rgb {
    int r, g, b;
};

// Bright enough for numbers over any background; the dark outline keeps them readable on light skies.
constexpr Rgb kFillTop{255, 252, 232};
constexpr Rgb kFillBottom{255, 196, 48};
constexpr Rgb kOutline{58, 30, 8};
constexpr int kShadowAlpha = 110;
constexpr int kPadding = 2;  // between glyphs on a page, so filtering never bleeds a neighbour in

struct Glyph {
    int id = 0;
    SDL_Surface* image = nullptr;  // the cropped glyph, ARGB8888; null for blank characters
    int xoffset = 0, yoffset = 0, xadvance = 0;
    int x = 0, y = 0, page = 0;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pemko_bmfont: %s\n", message.c_str());
    std::exit(1);
}

Options parseArguments(int argc, char** argv) {
    Options o;
    auto number = [&](int& i) {
        if (i + 1 >= argc) fail(std::string("missing value after ") + argv[i]);
        char* end = nullptr;
        const long v = std::strtol(argv[++i], &end, 10);
        if (*end || v < 0 || v > 100000) fail(std::string("bad number ") + argv[i]);
        return static_cast<int>(v);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--font" && i + 1 < argc)
            o.font = argv[++i];
        else if (a == "--face" && i + 1 < argc)
            o.face = argv[++i];
        else if (a == "--size")
            o.size = number(i);
        else if (a == "--outline")
            o.outline = number(i);
        else if (a == "--shadow")
            o.shadow = number(i);
        else if (a == "--first")
            o.first = number(i);
        else if (a == "--last")
            o.last = number(i);
        else if (a == "--page-width")
            o.pageWidth = number(i);
        else if (!a.empty() && a[0] != '-' && o.out.empty())
            o.out = a;
        else
            fail("unknown argument " + a);
    }
    if (o.font.empty() || o.out.empty()) fail("usage: pemko_bmfont --font FILE.ttf --size PT OUT.fnt");
    if (o.size == 0 || o.first > o.last || o.pageWidth < 64) fail("bad size, range or page width");
    return o;
}

Uint32* row(SDL_Surface* s, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
}

SDL_Surface* newCanvas(int w, int h) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) fail(std::string("out of memory: ") + SDL_GetError());
    SDL_FillRect(s, nullptr, 0);
    return s;
}

// Source-over of a coverage mask (the alpha of `mask`) painted in a colour chosen per canvas row.
template <typename ColourAt>
void paint(SDL_Surface* canvas, SDL_Surface* mask, int dx, int dy, int opacity, ColourAt colourAt) {
    SDL_Surface* m = SDL_ConvertSurfaceFormat(mask, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!m) fail(SDL_GetError());
    for (int y = 0; y < m->h; ++y) {
        const int cy = y + dy;
        if (cy < 0 || cy >= canvas->h) continue;
        const Rgb c = colourAt(cy);
        for (int x = 0; x < m->w; ++x) {
            const int cx = x + dx;
            if (cx < 0 || cx >= canvas->w) continue;
            const int sa = static_cast<int>(row(m, y)[x] >> 24) * opacity / 255;
            if (sa == 0) continue;
            Uint32& d = row(canvas, cy)[cx];
            const int da = d >> 24, dr = (d >> 16) & 255, dg = (d >> 8) & 255, db = d & 255;
            const int oa = sa + da * (255 - sa) / 255;
            auto mix = [&](int s, int dch) {
                return (s * sa + dch * da * (255 - sa) / 255) / std::max(oa, 1);
            };
            d = (Uint32(oa) << 24) | (Uint32(mix(c.r, dr)) << 16) | (Uint32(mix(c.g, dg)) << 8) |
                Uint32(mix(c.b, db));
        }
    }
    SDL_FreeSurface(m);
}

Glyph renderGlyph(TTF_Font* fill, TTF_Font* outlined, int id, const Options& o, int ascent, int capHeight) {
    Glyph g;
    g.id = id;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (!TTF_GlyphIsProvided32(fill, id) ||
        TTF_GlyphMetrics32(fill, id, &minx, &maxx, &miny, &maxy, &advance) != 0)
        fail("the font has no character " + std::to_string(id));
    // Letters sit one outline width further apart than in the font, so no outline covers a neighbour.
    g.xadvance = advance + o.outline;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* body = TTF_RenderGlyph32_Blended(fill, id, white);
    SDL_Surface* rim = o.outline ? TTF_RenderGlyph32_Blended(outlined, id, white) : nullptr;
    if (!body || (o.outline && !rim)) {
        // A blank character (the space) renders to nothing; it only advances the pen.
        if (body) SDL_FreeSurface(body);
        if (rim) SDL_FreeSurface(rim);
        return g;
    }
    // The rendered surfaces start at the pen position min(0, minx) and at the top of the line; the
    // outlined one is larger by the outline width on every side. Canvas (0, 0) is therefore pen
    // x + min(0, minx) - outline, line top - outline.
    const int rimW = rim ? rim->w : body->w, rimH = rim ? rim->h : body->h;
    SDL_Surface* canvas = newCanvas(rimW + o.shadow, rimH + o.shadow);
    // The fill runs from light at the top of the capitals to gold at the baseline, the same for every
    // letter, so a word reads as one piece.
    const int gradientTop = o.outline + ascent - capHeight;
    auto gradient = [&](int cy) {
        const double t = std::clamp(double(cy - gradientTop) / std::max(capHeight, 1), 0.0, 1.0);
        auto lerp = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
        return Rgb{lerp(kFillTop.r, kFillBottom.r), lerp(kFillTop.g, kFillBottom.g),
                   lerp(kFillTop.b, kFillBottom.b)};
    };
    if (o.shadow)
        paint(canvas, rim ? rim : body, o.shadow, o.shadow, kShadowAlpha, [](int) { return Rgb{0, 0, 0}; });
    if (rim) paint(canvas, rim, 0, 0, 255, [](int) { return kOutline; });
    paint(canvas, body, o.outline, o.outline, 255, gradient);
    SDL_FreeSurface(body);
    if (rim) SDL_FreeSurface(rim);

    int left = canvas->w, right = -1, top = canvas->h, bottom = -1;
    for (int y = 0; y < canvas->h; ++y)
        for (int x = 0; x < canvas->w; ++x)
            if (row(canvas, y)[x] >> 24) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) {
        SDL_FreeSurface(canvas);
        return g;
    }
    const SDL_Rect crop{left, top, right - left + 1, bottom - top + 1};
    g.image = newCanvas(crop.w, crop.h);
    SDL_SetSurfaceBlendMode(canvas, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(canvas, &crop, g.image, nullptr);
    SDL_FreeSurface(canvas);
    g.xoffset = left + std::min(0, minx) - o.outline;
    g.yoffset = top;  // the font's line starts at canvas y 0 (line top minus the outline)
    return g;
}

// Shelf packing in id order: the glyphs of one font differ little in height.
int pack(std::vector<Glyph>& glyphs, int pageWidth, std::vector<int>& pageHeights) {
    const int maxHeight = 2048;
    int page = 0, x = kPadding, y = kPadding, shelf = 0;
    pageHeights.assign(1, 0);
    for (Glyph& g : glyphs) {
        if (!g.image) continue;
        const int w = g.image->w, h = g.image->h;
        if (w + 2 * kPadding > pageWidth) fail("a glyph is wider than the page");
        if (x + w + kPadding > pageWidth) x = kPadding, y += shelf + kPadding, shelf = 0;
        if (y + h + kPadding > maxHeight) {
            ++page, x = kPadding, y = kPadding, shelf = 0;
            pageHeights.push_back(0);
        }
        g.x = x, g.y = y, g.page = page;
        x += w + kPadding;
        shelf = std::max(shelf, h);
        pageHeights[page] = std::max(pageHeights[page], y + h + kPadding);
    }
    for (int& h : pageHeights) {
        int p = 64;
        while (p < h) p *= 2;
        h = p;
    }
    return page + 1;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseArguments(argc, argv);
    if (TTF_Init() != 0) fail(TTF_GetError());
    TTF_Font* fill = TTF_OpenFont(o.font.c_str(), o.size);
    TTF_Font* outlined = TTF_OpenFont(o.font.c_str(), o.size);
    if (!fill || !outlined) fail("cannot open " + o.font + ": " + TTF_GetError());
    TTF_SetFontHinting(fill, TTF_HINTING_LIGHT);
    TTF_SetFontHinting(outlined, TTF_HINTING_LIGHT);
    TTF_SetFontOutline(outlined, o.outline);
    const int ascent = TTF_FontAscent(fill);
    int capHeight = ascent, unused = 0;
    TTF_GlyphMetrics32(fill, 'H', &unused, &unused, &unused, &capHeight, &unused);

    std::vector<Glyph> glyphs;
    for (int id = o.first; id <= o.last; ++id)
        glyphs.push_back(renderGlyph(fill, outlined, id, o, ascent, capHeight));
    std::vector<int> pageHeights;
    const int pages = pack(glyphs, o.pageWidth, pageHeights);

    std::string stem = o.out;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".fnt") == 0) stem.resize(stem.size() - 4);
    std::vector<std::string> pageFiles;
    for (int p = 0; p < pages; ++p) {
        SDL_Surface* sheet = newCanvas(o.pageWidth, pageHeights[p]);
        for (Glyph& g : glyphs) {
            if (!g.image || g.page != p) continue;
            SDL_Rect at{g.x, g.y, g.image->w, g.image->h};
            SDL_SetSurfaceBlendMode(g.image, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(g.image, nullptr, sheet, &at);
        }
        const std::string file = stem + "_" + std::to_string(p) + ".png";
        if (IMG_SavePNG(sheet, file.c_str()) != 0) fail("cannot write " + file + ": " + IMG_GetError());
        SDL_FreeSurface(sheet);
        pageFiles.push_back(baseName(file));
    }

    // The line of the font starts one outline width above the font's own line, so the outline of the
    // tallest letters stays inside it.
    const int lineHeight = TTF_FontLineSkip(fill) + 2 * o.outline;
    const int base = ascent + o.outline;
    std::string face =
        o.face.empty() ? (TTF_FontFaceFamilyName(fill) ? TTF_FontFaceFamilyName(fill) : "font") : o.face;
    std::ofstream out(o.out, std::ios::trunc);
    if (!out) fail("cannot write " + o.out);
    out << "info face=\"" << face << "\" size=" << o.size
        << " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100"
        << " smooth=1 aa=1 padding=0,0,0,0 spacing=" << kPadding << "," << kPadding
        << " outline=" << o.outline << "\n";
    out << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << o.pageWidth
        << " scaleH=" << pageHeights[0] << " pages=" << pages
        << " packed=0 alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0\n";
    for (int p = 0; p < pages; ++p) out << "page id=" << p << " file=\"" << pageFiles[p] << "\"\n";
    out << "chars count=" << glyphs.size() << "\n";
    for (const Glyph& g : glyphs) {
        out << "char id=" << g.id << " x=" << g.x << " y=" << g.y << " width=" << (g.image ? g.image->w : 0)
            << " height=" << (g.image ? g.image->h : 0) << " xoffset=" << g.xoffset
            << " yoffset=" << g.yoffset << " xadvance=" << g.xadvance << " page=" << g.page << " chnl=15\n";
    }
    std::vector<std::string> kernings;
    for (const Glyph& a : glyphs)
        for (const Glyph& b : glyphs) {
            const int amount = TTF_GetFontKerningSizeGlyphs32(fill, a.id, b.id);
            if (amount != 0)
                kernings.push_back("kerning first=" + std::to_string(a.id) +
                                   " second=" + std::to_string(b.id) + " amount=" + std::to_string(amount));
        }
    out << "kernings count=" << kernings.size() << "\n";
    for (const std::string& k : kernings) out << k << "\n";
    out.close();
    if (!out) fail("cannot write " + o.out);

    for (Glyph& g : glyphs)
        if (g.image) SDL_FreeSurface(g.image);
    TTF_CloseFont(fill);
    TTF_CloseFont(outlined);
    TTF_Quit();
    return 0;
}
