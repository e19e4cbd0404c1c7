// Draws N frames of the busy level screen (default 20) after settling it: a driver for
// valgrind --tool=callgrind, whose instruction count per frame stays put on a noisy machine.
// "logic" as the second argument runs the frames of the bigger logic benchmark level without drawing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LevelBench.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 20;
    const bool draw = !(argc > 2 && std::string(argv[2]) == "logic");
    benchlevel::LevelBench bench(draw);
    if (draw && !bench.platform) return 1;
    if (!bench.play(draw ? benchlevel::busyScreen(14, 5) : benchlevel::busyScreen(30, 10))) return 1;
    // A third argument writes the last frame as a PNG, to look at what is measured.
    for (int i = 0; i < frames; ++i) {
        if (draw && argc > 3 && i == frames - 1) bench.platform->requestScreenshot(argv[3]);
        bench.frame();
    }
    if (draw && argc > 3) bench.platform->waitForScreenshots();
    std::printf("%d frames; hero at %.0f, %.0f; state %d; paused %d\n", frames,
                bench.level->heroSprite->getPositionX(), bench.level->heroSprite->getPositionY(),
                bench.level->state, gameData::getData()->bPaused);
    return 0;
}
