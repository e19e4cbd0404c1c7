/*
 * Implements a node the size of the visible screen whose keyboard and touch input can be switched
 * on and off, and a variant that fills its box with a colour. Switching input on creates a
 * listener whose lambdas forward to virtual handlers with empty bodies, so a subclass overrides
 * just the ones it needs. The listener pointers double as the on/off state, which is why they are
 * cleared whenever a listener is removed. The colour variant runs the base init first and then
 * replaces the size.
 */
#include "engine/scene/Layer.h"

#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListener.h"

namespace engine {

Layer* Layer::create() {
    auto* layer = new Layer();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    // A failed init never reaches autorelease(), so the object is deleted directly and the caller
    // gets null.
    delete layer;
    return nullptr;
}

Layer::~Layer() {
    // Node's destructor removes the listeners; only the plain pointers are dropped here.
    keyboardListener_ = nullptr;
    touchListener_ = nullptr;
}

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

void Layer::setKeypadEnabled(bool enabled) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // A listener exists exactly while input is on, so a call that changes nothing returns here.
    // Without this test a second enable would register a second listener and lose the pointer to
    // the first.
    if (enabled == (keyboardListener_ != nullptr)) return;
    if (!enabled) {
        dispatcher->removeEventListener(keyboardListener_);
        keyboardListener_ = nullptr;
        return;
    }
    keyboardListener_ = EventListenerKeyboard::create();
    // The lambda captures the raw this pointer, so the listener must not outlive the layer. The
    // call is virtual and reaches a subclass's override.
    keyboardListener_->onKeyPressed = [this](KeyCode key, Event* event) { onKeyPressed(key, event); };
    keyboardListener_->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    dispatcher->addEventListenerWithSceneGraphPriority(keyboardListener_, this);
}

void Layer::onKeyPressed(KeyCode, Event*) {}
void Layer::onKeyReleased(KeyCode, Event*) {}

// Follows the same scheme as setKeypadEnabled(): the pointer is the state, and disabling removes
// the listener before forgetting it.
void Layer::setTouchEnabled(bool enabled) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (enabled == (touchListener_ != nullptr)) return;
    if (!enabled) {
        dispatcher->removeEventListener(touchListener_);
        touchListener_ = nullptr;
        return;
    }
    touchListener_ = EventListenerTouchAllAtOnce::create();
    touchListener_->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) { onTouchesBegan(t, e); };
    touchListener_->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) { onTouchesMoved(t, e); };
    touchListener_->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) { onTouchesEnded(t, e); };
    touchListener_->onTouchesCancelled = [this](const std::vector<Touch*>& t, Event* e) {
        onTouchesCancelled(t, e);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener_, this);
}

void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}

LayerColor* LayerColor::create(const Color4B& color) {
    Size size = Director::getInstance()->getVisibleSize();
    return create(color, size.width, size.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    if (layer->initWithColor(color, width, height)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    // The colour is split: RGB becomes the node colour and alpha the node opacity, so Color4B(0,
    // 0, 0, 128) gives black at opacity 128.
    color_ = Color3B(color.r, color.g, color.b);
    opacity_ = color.a;
    // Has to follow Layer::init(), which sets the full visible size and would overwrite this one.
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& transform) {
    // Uses the displayed colour and opacity rather than color_ and opacity_ as set in
    // initWithColor().
    Color3B c = getDisplayedColor();
    renderer.fillRect(transform, Rect(0, 0, contentSize_.width, contentSize_.height),
                      Color4B(c, getDisplayedOpacity()));
}

}  // namespace engine
