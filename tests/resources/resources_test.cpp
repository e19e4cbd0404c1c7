// The built resource root against res/manifest.txt, the code's resource names against the manifest, and
// the level tile sets against what the map editor and the game expect of them.
#include <gtest/gtest.h>
#include <png.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// The manifest and the scanned code are read from below kSource, while pictures, fonts and tile
// sets are looked up below kRoot. The tests compare the two trees.
const fs::path kSource = PEMKO_SOURCE_DIR;
const fs::path kRoot = PEMKO_RES_ROOT;

// Search-path folders in the order the game looks through them, the resource root last.
const std::vector<std::string> kSearchPaths = {"ads1", "gfx", "fonts", ""};
// What the code puts in front of a name at run time: the leaderboard's and the account panels' `pref`
// ("%sbg.png") and the sound folder joined with "soli.mp3".
const std::vector<std::string> kPrefixes = {"leaderboard/", "sfx/"};

// One parsed manifest line. The size is filled in only for the kind "picture" and stays 0x0
// otherwise. The line counts from 1, so a failure message can point into the manifest.
struct Entry {
    std::string name;
    std::string kind;  // "picture", "file", "font" or "pending"
    uint32_t w = 0, h = 0;
    int line = 0;
};

// Stripping "\r" as well lets files with CRLF line ends parse the same way. A blank string has to
// return early, because substr would throw when given npos as its start.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Parses the manifest; malformed lines go to `errors` as "LINE: text".
std::vector<Entry> parseManifest(std::istream& in, std::vector<std::string>& errors) {
    std::vector<Entry> out;
    std::string raw;
    int n = 0;
    static const std::regex size_re("^([0-9]+)x([0-9]+)$");
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so the reported numbers match what
        // an editor shows.
        ++n;
        std::string s = trim(raw);
        if (s.empty() || s[0] == '#') continue;
        // The split is at the last blank, not the first, so names may contain spaces: "Arial Bold
        // font" gives the name "Arial Bold" and the tag "font". As the line is already trimmed,
        // neither part can come out empty.
        auto cut = s.find_last_of(" \t");
        if (cut == std::string::npos) {
            errors.push_back(std::to_string(n) + ": no size or kind: " + s);
            continue;
        }
        Entry e;
        e.name = trim(s.substr(0, cut));
        std::string tag = s.substr(cut + 1);
        e.line = n;
        std::smatch m;
        if (std::regex_match(tag, m, size_re)) {
            e.kind = "picture";
            e.w = static_cast<uint32_t>(std::stoul(m[1]));
            e.h = static_cast<uint32_t>(std::stoul(m[2]));
        } else if (tag == "file" || tag == "font" || tag == "pending") {
            e.kind = tag;
        } else {
            // A size in the wrong form ends up here too: "12by4" does not match the size pattern
            // and is reported as an unknown kind.
            errors.push_back(std::to_string(n) + ": unknown kind '" + tag + "'");
            continue;
        }
        out.push_back(e);
    }
    return out;
}

// Parse errors become non-fatal failures of the test that calls this, and the well-formed entries
// are still returned. An unreadable manifest fails the check and gives an empty list.
std::vector<Entry> loadManifest() {
    std::ifstream in(kSource / "res" / "manifest.txt");
    EXPECT_TRUE(in.good()) << "cannot read res/manifest.txt";
    std::vector<std::string> errors;
    auto entries = parseManifest(in, errors);
    for (const auto& e : errors) ADD_FAILURE() << "res/manifest.txt:" << e;
    return entries;
}

// The first folder that holds a regular file of that name wins, so a picture in ads1 hides one of
// the same name in gfx. Names that already carry their folder, such as "fonts/font2.fnt", are
// found through the empty last entry. An empty name leads to folders only and so gives nullopt.
std::optional<fs::path> resolve(const std::string& name) {
    for (const auto& sp : kSearchPaths) {
        fs::path p = sp.empty() ? kRoot / name : kRoot / sp / name;
        if (fs::is_regular_file(p)) return p;
    }
    return std::nullopt;
}

