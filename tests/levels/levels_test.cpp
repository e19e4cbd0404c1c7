// The level maps and their checker: every fault the checker knows, each shown by one small map; every
// shipped map free of faults and readable by the map editor's own renderer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/LevelData.h"
#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"
#include "tools/levels/LevelCheck.h"

namespace fs = std::filesystem;

namespace {

// Tests the map checker, the naming of levels and the check_levels program, on a small built map
// and on the shipped ones. MiniMap holds a faultless map as editable data; a test changes one
// thing, text() turns it into TMX, and faultsOf() writes, parses and checks it. The shipped maps
// go through the same parser and checker, and also through an outside renderer whose picture size
// is compared with the parsed size. Temporary files live in a TempDir, which removes them when it
// goes out of scope.
const fs::path kRoot = PEMKO_RES_ROOT;

// Owns a folder for the length of a scope. Whatever is read from it must be read before the object
// goes.
struct TempDir {
    fs::path path;
    TempDir() { path = testsupport::makeTempFolder("pemko-levels"); }
    ~TempDir() {
        std::error_code ec;
        // The form with an error code does not throw, which matters because an exception leaving a
        // destructor ends the program.
        fs::remove_all(path, ec);
    }
};

// A small map in the shipped maps' form. Marks, one character per tile: P platform, H hidden, E enemy,
// S swing, D dragon, M msg, C coin, B bullet, T star, G ground.
struct MiniMap {
    // Rows from top to bottom, indexed as marks[row][column]. All rows must be as long as the
    // first, because text() takes the width from that one. The faults below rely on this layout:
    // one coin, one star, two E tiles side by side at columns 2 and 3, and S tiles in column 6 on
    // rows 3 and 4.
    std::vector<std::string> marks = {
        "............", "............", "............", "......S.....", ".CEE..S.M.T.", "PPPPPPPPPPPP",
    };
    int extraTile = 0;  // put into the foreground at (11, 0)
    // Each switch leaves out a whole layer or the object group, while the rest of the map is
    // written as before.
    bool foreground = true, meta = true, objects = true;
    // Positions are in pixels, 64 to a tile: x 512, y 256 puts msg1 at column 8, row 4, right on
    // the M mark. The counts in numstars must agree with the T and C marks above.
    std::vector<std::string> objectList = {
        R"(<object name="numstars" x="0" y="0" width="64" height="64"><properties>
  <property name="count" type="int" value="1"/><property name="duration" type="int" value="60"/>
  <property name="coins" type="int" value="1"/></properties></object>)",
        obj("start", 0, 4),
        obj("enemypos1", 2, 4),
        obj("checkpt1", 5, 4),
        R"(<object name="msg1" x="512" y="256" width="64" height="64"><properties>
  <property name="txt" value="Jump!"/></properties></object>)",
        R"(<object name="dragon1" type="1" x="384" y="256" width="64" height="64"/>)",
    };

    // Takes tiles and writes pixels: column 2, row 4 becomes x 128, y 256.
    static std::string obj(const std::string& name, int column, int row) {
        return "<object name=\"" + name + "\" x=\"" + std::to_string(column * 64) + "\" y=\"" +
               std::to_string(row * 64) + "\" width=\"64\" height=\"64\"/>";
    }
    // Removes the objects whose text holds this quoted name. The closing quote keeps "msg1" from
    // also taking "msg10", but the name of a property inside an object would match too. An unknown
    // name changes nothing.
    void drop(const std::string& name) {
        objectList.erase(std::remove_if(objectList.begin(), objectList.end(),
                                        [&](const std::string& o) {
                                            return o.find("name=\"" + name + "\"") != std::string::npos;
                                        }),
                         objectList.end());
    }

    std::string text() const {
        const int w = int(marks[0].size()), h = int(marks.size());
        // A mark's place in this string gives its tile number, counted from 41, where the meta
        // tile set begins: P is 41, E is 43, G is 50. A reordered string would give the marks
        // other meanings.
        const std::string legend = "PHESDMCBTG";
        std::ostringstream fgCsv, metaCsv;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                // A character outside the legend, such as the dot, becomes 0, the empty tile. A
                // comma follows each cell but the very last, across row ends too.
                const auto at = legend.find(marks[r][c]);
                metaCsv << (at == std::string::npos ? 0 : int(41 + at))
                        << (r + 1 < h || c + 1 < w ? "," : "");
                // Only P has a picture in the foreground; the other marks exist in the meta layer
                // alone. The top right corner takes extraTile, unless a P stands there.
                const int picture = marks[r][c] == 'P' ? 2 : (r == 0 && c == w - 1) ? extraTile : 0;
                fgCsv << picture << (r + 1 < h || c + 1 < w ? "," : "");
            }
        }
        std::ostringstream m;
        m << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
             "renderorder=\"right-down\" width=\""
          << w << "\" height=\"" << h << "\" tilewidth=\"64\" tileheight=\"64\" infinite=\"0\">\n"
          << " <tileset firstgid=\"1\" source=\"" << (kRoot / "gfx" / "tiles1.tsx").string() << "\"/>\n"
          << " <tileset firstgid=\"41\" source=\"" << (kRoot / "gfx" / "meta.tsx").string() << "\"/>\n";
        if (foreground)
            m << " <layer name=\"foreground\" width=\"" << w << "\" height=\"" << h
              << "\"><data encoding=\"csv\">" << fgCsv.str() << "</data></layer>\n";
        if (meta)
            m << " <layer name=\"meta\" width=\"" << w << "\" height=\"" << h
              << "\" visible=\"0\"><data encoding=\"csv\">" << metaCsv.str() << "</data></layer>\n";
        if (objects) {
            m << " <objectgroup name=\"objects\">\n";
            for (const auto& o : objectList) m << "  " << o << "\n";
            m << " </objectgroup>\n";
        }
        m << "</map>\n";
        return m.str();
    }
};

