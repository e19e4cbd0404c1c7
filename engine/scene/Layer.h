/*
 * Declares the input layer and its single-colour variant. Instances come from the create()
 * functions, since constructors and destructors are protected. Input is off until one of the
 * setters makes a listener, and events then arrive through the virtual handlers.
 */
#pragma once
// A full-screen node that takes input: the Back key (setKeypadEnabled) and touches delivered all at
// once (setTouchEnabled), both at scene-graph priority.
#include <vector>

#include "engine/scene/Event.h"
#include "engine/scene/Node.h"
#include "engine/scene/Touch.h"

namespace engine {

class EventListenerKeyboard;
class EventListenerTouchAllAtOnce;

class Layer : public Node {
public:
    static Layer* create();
    // An override must call this one first and stop when it returns false; it sets the content
    // size to the visible size.
    bool init() override;

    void setKeypadEnabled(bool enabled);
    bool isKeypadEnabled() const { return keyboardListener_ != nullptr; }
    // Called only while the keypad is enabled; the base versions do nothing.
    virtual void onKeyPressed(KeyCode key, Event* event);
    virtual void onKeyReleased(KeyCode key, Event* event);

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchListener_ != nullptr; }
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

protected:
    Layer() = default;
    ~Layer() override;

private:
    // Non-null exactly while key input is on; isKeypadEnabled() reads nothing else.
    EventListenerKeyboard* keyboardListener_ = nullptr;
    EventListenerTouchAllAtOnce* touchListener_ = nullptr;
};

// A layer filled with one colour.
class LayerColor : public Layer {
public:
    static LayerColor* create(const Color4B& color);
    // Width and height replace the full-screen size that the one-argument form passes in.
    static LayerColor* create(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    LayerColor() = default;
};

}  // namespace engine