// Takes the size from the first 24 bytes without decoding the picture: 8 bytes of signature, 4 of
// chunk length, the chunk type "IHDR" at 12, then the width at 16 and the height at 20. A shorter
// file or any other format gives nullopt.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(sig, sig + 8, head) || std::string(reinterpret_cast<char*>(head + 12), 4) != "IHDR")
        return std::nullopt;
    // PNG stores numbers with the high byte first: 00 00 01 40 gives 1 * 256 + 64 = 320. The bytes
    // are widened to unsigned before the shift so that a high byte of 0x80 or more cannot overflow
    // an int.
    auto be = [&](int o) {
        return (uint32_t(head[o]) << 24) | (uint32_t(head[o + 1]) << 16) | (uint32_t(head[o + 2]) << 8) |
               head[o + 3];
    };
    return std::make_pair(be(16), be(20));
}

// Font names that fonts/aliases.txt maps to a file that exists.
std::set<std::string> aliasedFonts() {
    std::set<std::string> out;
    std::ifstream in(kRoot / "fonts" / "aliases.txt");
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        // An alias whose target does not resolve is left out, so a font entry that relies on it is
        // reported by problemWith().
        if (resolve(trim(line.substr(eq + 1)))) out.insert(trim(line.substr(0, eq)));
    }
    return out;
}

// Returns an empty string when the entry is in order, otherwise the text that the manifest test
// prints after the entry's name. Pending entries are excused before any lookup.
std::string problemWith(const Entry& e, const std::set<std::string>& aliases) {
    if (e.kind == "pending") return "";
    auto p = resolve(e.name);
    // Must come before the check for a missing file: a font known only by its alias has no file of
    // its own name.
    if (e.kind == "font") return p || aliases.count(e.name) ? "" : "no font file and no alias";
    if (!p) return "missing";
    if (e.kind == "file") return fs::file_size(*p) > 0 ? "" : "empty file";
    // Only pictures are left at this point, and for them both the format and the exact size count.
    auto size = pngSize(*p);
    if (!size) return "not a PNG";
    if (size->first != e.w || size->second != e.h) {
        return "is " + std::to_string(size->first) + "x" + std::to_string(size->second) + ", listed as " +
               std::to_string(e.w) + "x" + std::to_string(e.h);
    }
    return "";
}

// ---- the code scan --------------------------------------------------------------------------------

bool looksLikeResource(const std::string& s) {
    // The match is case-sensitive, and the name must be longer than the extension: "a.png" counts,
    // a bare ".png" does not.
    static const char* exts[] = {".png", ".tmx", ".mp3", ".ttf", ".fnt"};
    for (const char* x : exts) {
        std::string ext(x);
        if (s.size() > ext.size() && s.compare(s.size() - ext.size(), ext.size(), ext) == 0) return true;
    }
    return false;
}

// The string literals of C++ source text that name resources. Comments are skipped so a name mentioned
// in prose does not count; escapes inside literals are kept as written.
std::vector<std::string> resourceLiterals(const std::string& src) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < src.size()) {
        if (src.compare(i, 2, "//") == 0) {
            // The scan stops on the newline itself, which the last branch then steps over. A
            // comment that runs to the end of the text ends the scan.
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (src[i] == '\'') {
            // A character literal, possibly '"'.
            ++i;
            while (i < src.size() && src[i] != '\'') i += src[i] == '\\' ? 2 : 1;
            // Steps over the closing quote. Without this branch the quote in '"' would open a
            // string and shift the pairing of every quote after it.
            ++i;
        } else if (src[i] == '"') {
            std::string lit;
            ++i;
            // A newline also ends the literal, so an unpaired quote cannot swallow the lines below
            // it.
            while (i < src.size() && src[i] != '"' && src[i] != '\n') {
                // The backslash is copied here and the character after it by the next line, so an
                // escaped quote does not end the literal.
                if (src[i] == '\\' && i + 1 < src.size()) lit += src[i++];
                lit += src[i++];
            }
            ++i;
            if (looksLikeResource(lit)) out.push_back(lit);
        } else {
            ++i;
        }
    }
    return out;
}

// Turns a printf-style name into a pattern: "level%d%d.tmx" becomes "level[0-9]+[0-9]+\.tmx",
// which matches "level25.tmx" but not "level5.tmx", as each %d needs a digit of its own. No other
// format specifier is translated.
std::string formatToRegex(const std::string& fmt) {
    std::string re;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt.compare(i, 2, "%d") == 0) {
            re += "[0-9]+";
            ++i;
        } else if (std::string("\\^$.|?*+()[]{}").find(fmt[i]) != std::string::npos) {
            // Without the escape, the dot before an extension would match any character.
            re += '\\';
            re += fmt[i];
        } else {
            re += fmt[i];
        }
    }
    return re;
}

