#pragma once
// A scrolling list of cells, one row (vertical) or one column (horizontal) of them, with a data source
// that gives the number of cells, the size of each and the cell for an index.
//
// Only the cells that are in view exist: a cell is asked for when it comes into view, and when it
// leaves the view it is removed and kept for dequeueCell() (a few are kept; the rest are released).
// Cell 0 is at the top (vertical, TOP_DOWN) or at the left (horizontal). reloadData() asks the data
// source again for everything and scrolls back to the first cell. Dragging a touch scrolls (clamped to
// the content); a touch that does not move more than a few units is a tap and is reported to the
// delegate with the cell under it. Drawing is clipped to the view.
//
//   auto* table = engine::TableView::create(this, engine::Size(730, 400));
//   table->setDirection(engine::TableView::Direction::VERTICAL);
//   table->setVerticalFillOrder(engine::TableView::VerticalFillOrder::TOP_DOWN);
//   table->setDelegate(this);
//   addChild(table);
//   table->reloadData();
#include <sys/types.h>

#include <vector>

#include "engine/scene/Node.h"

namespace engine {

class EventListenerTouchOneByOne;
class Touch;
class Event;
class TableView;

class TableViewCell : public Node {
public:
    static constexpr ssize_t INVALID_INDEX = -1;
    static TableViewCell* create();

    ssize_t getIdx() const { return idx_; }
    void setIdx(ssize_t idx) { idx_ = idx; }
    // Back to no index (the table does this when the cell leaves the view).
    void reset() { idx_ = INVALID_INDEX; }

protected:
    TableViewCell() = default;

private:
    ssize_t idx_ = INVALID_INDEX;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // The size of every cell, for data sources whose cells are all alike.
    virtual Size cellSizeForTable(TableView* table);
    virtual Size tableCellSizeForIndex(TableView* table, ssize_t /*idx*/) { return cellSizeForTable(table); }
    // A cell for the index: new, or one from table->dequeueCell(). The table keeps a reference.
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
    virtual void tableCellHighlight(TableView* /*table*/, TableViewCell* /*cell*/) {}
    virtual void tableCellUnhighlight(TableView* /*table*/, TableViewCell* /*cell*/) {}
    // The cell leaves the view and goes back to the table's spare cells.
    virtual void tableCellWillRecycle(TableView* /*table*/, TableViewCell* /*cell*/) {}
    virtual void scrollViewDidScroll(TableView* /*table*/) {}
};

class TableView : public Node {
public:
    enum class Direction { HORIZONTAL, VERTICAL };
    enum class VerticalFillOrder { TOP_DOWN, BOTTOM_UP };

    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize);
    bool initWithViewSize(const Size& viewSize);

    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    TableViewDataSource* getDataSource() const { return dataSource_; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    TableViewDelegate* getDelegate() const { return delegate_; }

    // Both take effect at the next reloadData().
    void setDirection(Direction direction) { direction_ = direction; }
    Direction getDirection() const { return direction_; }
    void setVerticalFillOrder(VerticalFillOrder order) { fillOrder_ = order; }
    VerticalFillOrder getVerticalFillOrder() const { return fillOrder_; }

    void setViewSize(const Size& size);
    const Size& getViewSize() const { return getContentSize(); }

    void reloadData();
    // Asks the data source again for the cell at the index, if it is in view.
    void updateCellAtIndex(ssize_t idx);
    // The cell in view with the index, or null.
    TableViewCell* cellAtIndex(ssize_t idx) const;
    // A spare cell (handed to the autorelease pool, so the caller owns nothing), or null.
    TableViewCell* dequeueCell();
    ssize_t numberOfCells() const { return cellCount_; }

    // The position of the cells' container in the view: (0, 0) shows the left (horizontal) or the
    // bottom (vertical) of the content. Clamped between the min and max offsets.
    void setContentOffset(const Vec2& offset);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    Node* getContainer() const { return container_; }
    // The whole content (all cells end to end).
    Size getContainerSize() const;

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    bool isDragging() const { return dragging_; }
    // Whether drawing is limited to the view (on by default).
    void setClippingToBounds(bool clipping) { clipping_ = clipping; }
    bool isClippingToBounds() const { return clipping_; }

    void onEnter() override;
    void onExit() override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

protected:
    TableView() = default;
    ~TableView() override;

private:
    bool touchBegan(Touch* touch, Event* event);
    void touchMoved(Touch* touch, Event* event);
    void touchEnded(Touch* touch, Event* event);
    void touchCancelled(Touch* touch, Event* event);
    // Ends the tracked touch; lifted: the finger came up (a cancelled touch touches no cell).
    void endTouch(bool lifted);
    bool isShownOnScreen() const;
    // Along the scrolling axis, from the first cell's edge.
    float offsetOfIndex(ssize_t idx) const;
    ssize_t indexAtDistance(float distance) const;
    Vec2 cellPosition(ssize_t idx) const;
    // The cell index under a point of the container, or INVALID_INDEX.
    ssize_t indexAtContainerPoint(const Vec2& point) const;
    void recycle(size_t usedIndex);
    void updateCells();
    void trimSpares();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    Direction direction_ = Direction::VERTICAL;
    VerticalFillOrder fillOrder_ = VerticalFillOrder::TOP_DOWN;
    Node* container_ = nullptr;
    ssize_t cellCount_ = 0;
    std::vector<float> positions_;       // cellCount_ + 1 edges along the axis
    std::vector<TableViewCell*> used_;   // in view, one reference each
    std::vector<TableViewCell*> spare_;  // one reference each
    EventListenerTouchOneByOne* touchListener_ = nullptr;
    bool touchEnabled_ = true;
    bool clipping_ = true;
    bool dragging_ = false;
    bool tracking_ = false;
    Vec2 touchStart_;
    TableViewCell* touchedCell_ = nullptr;  // highlighted, retained
};

}  // namespace engine
