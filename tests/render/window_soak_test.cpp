// A bounded soak in a real window: the busy benchmark screen, one label's text changing every frame
// like the level clock, drawn by SDL's accelerated (OpenGL) renderer on an X server of its own
// (Xvfb). Memory must stay flat: it reports the growth per 10 000 frames. Sanitizer builds skip it,
// as their allocator keeps freed memory on purpose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/render/BusyScreen.h"
#include "engine/base/Log.h"

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The process that holds display NUMBER's lock file (the X server writes its id there), or -1.
long lockHolder(int number) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    long pid = -1;
    return lock >> pid ? pid : -1;
}

// Starts Xvfb on a free display; stops it when done. The number is picked here, not by the server
// (-displayfd): two servers choosing at once can land on one number, and the loser then removes the
// winner's socket. A taken number makes the server exit at once; until it has, the socket there is
// another server's, so the display is ours only once the lock names our server.
class XServer {
public:
    XServer() {
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            const int number = 900 + (::getpid() * 11 + attempt * 17) % 99;
            const std::string name = ":" + std::to_string(number);
            if (lockHolder(number) > 0) continue;  // taken
            pid_ = ::fork();
            if (pid_ == 0) {
                const int quiet = ::open("/dev/null", O_WRONLY);
                ::dup2(quiet, 1);
                ::dup2(quiet, 2);
                ::execlp("Xvfb", "Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                         static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Ready once its socket is there; gone when the number was taken.
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            for (int i = 0; i < 500 && pid_ > 0; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                } else if (::access(socket.c_str(), F_OK) == 0 && lockHolder(number) == pid_) {
                    display_ = name;
                    break;
                } else {
                    ::usleep(10000);
                }
            }
            if (display_.empty() && pid_ > 0) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(WindowSoak, MemoryStaysFlatOverTensOfThousandsOfFrames) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizer builds keep freed memory";
#endif
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_RENDER_VSYNC", "0", 1);  // frames as fast as they come: the count matters, not the pace
    // Both of SDL's renderers: OpenGL (where there is a GPU) and its own software one (what the window
    // takes without one).
    for (const char* driver : {"opengl", "software"}) {
        SCOPED_TRACE(driver);
        ::setenv("SDL_RENDER_DRIVER", driver, 1);
        std::string renderer;
        engine::setLogSink([&](engine::LogPriority, const std::string&, const std::string& message) {
            if (message.rfind("window ", 0) == 0) renderer = message;
        });
        {
            // A small window (drawn in software here): the growth came per frame, not per pixel.
            benchscreen::BusyScreen screen(true, true, 480, 300);
            ASSERT_TRUE(screen.platform) << "no window";
            engine::Label* clock =
                engine::Label::createWithTTF("0", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 40,
                                             engine::Size(), engine::TextHAlignment::LEFT);
            clock->setPosition(100, 100);
            screen.scene->addChild(clock, 20);
            long frame = 0;
            auto run = [&](long frames) {
                for (long i = 0; i < frames; ++i) {
                    clock->setString(std::to_string(++frame / 6));
                    screen.frame();
                    engine::AutoreleasePool::current().drain();
                }
            };
            run(2000);  // caches, the driver's pools and the allocator settle
            const long start = residentKiB();
            run(10000);
            const long middle = residentKiB();
            run(10000);
            const long end = residentKiB();
            std::printf(
                "window soak (%s): RSS %ld KiB after 2000 frames, then %+ld KiB and %+ld KiB per 10000 "
                "frames\n",
                renderer.c_str(), start, middle - start, end - middle);
            // The fault this guards against grew 17 MB per 10 000 frames.
            EXPECT_LT(end - middle, 2048) << "KiB per 10 000 frames";
        }
        engine::setLogSink({});
        engine::Director::getInstance()->reset();
    }
    ::unsetenv("SDL_RENDER_DRIVER");
}

}  // namespace