// Whether the code's literal names a listed resource: exactly, as a format ("level%d%d.tmx" is listed as
// such, and matches listed names like "level25.tmx"), after its "%s" prefix is filled in, or as a bare name
// the code joins to a known prefix.
bool isListed(const std::string& lit, const std::set<std::string>& names) {
    // This also settles formats that the manifest lists as written, before any pattern is built.
    if (names.count(lit)) return true;
    std::vector<std::string> candidates;
    // "%sbg.png" is tried as "leaderboard/bg.png" and "sfx/bg.png". The form with "%s" still in it
    // is not tried further.
    if (lit.rfind("%s", 0) == 0) {
        for (const auto& p : kPrefixes) candidates.push_back(p + lit.substr(2));
    } else {
        candidates.push_back(lit);
        // "soli.mp3" is accepted this way when only "sfx/soli.mp3" is listed.
        for (const auto& p : kPrefixes) candidates.push_back(p + lit);
    }
    for (const auto& c : candidates) {
        if (names.count(c)) return true;
        if (c.find('%') != std::string::npos) {
            // The pattern has to match a whole listed name made of real digits.
            // "snow/level1%d.tmx" therefore does not match the listed "snow/snowlevel1%d.tmx": the
            // folder is followed by different text, and a listed "%d" is no digit.
            std::regex re(formatToRegex(c));
            for (const auto& n : names)
                if (std::regex_match(n, re)) return true;
        }
    }
    return false;
}

// Keeps the order of the source text and repeats a name for each use.
std::vector<std::string> unlisted(const std::string& src, const std::set<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& lit : resourceLiterals(src))
        if (!isListed(lit, names)) out.push_back(lit);
    return out;
}

using testsupport::readFile;

// The kind is dropped, so a pending entry counts as listed although its file need not exist yet.
std::set<std::string> names(const std::vector<Entry>& entries) {
    std::set<std::string> out;
    for (const auto& e : entries) out.insert(e.name);
    return out;
}

// ---- tile sets ------------------------------------------------------------------------------------

struct TileSet {
    // What the tests need from one .tsx file. The numbers are those the file declares, and
    // EachSetMatchesItsPicture compares them with the real picture. The properties are kept by
    // tile id, then by property name.
    fs::path file;
    int tilecount = 0, columns = 0, tilewidth = 0, tileheight = 0;
    fs::path image;
    int imageW = 0, imageH = 0;
    std::map<int, std::map<std::string, std::string>> props;
};

// Gives nullopt when the XML does not load or has no tileset element with an image and its source.
// Missing number attributes read as 0 instead, and are left for the tests to reject.
std::optional<TileSet> readTileSet(const fs::path& file) {
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    auto* ts = doc.FirstChildElement("tileset");
    auto* img = ts ? ts->FirstChildElement("image") : nullptr;
    if (!img || !img->Attribute("source")) return std::nullopt;
    TileSet t;
    t.file = file;
    t.tilecount = ts->IntAttribute("tilecount");
    t.columns = ts->IntAttribute("columns");
    t.tilewidth = ts->IntAttribute("tilewidth");
    t.tileheight = ts->IntAttribute("tileheight");
    // The source is relative to the folder of the tile set, not to the working directory.
    t.image = file.parent_path() / img->Attribute("source");
    t.imageW = img->IntAttribute("width");
    t.imageH = img->IntAttribute("height");
    for (auto* tile = ts->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
        // The indexing creates an entry even for a tile element without properties, so the meta
        // test sees such a tile as having zero marks instead of not seeing it.
        auto& m = t.props[tile->IntAttribute("id")];
        if (auto* ps = tile->FirstChildElement("properties")) {
            for (auto* p = ps->FirstChildElement("property"); p; p = p->NextSiblingElement("property"))
                m[p->Attribute("name") ? p->Attribute("name") : ""] =
                    p->Attribute("value") ? p->Attribute("value") : "";
        }
    }
    return t;
}

