// The TMX loader on small maps named after what they guard (fixtures/make_fixtures.py writes them).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/tmx/TmxMap.h"
#include "tests/support/TestFiles.h"

namespace {

using engine::TmxMap;
using engine::TmxObject;
using engine::TmxObjectShape;

// The closing slash is part of the value: tests append bare file names to it and compare the
// loader's paths and messages with the joined string exactly, so a missing or doubled slash would
// fail them.
const std::string kFixtures = std::string(PEMKO_SOURCE_DIR) + "/tests/tmx/fixtures/";

// Uses EXPECT because a function that returns a value cannot use ASSERT. A failed parse is
// recorded and the caller goes on with an empty map, so callers check sizes before using [0], or
// index with at(), which throws on an empty list.
TmxMap load(const std::string& name) {
    engine::TmxParseResult result = engine::parseTmxFile(kFixtures + name);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.ok() ? std::move(*result.map) : TmxMap();
}

// The pointer refers into the group's own list, so the map must outlive it. With duplicate names
// the first object wins; an absent name gives null.
const TmxObject* findObject(const engine::TmxObjectGroup& group, const std::string& name) {
    for (const TmxObject& o : group.objects)
        if (o.name == name) return &o;
    return nullptr;
}

// One picture of a layer is stored in six ways, and each must decode to the same numbers, so a
// fault in one decoder shows up under that file's trace.
TEST(TmxParser, EveryEncodingGivesTheSameTilesAndFlags) {
    // Row by row from the top, four columns each, so cell (column, row) is at row * 4 + column.
    // The flagged tile is at index 9 = 2 * 4 + 1, which is column 1 of row 2. The zeros are empty
    // cells.
    const std::vector<uint32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0x80000001u, 2, 0};
    for (const char* file :
         {"encoding_csv.tmx", "encoding_base64.tmx", "encoding_base64_zlib.tmx", "encoding_base64_gzip.tmx",
          "encoding_base64_zstd.tmx", "encoding_xml_tiles.tmx"}) {
        SCOPED_TRACE(file);
        const TmxMap map = load(file);
        // ASSERT here, since layers[0] on an empty list would be undefined behaviour rather than a
        // test failure.
        ASSERT_EQ(map.layers.size(), 1u);
        const auto& layer = map.layers[0];
        EXPECT_EQ(layer.name, "ground");
        EXPECT_EQ(layer.width, 4);
        EXPECT_EQ(layer.height, 3);
        EXPECT_EQ(layer.gids, expected);
        EXPECT_EQ(layer.gidAt(1, 2), 0x80000001u);  // column 1, row 2 counted from the top

        ASSERT_EQ(map.tilesets.size(), 1u);
        const auto& set = map.tilesets[0];
        EXPECT_EQ(set.firstGid, 1u);
        EXPECT_EQ(set.columns, 4);
        EXPECT_EQ(set.tileCount, 8);
        EXPECT_EQ(set.imagePath, kFixtures + "tiles.png");
        EXPECT_EQ(set.imageWidth, 64);
        ASSERT_NE(map.tileProperties(2), nullptr);
        EXPECT_EQ(map.tileProperties(2)->at("platform").asString(), "true");
        // A tile without properties gives null, not an empty map, so callers must test the pointer
        // before using it.
        EXPECT_EQ(map.tileProperties(1), nullptr);
    }
}

TEST(TmxParser, AllFourFlagBitsAreMaskedBeforeTheTileSetLookUp) {
    const TmxMap map = load("flip_flags_all_four.tmx");
    ASSERT_EQ(map.tilesets.size(), 2u);
    const auto& gids = map.layers.at(0).gids;
    // The stored numbers keep their flags. Each of the first four cells carries one of the top
    // four bits, the fifth carries all of them, and the seventh puts all of them on a tile of the
    // first set.
    const std::vector<uint32_t> expected = {9 | 0x80000000u,  10 | 0x40000000u,
                                            10 | 0x20000000u, 10 | 0x10000000u,
                                            10 | 0xF0000000u, 10,
                                            1 | 0xF0000000u,  0};
    EXPECT_EQ(gids, expected);
    // Cells 1 to 5 are all tile 10 under different flags, so every one must lead to the same set
    // and the same properties. Cell 0 is tile 9 and is left out.
    for (size_t i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const uint32_t number = engine::tmxTileNumber(gids[i]);
        EXPECT_EQ(number, 10u);
        ASSERT_NE(map.tilesetForGid(number), nullptr);
        EXPECT_EQ(map.tilesetForGid(number)->name, "second");
        ASSERT_NE(map.tileProperties(number), nullptr);
        EXPECT_EQ(map.tileProperties(number)->at("star").asString(), "true");
    }
    EXPECT_EQ(engine::tmxFlags(gids[4]), engine::kTmxFlagMask);
    // With its flags left on, 0xF0000001 would lie far above the numbers of both sets; masked, it
    // is tile 1 of the first sheet.
    EXPECT_EQ(map.tilesetForGid(engine::tmxTileNumber(gids[6]))->name, "sheet");
    int x, y, w, h;
    // Takes the number without flags and fills the four output variables. The set starts at 9, so
    // tile 10 is its second picture: x = (10 - 9) * 16 = 16, still in the top row.
    map.tilesets[1].sourceRect(10, x, y, w, h);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 0);
}

