#pragma once
// The benchmark screen: a full-screen background picture, 100 sprites (a third scaled, a third
// turned, a third mirrored, each moving) and 10 TrueType labels, on a 1280 x 800 headless backend.
// The pictures are generated, so the benchmark needs no built resources.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Engine.h"

namespace benchscreen {

inline engine::Texture2D* gradient(int w, int h, uint8_t tint) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = tint;
            // Round-cornered alpha so sprites blend like real pictures.
            float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            p[3] = std::sqrt(dx * dx + dy * dy) < 0.5f ? 255 : 0;
        }
    return engine::Texture2D::createWithRGBA(rgba.data(), w, h);
}

struct BusyScreen {
    std::unique_ptr<engine::Platform> platform;
    engine::Scene* scene = nullptr;

    // WINDOW: a real window (SDL's accelerated renderer where there is one) of WIDTH x HEIGHT pixels
    // instead of headless; the design area stays 1280 x 800.
    explicit BusyScreen(bool withPlatform, bool window = false, int width = 1280, int height = 800) {
        using namespace engine;
        Director* director = Director::getInstance();
        director->reset();
        GLView* view = GLView::createWithRect("bench", Rect(0, 0, 1280, 800));
        view->setDesignResolutionSize(1280, 800, ResolutionPolicy::EXACT_FIT);
        director->setOpenGLView(view);
        if (withPlatform) {
            PlatformOptions options;
            options.headless = !window;
            options.drawEveryFrame = true;
            if (window) {
                options.width = width;
                options.height = height;
            }
            platform = Platform::create(options);
        }
        scene = Scene::create();
        director->runWithScene(scene);

        std::vector<uint8_t> opaque(1280 * 800 * 4);
        for (size_t i = 0; i < opaque.size(); i += 4) {
            opaque[i] = static_cast<uint8_t>(i / 4 % 1280 / 5);
            opaque[i + 1] = static_cast<uint8_t>(i / 4 / 1280 / 4);
            opaque[i + 2] = 90;
            opaque[i + 3] = 255;
        }
        Sprite* background = Sprite::createWithTexture(Texture2D::createWithRGBA(opaque.data(), 1280, 800));
        background->setPosition(640, 400);
        scene->addChild(background, -1);

        Texture2D* kinds[4] = {gradient(64, 64, 30), gradient(96, 48, 120), gradient(48, 80, 200),
                               gradient(32, 32, 250)};
        for (int i = 0; i < 100; ++i) {
            Sprite* s = Sprite::createWithTexture(kinds[i % 4]);
            s->setPosition(40.0f + (i % 20) * 62.0f, 60.0f + (i / 20) * 150.0f);
            switch (i % 3) {
                case 0:
                    s->setScale(1.5f, 0.75f);
                    break;
                case 1:
                    s->setRotation(15.0f + i * 7.0f);
                    break;
                default:
                    s->setFlippedX(true);
                    break;
            }
            s->runAction(RepeatForever::create(Sequence::create(
                MoveBy::create(1.0f, Vec2(20, 0)), MoveBy::create(1.0f, Vec2(-20, 0)), nullptr)));
            scene->addChild(s, i % 5);
        }
        for (int i = 0; i < 10; ++i) {
            Label* l = Label::createWithTTF("Score " + std::to_string(i * 1234),
                                            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 40, Size(),
                                            TextHAlignment::CENTER);
            l->setPosition(200.0f + (i % 5) * 220.0f, 700.0f - (i / 5) * 80.0f);
            l->setTextColor(Color4B(255, 255, 0, 255));
            scene->addChild(l, 10);
        }
        // Settle: the first frame starts the actions and makes the backend textures.
        frame();
    }
    void frame() {
        if (platform)
            platform->runFrame(1.0f / 60.0f);
        else
            engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
    }
};

}  // namespace benchscreen
