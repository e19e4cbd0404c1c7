// Our loader against Tiled's own reading of the same files: Tiled's example maps and our valid fixtures
// are exported by `tiled` (CSV for the decoded tiles, JSON for tile sets and objects) and compared with
// what parseTmxFile gives. Skipped when tiled is not installed.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tmx/TmxMap.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const char* kExamples = "/usr/share/doc/tiled/examples";

bool tiledInstalled() {
    return std::system("command -v tiled >/dev/null 2>&1") == 0;
}

using testsupport::readFile;

// The examples ship some maps and tile sets gzipped; Tiled reads them unpacked.
void gunzipInPlace(const fs::path& gz) {
    gzFile in = gzopen(gz.c_str(), "rb");
    ASSERT_NE(in, nullptr) << gz;
    std::ofstream out(gz.parent_path() / gz.stem(), std::ios::binary);
    char buffer[65536];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.write(buffer, n);
    gzclose(in);
}

class TiledReference : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tiledInstalled()) GTEST_SKIP() << "tiled is not installed";
        // Images that drop /usr/share/doc when installing packages have tiled without its examples.
        if (!fs::is_directory(kExamples)) GTEST_SKIP() << kExamples << " is missing";
        work_ = testsupport::makeTempFolder("pemko-tmx");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", (work_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (work_ / "runtime").c_str(), 1);
        fs::create_directories(work_ / "runtime");
        fs::permissions(work_ / "runtime", fs::perms::owner_all);
    }
    void TearDown() override {
        if (!work_.empty()) fs::remove_all(work_);
    }

    // Runs tiled on a map we made or copied; every path is under our own temporary folder.
    bool runTiled(const std::string& arguments) {
        const std::string command = "timeout 20 tiled " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    void compareWithTiled(const fs::path& tmx);

    fs::path work_;
    int compared_ = 0;
    int layersCompared = 0;
    int objectsCompared = 0;
};

void TiledReference::compareWithTiled(const fs::path& tmx) {
    SCOPED_TRACE(tmx.string());
    const engine::TmxParseResult ours = engine::parseTmxFile(tmx.string());
    ASSERT_TRUE(ours.ok()) << ours.error;
    const engine::TmxMap& map = *ours.map;

    const fs::path out = work_ / "out" / std::to_string(compared_++);
    fs::create_directories(out);
    const fs::path json = out / "map.json";
    ASSERT_TRUE(runTiled("--export-map json --embed-tilesets --detach-templates '" + tmx.string() + "' '" +
                         json.string() + "'"));
    ASSERT_TRUE(runTiled("--export-map csv '" + tmx.string() + "' '" + (out / "map.csv").string() + "'"));

    rapidjson::Document doc;
    const std::string text = readFile(json);
    ASSERT_FALSE(doc.Parse(text.c_str()).HasParseError());
    EXPECT_EQ(doc["width"].GetInt(), map.width);
    EXPECT_EQ(doc["height"].GetInt(), map.height);
    EXPECT_EQ(doc["tilewidth"].GetInt(), map.tileWidth);

    const auto& sets = doc["tilesets"].GetArray();
    ASSERT_EQ(sets.Size(), map.tilesets.size());
    for (rapidjson::SizeType i = 0; i < sets.Size(); ++i) {
        EXPECT_EQ(uint32_t(sets[i]["firstgid"].GetInt()), map.tilesets[i].firstGid);
        EXPECT_EQ(sets[i]["tilecount"].GetInt(), map.tilesets[i].tileCount);
    }

    // Tile layers and object groups in file order (group layers are flattened, as our loader does).
    std::vector<const rapidjson::Value*> tileLayers, objectLayers;
    std::vector<const rapidjson::Value*> pending;
    for (const auto& l : doc["layers"].GetArray()) pending.push_back(&l);
    for (size_t i = 0; i < pending.size(); ++i) {
        const rapidjson::Value& l = *pending[i];
        const std::string type = l["type"].GetString();
        if (type == "tilelayer") tileLayers.push_back(&l);
        if (type == "objectgroup") objectLayers.push_back(&l);
        if (type == "group") {
            std::vector<const rapidjson::Value*> inner;
            for (const auto& c : l["layers"].GetArray()) inner.push_back(&c);
            pending.insert(pending.begin() + long(i) + 1, inner.begin(), inner.end());
        }
    }
    ASSERT_EQ(tileLayers.size(), map.layers.size());
    ASSERT_EQ(objectLayers.size(), map.objectGroups.size());

    std::map<std::string, int> nameCount;
    for (const auto& layer : map.layers) ++nameCount[layer.name];
    for (size_t i = 0; i < map.layers.size(); ++i) {
        const engine::TmxTileLayer& layer = map.layers[i];
        SCOPED_TRACE("layer " + layer.name);
        EXPECT_EQ(std::string((*tileLayers[i])["name"].GetString()), layer.name);
        // Tiled writes one CSV per layer (or one for a single-layer map): each cell holds the tile's id
        // within its tile set with the flag bits, as a signed number, or -1 for no tile.
        const fs::path csv = map.layers.size() == 1 ? out / "map.csv" : out / ("map_" + layer.name + ".csv");
        if (nameCount[layer.name] > 1 || !fs::exists(csv)) continue;
        std::vector<int64_t> cells;
        std::string cellText = readFile(csv);
        for (char& c : cellText)
            if (c == ',' || c == '\n' || c == '\r') c = ' ';
        std::istringstream cellStream(cellText);
        int64_t value;
        while (cellStream >> value) cells.push_back(value);
        ASSERT_EQ(cells.size(), layer.gids.size());
        for (size_t k = 0; k < cells.size(); ++k) {
            const uint32_t gid = layer.gids[k];
            int64_t expected = -1;
            if (engine::tmxTileNumber(gid) != 0) {
                const auto* set = map.tilesetForGid(engine::tmxTileNumber(gid));
                ASSERT_NE(set, nullptr);
                expected = int32_t((engine::tmxTileNumber(gid) - set->firstGid) | engine::tmxFlags(gid));
            }
            ASSERT_EQ(cells[k], expected) << "cell " << k;
        }
        ++layersCompared;
    }

    for (size_t i = 0; i < map.objectGroups.size(); ++i) {
        const engine::TmxObjectGroup& group = map.objectGroups[i];
        SCOPED_TRACE("object group " + group.name);
        const auto& objects = (*objectLayers[i])["objects"].GetArray();
        ASSERT_EQ(objects.Size(), group.objects.size());
        for (rapidjson::SizeType k = 0; k < objects.Size(); ++k) {
            const auto& theirs = objects[k];
            const engine::TmxObject& o = group.objects[k];
            SCOPED_TRACE("object " + std::to_string(o.id));
            // Tiled numbers objects that the file gives no id; we keep 0 for them.
            if (o.id != 0) {
                EXPECT_EQ(theirs["id"].GetInt(), o.id);
            }
            EXPECT_EQ(std::string(theirs["name"].GetString()), o.name);
            const uint32_t gid = theirs.HasMember("gid") ? theirs["gid"].GetUint() : 0;
            EXPECT_EQ(gid, o.gid);
            const float x = theirs["x"].GetFloat(), y = theirs["y"].GetFloat();
            const float h = theirs.HasMember("height") ? theirs["height"].GetFloat() : 0.0f;
            EXPECT_FLOAT_EQ(o.x, x);
            EXPECT_FLOAT_EQ(o.height, h);
            // The level frame: bottom-left origin, (x, y) the bottom-left corner of the object's box.
            EXPECT_NEAR(o.y, float(map.pixelHeight()) - (gid != 0 ? y : y + h), 1e-3f * map.pixelHeight());
            ++objectsCompared;
        }
    }
}

