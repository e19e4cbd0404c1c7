#pragma once
// The core's start: makes the one application object. The host's start-up (or the desktop program)
// calls it once the library is loaded, before the engine's platform starts.
#include <jni.h>

class GameApp;

extern "C" JNIEXPORT void pemko_app_init();

// The application object pemko_app_init made, or null before the first call.
GameApp* pemkoApp();
