/*
 * Runs a group of buttons from one touch listener that swallows the touches it claims. A touch
 * that begins on an item claims it, moves shift the selection between items, and the end of the
 * touch activates whatever is selected then. selectedItem_ and tracking_ carry this state between
 * the callbacks and are cleared when the selected item is removed or the menu leaves the scene.
 * The align functions are separate from input: they place the children around the menu's own
 * origin.
 */
#include "engine/scene/Menu.h"

#include <cstdarg>

#include "engine/base/ArgumentList.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListener.h"

namespace engine {

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::create(MenuItem* item, ...) {
    va_list args;
    va_start(args, item);
    // va_start reaches only the arguments after the named one, so the first item is handed over
    // separately.
    std::vector<MenuItem*> items = nullTerminatedList(item, args);
    va_end(args);
    return createWithArray(items);
}

Menu* Menu::createWithItem(MenuItem* item) {
    return createWithArray(item ? std::vector<MenuItem*>{item} : std::vector<MenuItem*>{});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = new Menu();
    if (menu->initWithArray(items)) {
        menu->autorelease();
        return menu;
    }
    delete menu;
    return nullptr;
}

Menu::~Menu() {
    menuListener_ = nullptr;
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    Size visible = Director::getInstance()->getVisibleSize();
    Vec2 origin = Director::getInstance()->getVisibleOrigin();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setContentSize(visible);
    // The anchor is ignored for position, so the menu's origin, not its middle, lands on the
    // screen centre. With a visible size of 960x640 at origin (0, 0) that is (480, 320), and an
    // item at (0, 0) sits there.
    setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
    cascadeOpacity_ = true;
    cascadeColor_ = true;
    int z = 0;
    // Rising z orders put later items in front, and getItemForTouch() tests those first where
    // items overlap.
    for (MenuItem* item : items) addChild(item, z++);

    menuListener_ = EventListenerTouchOneByOne::create();
    menuListener_->setSwallowTouches(true);
    menuListener_->onTouchBegan = [this](Touch* t, Event* e) { return touchBegan(t, e); };
    menuListener_->onTouchMoved = [this](Touch* t, Event* e) { touchMoved(t, e); };
    menuListener_->onTouchEnded = [this](Touch* t, Event* e) { touchEnded(t, e); };
    menuListener_->onTouchCancelled = [this](Touch* t, Event* e) { touchCancelled(t, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(menuListener_,
                                                                                          this);
    return true;
}

void Menu::addChild(Node* child) {
    Layer::addChild(child);
}
void Menu::addChild(Node* child, int localZOrder) {
    Layer::addChild(child, localZOrder);
}
void Menu::addChild(Node* child, int localZOrder, int tag) {
    Layer::addChild(child, localZOrder, tag);
}

void Menu::removeChild(Node* child, bool cleanup) {
    // selectedItem_ is not retained, so it is forgotten before the base call can free the child.
    // With tracking_ off, the remaining moves of the same touch select nothing.
    if (child == selectedItem_) {
        selectedItem_ = nullptr;
        tracking_ = false;
    }
    Layer::removeChild(child, cleanup);
}

void Menu::onExit() {
    // Leaving the scene in mid-touch drops the selection without activating it, so the item does
    // not come back looking pressed.
    if (selectedItem_) {
        selectedItem_->unselected();
        selectedItem_ = nullptr;
    }
    tracking_ = false;
    Layer::onExit();
}

MenuItem* Menu::getItemForTouch(Touch* touch) {
    Vec2 location = touch->getLocation();
    const auto& children = getChildren();
    // Front-most first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        // The test is made in the item's own space, so a scaled or rotated item is hit by its real
        // shape and not by an upright box.
        Vec2 local = item->convertToNodeSpace(location);
        Size size = item->getContentSize();
        if (Rect(0, 0, size.width, size.height).containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::touchBegan(Touch* touch, Event*) {
    if (!enabled_ || !isVisible()) return false;
    MenuItem* item = getItemForTouch(touch);
    // Returning false leaves the touch unclaimed, so it can go on to listeners behind the menu.
    if (!item) return false;
    if (selectedItem_ && selectedItem_ != item) selectedItem_->unselected();
    selectedItem_ = item;
    item->selected();
    tracking_ = true;
    return true;
}

void Menu::touchMoved(Touch* touch, Event*) {
    if (!tracking_) return;
    MenuItem* item = getItemForTouch(touch);
    // Also covers a finger that stays off all items, where both sides are null. Past this line the
    // selection really changes, possibly to null when the finger slides off.
    if (item == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = item;
    if (selectedItem_) selectedItem_->selected();
}

void Menu::touchEnded(Touch*, Event*) {
    tracking_ = false;
    MenuItem* item = selectedItem_;
    // Cleared before the callback runs, so a removeChild() or onExit() triggered by it finds no
    // selection left to undo. A touch released off every item has a null selection and ends here
    // without activating anything.
    selectedItem_ = nullptr;
    if (!item) return;
    // The callback may remove this menu and its item: both stay alive until it returns.
    retain();
    item->retain();
    item->unselected();
    item->activate();
    item->release();
    release();
}

void Menu::touchCancelled(Touch*, Event*) {
    tracking_ = false;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
}

void Menu::alignItemsVertically() {
    alignItemsVerticallyWithPadding(5.0f);
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
    // Starts at minus one padding because the loop adds one per child, leaving gaps only between
    // children. Heights 40 and 60 with padding 5 give -5 + 45 + 65 = 105.
    float height = -padding;
    for (Node* child : getChildren()) height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2.0f;
    for (Node* child : getChildren()) {
        float h = child->getContentSize().height * child->getScaleY();
        // Each child is put at the middle of its slot, the first one on top. In the example above
        // y starts at 52.5, so the children land at 32.5 and -22.5, and the column spans 52.5 to
        // -52.5. Hidden children take up room too.
        child->setPosition(0, y - h / 2.0f);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally() {
    alignItemsHorizontallyWithPadding(5.0f);
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    float width = -padding;
    for (Node* child : getChildren()) width += child->getContentSize().width * child->getScaleX() + padding;
    // The row runs left to right around x = 0. Widths 100 and 50 with padding 10 total 160, so x
    // starts at -80 and the children land at -30 and 55.
    float x = -width / 2.0f;
    for (Node* child : getChildren()) {
        float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w / 2.0f, 0);
        x += w + padding;
    }
}

}  // namespace engine