TEST(TmxParser, ExternalTileSetFindsItsImageBesideTheTsx) {
    const TmxMap map = load("external_tsx_image_relative_to_tsx.tmx");
    ASSERT_EQ(map.tilesets.size(), 1u);
    const auto& set = map.tilesets[0];
    EXPECT_EQ(set.name, "external");
    EXPECT_EQ(set.sourcePath, kFixtures + "sets/external.tsx");
    // The image name is resolved against the folder of the .tsx, not that of the map, hence the
    // "sets/" in the expected path.
    EXPECT_EQ(set.imagePath, kFixtures + "sets/sheet_in_sets.png");
    EXPECT_EQ(set.tileCount, 2);
    ASSERT_NE(map.tileProperties(1), nullptr);
    EXPECT_EQ(map.tileProperties(1)->at("ground").asString(), "true");
}

TEST(TmxParser, ImageCollectionKeepsItsIdsWithGaps) {
    const TmxMap map = load("image_collection_with_id_gaps.tmx");
    ASSERT_EQ(map.tilesets.size(), 2u);
    const auto& things = map.tilesets[1];
    EXPECT_TRUE(things.isImageCollection());
    EXPECT_EQ(map.layers.at(0).gids, (std::vector<uint32_t>{9, 12, 16, 0}));
    // Compares addresses: the look-up must return the element of map.tilesets itself. The set
    // starts at 9, so number 12 is id 3 and 16 is id 7.
    EXPECT_EQ(map.tilesetForGid(12), &things);
    EXPECT_EQ(map.tilesetForGid(10), nullptr);  // id 1 is a gap
    const auto* tree = things.tileForGid(12);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->imagePath, kFixtures + "tree.png");
    EXPECT_EQ(tree->imageWidth, 32);  // no size in the file: read from the picture
    EXPECT_EQ(tree->imageHeight, 48);
    EXPECT_EQ(map.tileProperties(12)->at("kind").asString(), "tree");
    EXPECT_EQ(things.tileForGid(16)->imagePath, kFixtures + "crate.png");
}

TEST(TmxParser, ObjectPositionsAreBottomLeftCornersInTheLevelFrame) {
    const TmxMap map = load("tile_object_y_is_bottom_edge.tmx");
    EXPECT_EQ(map.properties.at("music").asString(), "theme.ogg");
    const auto* group = map.objectGroup("objects");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->properties.at("group").asString(), "main");
    ASSERT_EQ(group->objects.size(), 5u);

    // The map is 3 tiles of 16 high: 48 units.
    struct Case {
        const char* name;
        TmxObjectShape shape;
        float x, y, width, height;
    };
    // The level frame has y up from the map's bottom. For the box, whose y is 8 and height 16,
    // that gives 48 - (8 + 16) = 24; a shape without height just gets 48 - y, so the path at 40
    // lands on 8.
    const Case cases[] = {
        {"box", TmxObjectShape::Rectangle, 16, 48 - (8 + 16), 32, 16},  // Tiled's y is the top edge
        {"start", TmxObjectShape::Point, 20, 48 - 30, 0, 0},
        {"crate", TmxObjectShape::Tile, 32, 48 - 48, 16, 16},  // Tiled's y is already the bottom edge
        {"path", TmxObjectShape::Polyline, 8, 48 - 40, 0, 0},
        {"oval", TmxObjectShape::Ellipse, 0, 48 - 16, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TmxObject* o = findObject(*group, c.name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->shape, c.shape);
        EXPECT_FLOAT_EQ(o->x, c.x);
        EXPECT_FLOAT_EQ(o->y, c.y);
        EXPECT_FLOAT_EQ(o->width, c.width);
        EXPECT_FLOAT_EQ(o->height, c.height);
    }
    // The look-ups from here on are dereferenced unchecked; the ASSERT in the loop above has
    // already ended the test if one of these objects is absent.
    const TmxObject* box = findObject(*group, "box");
    EXPECT_EQ(box->id, 1);
    EXPECT_EQ(box->type, "area");
    EXPECT_EQ(box->properties.at("txt").asString(), "hello");
    EXPECT_EQ(box->properties.at("count").asInt(), 3);
    // An object's number keeps its flag bits as a layer's does: tile 2, flipped horizontally.
    EXPECT_EQ(findObject(*group, "crate")->gid, 0x80000002u);
    const auto& points = findObject(*group, "path")->points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[1].first, 16);
    EXPECT_FLOAT_EQ(points[1].second, 8);  // y up
}

