#pragma once
// The level-map checker: reads a map with the engine's TMX loader, as the level screen does, and names
// every fault that would make the level unplayable or silently different from what its designer meant.
// Optionally replays the level's solution script through the game and checks that it still finishes.
#include <string>
#include <vector>

#include "engine/tmx/TmxMap.h"

namespace levels {

// What the level's file name says: world and level ("level25.tmx" is 2-5, "snow/snowlevel13.tmx" 4-3).
struct LevelId {
    int world = 0;
    int level = 0;
    bool valid() const { return world > 0 && level > 0; }
};
LevelId levelIdForFile(const std::string& path);

// The store keys the level writes its results under: "flaglvl3" (world 1) or "flaglvl53" (other worlds).
std::string levelKey(const std::string& prefix, const LevelId& id);

// The faults of a loaded map, one line each, naming the layer, the tile (column, row; row 0 at the top)
// and the object: `object "enemypos3" at tile (40, 10): no enemy path under it`. A tile number outside
// the map's tile sets is already refused by the loader, whose message names the layer and the tile.
std::vector<std::string> checkMap(const engine::TmxMap& map);

struct SolutionOptions {
    std::string pemko;                  // the game's desktop program
    std::vector<std::string> launcher;  // what runs it, when it is not run directly (an emulator)
    std::string resources;              // its resource root (--res)
    std::string script;                 // the solution's input script
    std::string workDir;                // an empty folder for the player's data
    bool threeStar = false;             // the script must also earn three stars
};

// Replays the solution headless and reads the results from the store. Empty when the level is finished
// (its flag written) with at least a fifth of its time left, and for a three-star script with an
// experience above 0.9 of the level's maximum (the level selection's three stars); otherwise the fault.
std::string checkSolution(const engine::TmxMap& map, const LevelId& id, const SolutionOptions& options);

// Runs a program (no shell) with its output sent to the file; returns its exit status, or -1 when it
// could not be started or did not end normally.
int runProgram(const std::vector<std::string>& args, const std::string& outputFile);

}  // namespace levels
