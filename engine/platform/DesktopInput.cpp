/*
 * Translates SDL keys and game controller input into the key codes and events the game handles.
 * keyCodeForSdlKey maps a key to its code, and desktopKeyEvent adjusts the result for the key's
 * direction and for typing. ControllerKeys turns buttons and stick movements into presses and
 * releases of SDL keys. Both sources share one hold count per key, so a key held by two of them
 * goes down once and comes up once.
 */
#include "engine/platform/DesktopInput.h"

#include <SDL.h>

namespace engine {

InputEvent InputEvent::keyDown(int32_t key) {
    InputEvent e;
    e.kind = Kind::KeyDown;
    e.key = key;
    return e;
}

InputEvent InputEvent::keyUp(int32_t key) {
    InputEvent e;
    e.kind = Kind::KeyUp;
    e.key = key;
    return e;
}

InputEvent InputEvent::back() {
    // A default-constructed InputEvent stands for Back, so changing the defaults of its fields
    // changes this event.
    return InputEvent();
}

KeyCode keyCodeForSdlKey(int32_t sdlKey) {
    switch (sdlKey) {
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
            return KeyCode::KEY_BACK;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::KEY_ENTER;
        case SDLK_TAB:
            return KeyCode::KEY_TAB;
        case SDLK_SPACE:
            return KeyCode::KEY_SPACE;
        case SDLK_LEFT:
            return KeyCode::KEY_LEFT_ARROW;
        case SDLK_RIGHT:
            return KeyCode::KEY_RIGHT_ARROW;
        case SDLK_UP:
            return KeyCode::KEY_UP_ARROW;
        case SDLK_DOWN:
            return KeyCode::KEY_DOWN_ARROW;
        case SDLK_DELETE:
            return KeyCode::KEY_DELETE;
        case SDLK_HOME:
            return KeyCode::KEY_HOME;
        case SDLK_END:
            return KeyCode::KEY_END;
        case SDLK_MENU:
            return KeyCode::KEY_MENU;
        case SDLK_a:
            return KeyCode::KEY_A;
        case SDLK_d:
            return KeyCode::KEY_D;
        case SDLK_w:
            return KeyCode::KEY_W;
        case SDLK_x:
            return KeyCode::KEY_X;
        case SDLK_p:
            return KeyCode::KEY_P;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return KeyCode::KEY_CTRL;
        default:
            return KeyCode::KEY_NONE;
    }
}

KeyCode desktopKeyEvent(int32_t sdlKey, bool down, bool typing) {
    // Has to come before the lookup, which turns Backspace into KEY_BACK and would hold it until
    // release.
    if (sdlKey == SDLK_BACKSPACE && typing) return KeyCode::KEY_BACKSPACE;
    const KeyCode key = keyCodeForSdlKey(sdlKey);
    // The Back key of a phone acts when it is let go.
    if (key == KeyCode::KEY_BACK) return down ? KeyCode::KEY_NONE : KeyCode::KEY_BACK;
    // While typing, letters are text and must not also act as keys such as KEY_A; arrows and Enter
    // still pass.
    if (typing && sdlKey >= SDLK_a && sdlKey <= SDLK_z) return KeyCode::KEY_NONE;
    return key;
}

int32_t sdlKeyFromName(const std::string& name) {
    if (name.empty()) return SDLK_UNKNOWN;
    return SDL_GetKeyFromName(name.c_str());
}

std::string sdlKeyName(int32_t sdlKey) {
    if (sdlKey == SDLK_UNKNOWN) return std::string();
    return SDL_GetKeyName(sdlKey);
}

// --- game controllers -------------------------------------------------------------------------------

void ControllerKeys::press(int32_t key, std::vector<InputEvent>& out) {
    // Only the first holder sends a key-down: with the D-pad and the stick both left, the count
    // goes from 0 to 2 but one event goes out.
    if (held_[key]++ == 0) out.push_back(InputEvent::keyDown(key));
}

void ControllerKeys::release(int32_t key, std::vector<InputEvent>& out) {
    auto it = held_.find(key);
    // Keeps the count from falling below zero, which would make the next press go unreported.
    if (it == held_.end() || it->second == 0) return;
    if (--it->second == 0) out.push_back(InputEvent::keyUp(key));
}

std::vector<InputEvent> ControllerKeys::button(int button, bool down) {
    std::vector<InputEvent> out;
    // A button reported down twice (or up while up) changes nothing.
    bool& state = buttons_[button];
    if (state == down) return out;
    state = down;
    int32_t key = SDLK_UNKNOWN;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            key = SDLK_LEFT;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            key = SDLK_RIGHT;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            key = SDLK_UP;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            key = SDLK_DOWN;
            break;
        case SDL_CONTROLLER_BUTTON_A:
            key = SDLK_SPACE;
            break;
        case SDL_CONTROLLER_BUTTON_X:
        case SDL_CONTROLLER_BUTTON_B:
            key = SDLK_x;
            break;
        case SDL_CONTROLLER_BUTTON_START:
            key = SDLK_p;
            break;
        case SDL_CONTROLLER_BUTTON_BACK:
            // Back bypasses the hold counts and acts on release, as in desktopKeyEvent.
            if (!down) out.push_back(InputEvent::back());
            return out;
        default:
            return out;
    }
    if (down)
        press(key, out);
    else
        release(key, out);
    return out;
}

void ControllerKeys::stick(int& side, int value, int32_t negativeKey, int32_t positiveKey,
                           std::vector<InputEvent>& out) {
    // A value exactly at the dead zone's edge still counts as centred.
    const int now = value < -kDeadZone ? -1 : value > kDeadZone ? 1 : 0;
    if (now == side) return;
    // The old side is let go before the new one is pressed, so a jump from left to right sends
    // Left up, then Right down, and the two are not held together by the stick.
    if (side != 0) release(side < 0 ? negativeKey : positiveKey, out);
    side = now;
    if (side != 0) press(side < 0 ? negativeKey : positiveKey, out);
}

std::vector<InputEvent> ControllerKeys::axis(int axis, int value) {
    std::vector<InputEvent> out;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX)
        stick(stickX_, value, SDLK_LEFT, SDLK_RIGHT, out);
    else if (axis == SDL_CONTROLLER_AXIS_LEFTY)
        // The stick's y grows downwards.
        stick(stickY_, value, SDLK_UP, SDLK_DOWN, out);
    return out;
}

std::vector<InputEvent> ControllerKeys::releaseAll() {
    std::vector<InputEvent> out;
    for (auto& [key, count] : held_) {
        // One key-up per held key, however many sources hold it: a count of 2 still sends one
        // event.
        if (count > 0) out.push_back(InputEvent::keyUp(key));
        count = 0;
    }
    // The sources are forgotten along with the counts. A button let go afterwards is then ignored,
    // while a stick still pushed over presses its key again at its next report.
    buttons_.clear();
    stickX_ = stickY_ = 0;
    return out;
}

}  // namespace engine
