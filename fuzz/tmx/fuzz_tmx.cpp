// Any input to the map loader gives a map or an error message: no crash, no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/tmx/TmxMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    // Relative names resolve in the test fixtures, where the seeds' tile sets and pictures are.
    const engine::TmxParseResult result = engine::parseTmxString(xml, PEMKO_FUZZ_TMX_FOLDER, "fuzz.tmx");
    if (result.ok()) {
        const engine::TmxMap& map = *result.map;
        // Walk what the nodes would read, so a map that loads is also safe to use.
        for (const auto& layer : map.layers)
            for (uint32_t gid : layer.gids) {
                const uint32_t number = engine::tmxTileNumber(gid);
                if (const engine::TmxTileset* set = map.tilesetForGid(number)) {
                    int x, y, w, h;
                    set->sourceRect(number, x, y, w, h);
                    (void)map.tileProperties(number);
                }
            }
    } else if (result.error.empty()) {
        __builtin_trap();
    }
    return 0;
}
