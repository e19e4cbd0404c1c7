#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RenderTestSupport.h"

using namespace engine;
using namespace rendertest;

namespace {

class TextureTest : public RenderTest {
protected:
    TextureCache* cache() { return Director::getInstance()->getTextureCache(); }
};

TEST_F(TextureTest, PicturesDecodeWhenAskedAndReachTheBackendOnFirstDraw) {
    writePicture("gfx/box.png", 30, 20, kRed);
    FileUtils::getInstance().setSearchPaths({"gfx"});
    startHeadless(64, 64);
    Scene* scene = runScene();
    EXPECT_EQ(cache()->getTextureForKey("box.png"), nullptr);
    Sprite* sprite = Sprite::create("box.png");
    Texture2D* texture = cache()->getTextureForKey("box.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(30, 20));
    EXPECT_FALSE(texture->isDecoded());
    EXPECT_EQ(cache()->addImage("box.png"), texture);  // cached
    sprite->setPosition(32, 32);
    scene->addChild(sprite);
    drawFrame();
    EXPECT_TRUE(texture->isDecoded());
    EXPECT_EQ(at(32, 32), kRed);
    EXPECT_EQ(at(2, 2), kBlack);
}

TEST_F(TextureTest, APictureIsDecodedOnlyWhenDrawnAndBrokenDataShowsTheCheckerBoardAtItsSize) {
    writePicture("gfx/shown.png", 30, 20, kRed);
    writePicture("gfx/never.png", 40, 10, kGreen);
    // A real PNG header (40 x 24) followed by data that is no PNG.
    {
        const std::string good = root + "/gfx/never.png";
        std::string bytes = *FileUtils::readWholeFile(good);
        bytes[16 + 7] = 24;  // the height's low byte
        bytes.resize(40);
        bytes += "not the rest of a picture";
        std::FILE* f = std::fopen((root + "/gfx/broken.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    FileUtils::getInstance().setSearchPaths({"gfx"});
    startHeadless(64, 64);
    Scene* scene = runScene();
    Sprite* shown = Sprite::create("shown.png");
    Sprite* never = Sprite::create("never.png");
    Sprite* broken = Sprite::create("broken.png");
    EXPECT_EQ(never->getContentSize(), Size(40, 10));
    EXPECT_EQ(broken->getContentSize(), Size(40, 24));
    for (Sprite* s : {shown, never, broken}) EXPECT_FALSE(s->getTexture()->isDecoded());
    shown->setPosition(16, 48);
    broken->setPosition(32, 12);
    never->setVisible(false);
    scene->addChild(shown);
    scene->addChild(never);
    scene->addChild(broken);
    drawFrame();
    EXPECT_TRUE(shown->getTexture()->isDecoded());
    EXPECT_FALSE(never->getTexture()->isDecoded());
    EXPECT_EQ(at(16, 48), kRed);
    EXPECT_EQ(countLogStarting("E/Engine: picture " + root + "/gfx/broken.png is unreadable ("), 1);
    // The checker board's top-left cell (magenta) at the broken picture's top-left corner.
    EXPECT_EQ(at(14, 22), (Pixel{255, 0, 255, 255}));
}

TEST_F(TextureTest, ASoftwareFrameDrawsFromThePicturesPixelsAndMakesRendererCopiesOnlyForMirrors) {
    // Red on the left half, green on the right: a mirrored copy shows them the other way round.
    writePicture("gfx/halves.png", 20, 10, [](int x, int) { return x < 10 ? kRed : kGreen; });
    FileUtils::getInstance().setSearchPaths({"gfx"});
    startHeadless(64, 64);
    Scene* scene = runScene();
    Sprite* sprite = Sprite::create("halves.png");
    Texture2D* texture = sprite->getTexture();
    sprite->setPosition(32, 32);
    scene->addChild(sprite);
    drawFrame();
    EXPECT_FALSE(texture->hasBackendTexture());
    EXPECT_TRUE(texture->holdsPixels());
    EXPECT_EQ(at(25, 32), kRed);
    EXPECT_EQ(at(39, 32), kGreen);
    // A mirrored picture goes through the renderer; the pixels stay for the plain copies.
    sprite->setFlippedX(true);
    drawFrame();
    EXPECT_EQ(at(25, 32), kGreen);
    EXPECT_EQ(at(39, 32), kRed);
    EXPECT_TRUE(texture->holdsPixels());
    // A renderer that goes takes its copies along; the next drawing makes them again.
    texture->releaseBackendTexture();
    drawFrame();
    EXPECT_EQ(at(25, 32), kGreen);
    EXPECT_EQ(at(39, 32), kRed);
    sprite->setFlippedX(false);
    drawFrame();
    EXPECT_EQ(at(25, 32), kRed);
}

TEST_F(TextureTest, AMissingPictureLogsOnceAndShowsTheCheckerBoardAtTheSizeTheResourcesList) {
    {
        std::FILE* f = std::fopen((root + "/sizes.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "# NAME WxH\n"
            "gfx/wide.png 40x24\n"
            "empty.png  16x8\n"
            "tall.png 30x5000\n"
            "odd.png 12by3\n",
            f);
        std::fclose(f);
    }
    std::fclose(std::fopen((root + "/empty.png").c_str(), "w"));  // there, but no picture
    startHeadless(64, 64);
    Scene* scene = runScene();
    Sprite* a = Sprite::create("gfx/nowhere-to-be-found.png");
    Sprite* b = Sprite::create("gfx/nowhere-to-be-found.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getTexture(), b->getTexture());
    EXPECT_EQ(countLog("E/Engine: missing resource gfx/nowhere-to-be-found.png"), 1);
    const struct {
        const char* name;
        Size size;
    } cases[] = {
        {"gfx/nowhere-to-be-found.png", Size(64, 64)},  // not listed
        {"gfx/wide.png", Size(40, 24)},
        {"wide.png", Size(64, 64)},  // listed only under its folder
        {"empty.png", Size(16, 8)},
        {"tall.png", Size(30, 2048)},  // bounded
        {"odd.png", Size(64, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = Sprite::create(c.name);
        EXPECT_TRUE(sprite->getTexture()->isPlaceholder());
        EXPECT_EQ(sprite->getContentSize(), c.size);
    }
    a->setPosition(32, 32);
    scene->addChild(a);
    drawFrame();
    // 8-pixel cells: magenta at the bottom-left cell of the picture's top row, black beside it.
    EXPECT_EQ(at(4, 60), (Pixel{255, 0, 255, 255}));
    EXPECT_EQ(at(12, 60), kBlack);
    // The listed one covers its place exactly: its top-right cell is magenta, and the cells a larger
    // board would have above and right of it are not there.
    a->removeFromParent();
    Sprite* wide = Sprite::create("gfx/wide.png");
    wide->setAnchorPoint(Vec2(0, 0));
    scene->addChild(wide);
    drawFrame();
    EXPECT_EQ(at(36, 20), (Pixel{255, 0, 255, 255}));
    EXPECT_EQ(at(36, 28), kBlack);
    EXPECT_EQ(at(44, 12), kBlack);
}

TEST_F(TextureTest, UnreadableOrHugePicturesAreNamedWithTheirFault) {
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::FILE* f = std::fopen((root + "/gfx/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    writePicture("gfx/good.png", 8, 8, kRed);
    std::string huge = *FileUtils::readWholeFile(root + "/gfx/good.png");
    // 30000 x 30000 in the header, over the small picture's data: a few hundred bytes on disk.
    const unsigned char size[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    huge.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    write("huge.png", huge);
    write("empty.png", "");
    write("text.png", "this is no picture at all");
    FileUtils::getInstance().setSearchPaths({"gfx"});
    startHeadless(64, 64);
    Scene* scene = runScene();

    Sprite* big = Sprite::create("huge.png");
    EXPECT_TRUE(big->getTexture()->isPlaceholder());
    EXPECT_EQ(big->getContentSize(), Size(2048, 2048));  // bounded, not 30000 x 30000
    EXPECT_EQ(countLog("E/Engine: picture " + root +
                       "/gfx/huge.png is 30000 x 30000 pixels, above the texture limit of 8192: shown as the "
                       "checker board"),
              1);
    for (const char* name : {"empty.png", "text.png"}) {
        SCOPED_TRACE(name);
        Sprite* sprite = Sprite::create(name);
        EXPECT_TRUE(sprite->getTexture()->isPlaceholder());
        EXPECT_EQ(countLogStarting("E/Engine: picture " + root + "/gfx/" + name + " is unreadable: "), 1);
        EXPECT_EQ(countLogStarting("E/Engine: missing resource"), 0);
        scene->addChild(sprite);
    }
    scene->addChild(big);
    drawFrame();
    drawFrame();
    // Asked for again after the cache let it go: still one line.
    cache()->removeAllTextures();
    Sprite::create("text.png");
    EXPECT_EQ(countLogStarting("E/Engine: picture " + root + "/gfx/text.png"), 1);
}

// A listed picture may be at most twice its listed size either way; a larger one (an 8192 x 8192
// background, a small file of one colour) is refused from its header and shows as the checker board at
// the listed size.
TEST_F(TextureTest, APictureFarLargerThanItsListedSizeIsRefusedFromItsHeader) {
    {
        std::FILE* f = std::fopen((root + "/sizes.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("bg.png 100x50\ntwice.png 10x5\nwide.png 10x5\n", f);
        std::fclose(f);
    }
    writePicture("twice.png", 20, 10, kRed);
    writePicture("wide.png", 21, 5, kRed);
    std::string bg = *FileUtils::readWholeFile(root + "/twice.png");
    const unsigned char size[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};  // 8192 x 8192, the texture limit
    bg.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    std::FILE* f = std::fopen((root + "/bg.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bg.data(), 1, bg.size(), f);
    std::fclose(f);
    startHeadless(64, 64);
    const struct {
        std::string name;
        bool refused;
        Size size;
    } cases[] = {
        {"bg.png", true, Size(100, 50)},
        {"twice.png", false, Size(20, 10)},
        {"wide.png", true, Size(10, 5)},
        // Asked for by its full path, as a map asks for its tile sheet.
        {root + "/wide.png", true, Size(10, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = Sprite::create(c.name);
        EXPECT_EQ(sprite->getTexture()->isPlaceholder(), c.refused);
        EXPECT_EQ(sprite->getContentSize(), c.size);
    }
    EXPECT_EQ(
        countLog("E/Engine: picture " + root +
                 "/bg.png is 8192 x 8192 pixels, more than the 200 x 100 it may have where the game shows "
                 "it: shown as the checker board"),
        1);
}

TEST_F(TextureTest, ATextureTheRendererRefusesIsNotRetriedEveryFrame) {
    writePicture("gfx/box.png", 8, 8, kRed);
    startHeadless(16, 16);
    Texture2D* texture = cache()->addImage("gfx/box.png");
    // Zeroed memory is no renderer: SDL refuses every texture for it, as a driver may for a picture.
    alignas(64) static unsigned char refusing[4096] = {};
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(texture->backendTexture(refusing), nullptr);
    EXPECT_EQ(countLogStarting("E/Engine: cannot make texture gfx/box.png: "), 1);
    // A real renderer still gets its copy.
    EXPECT_NE(texture->backendTexture(platform->renderer()->sdlRenderer()), nullptr);
}

TEST_F(TextureTest, RemoveUnusedKeepsOnlyTexturesSomethingStillHolds) {
    writePicture("kept.png", 4, 4, kGreen);
    writePicture("dropped.png", 4, 4, kBlue);
    Scene* scene = runScene();
    scene->addChild(Sprite::create("kept.png"));
    Sprite::create("dropped.png");
    Director::getInstance()->mainLoop(1.0f / 60);  // the autorelease pool lets go of the loose sprite
    EXPECT_EQ(cache()->getTextureCount(), 2u);
    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->getTextureCount(), 1u);
    EXPECT_NE(cache()->getTextureForKey("kept.png"), nullptr);
    EXPECT_EQ(cache()->getTextureForKey("dropped.png"), nullptr);

    // A sprite waiting in this frame's autorelease pool still holds its texture; once the pool
    // lets go, the texture is unused. A removed screen's texture is unused at once.
    Sprite::create("dropped.png");
    Director::getInstance()->getRunningScene()->removeAllChildren();
    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->getTextureForKey("kept.png"), nullptr);
    EXPECT_NE(cache()->getTextureForKey("dropped.png"), nullptr);
    Director::getInstance()->mainLoop(1.0f / 60);
    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->getTextureCount(), 0u);
}

TEST_F(TextureTest, PicturesDrawnStraightIntoTheSoftwareFrameMatchTheRenderersOwnDrawing) {
    // Transparent, opaque and half-transparent runs in every row, in colours that show any shift.
    auto mix = [](int x, int y) {
        if (x < 8 || (x + y) % 11 == 0) return Pixel{0, 0, 0, 0};
        if (x < 24) return Pixel{uint8_t(40 + x * 5), uint8_t(200 - y * 4), uint8_t(x * y % 256), 255};
        return Pixel{220, uint8_t(90 + y * 3), 30, uint8_t(90 + (y % 3) * 60)};
    };
    writePicture("mix.png", 40, 30, mix);
    writePicture("scaled.png", 20, 16, mix);
    startHeadless(96, 64);
    Texture2D* plain = cache()->addImage("mix.png");
    Texture2D* scaled = cache()->addImage("scaled.png");
    Renderer* r = platform->renderer();
    void* frame = r->softwareFrame();
    ASSERT_NE(frame, nullptr);
    auto quad = [&](Texture2D* t, const Rect& part, float x, float y, float scale) {
        r->drawTexture(t, part, AffineTransform(scale, 0, 0, scale, x, y), part.size, Color4B::WHITE);
    };
    auto drawAll = [&](bool straight) {
        r->setSoftwareFrame(straight ? frame : nullptr);
        r->setViewMapping(1, 1, 64);
        r->clear(Color4B(10, 20, 30, 255));
        const Rect whole(0, 0, 40, 30);
        quad(plain, whole, 5.6f, 7.3f, 1);           // between pixels
        quad(plain, Rect(8, 4, 20, 20), 50, 30, 1);  // part of the picture
        quad(plain, whole, -13.5f, -9, 1);           // over the left and bottom edges
        quad(plain, whole, 70, 50, 1);               // over the right and top edges
        r->pushClip(AffineTransform::IDENTITY, Rect(20, 20, 30, 17));
        quad(plain, whole, 12, 12, 1);  // cut by a clip
        r->popClip();
        quad(scaled, Rect(0, 0, 20, 16), 30, 2, 1.5f);  // scaled
        // tinted, and tinted half-transparent
        r->drawTexture(plain, whole, AffineTransform(1, 0, 0, 1, 52, 8), whole.size,
                       Color4B(255, 160, 60, 255));
        r->drawTexture(plain, whole, AffineTransform(1, 0, 0, 1, 2, 30), whole.size,
                       Color4B(90, 255, 200, 140));
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(platform->readPixels(&rgba, &w, &h));
        return rgba;
    };
    const std::vector<uint8_t> straight = drawAll(true);
    EXPECT_FALSE(plain->hasBackendTexture() || scaled->hasBackendTexture()) << "drawn through the renderer";
    const std::vector<uint8_t> through = drawAll(false);
    ASSERT_EQ(straight.size(), through.size());
    // Blending and tinting may round differently by a few steps; a pixel out of place differs by far more.
    int worst = 0, differing = 0;
    for (size_t i = 0; i < straight.size(); ++i) {
        const int d = std::abs(int(straight[i]) - int(through[i]));
        worst = std::max(worst, d);
        differing += d > 0;
    }
    EXPECT_LE(worst, 4) << differing << " channel values differ";
}

TEST_F(TextureTest, NineSliceKeepsItsCornersWhileTheMiddleStretches) {
    // 30 x 30: red 10-pixel border, green centre.
    writePicture("panel.png", 30, 30, [](int x, int y) {
        bool centre = x >= 10 && x < 20 && y >= 10 && y < 20;
        return centre ? kGreen : kRed;
    });
    startHeadless(128, 128);
    Scene* scene = runScene();
    Scale9Sprite* panel = Scale9Sprite::create("panel.png", Rect(10, 10, 10, 10));
    panel->setPreferredSize(Size(100, 60));
    panel->setAnchorPoint(Vec2(0, 0));
    panel->setPosition(10, 10);
    scene->addChild(panel);
    drawFrame();
    // Border stays 10 units thick at 100 x 60; everything inside is the stretched centre.
    EXPECT_EQ(at(15, 15), kRed);
    EXPECT_EQ(at(105, 65), kRed);
    EXPECT_EQ(at(25, 25), kGreen);
    EXPECT_EQ(at(95, 55), kGreen);
    EXPECT_EQ(at(60, 15), kRed);
    EXPECT_EQ(at(60, 40), kGreen);
    EXPECT_EQ(at(115, 40), kBlack);
}

}  // namespace
