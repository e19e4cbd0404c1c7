#pragma once
// Buttons. A menu item is a node with a callback; MenuItemImage shows a normal, a selected (while
// pressed) and a disabled picture. Anchor at the centre; content size = the normal picture's size.
#include <functional>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

using MenuCallback = std::function<void(Ref*)>;

class MenuItem : public Node {
public:
    static MenuItem* create(const MenuCallback& callback = nullptr);
    bool initWithCallback(const MenuCallback& callback);

    // Calls the callback with this item as the sender (does nothing when disabled).
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setCallback(const MenuCallback& callback) { callback_ = callback; }
    // The item's rectangle in its parent's space.
    Rect rect() const;

protected:
    MenuItem();
    bool selected_ = false;
    bool enabled_ = true;
    MenuCallback callback_;
};

// A button made of up to three nodes: normal, selected (shown while pressed; the normal image when
// none), disabled (shown while disabled; the normal image when none).
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                  const MenuCallback& callback = nullptr);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normalImage_; }
    Node* getSelectedImage() const { return selectedImage_; }
    Node* getDisabledImage() const { return disabledImage_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemSprite() = default;
    void updateImagesVisibility();
    void replaceImage(Node*& slot, Node* image, int zOrder);

    Node* normalImage_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabledImage_ = nullptr;
};

class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create();
    // Empty selected/disabled names mean the normal picture.
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const MenuCallback& callback);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, const MenuCallback& callback);
    bool initWithNormalImage(const std::string& normal, const std::string& selected,
                             const std::string& disabled, const MenuCallback& callback);

    void setNormalImageName(const std::string& picture);
    void setSelectedImageName(const std::string& picture);
    void setDisabledImageName(const std::string& picture);
    void setNormalSpriteFrame(class SpriteFrame* frame);
    void setSelectedSpriteFrame(class SpriteFrame* frame);
    void setDisabledSpriteFrame(class SpriteFrame* frame);

protected:
    MenuItemImage() = default;
};

// A button showing a label.
class MenuItemLabel : public MenuItem {
public:
    static MenuItemLabel* create(Node* label, const MenuCallback& callback = nullptr);
    Node* getLabel() const { return label_; }

protected:
    MenuItemLabel() = default;
    Node* label_ = nullptr;
};

}  // namespace engine
