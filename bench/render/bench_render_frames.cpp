// Draws N frames of the benchmark screen (default 20): a driver for
// valgrind --tool=callgrind, whose instruction count per frame stays stable on a noisy machine.
#include <cstdio>
#include <cstdlib>

#include "BusyScreen.h"

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 20;
    bool draw = !(argc > 2 && std::string(argv[2]) == "logic");
    benchscreen::BusyScreen screen(draw);
    if (draw && !screen.platform) return 1;
    for (int i = 0; i < frames; ++i) screen.frame();
    std::printf("%d frames\n", frames);
    return 0;
}
