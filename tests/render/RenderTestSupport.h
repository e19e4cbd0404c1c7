#pragma once
// Render tests: a scratch resource root with generated pictures, a headless backend of a given
// size whose design area equals its frame (one unit is one pixel), and pixel reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Engine.h"
#include "tests/support/TestFiles.h"

namespace rendertest {

struct Pixel {
    uint8_t r, g, b, a;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "rgba(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        root = testsupport::makeTempFolder("pemko-render");
        previousRoot = engine::FileUtils::getInstance().getResourceRoot();
        previousPaths = engine::FileUtils::getInstance().getSearchPaths();
        engine::FileUtils::getInstance().setResourceRoot(root);
        engine::FileUtils::getInstance().setSearchPaths({});
        engine::setLogSink([this](engine::LogPriority p, const std::string& tag, const std::string& message) {
            log.push_back(std::string(1, engine::logLetter(p)) + "/" + tag + ": " + message);
        });
    }
    void TearDown() override {
        platform.reset();
        engine::Director::getInstance()->reset();
        engine::setLogSink(nullptr);
        engine::FileUtils::getInstance().setResourceRoot(previousRoot);
        engine::FileUtils::getInstance().setSearchPaths(previousPaths);
        std::filesystem::remove_all(root);
    }

    // A headless backend w x h pixels, design area the same size.
    void startHeadless(int w, int h) {
        engine::GLView* view = engine::GLView::createWithRect("test", engine::Rect(0, 0, float(w), float(h)));
        view->setDesignResolutionSize(float(w), float(h), engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
        createHeadless(w, h, true);
        ASSERT_TRUE(platform);
    }
    // A headless backend w x h pixels for the view the test has set (none: one of its own); platform
    // stays null when it cannot start.
    void createHeadless(int w, int h, bool drawEveryFrame = false) {
        engine::PlatformOptions options;
        options.headless = true;
        options.width = w;
        options.height = h;
        options.drawEveryFrame = drawEveryFrame;
        platform = engine::Platform::create(options);
    }
    engine::Scene* runScene() {
        engine::Scene* scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        return scene;
    }
    void drawFrame() {
        platform->runFrame(1.0f / 60.0f);
        ASSERT_TRUE(platform->readPixels(&pixels, &width, &height));
    }
    // Pixel at (x, y) in engine coordinates (origin bottom-left).
    Pixel at(int x, int y) const {
        int row = height - 1 - y;
        const uint8_t* p = &pixels[static_cast<size_t>((row * width + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }

    // A w x h PNG whose pixel (x, y), origin top-left, is colorAt(x, y).
    std::string writePicture(const std::string& name, int w, int h,
                             const std::function<Pixel(int x, int y)>& colorAt) {
        std::vector<uint8_t> rgba;
        rgba.reserve(static_cast<size_t>(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Pixel c = colorAt(x, y);
                rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
            }
        return writeRGBA(name, rgba, w, h);
    }
    // A w x h PNG of one colour.
    std::string writePicture(const std::string& name, int w, int h, Pixel color) {
        return writePicture(name, w, h, [color](int, int) { return color; });
    }
    std::string writeRGBA(const std::string& name, const std::vector<uint8_t>& rgba, int w, int h) {
        std::string path = root + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(engine::Platform::writePNG(path, rgba.data(), w, h));
        return path;
    }
    int countLog(const std::string& line) const {
        int n = 0;
        for (const auto& l : log) n += l == line;
        return n;
    }

    int countLogStarting(const std::string& start) const {
        int n = 0;
        for (const auto& l : log) n += l.rfind(start, 0) == 0;
        return n;
    }

    std::string root, previousRoot;
    std::vector<std::string> previousPaths;
    std::unique_ptr<engine::Platform> platform;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    std::vector<std::string> log;
};

}  // namespace rendertest
