/*
 * Builds clickable nodes whose look comes from child nodes. A press or enable change sets a flag
 * in the base item; the sprite variant then recomputes which of its three pictures is visible, and
 * the image variant merely turns file names or sprite frames into nodes for it. Picture pointers
 * own nothing: the child list holds the reference, so pictures must be swapped through the
 * setters. The factories hand out autoreleased items, which live on only if something retains
 * them, such as a parent node.
 */
#include "engine/scene/MenuItem.h"

#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

namespace {
// Non-negative orders make the pictures draw after the item's own draw().
constexpr int kNormalZ = 0;
constexpr int kSelectedZ = 1;
constexpr int kDisabledZ = 2;
}  // namespace

MenuItem::MenuItem() {
    // With the middle anchor, scaling or rotating a button turns around its centre. Cascading is
    // off by default in Node; without it, fading or tinting the item would leave its child
    // pictures unchanged.
    anchorPoint_ = Vec2::ANCHOR_MIDDLE;
    cascadeOpacity_ = true;
    cascadeColor_ = true;
}

MenuItem* MenuItem::create(const MenuCallback& callback) {
    auto* item = new MenuItem();
    if (item->initWithCallback(callback)) {
        item->autorelease();
        return item;
    }
    // Nothing else refers to the item yet, so a failed init deletes it directly instead of going
    // through the autorelease pool.
    delete item;
    return nullptr;
}

bool MenuItem::initWithCallback(const MenuCallback& callback) {
    if (!Node::init()) return false;
    callback_ = callback;
    return true;
}

void MenuItem::activate() {
    // An empty callback is legal and simply makes the item inert; calling an empty std::function
    // would throw.
    if (!enabled_ || !callback_) return;
    // The callback may remove (and so destroy) this item.
    auto callback = callback_;
    // Running the local copy also lets the callback call setCallback() without destroying the
    // function being executed. After release() the item may be gone, so no member may be touched
    // below it.
    retain();
    callback(this);
    release();
}

void MenuItem::selected() {
    selected_ = true;
}
void MenuItem::unselected() {
    selected_ = false;
}
void MenuItem::setEnabled(bool enabled) {
    // The pressed flag is left alone, so an item disabled while pressed still counts as selected
    // when enabled again.
    enabled_ = enabled;
}

Rect MenuItem::rect() const {
    // Example: a 100x40 item at (200,100), unscaled and centre-anchored, gives a rectangle with
    // its corner at (150,80).
    return getBoundingBox();
}

// --- MenuItemSprite -----------------------------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                       const MenuCallback& callback) {
    auto* item = new MenuItemSprite();
    if (item->initWithNormalSprite(normal, selected, disabled, callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled,
                                          const MenuCallback& callback) {
    if (!initWithCallback(callback)) return false;
    // Null pictures are accepted. Each setter refreshes visibility itself, so no final update is
    // needed here.
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image, int zOrder) {
    // Without this check the current picture would be added again and then removed as the old one,
    // leaving the slot pointing at a detached node.
    if (image == slot) return;
    if (image) {
        addChild(image, zOrder);
        // Overrides the anchor the caller gave the picture, so that its corner meets the item's
        // content corner.
        image->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        image->setPosition(0, 0);
    }
    // This may destroy the old picture, since the child list can hold the last reference; the slot
    // is overwritten right after.
    if (slot) removeChild(slot, true);
    slot = image;
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normalImage_, image, kNormalZ);
    // Only the normal picture sizes the item. Clearing it keeps the previous size, and a larger
    // selected picture does not widen rect().
    if (normalImage_) setContentSize(normalImage_->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selectedImage_, image, kSelectedZ);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabledImage_, image, kDisabledZ);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
    // Exactly one picture shows; a missing selected or disabled picture falls back to the normal one.
    Node* shown = normalImage_;
    // A disabled item without a disabled picture shows the normal one even while selected_ is set,
    // because the second branch requires enabled_.
    if (!enabled_ && disabledImage_)
        shown = disabledImage_;
    else if (enabled_ && selected_ && selectedImage_)
        shown = selectedImage_;
    for (Node* n : {normalImage_, selectedImage_, disabledImage_})
        if (n) n->setVisible(n == shown);
}

void MenuItemSprite::selected() {
    // The flag must change first, as updateImagesVisibility() reads it.
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// --- MenuItemImage ------------------------------------------------------------------------------

MenuItemImage* MenuItemImage::create() {
    auto* item = new MenuItemImage();
    if (item->initWithNormalImage("", "", "", nullptr)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const MenuCallback& callback) {
    return create(normal, selected, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, const MenuCallback& callback) {
    auto* item = new MenuItemImage();
    if (item->initWithNormalImage(normal, selected, disabled, callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItemImage::initWithNormalImage(const std::string& normal, const std::string& selected,
                                        const std::string& disabled, const MenuCallback& callback) {
    // A null node here leaves that slot empty, and updateImagesVisibility() copes with the gap.
    Node* normalSprite = normal.empty() ? nullptr : Sprite::create(normal);
    Node* selectedSprite = selected.empty() ? nullptr : Sprite::create(selected);
    Node* disabledSprite = disabled.empty() ? nullptr : Sprite::create(disabled);
    return initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, callback);
}

void MenuItemImage::setNormalImageName(const std::string& picture) {
    // Goes through setNormalImage(), so the item also takes the new picture's content size; the
    // selected and disabled setters below leave the size alone.
    setNormalImage(Sprite::create(picture));
}
void MenuItemImage::setSelectedImageName(const std::string& picture) {
    setSelectedImage(Sprite::create(picture));
}
void MenuItemImage::setDisabledImageName(const std::string& picture) {
    setDisabledImage(Sprite::create(picture));
}
void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) {
    setNormalImage(Sprite::createWithSpriteFrame(frame));
}
void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
    setSelectedImage(Sprite::createWithSpriteFrame(frame));
}
void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame) {
    setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

// --- MenuItemLabel ------------------------------------------------------------------------------

MenuItemLabel* MenuItemLabel::create(Node* label, const MenuCallback& callback) {
    auto* item = new MenuItemLabel();
    if (!item->initWithCallback(callback)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    // A null label is allowed and yields an item with no child, whose callback still works.
    if (label) {
        item->label_ = label;
        label->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        label->setPosition(0, 0);
        item->addChild(label);
        // The size is copied at this moment; a label that later changes size needs
        // setContentSize() on the item as well.
        item->setContentSize(label->getContentSize());
    }
    return item;
}

}  // namespace engine
