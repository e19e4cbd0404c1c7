#include "engine/base/Random.h"

#include <mutex>
#include <random>

namespace engine {
namespace {

std::mt19937& generator() {
    static std::mt19937 gen(5489u);
    return gen;
}
std::mutex& generatorMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

void seedRandom(uint32_t seed) {
    std::lock_guard<std::mutex> lock(generatorMutex());
    generator().seed(seed);
}

uint32_t randomUInt32() {
    std::lock_guard<std::mutex> lock(generatorMutex());
    return static_cast<uint32_t>(generator()());
}

float random01() {
    // 24 bits fill a float's mantissa exactly, so the result never rounds up to 1.
    return static_cast<float>(randomUInt32() >> 8) * (1.0f / 16777216.0f);
}

int randomInt(int lo, int hi) {
    if (hi <= lo) return lo;
    // Distributions of the standard library differ between implementations; this one does not.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % span);
    uint64_t r;
    do {
        r = randomUInt32();
    } while (r >= limit);
    return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(r % span));
}

}  // namespace engine
