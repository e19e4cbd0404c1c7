#pragma once
// The core's start: makes the one application object. The host's start-up (or the desktop program)
// calls it once the library is loaded, before the engine's platform starts.
#include <jni.h>

class GameApp;

extern "C" JNIEXPORT void pemko_app_init();

// Opens level LEVEL of world WORLD at once, as the level selection would (two lives, no checkpoint).
// 0 when the level runs; otherwise 1, with the reason (naming the map file) logged.
extern "C" JNIEXPORT int pemko_open_level(int world, int level);

// The application object pemko_app_init made, or null before the first call.
GameApp* pemkoApp();
