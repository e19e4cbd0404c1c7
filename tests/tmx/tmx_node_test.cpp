// The map nodes: loading through the search paths, objects and tile properties as the game reads them,
// tile edits and tile sprites, and drawing (only what is in view; flips; sprites drawn where tiles were).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/tmx/TMXTiledMap.h"

namespace {

using engine::TMXLayer;
using engine::TMXTiledMap;
using engine::Vec2;

const std::string kFixtures = std::string(PEMKO_SOURCE_DIR) + "/tests/tmx/fixtures";

class TmxNodes : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance().setResourceRoot(kFixtures);
        engine::FileUtils::getInstance().setSearchPaths({"sets", ""});
        engine::setLogSink([this](engine::LogPriority p, const std::string& tag, const std::string& message) {
            log_.push_back(std::string(1, engine::logLetter(p)) + "/" + tag + ": " + message);
        });
    }
    void TearDown() override {
        engine::setLogSink({});
        engine::AutoreleasePool::current().drain();
    }
    bool logged(const std::string& part) const {
        for (const std::string& line : log_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    // Keeps the map alive past the pool's drain for the length of a test.
    TMXTiledMap* keep(TMXTiledMap* map) {
        if (map) {
            map->retain();
            kept_.push_back(map);
        }
        return map;
    }
    ~TmxNodes() override {
        for (TMXTiledMap* map : kept_) map->release();
    }

    std::vector<std::string> log_;
    std::vector<TMXTiledMap*> kept_;
};

TEST_F(TmxNodes, MissingAndBrokenMapsLogAndGiveNull) {
    EXPECT_EQ(TMXTiledMap::create("level_that_is_not_there.tmx"), nullptr);
    EXPECT_TRUE(logged("E/Engine: missing resource level_that_is_not_there.tmx"));
    EXPECT_EQ(TMXTiledMap::create("short_csv.tmx"), nullptr);
    EXPECT_TRUE(logged("E/Engine: " + kFixtures + "/short_csv.tmx: layer \"meta\": CSV data is short"));
}

TEST_F(TmxNodes, MapAnswersWhatTheLevelReads) {
    TMXTiledMap* map = keep(TMXTiledMap::create("tile_object_y_is_bottom_edge.tmx"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getMapSize(), engine::Size(4, 3));
    EXPECT_EQ(map->getTileSize(), engine::Size(16, 16));
    EXPECT_EQ(map->getContentSize(), engine::Size(64, 48));
    EXPECT_EQ(map->getProperty("music").asString(), "theme.ogg");
    ASSERT_NE(map->getLayer("ground"), nullptr);
    EXPECT_EQ(map->getLayer("ground")->getParent(), map);
    EXPECT_EQ(map->getLayer("meta"), nullptr);
    EXPECT_EQ(map->getObjectGroup("enemies"), nullptr);

    engine::TMXObjectGroup* objects = map->getObjectGroup("objects");
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->getObjects().size(), 5u);
    EXPECT_EQ(objects->getProperty("group").asString(), "main");
    const engine::ValueMap box = objects->getObject("box");
    EXPECT_EQ(box.at("name").asString(), "box");
    EXPECT_EQ(box.at("type").asString(), "area");
    EXPECT_FLOAT_EQ(box.at("x").asFloat(), 16);
    EXPECT_FLOAT_EQ(box.at("y").asFloat(), 24);
    EXPECT_FLOAT_EQ(box.at("width").asFloat(), 32);
    EXPECT_FLOAT_EQ(box.at("height").asFloat(), 16);
    EXPECT_EQ(box.at("txt").asString(), "hello");
    EXPECT_EQ(box.at("count").asInt(), 3);
    EXPECT_FLOAT_EQ(objects->getObject("crate").at("y").asFloat(), 0);  // tile object: y was its bottom
    EXPECT_TRUE(objects->getObject("enemypos3").empty());
    EXPECT_EQ(engine::valueOrEmpty(objects->getObject("enemypos3"), "x").asInt(), 0);

    // Tile properties by tile number, whatever flag bits the number carries.
    EXPECT_EQ(map->getPropertiesForGID(2).at("platform").asString(), "true");
    EXPECT_EQ(map->getPropertiesForGID(int(2 | engine::kTmxFlippedHorizontally)).at("note").asString(),
              "solid");
    EXPECT_TRUE(map->getPropertiesForGID(1).empty());
    EXPECT_TRUE(map->getPropertiesForGID(0).empty());
    const engine::ValueMap* properties = nullptr;
    EXPECT_TRUE(map->getPropertiesForGID(2, &properties));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->size(), 2u);
    EXPECT_FALSE(map->getPropertiesForGID(3, &properties));
    EXPECT_EQ(properties, nullptr);
}