TEST_F(TiledReference, ExampleMapsAndFixturesDecodeAsTiledDecodesThem) {
    const fs::path examples = work_ / "examples";
    ASSERT_TRUE(fs::exists(kExamples)) << kExamples;
    fs::copy(kExamples, examples, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(examples))
        if (entry.path().extension() == ".gz") gunzipInPlace(entry.path());

    std::vector<fs::path> maps;
    for (const auto& entry : fs::recursive_directory_iterator(examples))
        if (entry.path().extension() == ".tmx") maps.push_back(entry.path());
    std::sort(maps.begin(), maps.end());
    ASSERT_FALSE(maps.empty());

    int orthogonal = 0;
    for (const fs::path& tmx : maps) {
        const std::string text = readFile(tmx);
        if (text.find("orientation=\"orthogonal\"") == std::string::npos) {
            // Tiled reads these; our loader refuses them with a reason.
            const auto result = engine::parseTmxFile(tmx.string());
            EXPECT_FALSE(result.ok()) << tmx;
            EXPECT_NE(result.error.find("is not supported"), std::string::npos) << result.error;
            continue;
        }
        ++orthogonal;
        compareWithTiled(tmx);
    }
    EXPECT_GE(orthogonal, 10);

    const fs::path fixtures = fs::path(PEMKO_SOURCE_DIR) / "tests/tmx/fixtures";
    for (const char* name : {"encoding_csv.tmx", "encoding_base64.tmx", "encoding_base64_zlib.tmx",
                             "encoding_base64_gzip.tmx", "encoding_base64_zstd.tmx", "encoding_xml_tiles.tmx",
                             "flip_flags_all_four.tmx", "external_tsx_image_relative_to_tsx.tmx",
                             "image_collection_with_id_gaps.tmx", "tile_object_y_is_bottom_edge.tmx"})
        compareWithTiled(fixtures / name);

    EXPECT_GT(layersCompared, 20);
    EXPECT_GT(objectsCompared, 100);
    std::printf("compared %d maps, %d tile layers, %d objects with tiled\n", compared_, layersCompared,
                objectsCompared);
}

}  // namespace
