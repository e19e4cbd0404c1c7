#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/TableView.h"

namespace {

using namespace engine;

// Cells of the given lengths along the scrolling axis; logs the indices asked for and the taps.
class Source : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<float> lengths;
    bool horizontal = false;
    bool reuse = true;
    std::vector<ssize_t> asked;
    std::vector<ssize_t> touched;
    std::vector<TableViewCell*> made;
    std::function<void(TableView*, TableViewCell*)> onTouch;

    ssize_t numberOfCellsInTableView(TableView*) override { return static_cast<ssize_t>(lengths.size()); }
    Size tableCellSizeForIndex(TableView*, ssize_t idx) override {
        const float l = lengths[static_cast<size_t>(idx)];
        return horizontal ? Size(l, 40) : Size(300, l);
    }
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override {
        asked.push_back(idx);
        TableViewCell* cell = reuse ? table->dequeueCell() : nullptr;
        if (!cell) {
            cell = TableViewCell::create();
            made.push_back(cell);
        }
        return cell;
    }
    void tableCellTouched(TableView* table, TableViewCell* cell) override {
        touched.push_back(cell->getIdx());
        if (onTouch) onTouch(table, cell);
    }
};

class TableViewTest : public ::testing::Test {
protected:
    Director* director = Director::getInstance();
    Scene* scene = nullptr;
    Source source;

    void SetUp() override {
        director->reset();
        scene = Scene::create();
        director->runWithScene(scene);
        director->mainLoop(1.0f / 60);
    }
    void TearDown() override {
        director->reset();
        AutoreleasePool::current().drain();
    }
    // A table at the engine point (100, 100).
    TableView* makeTable(const Size& view, TableView::Direction direction) {
        source.horizontal = direction == TableView::Direction::HORIZONTAL;
        TableView* table = TableView::create(&source, view);
        table->setDirection(direction);
        table->setVerticalFillOrder(TableView::VerticalFillOrder::TOP_DOWN);
        table->setDelegate(&source);
        table->setPosition(100, 100);
        scene->addChild(table);
        table->reloadData();
        return table;
    }
    std::vector<ssize_t> indicesInView(TableView* table) const {
        std::vector<ssize_t> in;
        for (ssize_t i = 0; i < table->numberOfCells(); ++i)
            if (table->cellAtIndex(i)) in.push_back(i);
        return in;
    }
    // The engine point of a cell's bottom-left corner.
    Vec2 cellCorner(TableView* table, ssize_t idx) const {
        return table->getContainer()->convertToWorldSpace(table->cellAtIndex(idx)->getPosition());
    }
    // Touches are given in engine points and converted to the top-left based injection.
    void touch(TouchPhase phase, const Vec2& at) {
        director->dispatchTouches(phase, {TouchPoint{0, at.x, director->getWinSize().height - at.y}});
    }
};

using Indices = std::vector<ssize_t>;

TEST_F(TableViewTest, VerticalTableFillsFromTheTopAndMakesOnlyTheCellsInView) {
    source.lengths.assign(100, 50.0f);
    TableView* table = makeTable(Size(300, 200), TableView::Direction::VERTICAL);
    EXPECT_EQ(source.asked, (Indices{0, 1, 2, 3}));
    EXPECT_EQ(indicesInView(table), (Indices{0, 1, 2, 3}));
    // Cell 0's top edge is the view's top edge (100 + 200).
    EXPECT_FLOAT_EQ(cellCorner(table, 0).y, 250.0f);
    EXPECT_FLOAT_EQ(cellCorner(table, 3).y, 100.0f);
    EXPECT_FLOAT_EQ(cellCorner(table, 0).x, 100.0f);
    EXPECT_EQ(table->cellAtIndex(0)->getIdx(), 0);
}

TEST_F(TableViewTest, ScrollingRecyclesCellsThatLeaveAndClampsToTheContent) {
    source.lengths.assign(100, 50.0f);
    TableView* table = makeTable(Size(300, 200), TableView::Direction::VERTICAL);
    TableViewCell* first = table->cellAtIndex(0);
    source.asked.clear();
    // Content moves up by 75: cells 1..5 are (partly) in view; cell 0 went back to the spares and is
    // what the data source gets from dequeueCell for the first new index.
    table->setContentOffset(table->getContentOffset() + Vec2(0, 75));
    EXPECT_EQ(indicesInView(table), (Indices{1, 2, 3, 4, 5}));
    EXPECT_EQ(source.asked, (Indices{4, 5}));
    EXPECT_EQ(table->cellAtIndex(4), first);
    EXPECT_EQ(source.made.size(), 5u);

    table->setContentOffset(Vec2(0, 1e6f));  // far beyond the end: the last cells, bottom-aligned
    EXPECT_EQ(indicesInView(table), (Indices{96, 97, 98, 99}));
    EXPECT_FLOAT_EQ(cellCorner(table, 99).y, 100.0f);
    table->setContentOffset(Vec2(0, -1e6f));
    EXPECT_EQ(indicesInView(table), (Indices{0, 1, 2, 3}));
    // Scrolling through everything never made more cells than fit into the view plus the spares.
    EXPECT_LE(source.made.size(), 6u);
}