TEST_F(TmxNodes, TileEditsAndTheSpriteOfOneTile) {
    TMXTiledMap* map = keep(TMXTiledMap::create("encoding_base64_zlib.tmx"));
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = map->getLayer("ground");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getLayerSize(), engine::Size(4, 3));
    EXPECT_EQ(layer->getMapTileSize(), engine::Size(16, 16));

    // Column, row from the top; the number comes without its flag bits.
    uint32_t flags = 0;
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 2), &flags), 1u);
    EXPECT_EQ(flags, engine::kTmxFlippedHorizontally);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(3, 0)), 4u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(4, 0)), 0u);   // outside
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, -1)), 0u);  // outside

    // Tile 8 sits in the sheet's column 3, row 1. The sprite is made once, where the tile is drawn.
    layer->setTileGID(8, Vec2(0, 0));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 8u);
    engine::Sprite* sprite = layer->getTileAt(Vec2(0, 0));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), sprite);
    EXPECT_EQ(sprite->getParent(), layer);
    EXPECT_EQ(sprite->getPosition(), Vec2(0, 32));  // row 0 is the top row of a 3-row map
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(sprite->getTextureRect(), engine::Rect(48, 16, 16, 16));
    EXPECT_EQ(layer->getPositionAt(Vec2(0, 0)), Vec2(0, 32));
    EXPECT_EQ(layer->getTileAt(Vec2(0, 2)), nullptr);  // no tile there
    const size_t children = layer->getChildrenCount();

    // Replacing the tile drops its sprite; the next request shows the new picture.
    sprite->retain();
    layer->setTileGID(5, Vec2(0, 0));
    EXPECT_EQ(sprite->getParent(), nullptr);
    sprite->release();
    EXPECT_EQ(layer->getChildrenCount(), children - 1);
    layer->setTileGID(3, Vec2(0, 0));
    engine::Sprite* replaced = layer->getTileAt(Vec2(0, 0));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->getTextureRect(), engine::Rect(32, 0, 16, 16));

    // A number that no tile set holds is refused.
    layer->setTileGID(9, Vec2(0, 0));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 3u);
    EXPECT_TRUE(logged("tile number 9 belongs to no tile set"));

    // Removing the tile removes its sprite.
    replaced->retain();
    layer->removeTileAt(Vec2(0, 0));
    EXPECT_EQ(replaced->getParent(), nullptr);
    replaced->release();
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 0u);
    EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), nullptr);
    EXPECT_EQ(layer->getChildrenCount(), children - 1);
}

// Software rendering into memory: no window, no video driver.
class Canvas {
public:
    Canvas() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl_ = SDL_CreateSoftwareRenderer(surface_);
        renderer_ = std::make_unique<engine::Renderer>(sdl_);
        renderer_->setViewMapping(1.0f, 1.0f, 800.0f);
    }
    ~Canvas() {
        renderer_.reset();
        SDL_DestroyRenderer(sdl_);
        SDL_FreeSurface(surface_);
    }
    void draw(engine::Node* node) {
        renderer_->clear(engine::Color4B(0, 0, 0, 255));
        node->visit(*renderer_, engine::AffineTransform::IDENTITY);
        SDL_RenderFlush(sdl_);
    }
    // Red, green and blue of the pixel at (x, y) from the top-left corner.
    SDL_Color pixel(int x, int y) const {
        const uint32_t value = static_cast<const uint32_t*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
        return SDL_Color{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value), 255};
    }
    std::vector<uint32_t> pixels() const {
        const auto* p = static_cast<const uint32_t*>(surface_->pixels);
        return std::vector<uint32_t>(p, p + size_t(surface_->h) * size_t(surface_->pitch / 4));
    }
    bool ok() const { return sdl_ != nullptr; }
    int quadsDrawn() const { return renderer_->getDrawCount(); }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<engine::Renderer> renderer_;
};

