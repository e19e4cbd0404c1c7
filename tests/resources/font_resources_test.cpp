/*
 * Checks the game's fonts as they lie under the resource root. The bitmap font's text description
 * is parsed into a BitmapFont, whose counts, rectangles and metrics are then compared with each
 * other and with the pixels of its page picture. Fonts asked for by name are resolved through the
 * alias list, opened and rendered with SDL_ttf, which the fixture starts before the tests and
 * stops after them. Where PEMKO_BMFONT is defined, that program is also run twice on the same
 * input to compare its output, then on bad arguments to check its messages.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = PEMKO_RES_ROOT;

// key=value fields of one BMFont text line; quoted values lose their quotes.
std::map<std::string, std::string> fields(const std::string& line) {
    std::map<std::string, std::string> out;
    // Starting at the first space skips the line's tag; a line without a space gives an empty map.
    size_t i = line.find(' ');
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        // Trailing spaces end here too: no further '=' is found, so the loop stops.
        const size_t eq = line.find('=', i);
        if (eq == std::string::npos) break;
        const std::string key = line.substr(i, eq - i);
        size_t end;
        std::string value;
        if (eq + 1 < line.size() && line[eq + 1] == '"') {
            // A quoted value may contain spaces, so it runs to the closing quote. In a="b c" the
            // '=' is at 1 and the closing quote at 6, giving 6 - 1 - 2 = 3 characters.
            end = line.find('"', eq + 2);
            value = line.substr(eq + 2, end - eq - 2);
            ++end;
        } else {
            // The last value on a line has no space after it: it takes the rest, and end becomes
            // npos, which ends the loop. An empty value gives an empty string.
            end = line.find(' ', eq);
            value = line.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        }
        out[key] = value;
        i = end;
    }
    return out;
}

// The declared counts start at -1 so that a missing "chars" or "kernings" line cannot pass for a
// declared count of zero. chars keeps one entry per id while charOrder grows with each char line,
// so their sizes differ when an id is repeated.
struct BitmapFont {
    std::map<std::string, std::string> info, common;
    std::vector<std::string> pages;
    int charsCount = -1, kerningsCount = -1, kerningLines = 0;
    std::map<int, std::map<std::string, int>> chars;
    std::vector<int> charOrder;
};

// A file that cannot be opened gives a font with no pages or chars and both counts at -1, which
// the callers' checks then catch.
BitmapFont readFont(const fs::path& path) {
    BitmapFont font;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::string tag = line.substr(0, line.find(' '));
        auto f = fields(line);
        if (tag == "info")
            font.info = f;
        else if (tag == "common")
            font.common = f;
        else if (tag == "page")
            font.pages.push_back(f["file"]);
        else if (tag == "chars")
            font.charsCount = std::stoi(f["count"]);
        else if (tag == "kernings")
            font.kerningsCount = std::stoi(f["count"]);
        else if (tag == "kerning")
            ++font.kerningLines;
        else if (tag == "char") {
            std::map<std::string, int> c;
            // Fields of a char line must begin with a number: std::stoi throws on anything else,
            // such as a quoted letter.
            for (auto& [k, v] : f) c[k] = std::stoi(v);
            font.charOrder.push_back(c["id"]);
            font.chars[c["id"]] = c;
        }
    }
    return font;
}

class FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0); }
    static void TearDownTestSuite() { TTF_Quit(); }
};

TEST_F(FontTest, BitmapFontCoversAsciiAndFitsItsPage) {
    const fs::path fnt = kRoot / "fonts/font2.fnt";
    ASSERT_TRUE(fs::exists(fnt)) << fnt;
    const BitmapFont font = readFont(fnt);
    // The page count is asserted, not just expected, because pages[0] is read below.
    ASSERT_EQ(font.pages.size(), 1u);
    ASSERT_EQ(font.common.at("pages"), "1");
    EXPECT_EQ(font.charsCount, static_cast<int>(font.charOrder.size()));
    EXPECT_EQ(font.kerningsCount, font.kerningLines);
    for (int id = 32; id <= 126; ++id) EXPECT_EQ(font.chars.count(id), 1u) << "char " << id;
    EXPECT_EQ(font.charOrder.size(), font.chars.size()) << "a char is listed twice";

    const int lineHeight = std::stoi(font.common.at("lineHeight"));
    const int base = std::stoi(font.common.at("base"));
    const int outline = std::stoi(font.info.at("outline"));
    EXPECT_GE(lineHeight, 56);
    EXPECT_LE(lineHeight, 72);

    SDL_Surface* loaded = IMG_Load((kRoot / "fonts" / font.pages[0]).c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // The pixel loop below needs four bytes per pixel with alpha in the top byte, whatever format
    // the picture was stored in.
    SDL_Surface* page = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    EXPECT_EQ(page->w, std::stoi(font.common.at("scaleW")));
    EXPECT_EQ(page->h, std::stoi(font.common.at("scaleH")));

    std::vector<SDL_Rect> rects;
    for (const auto& [id, c] : font.chars) {
        const SDL_Rect r{c.at("x"), c.at("y"), c.at("width"), c.at("height")};
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= page->w && r.y + r.h <= page->h) << "char " << id;
        EXPECT_GT(c.at("xadvance"), 0) << "char " << id;
        // A space may have an empty rectangle, so it needs an advance but skips the checks on
        // size, overlap and ink.
        if (id == ' ') continue;
        ASSERT_GT(r.w * r.h, 0) << "char " << id << " has no picture";
        // Rectangles that merely touch do not intersect: one at x 0 with width 10 may have a
        // neighbour at x 10.
        for (const SDL_Rect& other : rects) EXPECT_FALSE(SDL_HasIntersection(&r, &other)) << "char " << id;
        rects.push_back(r);
        // A glyph's rectangle is mostly glyph: the crop is tight and the picture is where the entry says.
        int opaque = 0;
        // pitch counts bytes and may include padding, so a row's start is found from pitch / 4 and
        // not from the width.
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                opaque += (static_cast<Uint32*>(page->pixels)[y * page->pitch / 4 + x] >> 24) > 128;
        // A 20 x 30 rectangle holds 600 pixels and needs more than 60 that are over half opaque.
        EXPECT_GT(opaque, r.w * r.h / 10) << "char " << id;
    }
    SDL_FreeSurface(page);

    // Letters stand on the base line, their outline and a few pixels of shadow below it; descenders
    // go further, and digits all advance alike so running scores do not jiggle.
    const int shadowRoom = outline + 4;
    for (char c : std::string("xH0z")) {
        const auto& g = font.chars.at(c);
        // yoffset + height is the glyph's bottom edge, measured down from the top of the line, as
        // base is. With base 50 and outline 3, these letters must end between 53 and 57, and the
        // descenders below must end past 57.
        EXPECT_GE(g.at("yoffset") + g.at("height"), base + outline) << c;
        EXPECT_LE(g.at("yoffset") + g.at("height"), base + shadowRoom) << c;
    }
    for (char c : std::string("gpqy")) {
        const auto& g = font.chars.at(c);
        EXPECT_GT(g.at("yoffset") + g.at("height"), base + shadowRoom) << c;
        EXPECT_LE(g.at("yoffset") + g.at("height"), lineHeight + shadowRoom) << c;
    }
    // Offsets grow downwards, so the taller letter has the smaller one.
    EXPECT_LT(font.chars.at('H').at("yoffset"), font.chars.at('x').at("yoffset"));
    for (char d = '1'; d <= '9'; ++d)
        EXPECT_EQ(font.chars.at(d).at("xadvance"), font.chars.at('0').at("xadvance"));
}

// The font a label asks for by name: the file itself when it is a TrueType font, else the alias.
std::string labelFontFile(const std::string& name) {
    // The length check keeps size() - 4 from wrapping round on short names. A .ttf name whose file
    // is absent falls through to the aliases.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0 && fs::exists(kRoot / name))
        return (kRoot / name).string();
    std::ifstream in(kRoot / "fonts/aliases.txt");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // The name must match exactly, and the first matching line wins.
        if (eq != std::string::npos && line.substr(0, eq) == name)
            return (kRoot / line.substr(eq + 1)).string();
    }
    // An empty result means that no alias matched or the list could not be read.
    return {};
}

TEST_F(FontTest, EveryFontNameOfTheGameOpensAndRenders) {
    for (const char* name : {"fonts/advertregular.ttf", "Arial Bold", "fonts/font.fnt", "Arial"}) {
        const std::string file = labelFontFile(name);
        ASSERT_FALSE(file.empty()) << name;
        TTF_Font* font = TTF_OpenFont(file.c_str(), 56);
        ASSERT_NE(font, nullptr) << name << ": " << TTF_GetError();
        SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Pemko's World 123", SDL_Color{255, 255, 255, 255});
        ASSERT_NE(text, nullptr) << name;
        EXPECT_GT(text->w, 200) << name;
        SDL_FreeSurface(text);
        TTF_CloseFont(font);
    }
    // Every alias points at a font that is there; no line is malformed.
    std::ifstream in(kRoot / "fonts/aliases.txt");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        const auto eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        EXPECT_TRUE(fs::is_regular_file(kRoot / line.substr(eq + 1))) << line;
    }
    // Without this minimum, an absent or empty alias file would pass, as the loop above would
    // check nothing.
    EXPECT_GE(lines, 3);
}

#ifdef PEMKO_BMFONT
// Error output is merged into the captured text so that callers can search it for messages. The
// text is appended, so a caller that wants one run's output passes a fresh string.
int runTool(const std::string& args, std::string* output) {
    const testsupport::CommandRun run =
        testsupport::runCommand(testsupport::programCommand(PEMKO_BMFONT) + " " + args + " 2>&1");
    *output += run.output;
    return run.status;
}

TEST_F(FontTest, GeneratorIsReproducibleAndRefusesBadInput) {
    const fs::path dir = testsupport::makeTempFolder("pemko-bmfont");
    const std::string ttf = (kRoot / "fonts/LiberationSans-Bold.ttf").string();
    std::string out;
    // Codes 48 to 57 are the digits 0 to 9, hence the ten chars expected below.
    const std::string args = "--font " + ttf + " --size 20 --first 48 --last 57 ";
    ASSERT_EQ(runTool(args + (dir / "a.fnt").string(), &out), 0) << out;
    ASSERT_EQ(runTool(args + (dir / "b.fnt").string(), &out), 0) << out;
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(dir / "a_0.png"), bytes(dir / "b_0.png"));
    std::string a = bytes(dir / "a.fnt"), b = bytes(dir / "b.fnt");
    // The description names its own page picture, so that name is swapped before comparing; the
    // remaining bytes must be identical.
    EXPECT_EQ(a.replace(a.find("a_0.png"), 7, "b_0.png"), b);
    EXPECT_EQ(readFont(dir / "a.fnt").chars.size(), 10u);

    struct Case {
        std::string args, message;
    } cases[] = {
        {"--font " + (dir / "none.ttf").string() + " x.fnt", "cannot open"},
        {"--font " + ttf + " --first 19968 --last 19968 " + (dir / "c.fnt").string(), "no character 19968"},
        {"--font " + ttf + " --size -3 x.fnt", "bad number"},
        {"--font " + ttf, "usage"},
        {"--font " + ttf + " --bogus x.fnt", "unknown argument --bogus"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(runTool(c.args, &message), 1) << c.args;
        // The exit status alone would not tell one refusal from another, so the message must also
        // name the expected fault.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.args << " said: " << message;
    }
    fs::remove_all(dir);
}
#endif

}  // namespace