TEST(TmxParser, BadFilesGiveAnErrorNamingTheFileAndThePlace) {
    struct Case {
        const char* file;
        std::vector<std::string> mentions;
    };
    // The fragments pin down what a map maker needs to find the fault: which layer or tile set,
    // and the offending value. The short CSV, for example, must report 10 numbers where 4 x 3 = 12
    // are needed.
    const Case cases[] = {
        {"missing_image.tmx", {"tile set \"sheet\"", "no_such_picture.png", "not found"}},
        {"missing_tsx.tmx", {"tile set \"sets/no_such_set.tsx\"", "not found"}},
        {"tile_number_beyond_tilesets.tmx",
         {"layer \"meta\"", "tile number 9", "column 3, row 2", "no tile set"}},
        {"tile_in_collection_gap.tmx", {"layer \"things\"", "tile number 10", "no tile set"}},
        {"garbage_base64.tmx", {"layer \"meta\"", "base64", "invalid character '*'"}},
        {"truncated_zlib_layer.tmx", {"layer \"foreground\"", "zlib data is truncated"}},
        {"corrupt_zlib_layer.tmx", {"layer \"foreground\"", "zlib data is corrupt"}},
        {"truncated_gzip_layer.tmx", {"layer \"foreground\"", "gzip data is truncated"}},
        {"truncated_zstd_layer.tmx", {"layer \"foreground\"", "zstd data is truncated"}},
        {"zlib_layer_too_long.tmx", {"layer \"foreground\"", "more than the layer's tiles"}},
        {"short_csv.tmx", {"layer \"meta\"", "CSV data is short: 10 tile numbers for 4 x 3 tiles"}},
        {"unknown_compression.tmx", {"layer \"meta\"", "unknown compression \"lzma\""}},
        {"unknown_encoding.tmx", {"layer \"meta\"", "unknown encoding \"hex\""}},
        {"isometric_map.tmx", {"orientation \"isometric\" is not supported"}},
        {"absurd_size.tmx", {"60000 x 60000 tiles is more than"}},
        {"no_such_map.tmx", {"file not found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const engine::TmxParseResult result = engine::parseTmxFile(kFixtures + c.file);
        ASSERT_FALSE(result.ok());
        // rfind with position 0 can only match at the very start, so this means "begins with the
        // path".
        EXPECT_EQ(result.error.rfind(kFixtures + c.file + ": ", 0), 0u) << result.error;
        for (const std::string& part : c.mentions)
            EXPECT_NE(result.error.find(part), std::string::npos) << result.error;
    }
}

// A map that cannot be read as a file says why, with its path: never "file not found" for a file
// that is there.
TEST(TmxParser, AMapThatIsNoReadableFileIsRefusedWithItsReason) {
    const std::string dir = testsupport::makeTempFolder("pemko-tmx");
    const std::string huge = dir + "/huge.tmx", fifo = dir + "/fifo.tmx";
    // resize_file needs an existing file, so an empty one is created and closed first.
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, engine::kMaxTmxFileBytes + 1);  // sparse: refused from its size
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The loader has to recognise the file type without waiting, or the test hangs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The whole message is compared, not fragments. /proc/self/mem passes for a regular file and
    // can be opened, but reading at offset 0 fails, which covers an error that appears only during
    // the read.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {huge, huge + ": cannot be read: larger than 8 MiB"},
        {fifo, fifo + ": cannot be read: not a regular file"},
        {dir, dir + ": cannot be read: not a regular file"},
        {"/proc/self/mem", "/proc/self/mem: cannot be read: Input/output error"},
        {dir + "/none.tmx", dir + "/none.tmx: file not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(engine::parseTmxFile(c.path).error, c.error);
    }
    std::filesystem::remove_all(dir);
}

TEST(TmxParser, StringInputResolvesNamesAgainstTheBaseFolder) {
    const std::string xml =
        R"(<map orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16">
 <tileset firstgid="1" source="sets/external.tsx"/>
 <layer name="a" width="2" height="1"><data encoding="csv">2,1</data></layer>
</map>)";
    // The second argument is the folder for relative names; the third only labels messages, so no
    // file called inline.tmx has to exist.
    const auto ok = engine::parseTmxString(xml, kFixtures, "inline.tmx");
    ASSERT_TRUE(ok.ok()) << ok.error;
    EXPECT_EQ(ok.map->tilesets.at(0).imagePath, kFixtures + "sets/sheet_in_sets.png");

    const auto elsewhere = engine::parseTmxString(xml, "/nonexistent", "inline.tmx");
    ASSERT_FALSE(elsewhere.ok());
    // The message quotes the tile set's source as the map wrote it, not the path it was resolved
    // to.
    EXPECT_EQ(elsewhere.error.rfind("inline.tmx: tile set \"sets/external.tsx\": file not found", 0), 0u)
        << elsewhere.error;

    struct Case {
        const char* xml;
        const char* mentions;
    };
    // The layers give no size of their own and take the map's 2 x 1 tiles, which is 8 bytes of
    // base64 data. The first base64 text holds 7 bytes; the second holds the full 8 but goes on
    // after its padding. Nine tiles in 4 columns need 3 rows, 48 units high, and the image has 32.
    const Case broken[] = {
        {"<map", "not a valid XML file"},
        {"<tileset/>", "has no <map> element"},
        {R"(<map width="2" height="1" tilewidth="16"/>)", "attribute tileheight is missing"},
        {R"(<map width="two" height="1" tilewidth="16" tileheight="16"/>)",
         "width=\"two\" is not a whole number"},
        {R"(<map width="2" height="1" tilewidth="16" tileheight="16" infinite="1"/>)", "infinite maps"},
        {R"(<map width="2" height="1" tilewidth="16" tileheight="16"><layer name="x"/></map>)",
         "layer \"x\": has no <data>"},
        {R"(<map width="2" height="1" tilewidth="16" tileheight="16"><layer name="x"><data encoding="csv">0,0,0</data></layer></map>)",
         "layer \"x\": CSV data has more than its 2 tiles"},
        {R"(<map width="2" height="1" tilewidth="16" tileheight="16"><layer name="x"><data encoding="csv">0,-1</data></layer></map>)",
         "layer \"x\": CSV data has \"-\""},
        {R"(<map width="2" height="1" tilewidth="16" tileheight="16"><layer name="x"><data encoding="base64">AAAAAAAAAA==</data></layer></map>)",
         "layer \"x\": base64 data holds fewer than the layer's tiles"},
        {R"(<map width="2" height="1" tilewidth="16" tileheight="16"><layer name="x"><data encoding="base64">AAAAAAAAAAA=AAAA</data></layer></map>)",
         "layer \"x\": base64 data has an invalid character 'A'"},
        {R"(<map width="2" height="1" tilewidth="16" tileheight="16"><tileset firstgid="1" name="t" tilewidth="16" tileheight="16" tilecount="9" columns="4"><image source="tiles.png" width="64" height="32"/></tileset></map>)",
         "tile set \"t\": 9 tiles in 4 columns do not fit its 64 x 32 image"},
        {R"(<map width="2" height="1" tilewidth="16" tileheight="16"><objectgroup name="o"><object id="4" gid="3" x="0" y="0"/></objectgroup></map>)",
         "object group \"o\": object 4: tile number 3 belongs to no tile set"},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.xml);
        const auto result = engine::parseTmxString(c.xml, kFixtures, "inline.tmx");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error.rfind("inline.tmx: ", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
    }
}

