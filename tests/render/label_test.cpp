/*
 * Checks how text labels are parsed, laid out and drawn, for bitmap fonts described by a .fnt text
 * and for TrueType faces found by path or alias. Fonts, pages and alias lists are generated under
 * the fixture's scratch root, so each test writes its files before it creates a label or resolves
 * a name. Layout tests read sizes and line counts without starting a backend; the drawing tests
 * start one, run a frame and read pixels. Faults in font files are checked through the log lines
 * the fixture collects, counted exactly or by prefix.
 */
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "RenderTestSupport.h"

using namespace engine;
using namespace rendertest;

namespace {

// An absolute path outside the scratch root: the TrueType tests need DejaVu Sans installed here,
// and one of them copies the file.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A bitmap font of three glyphs on one 64 x 16 page: "A" and "B" 8 x 10 white boxes, a space, and
// a kerning pair that pulls "B" 2 units closer after "A".
constexpr const char* kFont =
    "info face=\"Tiny Test\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
    "padding=0,0,0,0 spacing=1,1\n"
    "common lineHeight=16 base=13 scaleW=64 scaleH=16 pages=1 packed=0\n"
    "page id=0 file=\"tiny_0.png\"\n"
    "chars count=3\n"
    "char id=65   x=0  y=0  width=8 height=10 xoffset=1 yoffset=3 xadvance=10 page=0 chnl=15\n"
    "char id=66   x=10 y=0  width=8 height=10 xoffset=1 yoffset=3 xadvance=10 page=0 chnl=15\n"
    "char id=32   x=0  y=0  width=0 height=0  xoffset=0 yoffset=0 xadvance=6  page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=66 amount=-2\n";

class LabelTest : public RenderTest {
protected:
    // Call this before creating a label from "fonts/bm/tiny.fnt". The folder has to exist first
    // because an ofstream does not create one, and the temporary stream closes at the end of its
    // statement, so the text is fully on disk when a label reads it.
    void writeFont() {
        std::filesystem::create_directories(root + "/fonts/bm");
        std::ofstream(root + "/fonts/bm/tiny.fnt") << kFont;
        // The page sits beside the .fnt, not in any search path.
        writePicture("fonts/bm/tiny_0.png", 64, 16, [](int x, int y) {
            // Must match the char rectangles in kFont: x 0..7 is "A" and x 10..17 is "B", both y
            // 0..9. Columns 8 and 9 stay transparent. White glyphs let a label colour come out
            // unchanged in the pixel checks.
            bool glyph = y < 10 && x < 18 && (x < 8 || x >= 10);
            return glyph ? kWhite : Pixel{0, 0, 0, 0};
        });
    }
};

TEST_F(LabelTest, BMFontTextFormatParses) {
    BMFontData font;
    std::string error;
    ASSERT_TRUE(BMFontData::parse(kFont, &font, &error)) << error;
    EXPECT_EQ(font.face, "Tiny Test");
    EXPECT_EQ(font.size, 16);
    EXPECT_EQ(font.lineHeight, 16);
    EXPECT_EQ(font.base, 13);
    ASSERT_EQ(font.pages.size(), 1u);
    EXPECT_EQ(font.pages[0], "tiny_0.png");
    ASSERT_EQ(font.chars.size(), 3u);
    const BMFontChar* b = font.find('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rect, Rect(10, 0, 8, 10));
    EXPECT_EQ(b->xOffset, 1);
    EXPECT_EQ(b->yOffset, 3);
    EXPECT_EQ(b->xAdvance, 10);
    EXPECT_EQ(font.kerning('A', 'B'), -2);
    // Kerning belongs to the ordered pair, so the reverse order has none.
    EXPECT_EQ(font.kerning('B', 'A'), 0);
    EXPECT_EQ(font.find('Z'), nullptr);
}

TEST_F(LabelTest, MalformedBMFontsAreRejected) {
    // Each text lacks or breaks one thing the parser insists on; the last is the PNG signature,
    // which holds no font line at all.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no common line", "page id=0 file=\"a.png\"\nchar id=65 page=0\n"},
        {"no page", "common lineHeight=16 base=13\n"},
        {"char on a missing page", "common lineHeight=16\npage id=0 file=\"a.png\"\nchar id=65 page=3\n"},
        {"page without file", "common lineHeight=16\npage id=0\n"},
        {"not a font at all", "\x89PNG\r\n\x1a\n"},
    };
    for (const auto& c : cases) {
        BMFontData font;
        std::string error;
        EXPECT_FALSE(BMFontData::parse(c.second, &font, &error)) << c.first;
        EXPECT_FALSE(error.empty()) << c.first;
    }
}

TEST_F(LabelTest, BMFontLabelLaysOutWithKerningLinesAndDraws) {
    writeFont();
    startHeadless(64, 64);
    Scene* scene = runScene();
    Label* label = Label::createWithBMFont("fonts/bm/tiny.fnt", "AB");
    ASSERT_TRUE(label->isBMFont());
    // A(10) + kerning(-2) + B(10).
    EXPECT_EQ(label->getContentSize(), Size(18, 16));
    label->setString("AB A\nB");
    EXPECT_EQ(label->getStringNumLines(), 2);
    // The first line is the widest: "AB" 18, the space 6 and "A" 10 make 34. Two lines of 16 make
    // the height 32.
    EXPECT_EQ(label->getContentSize(), Size(34, 32));

    label->setString("A");
    label->setAnchorPoint(Vec2(0, 0));
    label->setPosition(20, 20);
    label->setColor(Color3B(255, 0, 0));
    scene->addChild(label);
    drawFrame();
    // Glyph box: x 21..28, from 3 below the line top (y 36) down 10: y 23..32.
    EXPECT_EQ(at(24, 28), kRed);
    // Column 20 is inside the label but left of the glyph, which starts one unit in (xoffset 1).
    // Likewise y 34 below falls in the 3-unit gap above the glyph (yoffset 3).
    EXPECT_EQ(at(20, 28), kBlack);
    EXPECT_EQ(at(24, 34), kBlack);
}

TEST_F(LabelTest, BMFontWrapsAtTheMaximumLineWidth) {
    writeFont();
    Label* label = Label::createWithBMFont("fonts/bm/tiny.fnt", "AB AB AB", TextHAlignment::LEFT, 40);
    // "AB AB" is 18 + 6 + 18 = 42 units: over 40, so each "AB" gets a line of its own.
    EXPECT_EQ(label->getStringNumLines(), 3);
    // The width is that of the widest line, 18, not the 40 allowed, and the spaces at the breaks
    // add nothing. The height is 3 lines of 16.
    EXPECT_EQ(label->getContentSize(), Size(18, 48));
}

TEST_F(LabelTest, ALongTextIsLaidOutOnlyUpToTheBoundAndKeptWhole) {
    writeFont();
    const size_t bound = Label::kMaxShownChars;
    std::string lines;
    for (int i = 0; i < 200000; ++i) lines += "A\n";
    const struct {
        const char* what;
        std::string text;
        float width;  // of the bitmap font label: "A" advances 10, "." is not in the font
        // A newline counts as a character, so "many lines" keeps bound / 2 pairs of "A\n", and the
        // last newline opens one more, empty line. With a bound of 4, "A\nA\n" would give 3 lines.
        int lines;
    } cases[] = {
        {"at the bound", std::string(bound, 'A'), 10.0f * bound, 1},
        {"one past it", std::string(bound + 1, 'A'), 10.0f * bound, 1},
        {"a megabyte", std::string(1 << 20, 'A'), 10.0f * bound, 1},
        {"many lines", lines, 10.0f, static_cast<int>(bound / 2 + 1)},
        // Characters count, not bytes: 500 two-byte letters and the rest cut.
        {"two-byte letters",
         [] {
             std::string text;
             for (int i = 0; i < 1000; ++i) text += "\xC3\xA9";
             return text;
         }(),
         0.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Label* bitmap = Label::createWithBMFont("fonts/bm/tiny.fnt", c.text);
        // Only the layout is cut; the label still returns the full text.
        EXPECT_EQ(bitmap->getString(), c.text);
        EXPECT_EQ(bitmap->getContentSize().width, c.width);
        EXPECT_EQ(bitmap->getStringNumLines(), c.lines);
        // Only the line count is compared here, since the expected widths come from the bitmap
        // font's advances.
        Label* trueType = Label::createWithTTF(c.text, kSystemFont, 20);
        EXPECT_EQ(trueType->getStringNumLines(), c.lines);
    }
    // The TrueType label shows the first characters and "..." for the rest.
    const std::string shown = std::string(bound, 'a');
    EXPECT_EQ(Label::createWithTTF(std::string(1 << 20, 'a'), kSystemFont, 20)->getContentSize(),
              Label::createWithTTF(shown + "...", kSystemFont, 20)->getContentSize());
    // Shows that the dots do add width; otherwise the size check above would also pass for a label
    // that dropped the rest without them.
    EXPECT_LT(Label::createWithTTF(shown, kSystemFont, 20)->getContentSize().width,
              Label::createWithTTF(shown + "...", kSystemFont, 20)->getContentSize().width);
}

TEST_F(LabelTest, TrueTypeFontsResolveDirectlyThroughAliasesOrFallBack) {
    std::filesystem::create_directories(root + "/fonts");
    std::filesystem::copy_file(kSystemFont, root + "/fonts/real.ttf");
    // Covers a comment line, a name with a space in it, and blanks around the "=".
    std::ofstream(root + "/fonts/aliases.txt")
        << "# name=file\nArial Bold=fonts/real.ttf\nfonts/font.fnt = fonts/real.ttf\n";
    std::ofstream(root + "/fonts/font.fnt") << kFont;  // a bitmap font used by name as a TrueType font

    EXPECT_EQ(resolveFontFile("fonts/real.ttf"), root + "/fonts/real.ttf");
    EXPECT_EQ(resolveFontFile("Arial Bold"), root + "/fonts/real.ttf");
    // The alias applies even though a file of exactly this name exists.
    EXPECT_EQ(resolveFontFile("fonts/font.fnt"), root + "/fonts/real.ttf");
    EXPECT_EQ(resolveFontFile("Comic Nothing"), "");

    Label* aliased = Label::createWithTTF("Hello", "fonts/font.fnt", 30);
    EXPECT_EQ(aliased->getResolvedFontPath(), root + "/fonts/real.ttf");
    EXPECT_GT(aliased->getContentSize().width, 30.0f);

    Label* fallback = Label::createWithTTF("Hello", "Comic Nothing", 30);
    Label::createWithTTF("again", "Comic Nothing", 30);
    // Two labels asked for the same missing name, yet it is logged once.
    EXPECT_EQ(countLog("E/Engine: missing resource Comic Nothing"), 1);
    EXPECT_EQ(fallback->getResolvedFontPath(), "");
    // The fallback is the same face, so the same text has the same size.
    EXPECT_EQ(fallback->getContentSize(), aliased->getContentSize());
}

TEST_F(LabelTest, CutShortFontsAndAliasListsAreReported) {
    std::filesystem::create_directories(root + "/fonts");
    std::string face;
    {
        std::ifstream in(kSystemFont, std::ios::binary);
        face.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A TrueType file starts with its table directory, so half a file still lists tables whose
    // data lies past the end.
    std::ofstream(root + "/fonts/cut.ttf", std::ios::binary) << face.substr(0, face.size() / 2);
    // The last line cut in the middle of its name.
    std::ofstream(root + "/fonts/aliases.txt") << "Arial Bold=fonts/cut.ttf\nMarker Fe";

    EXPECT_EQ(resolveFontFile("fonts/cut.ttf"), "");
    EXPECT_EQ(resolveFontFile("Arial Bold"), "");
    // Both lookups above reach the cut file, but it is reported once. Matching by prefix leaves
    // open which table is named.
    EXPECT_EQ(countLogStarting("E/Engine: font " + root + "/fonts/cut.ttf is cut short: its table '"), 1);
    EXPECT_EQ(countLog("E/Engine: font alias list " + root +
                       "/fonts/aliases.txt, line 2: no NAME=FILE (cut short?): Marker Fe"),
              1);
    Label* label = Label::createWithTTF("Hello", "Arial Bold", 30);
    EXPECT_EQ(label->getResolvedFontPath(), "");  // the fallback face
    // The file exists and its fault is already logged, so it must not be called missing as well.
    EXPECT_EQ(countLogStarting("E/Engine: missing resource"), 0);
}

TEST_F(LabelTest, AFifoAsTheAliasListIsRefusedNotWaitedOn) {
    std::filesystem::create_directories(root + "/fonts");
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the test here.
    ASSERT_EQ(::mkfifo((root + "/fonts/aliases.txt").c_str(), 0600), 0);
    EXPECT_EQ(resolveFontFile("Arial Bold"), "");
    EXPECT_EQ(countLog("E/Engine: font alias list " + root +
                       "/fonts/aliases.txt is unreadable: not a regular file"),
              1);
}

TEST_F(LabelTest, AnAliasListOverItsLimitIsRefusedUnread) {
    std::filesystem::create_directories(root + "/fonts");
    std::ofstream(root + "/fonts/aliases.txt").close();
    // 65537 bytes, one more than 64 KiB. The file is created empty first because resize_file needs
    // an existing one.
    std::filesystem::resize_file(root + "/fonts/aliases.txt", (64 << 10) + 1);
    EXPECT_EQ(resolveFontFile("Arial Bold"), "");
    EXPECT_EQ(countLog("E/Engine: font alias list " + root +
                       "/fonts/aliases.txt is unreadable: larger than 64 KiB"),
              1);
}

TEST_F(LabelTest, TrueTypeBoxAlignsAndWrapsTheText) {
    Label* label = Label::createWithTTF("one two three four five six", kSystemFont, 20, Size(120, 200),
                                        TextHAlignment::CENTER, TextVAlignment::TOP);
    EXPECT_EQ(label->getContentSize(), Size(120, 200));
    EXPECT_GT(label->getStringNumLines(), 1);
    // The same text without a box stays on one line wider than 120, which proves that the box
    // above forced the wrap.
    Label* single = Label::createWithTTF("one two three four five six", kSystemFont, 20);
    EXPECT_EQ(single->getStringNumLines(), 1);
    EXPECT_GT(single->getContentSize().width, 120.0f);
}

TEST_F(LabelTest, TrueTypeLabelDrawsInItsTextColour) {
    startHeadless(200, 100);
    Scene* scene = runScene();
    // Three characters of three UTF-8 bytes each. Solid blocks keep the sampled pixel away from
    // smoothed glyph edges, so the colour can be compared exactly.
    Label* label =
        Label::createWithTTF("\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88", kSystemFont, 40);  // full blocks
    label->setTextColor(Color4B(0, 0, 255, 255));
    label->setPosition(100, 50);
    scene->addChild(label);
    drawFrame();
    EXPECT_EQ(at(100, 50), kBlue);
    EXPECT_EQ(at(5, 5), kBlack);
}

}  // namespace
