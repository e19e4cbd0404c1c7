/*
 * Shows a long list through a small window by keeping only the cells in view as children of a
 * container node that is moved to scroll. reloadData() turns the cell sizes into a running list of
 * edges, and the offset limits, cell positions and hit tests are all worked out from that list.
 * Every offset change ends in updateCells(), which recycles the cells that left the window and
 * asks the data source for those that came in. Touches either drag the container through
 * setContentOffset() or end as a tap on the retained touched cell. Nothing is shown before the
 * first reloadData(), which is also needed after changing the direction or fill order.
 */
#include "engine/widgets/TableView.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Touch.h"

namespace engine {
namespace {

// A touch that moves less than this (design units) is a tap, not a drag.
constexpr float kTapSlop = 10.0f;
// Spare cells kept for dequeueCell(); enough for a view's worth of reuse while scrolling.
constexpr size_t kMaxSpareCells = 8;

}  // namespace

TableViewCell* TableViewCell::create() {
    auto* cell = new TableViewCell();
    cell->init();
    cell->autorelease();
    return cell;
}

// With neither size method overridden the whole content has length 0, so no cell ever comes into
// view.
Size TableViewDataSource::cellSizeForTable(TableView*) {
    return Size::ZERO;
}

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize) {
    auto* table = new TableView();
    table->initWithViewSize(viewSize);
    table->setDataSource(dataSource);
    table->autorelease();
    return table;
}

bool TableView::initWithViewSize(const Size& viewSize) {
    Node::init();
    setContentSize(viewSize);
    container_ = Node::create();
    addChild(container_);
    touchListener_ = EventListenerTouchOneByOne::create();
    // The table's own reference, given up in the destructor. The callbacks capture this, so the
    // listener must be off the dispatcher before the table is gone.
    touchListener_->retain();
    touchListener_->setSwallowTouches(true);
    touchListener_->onTouchBegan = [this](Touch* t, Event* e) { return touchBegan(t, e); };
    touchListener_->onTouchMoved = [this](Touch* t, Event* e) { touchMoved(t, e); };
    touchListener_->onTouchEnded = [this](Touch* t, Event* e) { touchEnded(t, e); };
    touchListener_->onTouchCancelled = [this](Touch* t, Event* e) { touchCancelled(t, e); };
    // The edge list is never empty: positions_.back() is read for the total length even before the
    // first reload.
    positions_.assign(1, 0.0f);
    return true;
}

TableView::~TableView() {
    if (touchListener_) {
        if (touchListener_->isRegistered())
            Director::getInstance()->getEventDispatcher()->removeEventListener(touchListener_);
        // The table may be destroyed inside its own touch callback (a delegate closing it).
        touchListener_->autorelease();
    }
    for (TableViewCell* cell : used_) cell->release();
    for (TableViewCell* cell : spare_) cell->release();
    if (touchedCell_) touchedCell_->release();
}

void TableView::setViewSize(const Size& size) {
    setContentSize(size);
    // Setting the same offset again clamps it to the new limits and fills any space the larger
    // view uncovers.
    if (cellCount_ > 0) setContentOffset(getContentOffset());
}

Size TableView::getContainerSize() const {
    const float length = positions_.back();
    const Size& view = getContentSize();
    return direction_ == Direction::HORIZONTAL ? Size(length, view.height) : Size(view.width, length);
}

Vec2 TableView::minContainerOffset() const {
    const Size& view = getContentSize();
    const Size content = getContainerSize();
    // A view 100 wide over content 300 wide gives -200, the offset at which the right end is in
    // view. Content narrower than the view gives 0 and cannot scroll.
    if (direction_ == Direction::HORIZONTAL) return Vec2(std::min(0.0f, view.width - content.width), 0.0f);
    const float lowest = view.height - content.height;
    if (lowest <= 0.0f) return Vec2(0.0f, lowest);
    // Shorter than the view: the cells stay at the edge they are filled from.
    return Vec2(0.0f, fillOrder_ == VerticalFillOrder::TOP_DOWN ? lowest : 0.0f);
}

Vec2 TableView::maxContainerOffset() const {
    if (direction_ == Direction::HORIZONTAL) return Vec2::ZERO;
    const float lowest = getContentSize().height - getContainerSize().height;
    // For content shorter than the view this equals the minimum, so the list cannot move: a view
    // of 100 over content of 60 is held at 40 for TOP_DOWN, which puts the cells against the top
    // edge.
    return Vec2(0.0f, lowest > 0.0f && fillOrder_ == VerticalFillOrder::TOP_DOWN ? lowest : 0.0f);
}