TEST_F(TableViewTest, HorizontalTableWithCellsOfDifferentWidths) {
    source.lengths = {100, 200, 300, 50, 50};
    TableView* table = makeTable(Size(250, 40), TableView::Direction::HORIZONTAL);
    EXPECT_EQ(indicesInView(table), (Indices{0, 1}));
    EXPECT_FLOAT_EQ(cellCorner(table, 1).x, 200.0f);
    EXPECT_FLOAT_EQ(table->getContainerSize().width, 700.0f);
    table->setContentOffset(Vec2(-350, 0));  // [350, 600] in view: cell 3 starts at 600
    EXPECT_EQ(indicesInView(table), (Indices{2}));
    table->setContentOffset(Vec2(-351, 0));
    EXPECT_EQ(indicesInView(table), (Indices{2, 3}));
    EXPECT_FLOAT_EQ(table->minContainerOffset().x, -450.0f);
}

TEST_F(TableViewTest, ShortContentStaysAtTheTopAndReloadFollowsTheDataSource) {
    source.lengths = {50, 50};
    TableView* table = makeTable(Size(300, 200), TableView::Direction::VERTICAL);
    EXPECT_FLOAT_EQ(cellCorner(table, 0).y, 250.0f);
    table->setContentOffset(Vec2(0, -500));  // cannot scroll
    EXPECT_FLOAT_EQ(cellCorner(table, 0).y, 250.0f);

    source.lengths.assign(10, 30.0f);
    source.asked.clear();
    table->reloadData();
    EXPECT_EQ(table->numberOfCells(), 10);
    EXPECT_EQ(source.asked, (Indices{0, 1, 2, 3, 4, 5, 6}));
    source.lengths.clear();
    table->reloadData();
    EXPECT_EQ(table->getContainer()->getChildrenCount(), 0u);
    EXPECT_EQ(table->cellAtIndex(0), nullptr);
}

TEST_F(TableViewTest, DragScrollsTapReportsTheCellAndADragIsNoTap) {
    source.lengths.assign(20, 50.0f);
    TableView* table = makeTable(Size(300, 200), TableView::Direction::VERTICAL);
    // Tap on the second cell (engine y 200..250).
    touch(TouchPhase::BEGAN, Vec2(150, 220));
    touch(TouchPhase::ENDED, Vec2(152, 222));
    EXPECT_EQ(source.touched, (Indices{1}));

    // Drag the content up by 120 from inside the table.
    touch(TouchPhase::BEGAN, Vec2(150, 150));
    touch(TouchPhase::MOVED, Vec2(150, 210));
    touch(TouchPhase::MOVED, Vec2(150, 270));
    touch(TouchPhase::ENDED, Vec2(150, 270));
    EXPECT_EQ(source.touched, (Indices{1}));
    EXPECT_EQ(indicesInView(table).front(), 2);
    EXPECT_FLOAT_EQ(cellCorner(table, 2).y, 270.0f);  // 20 of its 50 still in view

    // A touch outside the view neither scrolls nor taps.
    const Vec2 before = table->getContentOffset();
    touch(TouchPhase::BEGAN, Vec2(50, 150));
    touch(TouchPhase::MOVED, Vec2(50, 300));
    touch(TouchPhase::ENDED, Vec2(50, 300));
    EXPECT_EQ(table->getContentOffset(), before);
    EXPECT_EQ(source.touched, (Indices{1}));
}

TEST_F(TableViewTest, DelegateMayRemoveTheTableWhenACellIsTapped) {
    source.lengths.assign(5, 50.0f);
    makeTable(Size(300, 200), TableView::Direction::VERTICAL);
    source.onTouch = [](TableView* table, TableViewCell*) { table->removeFromParent(); };
    touch(TouchPhase::BEGAN, Vec2(150, 280));
    touch(TouchPhase::ENDED, Vec2(150, 280));
    AutoreleasePool::current().drain();
    EXPECT_EQ(source.touched, (Indices{0}));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

}  // namespace
