// Loading a level: a 300 x 15 map with a "foreground" and a "meta" layer (base64 + zlib, as Tiled
// saves them), a tile set with tile properties, and 100 objects with properties. The map text is
// generated here; its picture is a test fixture (the loader checks that it exists, nothing draws).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/tmx/TMXTiledMap.h"
#include "engine/tmx/TmxMap.h"

namespace {

// Builds one level as TMX text and times what the engine does with it: parsing alone, parsing plus
// building the map node, and drawing. layerData makes the tile ids and packs them with zlib and
// base64, and levelMap wraps two such layers, the tile set and the objects in XML. Each benchmark
// makes this text before its timed loop, so generating it is not measured. The text is the same on
// every run because the seeds are fixed.
const std::string kFolder = std::string(PEMKO_SOURCE_DIR) + "/tests/tmx/fixtures";

std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Writing i + 2 < size() keeps inputs shorter than two bytes from wrapping the unsigned size,
    // as size() - 2 would.
    for (; i + 2 < bytes.size(); i += 3) {
        // The uint8_t casts matter where char is signed: a byte of 0x80 or more would otherwise
        // spread ones over the higher bits.
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    // One byte left gives two digits and "==", two give three digits and "=". A lone "M" (0x4D)
    // becomes "TQ==".
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string layerData(int width, int height, int seed) {
    std::string raw;
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (int k = 0; k < width * height; ++k) {
        // Unsigned overflow wraps, as the generator needs. Only high bits are used below, since
        // the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        // Mostly empty sky above, ground below, like a platform level.
        const int row = k / width;
        // The bottom three rows are solid; above them about one cell in eight is filled. state >>
        // 29 is 0 to 7, so ids run from 1 to 8, matching firstgid 1 and tilecount 8, and 0 is an
        // empty cell.
        const uint32_t gid =
            row >= height - 3 ? 1 + (state >> 29) : ((state >> 24) % 8 == 0 ? 1 + (state >> 29) : 0);
        // TMX stores each id as four little-endian bytes, so 300 x 15 cells make 18000 bytes
        // before compression.
        for (int b = 0; b < 4; ++b) raw += char((gid >> (8 * b)) & 0xff);
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 6);
    // compress2 has replaced size with the packed length; without this cut the unused zeros would
    // be encoded too.
    packed.resize(size);
    return base64(packed);
}

std::string levelMap() {
    // The XML below repeats these sizes as literals, so change them together or the layer data no
    // longer fits the map.
    const int width = 300, height = 15;
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"300\" "
        "height=\"15\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n"
        " <tileset firstgid=\"1\" name=\"level\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"8\" "
        "columns=\"4\">\n  <image source=\"tiles.png\" width=\"64\" height=\"32\"/>\n";
    const char* marks[] = {"platform", "hidden", "enemy", "swing", "collectible", "bullet", "star", "ground"};
    for (int id = 0; id < 8; ++id)
        xml += "  <tile id=\"" + std::to_string(id) + "\"><properties><property name=\"" + marks[id] +
               "\" value=\"true\"/></properties></tile>\n";
    xml += " </tileset>\n";
    // The first letter of the name is the seed, so the two layers hold different tiles.
    for (const char* name : {"foreground", "meta"})
        xml += std::string(" <layer name=\"") + name +
               "\" width=\"300\" height=\"15\">\n  <data encoding=\"base64\" "
               "compression=\"zlib\">\n   " +
               layerData(width, height, name[0]) + "\n  </data>\n </layer>\n";
    xml += " <objectgroup name=\"objects\">\n";
    for (int i = 1; i <= 100; ++i) {
        // Objects 1 to 60 become enemypos1 to enemypos60, and 61 to 100 become msg1 to msg40.
        const std::string name = i <= 60 ? "enemypos" + std::to_string(i) : "msg" + std::to_string(i - 60);
        xml += "  <object id=\"" + std::to_string(i) + "\" name=\"" + name + "\" x=\"" +
               std::to_string(i * 45) +
               "\" y=\"160\" width=\"16\" height=\"16\">\n   <properties><property name=\"txt\" value=\"Jump "
               "over "
               "the gap\"/><property name=\"type\" type=\"int\" value=\"2\"/></properties>\n  </object>\n";
    }
    xml += " </objectgroup>\n</map>\n";
    return xml;
}

void BM_ParseAndBuild(benchmark::State& state) {
    const std::string xml = levelMap();
    for (auto _ : state) {
        engine::TmxParseResult parsed = engine::parseTmxString(xml, kFolder, "level.tmx");
        if (!parsed.ok()) {
            state.SkipWithError(parsed.error.c_str());
            // SkipWithError does not leave the loop by itself, and parsed.map must not be
            // dereferenced after a failure.
            break;
        }
        engine::TMXTiledMap* map = engine::TMXTiledMap::createWithMapData(std::move(*parsed.map));
        benchmark::DoNotOptimize(map->getObjectGroup("objects")->getObject("enemypos7"));
        // Draining in every iteration keeps autoreleased objects from piling up, and counts their
        // release in the measured time.
        engine::AutoreleasePool::current().drain();
    }
    state.counters["bytes"] = double(xml.size());
}
BENCHMARK(BM_ParseAndBuild)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    const std::string xml = levelMap();
    for (auto _ : state) benchmark::DoNotOptimize(engine::parseTmxString(xml, kFolder, "level.tmx"));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// One frame of both layers in the software renderer, the map scrolled to its middle: the cost is that
// of the tiles on screen, not of the whole map.
void BM_DrawVisibleTiles(benchmark::State& state) {
    engine::TmxParseResult parsed = engine::parseTmxString(levelMap(), kFolder, "level.tmx");
    if (!parsed.ok()) {
        state.SkipWithError(parsed.error.c_str());
        return;
    }
    engine::TMXTiledMap* map = engine::TMXTiledMap::createWithMapData(std::move(*parsed.map));
    // Holds the map across the whole benchmark; the release at the end pairs with it.
    map->retain();
    // At one pixel per unit the 1280-pixel surface covers x 2000 to 3280 of 4800, which is 80
    // columns, so neither end of the map shows.
    map->setPosition(-2000.0f, 0.0f);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    {
        engine::Renderer renderer(sdl);
        renderer.setViewMapping(1.0f, 1.0f, 800.0f);
        for (auto _ : state) {
            renderer.clear(engine::Color4B(0, 0, 0, 255));
            map->visit(renderer, engine::AffineTransform::IDENTITY);
            // SDL may queue draw commands; flushing makes the pixel work happen inside the timed
            // iteration.
            SDL_RenderFlush(sdl);
        }
        int tiles = 0;
        for (engine::TMXLayer* layer : map->getLayers()) tiles += layer->getTilesDrawnLastFrame();
        state.counters["tiles_drawn"] = tiles;
    }
    // The software renderer draws into the surface without owning it, so it goes first, after the
    // block above has ended the engine's Renderer that uses it.
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    map->release();
    engine::AutoreleasePool::current().drain();
}
BENCHMARK(BM_DrawVisibleTiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
