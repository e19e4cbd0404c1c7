#include "app/AppEntry.h"

#include "app/GameApp.h"

namespace {
GameApp* app = nullptr;
}

extern "C" JNIEXPORT void pemko_app_init() {
    // Exactly one application: a second start replaces the first.
    delete app;
    app = nullptr;
    app = new GameApp();
}

GameApp* pemkoApp() {
    return app;
}