// Returns the checker's messages for one small map, with an empty list meaning no fault.
std::vector<std::string> faultsOf(const MiniMap& mini) {
    TempDir tmp;
    const fs::path file = tmp.path / "level11.tmx";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // parser opens it.
    std::ofstream(file) << mini.text();
    auto parsed = engine::parseTmxFile(file.string());
    // A map that cannot be parsed comes back as a message of its own, so the caller's comparison
    // fails and shows the reason.
    if (!parsed) return {"unreadable: " + parsed.error};
    return levels::checkMap(*parsed.map);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Lists the .tmx files lying directly in the two folders, without going deeper.
std::vector<fs::path> shippedMaps() {
    std::vector<fs::path> out;
    for (const auto& dir : {kRoot / "gfx", kRoot / "gfx" / "snow"}) {
        // With an error code, a folder that is absent yields no entries instead of an exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".tmx") out.push_back(e.path());
    }
    // Directory order is unspecified; sorting gives the same order in every run.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The baseline for the next test: only because the unchanged map is clean can a fault there be put
// down to the change.
TEST(LevelCheck, TheSmallMapHasNoFault) {
    EXPECT_EQ(joined(faultsOf(MiniMap())), "");
}

// Each fault the checker names, each from one change to the small map.
TEST(LevelCheck, NamesEachFault) {
    struct Case {
        const char* what;
        std::function<void(MiniMap&)> change;
        // A part of the expected output, not all of it, because one change may cause more than one
        // fault.
        const char* expected;
    };
    // Some rows mark limits of a rule. A hidden block counts as solid, just like a platform. An
    // enemy left with the single E tile it stands on has no path. A bird left with one S tile has
    // no range.
    const Case cases[] = {
        {"no objects", [](MiniMap& m) { m.objects = false; }, "no object group \"objects\""},
        {"no foreground", [](MiniMap& m) { m.foreground = false; }, "no tile layer \"foreground\""},
        {"no meta", [](MiniMap& m) { m.meta = false; }, "no tile layer \"meta\""},
        {"no start", [](MiniMap& m) { m.drop("start"); }, "no object \"start\""},
        {"no numstars", [](MiniMap& m) { m.drop("numstars"); }, "no object \"numstars\""},
        {"a gap in the enemies", [](MiniMap& m) { m.objectList.push_back(MiniMap::obj("enemypos3", 3, 4)); },
         "object \"enemypos3\" at tile (3, 4): \"enemypos2\" is missing"},
        {"a gap in the checkpoints",
         [](MiniMap& m) {
             // Swapping checkpt1 for checkpt2 at the same tile leaves the numbering as the only
             // thing wrong.
             m.drop("checkpt1");
             m.objectList.push_back(MiniMap::obj("checkpt2", 5, 4));
         },
         "object \"checkpt2\" at tile (5, 4): \"checkpt1\" is missing"},
        {"start in a wall", [](MiniMap& m) { m.marks[4][0] = 'P'; },
         "object \"start\" at tile (0, 4): inside a solid tile"},
        {"checkpoint in a hidden block", [](MiniMap& m) { m.marks[4][5] = 'H'; },
         "object \"checkpt1\" at tile (5, 4): inside a solid tile"},
        {"enemy in a wall", [](MiniMap& m) { m.marks[4][2] = 'P'; },
         "object \"enemypos1\" at tile (2, 4): inside a solid tile"},
        {"enemy without a path", [](MiniMap& m) { m.marks[4][3] = '.'; },
         "object \"enemypos1\" at tile (2, 4): no enemy path under it"},
        {"bird without a range", [](MiniMap& m) { m.marks[3][6] = '.'; },
         "object \"dragon1\" at tile (6, 4): a bird with no range"},
        {"a carrying bird with nowhere to go",
         [](MiniMap& m) {
             // Type 2 at column 6 fails because the map has no S tile in a column further right.
             m.drop("dragon1");
             m.objectList.push_back(
                 R"(<object name="dragon1" type="2" x="384" y="256" width="64" height="64"/>)");
         },
         "a carrying bird (type 2) with no \"swing\" tile to its right"},
        {"a bird's type as a property",
         [](MiniMap& m) {
             // The object's own type is 1 and the property says 2; this disagreement is what gets
             // reported. In the next row the object has no type of its own, and the property's 2
             // makes it a carrying bird.
             m.drop("dragon1");
             m.objectList.push_back(
                 R"(<object name="dragon1" type="1" x="384" y="256" width="64" height="64"><properties>
  <property name="type" type="int" value="2"/></properties></object>)");
         },
         "object \"dragon1\" at tile (6, 4): a \"type\" property of 2, but the level screen reads the "
         "object's own type"},
        {"a carrying bird given its type as a property",
         [](MiniMap& m) {
             m.drop("dragon1");
             m.objectList.push_back(
                 R"(<object name="dragon1" x="384" y="256" width="64" height="64"><properties>
  <property name="type" type="int" value="2"/></properties></object>)");
         },
         "a carrying bird (type 2) with no \"swing\" tile to its right"},
        {"a star too many", [](MiniMap& m) { m.marks[2][4] = 'T'; },
         "object \"numstars\": \"count\" is 1 but the map has 2 star tiles"},
        {"a coin too few", [](MiniMap& m) { m.marks[4][1] = '.'; },
         "object \"numstars\": \"coins\" is 1 but the map has 0 coin tiles"},
        {"a tile number of no tile set", [](MiniMap& m) { m.extraTile = 99; },
         "layer \"foreground\": tile number 99 at column 11, row 0 belongs to no tile set"},
        {"a message away from its sign", [](MiniMap& m) { m.marks[4][8] = '.'; },
         "object \"msg1\" at tile (8, 4): its tile has no \"msg\" mark"},
        {"a sign text longer than a sign shows",
         [](MiniMap& m) {
             // One character over the limit. The expected text spells out 301 and 300, so it must
             // change together with the constant.
             m.drop("msg1");
             m.objectList.push_back(R"(<object name="msg1" x="512" y="256" width="64" height="64"><properties>
  <property name="txt" value=")" + std::string(kMaxSignTextChars + 1, 'x') +
                                    R"("/></properties></object>)");
         },
         "object \"msg1\" at tile (8, 4): a \"txt\" of 301 characters; a sign shows at most 300"},
    };
    // A fresh map for each case, so that changes do not add up.
    for (const auto& c : cases) {
        MiniMap m;
        c.change(m);
        const std::string faults = joined(faultsOf(m));
        EXPECT_NE(faults.find(c.expected), std::string::npos) << c.what << ": got\n" << faults;
    }
}

// In plain names the first digit is the world and the rest the level: level116 is world 1, level
// 16. A snowlevel name always gives world 4 and drops its leading 1, so snowlevel124 is level 24.
// Plain level43 is refused, as are a name with something before "level" and one with no digits
// left for the level.
TEST(LevelCheck, FileNamesGiveTheLevelAndItsKeys) {
    struct Case {
        const char* file;
        int world, level;
        const char* flag;
    };
    const Case cases[] = {
        {"gfx/level11.tmx", 1, 1, "flaglvl1"},
        {"level116.tmx", 1, 16, "flaglvl16"},
        {"res/level25.tmx", 2, 5, "flaglvl25"},
        {"gfx/snow/snowlevel13.tmx", 4, 3, "flaglvl43"},
        {"snow/snowlevel124.tmx", 4, 24, "flaglvl424"},
        {"level43.tmx", 0, 0, ""},
        {"mylevel11.tmx", 0, 0, ""},
        {"level1.tmx", 0, 0, ""},
    };
    for (const auto& c : cases) {
        const auto id = levels::levelIdForFile(c.file);
        EXPECT_EQ(id.world, c.world) << c.file;
        EXPECT_EQ(id.level, c.level) << c.file;
        // A refused name has no key, so its empty flag is not compared.
        if (id.valid()) {
            EXPECT_EQ(levels::levelKey("flaglvl", id), c.flag) << c.file;
        }
    }
}

TEST(ShippedLevels, EveryMapPassesTheChecker) {
    const auto maps = shippedMaps();
    // Without this an empty list would pass, since the loop would check nothing.
    ASSERT_FALSE(maps.empty()) << "no level maps under " << kRoot;
    for (const auto& file : maps) {
        auto parsed = engine::parseTmxFile(file.string());
        // Fatal, because the next line uses the parsed map.
        ASSERT_TRUE(parsed) << parsed.error;
        EXPECT_EQ(joined(levels::checkMap(*parsed.map)), "") << file;
    }
}

// A second reader: the map editor's own renderer draws every map at its full size.
TEST(ShippedLevels, EveryMapRendersInTheMapEditor) {
    // A missing renderer fails the test instead of skipping it, so the check cannot quietly drop
    // out.
    if (std::system("command -v tmxrasterizer >/dev/null 2>&1") != 0)
        FAIL() << "tmxrasterizer (package tiled) is not installed";
    TempDir tmp;
    for (const auto& file : shippedMaps()) {
        auto parsed = engine::parseTmxFile(file.string());
        ASSERT_TRUE(parsed) << parsed.error;
        const fs::path out = tmp.path / (file.stem().string() + ".png");
        // Runs without a display, keeps the tool's settings and log in the temporary folder, and
        // ends a hung run after 60 seconds. The paths stand in single quotes, so they must not
        // contain one.
        const std::string cmd = "cd '" + tmp.path.string() +
                                "' && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + tmp.path.string() +
                                "' XDG_RUNTIME_DIR='" + tmp.path.string() +
                                "' timeout 60 tmxrasterizer --scale 0.125 '" + file.string() + "' '" +
                                out.string() + "' >raster.log 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream png(out, std::ios::binary);
        // A PNG starts with an 8-byte signature, then 4 bytes of length and 4 of chunk type, then
        // the width at byte 16 and the height at byte 20. 24 bytes therefore hold all that is
        // needed, and a shorter file fails the read.
        std::string head(24, '\0');
        png.read(head.data(), 24);
        ASSERT_TRUE(png) << file << ": no picture written";
        // Joins four bytes, highest first: 00 00 01 90 gives 400. Each goes through uint8_t
        // because a plain char may be signed, and a byte such as 0x90 would then spread its sign
        // over the upper bits.
        auto be32 = [&](int at) {
            return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
                   (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
        };
        // The scale 0.125 is one eighth: a map 3200 pixels wide must give a picture 400 wide.
        EXPECT_EQ(be32(16), uint32_t(parsed.map->pixelWidth() / 8)) << file;
        EXPECT_EQ(be32(20), uint32_t(parsed.map->pixelHeight() / 8)) << file;
    }
}

// The program itself: its exit status and its lines, on the shipped maps and on a map with a fault.
TEST(CheckLevelsProgram, ExitsWithTheFaultsItPrints) {
    const std::string program = PEMKO_BINARY_DIR "/tools/levels/check_levels";
    TempDir tmp;
    const fs::path log = tmp.path / "out.txt";
    // The exit status separates the outcomes tested here: 0 for no faults, 1 for a map with
    // faults, and 2 for the argument list at the end.
    EXPECT_EQ(levels::runProgram(testsupport::programWords(program, {"--res", kRoot.string()}), log.string()),
              0);
    std::ifstream shipped(log);
    std::stringstream all;
    all << shipped.rdbuf();
    // The expected number comes from shippedMaps(), so new maps need no change here, but program
    // and test must look in the same folders.
    EXPECT_NE(all.str().find(std::to_string(shippedMaps().size()) + " maps, 0 faults"), std::string::npos)
        << all.str();

    MiniMap m;
    m.drop("start");
    // The name follows the level pattern, world 2, level 1, so the missing start is the fault to
    // look for.
    const fs::path bad = tmp.path / "level21.tmx";
    std::ofstream(bad) << m.text();
    EXPECT_EQ(levels::runProgram(testsupport::programWords(program, {bad.string()}), log.string()), 1);
    // A new stream, because the program has written to the log again since the first one was read.
    std::ifstream faulty(log);
    std::stringstream text;
    text << faulty.rdbuf();
    EXPECT_NE(text.str().find(bad.string() + ": no object \"start\""), std::string::npos) << text.str();
    EXPECT_EQ(levels::runProgram(testsupport::programWords(program, {"--pemko", "pemko"}), log.string()), 2);
}
