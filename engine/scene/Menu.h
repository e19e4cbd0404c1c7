#pragma once
// A layer of buttons. Touches are taken one by one (swallowed): touch-down on an enabled visible item
// selects it, moving off deselects it (moving back on selects it again), release over the selected
// item fires its callback. The menu covers the visible size with its bottom-left corner at its
// position (the anchor is ignored for position), which is by default the centre of the screen; items
// are placed in the menu's space, so a menu set at (0, 0) places its items in screen coordinates.
#include <vector>

#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"

namespace engine {

class EventListenerTouchOneByOne;

class Menu : public Layer {
public:
    static Menu* create();
    // nullptr-terminated list of items.
    static Menu* create(MenuItem* item, ...);
    static Menu* createWithItem(MenuItem* item);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool initWithArray(const std::vector<MenuItem*>& items);

    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void removeChild(Node* child, bool cleanup = true) override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);

    // The item under the touch, if it is enabled and visible.
    MenuItem* getItemForTouch(Touch* touch);
    MenuItem* getSelectedItem() const { return selectedItem_; }

    void onExit() override;

protected:
    Menu() = default;
    ~Menu() override;

private:
    bool touchBegan(Touch* touch, Event* event);
    void touchMoved(Touch* touch, Event* event);
    void touchEnded(Touch* touch, Event* event);
    void touchCancelled(Touch* touch, Event* event);

    EventListenerTouchOneByOne* menuListener_ = nullptr;
    MenuItem* selectedItem_ = nullptr;
    bool tracking_ = false;
    bool enabled_ = true;
};

}  // namespace engine
