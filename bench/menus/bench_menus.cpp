// The menu loop as a player goes round it: main menu → play → world 1 → level selection → close →
// main menu, every frame drawn by the software backend at 1280 x 800, 60 frames a second.
// BENCH_FRAMES=1 lists every frame's time on stderr. Prints the slowest and the
// median frame of the transitions (each screen change slides in for 0.5 s), the memory after the
// first and the tenth round (textures of a left screen are freed, so they match), then the desktop
// program's peak memory over one and over ten rounds with the Java host.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/gameData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/Platform.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "menus/MainmenuScene.h"
#include "tests/support/TestFiles.h"

namespace {

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One step of the round: at FRAME (counted within the round) a tap at (X, Y).
struct Tap {
    int frame;
    float x, y;
};
// Play, world 1, then the level selection's close button; 60 frames after each for the slide-in.
const Tap kRound[] = {{10, 640, 375}, {70, 235, 320}, {130, 640, 655}};
constexpr int kRoundFrames = 190;

// The desktop program's peak RSS (kB) over ROUNDS rounds of the same loop, headless, with the host.
long programPeakKb(int rounds, const std::string& folder) {
    const std::string script = folder + "/loop-" + std::to_string(rounds) + ".txt";
    {
        std::ofstream out(script);
        // The splash leaves at frame 121 with --host QueryConsent=0.
        for (int r = 0; r < rounds; ++r)
            for (const Tap& t : kRound) {
                const int f = 130 + r * kRoundFrames + t.frame;
                out << f << " down 0 " << t.x << " " << t.y << "\n"
                    << f + 1 << " up 0 " << t.x << " " << t.y << "\n";
            }
    }
    const std::string frames = std::to_string(130 + rounds * kRoundFrames + 10);
    const std::string data = folder + "/data-" + std::to_string(rounds);
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        execl(PEMKO_PROGRAM, PEMKO_PROGRAM, "--headless", "--data", data.c_str(), "--frames", frames.c_str(),
              "--input", script.c_str(), "--host", "QueryConsent=0", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
    const std::string folder = testsupport::makeTempFolder("pemko-bench-menus");
    auto& files = engine::FileUtils::getInstance();
    files.setResourceRoot(PEMKO_RES_ROOT);
    files.setSearchPaths({"ads1", "gfx", "fonts"});
    engine::SettingsStore::getInstance().open(folder + "/settings.txt");

    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = engine::GLView::createWithRect("bench", engine::Rect(0, 0, 1280, 800));
    view->setDesignResolutionSize(1280, 800, engine::ResolutionPolicy::EXACT_FIT);
    director->setOpenGLView(view);
    engine::PlatformOptions options;
    options.headless = true;
    options.drawEveryFrame = true;
    std::unique_ptr<engine::Platform> platform = engine::Platform::create(options);
    if (!platform) {
        std::fprintf(stderr, "no headless backend\n");
        return 1;
    }
    director->setTimeOfDay(1767225600.0);
    gameData::getData();
    engine::Scene* first = engine::Scene::create();
    first->addChild(MainmenuScene::create());
    director->runWithScene(first);
    platform->runFrame(1.0f / 60);

    std::vector<double> transitionMs;
    std::vector<double> otherMs;
    long rssAfterFirst = 0;
    struct Round {
        long rssKb;
        size_t textures;
    };
    std::vector<Round> rounds;
    const auto kFrame = std::chrono::microseconds(16667);
    auto nextFrame = std::chrono::steady_clock::now();
    for (int round = 1; round <= 10; ++round) {
        for (int f = 0; f < kRoundFrames; ++f) {
            for (const Tap& t : kRound) {
                if (t.frame != f) continue;
                director->dispatchTouches(engine::TouchPhase::BEGAN, {{0, t.x, t.y}});
                director->dispatchTouches(engine::TouchPhase::ENDED, {{0, t.x, t.y}});
            }
            const bool sliding = director->isInTransition();
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            platform->runFrame(1.0f / 60);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (std::getenv("BENCH_FRAMES"))
                std::fprintf(stderr, "round %d frame %d %s: %.2f ms, %.2f ms on the thread\n", round, f,
                             sliding || director->isInTransition() ? "slide" : "still", ms,
                             threadCpuMs() - cpuStart);
            // Frames come at the display's pace, as in a window: between them the worker thread
            // decodes the pictures of a screen about to show.
            nextFrame += kFrame;
            if (nextFrame < std::chrono::steady_clock::now()) nextFrame = std::chrono::steady_clock::now();
            std::this_thread::sleep_until(nextFrame);
            // The frame that starts a slide-in builds the next screen: it belongs to the transition.
            (sliding || director->isInTransition() ? transitionMs : otherMs).push_back(ms);
        }
        // Freed pictures go back to the system first: what is left is what the game still holds.
        malloc_trim(0);
        if (round == 1) rssAfterFirst = statusKb("VmRSS");
        rounds.push_back({statusKb("VmRSS"), director->getTextureCache()->getTextureCount()});
    }
    const long rssAfterTenth = statusKb("VmRSS");
    std::vector<double> sorted = transitionMs;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> still = otherMs;
    std::sort(still.begin(), still.end());
    std::printf("menu loop, software backend, 10 rounds: %zu transition frames, %zu others\n", sorted.size(),
                still.size());
    if (!sorted.empty())
        std::printf("transition frames: slowest %.2f ms, 99th percentile %.2f ms, median %.2f ms\n",
                    sorted.back(), sorted[sorted.size() * 99 / 100], sorted[sorted.size() / 2]);
    if (!still.empty())
        std::printf("frames between transitions: slowest %.2f ms, median %.2f ms\n", still.back(),
                    still[still.size() / 2]);
    std::printf(
        "RSS without the Java host: %ld kB after round 1, %ld kB after round 10 (%+.1f %%), peak %ld kB\n",
        rssAfterFirst, rssAfterTenth, 100.0 * (rssAfterTenth - rssAfterFirst) / rssAfterFirst,
        statusKb("VmHWM"));
    std::printf("after each round, RSS kB (textures):");
    for (const Round& r : rounds) std::printf(" %ld (%zu)", r.rssKb, r.textures);
    std::printf("\n");
    const long one = programPeakKb(1, folder);
    const long ten = programPeakKb(10, folder);
    std::printf(
        "pemko --headless with the Java host: peak RSS %ld kB over 1 round, %ld kB over 10 (%+.1f %%)\n", one,
        ten, 100.0 * (ten - one) / one);
    std::system(("rm -rf " + folder).c_str());
    return 0;
}