Vec2 TableView::getContentOffset() const {
    return container_->getPosition();
}

void TableView::setContentOffset(const Vec2& offset) {
    const Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    const Vec2 clamped(std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y));
    const bool moved = clamped != container_->getPosition();
    container_->setPosition(clamped);
    // Runs even when the offset is unchanged, since the view size may have changed; the delegate
    // hears only of a real move.
    updateCells();
    if (moved && delegate_) delegate_->scrollViewDidScroll(this);
}

float TableView::offsetOfIndex(ssize_t idx) const {
    return positions_[static_cast<size_t>(idx)];
}

ssize_t TableView::indexAtDistance(float distance) const {
    // Finds the last edge at or before the distance. With edges 0, 50, 80, 120, a distance of 50
    // finds 80 at position 2 and gives cell 1. A distance of 120 gives 3, which is clamped to cell
    // 2. The clamp needs at least one cell.
    const auto it = std::upper_bound(positions_.begin(), positions_.end(), distance);
    const ssize_t idx = static_cast<ssize_t>(it - positions_.begin()) - 1;
    return std::clamp<ssize_t>(idx, 0, cellCount_ - 1);
}

Vec2 TableView::cellPosition(ssize_t idx) const {
    if (direction_ == Direction::HORIZONTAL) return Vec2(offsetOfIndex(idx), 0.0f);
    if (fillOrder_ == VerticalFillOrder::BOTTOM_UP) return Vec2(0.0f, offsetOfIndex(idx));
    // Node y grows upwards, so a TOP_DOWN cell sits at the total less its far edge: with edges 0,
    // 50, 80, 120, cell 0 is at y 70 and reaches up to 120.
    return Vec2(0.0f, positions_.back() - offsetOfIndex(idx + 1));
}

ssize_t TableView::indexAtContainerPoint(const Vec2& point) const {
    if (cellCount_ == 0) return TableViewCell::INVALID_INDEX;
    float distance;
    if (direction_ == Direction::HORIZONTAL) {
        distance = point.x;
    } else {
        distance = fillOrder_ == VerticalFillOrder::BOTTOM_UP ? point.y : positions_.back() - point.y;
    }
    // Points past either end are turned away here, because indexAtDistance() would clamp them to
    // the first or last cell.
    if (distance < 0.0f || distance >= positions_.back()) return TableViewCell::INVALID_INDEX;
    return indexAtDistance(distance);
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) const {
    for (TableViewCell* cell : used_) {
        if (cell->getIdx() == idx) return cell;
    }
    return nullptr;
}

TableViewCell* TableView::dequeueCell() {
    if (spare_.empty()) return nullptr;
    TableViewCell* cell = spare_.front();
    spare_.erase(spare_.begin());
    // The cell lives until the pool drains; updateCells() takes a new reference when the data
    // source returns it.
    cell->autorelease();  // the spare list's reference goes to the pool
    return cell;
}

void TableView::recycle(size_t usedIndex) {
    TableViewCell* cell = used_[usedIndex];
    used_.erase(used_.begin() + static_cast<ptrdiff_t>(usedIndex));
    // Called while the cell still has its index and its parent, so the delegate can tell which
    // cell is leaving.
    if (delegate_) delegate_->tableCellWillRecycle(this, cell);
    cell->removeFromParentAndCleanup(true);
    cell->reset();
    // The reference held by used_ passes to spare_, so there is no retain or release here.
    spare_.push_back(cell);
}

void TableView::trimSpares() {
    while (spare_.size() > kMaxSpareCells) {
        spare_.front()->release();
        spare_.erase(spare_.begin());
    }
}