// A missing root gives an empty list, since the iterator would throw on it.
std::vector<fs::path> tileSetFiles() {
    std::vector<fs::path> out;
    if (!fs::is_directory(kRoot)) return out;
    for (const auto& f : fs::recursive_directory_iterator(kRoot))
        if (f.path().extension() == ".tsx") out.push_back(f.path());
    // Directory order is unspecified. Sorting keeps the tile numbers of the generated map the same
    // from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Four bytes per pixel, rows from the top without padding: the alpha of (x, y) is at (y * w + x) *
// 4 + 3.
struct Rgba {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px;
};

// Decodes a whole picture through libpng's simplified interface, whose steps have a fixed order:
// the version before the header is read, and the format before the buffer is sized, because
// PNG_IMAGE_SIZE depends on it. Whatever the file's own colour type, the result is RGBA.
std::optional<Rgba> readPng(const fs::path& p) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, p.c_str())) return std::nullopt;
    img.format = PNG_FORMAT_RGBA;
    Rgba out;
    out.w = img.width;
    out.h = img.height;
    out.px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr)) return std::nullopt;
    return out;
}

// Removes the folder when the test is left, also when an ASSERT returns early. The error_code form
// keeps a failed removal from throwing out of the destructor.
struct TempDir {
    fs::path path;
    TempDir() { path = testsupport::makeTempFolder("pemko-tiles"); }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

// ---- the scanner itself, on small fixtures --------------------------------------------------------

TEST(ResourceScan, FindsUnlistedNamesAndAcceptsListedForms) {
    const std::set<std::string> listed = {"boy1.png",       "leaderboard/bg.png",    "sfx/soli.mp3",
                                          "level%d%d.tmx",  "snow/snowlevel1%d.tmx", "fonts/font2.fnt",
                                          "games/pemko.png"};
    struct Case {
        const char* src;
        std::vector<std::string> unlisted;
    } cases[] = {
        {R"(auto s = Sprite::create("boy1.png");)", {}},
        {R"(addGraphics(0, 0, "boy2.png", nullptr);)", {"boy2.png"}},  // a typo or a missing picture
        {R"(snprintf(b, n, "%sbg.png", pref);)", {}},                  // prefix filled in
        {R"(snprintf(b, n, "%sheader.png", pref);)", {"%sheader.png"}},
        {R"(std::string m = pref + "soli.mp3";)", {}},      // joined to a known prefix
        {R"(snprintf(b, n, "level%d%d.tmx", w, l);)", {}},  // format listed as such
        {R"(const char* f = "fonts/font2.fnt"; const char* g = "fonts/font3.fnt";)", {"fonts/font3.fnt"}},
        {R"(// "ghost.png" in a comment
            /* "ghost2.png" too */ char q = '"'; auto x = "games/pemko.png";)",
         {}},
        {R"(log("saved \"x.png\"");)", {}},  // not a literal ending in .png: it ends in a quote escape
        {R"(auto t = "Time: %d"; auto u = "shot.wav";)", {}},  // not resource-looking
        {R"(auto a = "snow/snowlevel1%d.tmx"; auto b = "snow/level1%d.tmx";)", {"snow/level1%d.tmx"}},
    };
    // The whole list is compared, so an extra name fails as surely as a missing one.
    for (const auto& c : cases) EXPECT_EQ(unlisted(c.src, listed), c.unlisted) << c.src;
}

TEST(ResourceScan, ManifestLinesParseOrReportTheirLine) {
    std::istringstream in(
        "# comment\n\nboy1.png 89x114\nArial Bold font\nlevel%d%d.tmx pending\nbad.png 12by4\nlonely\n");
    std::vector<std::string> errors;
    auto entries = parseManifest(in, errors);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "boy1.png");
    EXPECT_EQ(entries[0].w, 89u);
    EXPECT_EQ(entries[0].h, 114u);
    EXPECT_EQ(entries[1].name, "Arial Bold");
    EXPECT_EQ(entries[1].kind, "font");
    EXPECT_EQ(entries[2].kind, "pending");
    ASSERT_EQ(errors.size(), 2u);
    // rfind with position 0 finds the text only at the very start, so this checks the prefix and
    // leaves the wording free.
    EXPECT_EQ(errors[0].rfind("6:", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("7:", 0), 0u) << errors[1];
}

// ---- the manifest against the built resources and the code ----------------------------------------

