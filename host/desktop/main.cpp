// pemko: the game on the desktop. See Program.h; the options are in Options.h and `pemko --help`.
#include <string>
#include <vector>

#include "engine/platform/Platform.h"
#include "host/desktop/Program.h"

#if defined(__SANITIZE_ADDRESS__)
// The window system's libraries (D-Bus, X11, the GL driver, unloaded by the end) keep allocations to
// the end of the process: sanitizer builds check headless runs for leaks, not runs with a window.
extern "C" int __lsan_is_turned_off() {
    return engine::Platform::windowWasOpened() ? 1 : 0;
}
#endif

int main(int argc, char** argv) {
    return desktop::runProgram(std::vector<std::string>(argv + 1, argv + argc));
}
