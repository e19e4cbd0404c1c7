#pragma once
// Input events and key codes.
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Node;
class Touch;

enum class KeyCode {
    KEY_NONE = 0,
    KEY_BACK,
    KEY_ESCAPE,
    KEY_BACKSPACE,
    KEY_ENTER,
    KEY_TAB,
    KEY_MENU,
    KEY_SPACE,
    KEY_LEFT_ARROW,
    KEY_RIGHT_ARROW,
    KEY_UP_ARROW,
    KEY_DOWN_ARROW,
    KEY_DELETE,
    KEY_HOME,
    KEY_END,
    // Play keys of the desktop (a game controller's buttons arrive as these too).
    KEY_A,
    KEY_D,
    KEY_W,
    KEY_X,
    KEY_P,
    KEY_CTRL,
};

enum class TouchPhase { BEGAN, MOVED, ENDED, CANCELLED };

class Event {
public:
    enum class Type { TOUCH, KEYBOARD, TEXT };
    explicit Event(Type type) : type_(type) {}
    virtual ~Event() = default;
    Type getType() const { return type_; }
    // Stops delivery to further listeners.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    // The node of the listener now being called (scene-graph listeners), else null.
    Node* getCurrentTarget() const { return currentTarget_; }
    void setCurrentTarget(Node* node) { currentTarget_ = node; }

private:
    Type type_;
    bool stopped_ = false;
    Node* currentTarget_ = nullptr;
};

class EventTouch : public Event {
public:
    EventTouch() : Event(Type::TOUCH) {}
    TouchPhase getPhase() const { return phase_; }
    const std::vector<Touch*>& getTouches() const { return touches_; }
    void setPhase(TouchPhase phase) { phase_ = phase; }
    void setTouches(const std::vector<Touch*>& touches) { touches_ = touches; }

private:
    TouchPhase phase_ = TouchPhase::BEGAN;
    std::vector<Touch*> touches_;
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode key, bool pressed) : Event(Type::KEYBOARD), key_(key), pressed_(pressed) {}
    KeyCode getKeyCode() const { return key_; }
    bool isPressed() const { return pressed_; }

private:
    KeyCode key_;
    bool pressed_;
};

}  // namespace engine
