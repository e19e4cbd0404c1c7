#pragma once
// The game's one random source. Seeded once (the desktop program's --seed), so the same seed replays
// the same run; the generator is a fixed algorithm, so the sequence is the same on every platform.
#include <cstdint>

namespace engine {

void seedRandom(uint32_t seed);
// Uniform in [0, 1).
float random01();
// Uniform integer in [lo, hi], both included; lo when hi < lo.
int randomInt(int lo, int hi);
// A uniform unsigned 32-bit number.
uint32_t randomUInt32();

}  // namespace engine
