// Collectibles, the level clock, the level's results in the store and the unlock of the next level.
#include "tests/level/LevelFixture.h"

namespace {

using leveltest::flat;
using leveltest::LevelTest;
using leveltest::MapSketch;
using engine::Vec2;

}  // namespace