TEST(TmxParser, GroupsAreFlattenedInDrawingOrderAndPassOnTheirVisibility) {
    // "meta" and "objects" have no visible attribute, so only their group can hide them, while
    // "front" is hidden by its own. The image layer is there to show that it does not count among
    // the tile layers.
    const std::string xml =
        R"(<map orientation="orthogonal" width="1" height="1" tilewidth="16" tileheight="16">
 <layer name="back"><data encoding="csv">0</data></layer>
 <imagelayer name="sky"/>
 <group name="hidden" visible="0" opacity="0.5">
  <layer name="meta" opacity="0.5"><data encoding="csv">0</data></layer>
  <objectgroup name="objects"><object id="1" name="start" x="0" y="0"/></objectgroup>
 </group>
 <layer name="front" visible="0"><data encoding="csv">0</data></layer>
</map>)";
    const auto result = engine::parseTmxString(xml, kFixtures, "groups.tmx");
    ASSERT_TRUE(result.ok()) << result.error;
    const TmxMap& map = *result.map;
    ASSERT_EQ(map.layers.size(), 3u);
    EXPECT_TRUE(map.layer("back")->visible);
    EXPECT_FALSE(map.layer("meta")->visible);
    // Opacities multiply down the nesting: 0.5 of the group times 0.5 of the layer.
    EXPECT_FLOAT_EQ(map.layer("meta")->opacity, 0.25f);
    EXPECT_FALSE(map.objectGroup("objects")->visible);
    EXPECT_FALSE(map.layer("front")->visible);
    // Tile layers and object groups are kept in separate lists, so drawOrder is what relates them.
    // The second check compares across the two lists.
    EXPECT_LT(map.layer("back")->drawOrder, map.layer("meta")->drawOrder);
    EXPECT_LT(map.objectGroup("objects")->drawOrder, map.layer("front")->drawOrder);
}

}  // namespace