TEST_F(TmxNodes, DrawsOnlyTheColumnsInView) {
    // 300 x 15 tiles of 16: a long level, of which the 1280-unit screen shows 80 columns.
    engine::TmxMap data;
    data.orientation = "orthogonal";
    data.width = 300;
    data.height = 15;
    data.tileWidth = data.tileHeight = 16;
    engine::TmxTileset set;
    set.name = "sheet";
    set.tileWidth = set.tileHeight = 16;
    set.columns = 4;
    set.tileCount = 8;
    set.imagePath = kFixtures + "/tiles.png";
    set.imageWidth = 64;
    set.imageHeight = 32;
    data.tilesets.push_back(set);
    engine::TmxTileLayer layer;
    layer.name = "foreground";
    layer.width = 300;
    layer.height = 15;
    layer.gids.assign(300 * 15, 3);
    data.layers.push_back(layer);
    TMXTiledMap* map = keep(TMXTiledMap::createWithMapData(std::move(data)));
    ASSERT_NE(map, nullptr);

    Canvas canvas;
    ASSERT_TRUE(canvas.ok()) << SDL_GetError();
    TMXLayer* drawn = map->getLayer("foreground");
    for (float x : {0.0f, -2000.0f, -3520.0f, -3525.5f}) {
        SCOPED_TRACE(x);
        map->setPosition(x, 0);
        canvas.draw(map);
        EXPECT_GE(drawn->getTilesDrawnLastFrame(), 80 * 15);
        EXPECT_LE(drawn->getTilesDrawnLastFrame(), 82 * 15);
    }
    map->setPosition(-4700, 0);  // only the last 100 units of the map are on screen
    canvas.draw(map);
    EXPECT_LE(drawn->getTilesDrawnLastFrame(), 8 * 15);
    map->setPosition(0, -240);  // wholly below the screen
    canvas.draw(map);
    EXPECT_EQ(drawn->getTilesDrawnLastFrame(), 0);
    map->setPosition(0, 0);
    map->setScale(2.0f);  // twice as large: half the columns fill the screen
    canvas.draw(map);
    EXPECT_GE(drawn->getTilesDrawnLastFrame(), 40 * 15);
    EXPECT_LE(drawn->getTilesDrawnLastFrame(), 42 * 15);
    map->setScale(1.0f);
    canvas.draw(map);
    EXPECT_GT(canvas.quadsDrawn(), 0);
    drawn->setVisible(false);  // as the level does with its "meta" layer
    canvas.draw(map);
    EXPECT_EQ(canvas.quadsDrawn(), 0);
}

TEST_F(TmxNodes, PicturesLargerThanTheirCellDrawWhereverTheyReach) {
    // 16-unit cells; the tree is a 32 x 48 picture of an image collection (every texel's blue is 128).
    engine::TmxMap data;
    data.orientation = "orthogonal";
    data.width = 8;
    data.height = 4;
    data.tileWidth = data.tileHeight = 16;
    engine::TmxTileset set;
    set.name = "trees";
    set.tileWidth = 32;
    set.tileHeight = 48;
    set.tileCount = 1;
    engine::TmxTile tree;
    tree.imagePath = kFixtures + "/tree.png";
    tree.imageWidth = 32;
    tree.imageHeight = 48;
    set.tiles[0] = tree;
    data.tilesets.push_back(set);
    engine::TmxTileLayer layer;
    layer.name = "ground";
    layer.width = 8;
    layer.height = 4;
    layer.gids.assign(8 * 4, 0);
    layer.gids[3 * 8 + 0] = 1;                                  // bottom row, first cell
    layer.gids[3 * 8 + 3] = 1 | engine::kTmxFlippedDiagonally;  // bottom row, fourth cell
    layer.gids[3 * 8 + 7] = 1 | engine::kTmxFlippedDiagonally | engine::kTmxFlippedHorizontally;
    data.layers.push_back(layer);
    TMXTiledMap* map = keep(TMXTiledMap::createWithMapData(std::move(data)));
    ASSERT_NE(map, nullptr);
    Canvas canvas;
    ASSERT_TRUE(canvas.ok()) << SDL_GetError();
    // The first cell has just scrolled off the left edge (x -20 .. -4); its picture reaches x 12.
    map->setPosition(-20, 0);
    canvas.draw(map);
    EXPECT_EQ(canvas.pixel(6, 790).b, 128) << "the overhanging picture of an off-screen cell was culled";
    // Flipped diagonally, the 32 x 48 picture is 48 wide and 32 high from its cell's bottom-left
    // corner (x 28, the screen's bottom).
    EXPECT_EQ(canvas.pixel(28 + 44, 800 - 4).b, 128);
    EXPECT_EQ(canvas.pixel(28 + 2, 800 - 30).b, 128);
    EXPECT_NE(canvas.pixel(28 + 2, 800 - 36).b, 128) << "drawn with its unflipped height";
    EXPECT_NE(canvas.pixel(28 + 50, 800 - 4).b, 128) << "drawn past its flipped width";
    EXPECT_NE(canvas.pixel(28 - 4, 800 - 4).b, 128) << "moved out of its cell";
    // Mirrored as well, it is mirrored inside that turned box (the last cell, from x 92).
    EXPECT_EQ(canvas.pixel(92 + 44, 800 - 4).b, 128);
    EXPECT_NE(canvas.pixel(92 - 6, 800 - 4).b, 128) << "mirrored inside the unturned box";
}

