// The hero's fixed-step physics: walking, jumps of both strengths, walls, ceilings, landing; enemies,
// bullets and birds.
#include "tests/level/LevelFixture.h"

namespace {

using leveltest::flat;
using leveltest::LevelTest;
using leveltest::MapSketch;
using engine::Vec2;

}  // namespace