TEST(ResourceManifest, EveryEntryIsBuiltAtItsSize) {
    auto entries = loadManifest();
    // Without this, an empty or badly truncated manifest would pass, having nothing to complain
    // about.
    ASSERT_GT(entries.size(), 100u);
    auto aliases = aliasedFonts();
    std::vector<std::string> problems;
    for (const auto& e : entries) {
        std::string p = problemWith(e, aliases);
        if (!p.empty())
            problems.push_back("res/manifest.txt:" + std::to_string(e.line) + ": " + e.name + ": " + p);
    }
    // The problems are joined into one message, so a single run shows them all.
    std::string all;
    for (const auto& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << "under " << kRoot << ":" << all;
}

// The level selection's mist drifts across the whole screen, its pictures' edges with it: no cloud
// may be cut off at an edge.
TEST(ResourcePictures, TheMistsCloudsLieWhollyInside) {
    for (const char* name : {"mist.png", "mist1.png"}) {
        SCOPED_TRACE(name);
        auto picture = readPng(kRoot / "gfx" / name);
        ASSERT_TRUE(picture);
        auto alpha = [&](uint32_t x, uint32_t y) {
            return picture->px[(size_t(y) * picture->w + x) * 4 + 3];
        };
        // Holds the greatest alpha met along the four borders, so a picture gives one failure
        // instead of one per pixel. Even an alpha of 1 on a border fails.
        int edge = 0;
        for (uint32_t y = 0; y < picture->h; ++y)
            edge = std::max({edge, int(alpha(0, y)), int(alpha(picture->w - 1, y))});
        for (uint32_t x = 0; x < picture->w; ++x)
            edge = std::max({edge, int(alpha(x, 0)), int(alpha(x, picture->h - 1))});
        EXPECT_EQ(edge, 0);
    }
}

TEST(ResourceManifest, EveryResourceNameInTheCodeIsListed) {
    auto listed = names(loadManifest());
    std::vector<std::string> problems;
    size_t scanned = 0;
    for (const char* dir : {"app", "ui", "game", "menus", "online"}) {
        fs::path d = kSource / dir;
        // An absent folder is passed over. The number of files scanned goes into the failure
        // message.
        if (!fs::is_directory(d)) continue;
        for (const auto& f : fs::recursive_directory_iterator(d)) {
            auto ext = f.path().extension();
            if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") continue;
            ++scanned;
            for (const auto& lit : unlisted(readFile(f.path()), listed))
                problems.push_back(fs::relative(f.path(), kSource).string() + ": \"" + lit + "\"");
        }
    }
    std::string all;
    for (const auto& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << "names not in res/manifest.txt (" << scanned
                                  << " files scanned):" << all;
}

// ---- tile sets ------------------------------------------------------------------------------------

TEST(TileSets, EachSetMatchesItsPicture) {
    auto files = tileSetFiles();
    ASSERT_GE(files.size(), 7u) << "six worlds and the meta set under " << kRoot;
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        auto t = readTileSet(f);
        ASSERT_TRUE(t) << "unreadable tile set";
        EXPECT_EQ(t->tilewidth, 64);
        EXPECT_EQ(t->tileheight, 64);
        // Has to stop the test, since columns is the divisor in the row count below.
        ASSERT_GT(t->columns, 0);
        auto size = pngSize(t->image);
        ASSERT_TRUE(size) << "image " << t->image << " missing";
        EXPECT_EQ(size->first, uint32_t(t->imageW));
        EXPECT_EQ(size->second, uint32_t(t->imageH));
        // An exact multiple of 64 also rules out margins or spacing between the tiles.
        EXPECT_EQ(t->imageW, t->columns * 64);
        // Rounds up so that a partly filled last row counts: 20 tiles in 8 columns give (20 + 7) /
        // 8 = 3 rows, a picture 192 pixels high.
        int rows = (t->tilecount + t->columns - 1) / t->columns;
        EXPECT_EQ(t->imageH, rows * 64);
    }
}

TEST(TileSets, MetaTilesCarryExactlyTheMarksTheGameReads) {
    auto t = readTileSet(kRoot / "gfx" / "meta.tsx");
    ASSERT_TRUE(t);
    const std::set<std::string> marks = {"platform", "hidden",      "enemy",  "swing", "dragon",
                                         "msg",      "collectible", "bullet", "star",  "ground"};
    std::set<std::string> seen;
    for (const auto& [id, props] : t->props) {
        EXPECT_EQ(props.size(), 1u) << "meta tile " << id;
        for (const auto& [name, value] : props) {
            EXPECT_TRUE(marks.count(name)) << "meta tile " << id << " carries " << name;
            EXPECT_EQ(value, "true") << "meta tile " << id;
            seen.insert(name);
        }
    }
    // The loop above rejects unknown marks, and this comparison also fails when a mark is on no
    // tile.
    EXPECT_EQ(seen, marks);
    // Ten marks at one per tile need ten tiles, so the set may hold no spare one.
    EXPECT_EQ(t->tilecount, int(marks.size()));
}

TEST(TileSets, WorldSetsHaveNoGameMarks) {
    // The game reads marks from the meta layer only; marks on the visible tiles would mislead a designer.
    for (const auto& f : tileSetFiles()) {
        if (f.filename() == "meta.tsx") continue;
        auto t = readTileSet(f);
        ASSERT_TRUE(t) << f;
        EXPECT_TRUE(t->props.empty()) << f;
        EXPECT_GE(t->tilecount, 20) << f << ": the hidden blocks (8, 9) and the flags must exist";
    }
}

TEST(TileSets, AMapUsingEveryTileRendersInTheMapEditor) {
    auto files = tileSetFiles();
    ASSERT_FALSE(files.empty());
    // Checked first so that a missing tool is named as the cause. It fails the test and does not
    // skip it.
    if (std::system("command -v tmxrasterizer >/dev/null 2>&1") != 0)
        FAIL() << "tmxrasterizer (package tiled) is not installed";

    // One row of the map per tile set row, every tile once, in tile-number order.
    const int cols = 8;
    std::ostringstream sets, data;
    // Tile numbers start at 1 because 0 means an empty cell in a TMX map.
    int firstgid = 1, total = 0;
    for (const auto& f : files) {
        auto t = readTileSet(f);
        ASSERT_TRUE(t) << f;
        sets << " <tileset firstgid=\"" << firstgid << "\" source=\"" << f.string() << "\"/>\n";
        // Each set takes the numbers right after the one before: sets of 20 and 10 tiles start at
        // 1 and 21, and a third would start at 31.
        firstgid += t->tilecount;
        total += t->tilecount;
    }
    int rows = (total + cols - 1) / cols;
    for (int i = 0; i < rows * cols; ++i) {
        // Cells past the last tile are filled with 0, as the layer must have width * height
        // values. With 30 tiles there are 4 rows, 32 cells and two zeros at the end. The last
        // value takes no comma.
        data << (i < total ? i + 1 : 0) << (i + 1 < rows * cols ? "," : "");
        if (i % cols == cols - 1) data << "\n";
    }
    TempDir tmp;
    fs::path map = tmp.path / "every_tile.tmx", out = tmp.path / "every_tile.png";
    {
        // The inner block closes the stream, so the map is fully written before the rasterizer
        // opens it.
        std::ofstream m(map);
        m << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" << cols
          << "\" height=\"" << rows << "\" tilewidth=\"64\" tileheight=\"64\" infinite=\"0\">\n"
          << sets.str() << " <layer id=\"1\" name=\"foreground\" width=\"" << cols << "\" height=\"" << rows
          << "\">\n  <data encoding=\"csv\">\n"
          << data.str() << "</data>\n </layer>\n</map>\n";
    }
    // The offscreen platform lets Qt run without a display, and the two XDG folders keep the
    // user's own settings out of the result. The timeout turns a hang into a non-zero exit code.
    std::string cmd = "cd '" + tmp.path.string() + "' && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
                      tmp.path.string() + "' XDG_RUNTIME_DIR='" + tmp.path.string() +
                      "' timeout 30 tmxrasterizer every_tile.tmx every_tile.png >raster.log 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_EQ(rc, 0) << cmd << "\n" << readFile(tmp.path / "raster.log");
    auto img = readPng(out);
    ASSERT_TRUE(img) << "no image written";
    // The picture must be at full scale, since the cell arithmetic below counts 64 pixels per
    // tile.
    ASSERT_EQ(img->w, uint32_t(cols * 64));
    ASSERT_EQ(img->h, uint32_t(rows * 64));
    // Every tile has drawn something: a tile set whose picture did not load leaves its cells empty.
    for (int i = 0; i < total; ++i) {
        // Tile index 10 lies in column 2 of row 1, so its cell starts at (128, 64).
        int cx = (i % cols) * 64, cy = (i / cols) * 64, opaque = 0;
        for (int y = cy; y < cy + 64; ++y)
            for (int x = cx; x < cx + 64; ++x) opaque += img->px[(size_t(y) * img->w + x) * 4 + 3] > 0;
        // More than 40 of the 4096 pixels must show something, which leaves room for tiles that
        // are mostly transparent.
        EXPECT_GT(opaque, 40) << "tile number " << i + 1 << " of the test map is blank";
    }
}
