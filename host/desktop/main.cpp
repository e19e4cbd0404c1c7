// pemko: the game on the desktop. See Program.h; the options are in Options.h and `pemko --help`.
#include <malloc.h>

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
#if defined(__GLIBC__)
    // Pictures (and the renderer's copies of them) are large blocks that come and go with the
    // screens. A fixed threshold gives each its own mapping, returned to the system when it goes;
    // glibc would otherwise raise the threshold after the first one is freed and serve the next
    // from the heap, where the holes they leave keep the memory of screens long gone.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    return desktop::runProgram(std::vector<std::string>(argv + 1, argv + argc));
}