void TableView::updateCells() {
    if (!dataSource_ || cellCount_ == 0) {
        while (!used_.empty()) recycle(used_.size() - 1);
        trimSpares();
        return;
    }
    // The part of the content in view, as distances from the first cell's edge.
    const Vec2 offset = container_->getPosition();
    const Size& view = getContentSize();
    const float total = positions_.back();
    float start, end;
    if (direction_ == Direction::HORIZONTAL) {
        start = -offset.x;
        end = start + view.width;
    } else if (fillOrder_ == VerticalFillOrder::BOTTOM_UP) {
        start = -offset.y;
        end = start + view.height;
    } else {
        // With a total of 300, a view of 100 and the container at y -200, the end is 100 and the
        // start 0: the first 100 units, at the top.
        end = total + offset.y;
        start = end - view.height;
    }
    // An empty range: if no content is in the window, the loops below recycle every cell and
    // create none.
    ssize_t first = 0, last = -1;
    if (end > 0.0f && start < total) {
        first = indexAtDistance(std::max(start, 0.0f));
        last = indexAtDistance(end);
        // A cell that starts exactly at the end of the window is not in view. With cells of 50 and
        // an end of 100, the lookup gives cell 2, which is stepped back to 1.
        if (last > first && positions_[static_cast<size_t>(last)] >= end) --last;
    }

    // Goes backwards because recycle() erases from used_. It runs before the fill so that
    // dequeueCell() can hand out the cells that have just left.
    for (size_t i = used_.size(); i-- > 0;) {
        const ssize_t idx = used_[i]->getIdx();
        if (idx < first || idx > last) recycle(i);
    }
    for (ssize_t idx = first; idx <= last; ++idx) {
        if (cellAtIndex(idx)) continue;
        TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
        if (!cell) continue;
        // Taken before the spare list's reference is dropped below, which could otherwise be the
        // last one.
        cell->retain();
        // A data source may hand back a spare without dequeueing it.
        const auto spare = std::find(spare_.begin(), spare_.end(), cell);
        if (spare != spare_.end()) {
            (*spare)->release();
            spare_.erase(spare);
        }
        cell->setIdx(idx);
        cell->setAnchorPoint(Vec2::ZERO);
        cell->setPosition(cellPosition(idx));
        if (cell->getParent() != container_) {
            // Detached without cleanup, as the cell is about to be used again; the reference taken
            // above keeps it alive.
            if (cell->getParent()) cell->removeFromParentAndCleanup(false);
            container_->addChild(cell);
        }
        used_.push_back(cell);
    }
    // Trimmed only after the fill, so a full view of recycled cells can be reused even if it
    // exceeds the spare limit.
    trimSpares();
}

void TableView::reloadData() {
    while (!used_.empty()) recycle(used_.size() - 1);
    cellCount_ = dataSource_ ? std::max<ssize_t>(0, dataSource_->numberOfCellsInTableView(this)) : 0;
    positions_.assign(1, 0.0f);
    positions_.reserve(static_cast<size_t>(cellCount_) + 1);
    for (ssize_t idx = 0; idx < cellCount_; ++idx) {
        const Size size = dataSource_->tableCellSizeForIndex(this, idx);
        const float length = direction_ == Direction::HORIZONTAL ? size.width : size.height;
        // Negative lengths count as 0, which keeps the edges in ascending order for the binary
        // search.
        positions_.push_back(positions_.back() + std::max(0.0f, length));
    }
    container_->setContentSize(getContainerSize());
    // Back to the first cell: the left end, the top (TOP_DOWN) or the bottom (BOTTOM_UP).
    Vec2 start = maxContainerOffset();
    if (direction_ == Direction::VERTICAL && fillOrder_ == VerticalFillOrder::TOP_DOWN)
        start = minContainerOffset();
    // Set directly, so a reload does not report a scroll to the delegate.
    container_->setPosition(start);
    updateCells();
}

void TableView::updateCellAtIndex(ssize_t idx) {
    for (size_t i = 0; i < used_.size(); ++i) {
        if (used_[i]->getIdx() == idx) {
            // Leaves a gap in the window that updateCells() fills by asking the data source. The
            // cell's size is not asked for again; that takes a reloadData().
            recycle(i);
            updateCells();
            return;
        }
    }
}

// --- touches ---------------------------------------------------------------------------------------

