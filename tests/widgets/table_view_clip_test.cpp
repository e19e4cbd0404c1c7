// Drawn through the headless backend: a table's cells show only inside its view.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/Platform.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/TableView.h"

namespace {

using namespace engine;

class RedCells : public TableViewDataSource {
public:
    ssize_t numberOfCellsInTableView(TableView*) override { return 10; }
    Size cellSizeForTable(TableView*) override { return Size(300, 50); }
    TableViewCell* tableCellAtIndex(TableView*, ssize_t) override {
        TableViewCell* cell = TableViewCell::create();
        // Wider than the view too, so the sides are clipped as well.
        LayerColor* fill = LayerColor::create(Color4B::RED, 340, 50);
        fill->setPosition(-20, 0);
        cell->addChild(fill);
        return cell;
    }
};

TEST(TableViewDrawing, CellsAreClippedToTheView) {
    Director* director = Director::getInstance();
    director->reset();
    PlatformOptions options;
    options.headless = true;
    options.drawEveryFrame = true;
    auto platform = Platform::create(options);
    ASSERT_TRUE(platform);

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B::BLUE));
    RedCells source;
    TableView* table = TableView::create(&source, Size(300, 200));
    table->setPosition(100, 100);
    scene->addChild(table);
    table->reloadData();
    // Scrolled by 20: cell 0 reaches 20 units above the view's top edge (y 300).
    table->setContentOffset(table->getContentOffset() + Vec2(0, 20));
    director->runWithScene(scene);
    platform->runFrame(1.0f / 60);

    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(platform->readPixels(&rgba, &width, &height));
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 800);
    auto isRed = [&](int x, int y) {  // engine point, origin bottom-left
        const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
        return p[0] > 200 && p[2] < 50;
    };
    struct Probe {
        int x, y;
        bool red;
    };
    const Probe probes[] = {
        {250, 295, true},  {250, 105, true}, {105, 200, true}, {395, 200, true},   // inside, near each edge
        {250, 310, false}, {250, 90, false}, {90, 200, false}, {410, 200, false},  // just outside
    };
    for (const Probe& p : probes) EXPECT_EQ(isRed(p.x, p.y), p.red) << p.x << "," << p.y;
    director->reset();
}

}  // namespace
