// A bounded soak in a real window: the busy benchmark screen, one label's text changing every frame
// like the level clock, drawn by SDL's accelerated (OpenGL) renderer on an X server of its own
// (Xvfb). Memory must stay flat: it reports the growth per 10 000 frames. Sanitizer builds skip it,
// as their allocator keeps freed memory on purpose.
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

// Starts Xvfb on a display it picks itself; stops it when done.
class XServer {
public:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes the number and then a newline, and stops if the pipe is closed between.
        std::string number;
        char c = 0;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (c == '\n' && !number.empty()) display_ = ":" + number;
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
    std::string renderer;
    engine::setLogSink([&](engine::LogPriority, const std::string&, const std::string& message) {
        if (message.rfind("window ", 0) == 0) renderer = message;
    });
    {
        // A small window: the driver draws in software here, and the growth came per frame, not per pixel.
        benchscreen::BusyScreen screen(true, true, 480, 300);
        ASSERT_TRUE(screen.platform) << "no window";
        engine::Label* clock = engine::Label::createWithTTF(
            "0", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 40, engine::Size(), engine::TextHAlignment::LEFT);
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
        std::printf("window soak (%s): RSS %ld KiB after 2000 frames, then %+ld KiB and %+ld KiB per 10000 frames\n",
                    renderer.c_str(), start, middle - start, end - middle);
        // The fault this guards against grew 17 MB per 10 000 frames.
        EXPECT_LT(end - middle, 2048) << "KiB per 10 000 frames";
    }
    engine::setLogSink({});
    engine::Director::getInstance()->reset();
}

}  // namespace