TEST_F(TmxNodes, FlippedTilesDrawTheRightTexelsAndTheirSpritesDrawTheSame) {
    TMXTiledMap* map = keep(TMXTiledMap::create("flip_flags_all_four.tmx"));
    ASSERT_NE(map, nullptr);
    Canvas canvas;
    ASSERT_TRUE(canvas.ok()) << SDL_GetError();
    canvas.draw(map);

    // The second sheet is 32 x 16: red = x * 255 / 31, green = y * 255 / 15. The map is 2 rows high,
    // so its top row's cells start at screen y = 800 - 32.
    auto texelAt = [&](int column, int row, int px, int py) {
        const SDL_Color c = canvas.pixel(column * 16 + px, 800 - 32 + row * 16 + py);
        return std::make_pair(int(c.r * 31 / 255.0f + 0.5f), int(c.g * 15 / 255.0f + 0.5f));
    };
    struct Case {
        const char* what;
        int column, row;
        int (*u)(int px, int py);  // expected texel for the pixel (px, py) of the cell, top-left origin
        int (*v)(int px, int py);
    };
    const Case cases[] = {
        {"tile 9 flipped horizontally", 0, 0, [](int px, int) { return 15 - px; },
         [](int, int py) { return py; }},
        {"tile 10 flipped vertically", 1, 0, [](int px, int) { return 16 + px; },
         [](int, int py) { return 15 - py; }},
        {"tile 10 flipped diagonally", 2, 0, [](int, int py) { return 16 + py; },
         [](int px, int) { return px; }},
        {"tile 10 with the hexagonal bit only", 3, 0, [](int px, int) { return 16 + px; },
         [](int, int py) { return py; }},
        {"tile 10 with all flags", 0, 1, [](int, int py) { return 16 + 15 - py; },
         [](int px, int) { return 15 - px; }},
        {"tile 10 plain", 1, 1, [](int px, int) { return 16 + px; }, [](int, int py) { return py; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int px : {2, 12})
            for (int py : {3, 13}) {
                const auto texel = texelAt(c.column, c.row, px, py);
                EXPECT_NEAR(texel.first, c.u(px, py), 1) << "pixel " << px << "," << py;
                EXPECT_NEAR(texel.second, c.v(px, py), 1) << "pixel " << px << "," << py;
            }
    }

    // Turning every tile into its sprite changes nothing on screen.
    const std::vector<uint32_t> tiles = canvas.pixels();
    TMXLayer* layer = map->getLayers().at(0);
    int sprites = 0;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            if (layer->getTileAt(Vec2(float(column), float(row)))) ++sprites;
    EXPECT_EQ(sprites, 7);
    canvas.draw(map);
    EXPECT_EQ(layer->getTilesDrawnLastFrame(), 0);
    const std::vector<uint32_t> asSprites = canvas.pixels();
    size_t differing = 0;
    for (size_t i = 0; i < tiles.size(); ++i) differing += tiles[i] != asSprites[i];
    EXPECT_EQ(differing, 0u);

    // A tile sprite moves like any node, and the tile under it stays covered.
    engine::Sprite* moved = layer->getTileAt(Vec2(1, 1));
    moved->setPosition(moved->getPosition() + Vec2(0, 40));
    canvas.draw(map);
    EXPECT_EQ(canvas.pixel(16 + 4, 800 - 16 + 4).b, 0);  // the cell it left is empty now
    EXPECT_EQ(canvas.pixel(16 + 4, 800 - 16 - 40 + 4).b, 128);
}

}  // namespace