bool TableView::isShownOnScreen() const {
    // Visibility is set per node, so a hidden ancestor has to be looked for; a table inside one
    // takes no touches.
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

bool TableView::touchBegan(Touch* touch, Event*) {
    // One touch at a time: a second finger is refused until the first has ended.
    if (tracking_ || !touchEnabled_ || !isShownOnScreen()) return false;
    const Vec2 local = convertToNodeSpace(touch->getLocation());
    if (!Rect(Vec2::ZERO, getContentSize()).containsPoint(local)) return false;
    tracking_ = true;
    dragging_ = false;
    touchStart_ = touch->getLocation();
    const ssize_t idx = indexAtContainerPoint(container_->convertToNodeSpace(touch->getLocation()));
    if (TableViewCell* cell = cellAtIndex(idx)) {
        touchedCell_ = cell;
        // Keeps the cell alive if a reload or scroll recycles it before the touch ends.
        touchedCell_->retain();
        if (delegate_) delegate_->tableCellHighlight(this, cell);
    }
    return true;
}

void TableView::touchMoved(Touch* touch, Event*) {
    if (!tracking_) return;
    // Once past the slop the touch stays a drag, even if it returns to its start. Scrolling uses
    // only the latest step: after two moves of 6 units, the second starts the drag and scrolls by
    // 6, not 12.
    if (!dragging_ && (touch->getLocation() - touchStart_).length() > kTapSlop) {
        dragging_ = true;
        if (touchedCell_) {
            TableViewCell* cell = touchedCell_;
            // Cleared before the delegate call, so that an onExit() caused by the delegate does
            // not release the cell a second time.
            touchedCell_ = nullptr;
            if (delegate_) delegate_->tableCellUnhighlight(this, cell);
            cell->release();
        }
    }
    if (!dragging_) return;
    // In the table's own space, so a scaled or rotated parent scrolls by what the finger did.
    Vec2 delta = convertToNodeSpace(touch->getLocation()) - convertToNodeSpace(touch->getPreviousLocation());
    if (direction_ == Direction::HORIZONTAL) {
        delta.y = 0.0f;
    } else {
        delta.x = 0.0f;
    }
    setContentOffset(getContentOffset() + delta);
}

void TableView::touchEnded(Touch*, Event*) {
    endTouch(true);
}

void TableView::touchCancelled(Touch*, Event*) {
    endTouch(false);
}

void TableView::endTouch(bool lifted) {
    if (!tracking_) return;
    // The touch state is cleared first, so the delegate finds the table idle and may remove or
    // reload it.
    tracking_ = false;
    dragging_ = false;
    TableViewCell* cell = touchedCell_;
    touchedCell_ = nullptr;
    if (!cell) return;
    // The delegate may remove the table (closing its dialog): nothing of it is used afterwards.
    retain();
    if (delegate_) {
        delegate_->tableCellUnhighlight(this, cell);
        // A cell recycled during the touch has lost its index and is not reported, unless it has
        // been given a new one since.
        if (lifted && cell->getIdx() != TableViewCell::INVALID_INDEX) delegate_->tableCellTouched(this, cell);
    }
    cell->release();
    release();
}

void TableView::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!enabled && touchListener_->isRegistered()) dispatcher->removeEventListener(touchListener_);
    // A table that is not running is left alone here; onEnter() registers the listener later.
    if (enabled && isRunning() && !touchListener_->isRegistered())
        dispatcher->addEventListenerWithSceneGraphPriority(touchListener_, this);
}

void TableView::onEnter() {
    Node::onEnter();
    if (touchEnabled_ && !touchListener_->isRegistered())
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener_,
                                                                                              this);
}

void TableView::onExit() {
    if (touchListener_->isRegistered())
        Director::getInstance()->getEventDispatcher()->removeEventListener(touchListener_);
    // With the listener removed no end of the touch will arrive, and a tracking_ left set would
    // refuse every touch after the table is shown again.
    tracking_ = false;
    dragging_ = false;
    if (touchedCell_) {
        touchedCell_->release();
        touchedCell_ = nullptr;
    }
    Node::onExit();
}

// --- drawing ---------------------------------------------------------------------------------------

void TableView::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible() || !clipping_ || !renderer.sdlRenderer()) {
        Node::visit(renderer, parentTransform);
        return;
    }
    // The clip is the view rectangle under the table's full transform, so it follows the table's
    // position and scale. The pop below runs even when the clip is empty, to keep the stack
    // balanced.
    renderer.pushClip(getNodeToParentTransform().concat(parentTransform), Rect(Vec2::ZERO, getContentSize()));
    if (!renderer.isClipEmpty()) Node::visit(renderer, parentTransform);  // else nothing of it is on screen
    renderer.popClip();
}

}  // namespace engine
