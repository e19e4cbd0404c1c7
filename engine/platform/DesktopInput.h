#pragma once
// The desktop's input as the game receives it: one event type for what the window reads and what an
// input script replays, the keyboard's meaning for the game, the game controller's buttons and stick
// turned into those keys.
//
// Keys are SDL key codes (SDL_Keycode values) and SDL's key names ("Left", "Space", "X", "Left Ctrl",
// "Escape"); this header does not need SDL itself.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/Director.h"
#include "engine/scene/Event.h"

namespace engine {

struct InputEvent {
    enum class Kind { Touch, KeyDown, KeyUp, Back, Text, Background, Foreground };
    Kind kind = Kind::Back;
    // Touch: the phase, and every touch of the event in design units from the top-left corner.
    TouchPhase phase = TouchPhase::BEGAN;
    std::vector<TouchPoint> touches;
    // KeyDown / KeyUp: the SDL key code.
    int32_t key = 0;
    // Text: what was typed (UTF-8).
    std::string text;

    static InputEvent keyDown(int32_t key);
    static InputEvent keyUp(int32_t key);
    static InputEvent back();
};

// The engine key an SDL key stands for in the game, KEY_NONE when it means nothing to the game. Escape
// and Backspace map to KEY_BACK here: they act on release (see desktopKeyEvent).
KeyCode keyCodeForSdlKey(int32_t sdlKey);

// What a key press or release delivers to the director, or KEY_NONE for nothing; PRESSED is set to
// the kind of delivery. Escape and Backspace are the Back key, released: nothing on press. While an edit
// box takes text (TYPING), Backspace and Enter belong to it (KEY_BACKSPACE pressed and released, Enter
// as usual) and the letter keys reach it as text only.
KeyCode desktopKeyEvent(int32_t sdlKey, bool down, bool typing);

// SDL's key names: 0 for a name SDL does not know; the empty text for an unknown code.
int32_t sdlKeyFromName(const std::string& name);
std::string sdlKeyName(int32_t sdlKey);

// A game controller's buttons and left stick as keys: the d-pad and the stick (past its dead zone) are
// the arrow keys, A is Space, X and B are the X key, Start is P, and Back is the Back key. A key held by
// two inputs at once (the d-pad and the stick, X and B) is pressed once and released when the last of
// them lets go.
class ControllerKeys {
public:
    // Stick values from -32768 to 32767; past this on either side a direction is held.
    static constexpr int kDeadZone = 12000;

    // BUTTON is an SDL_GameControllerButton, AXIS an SDL_GameControllerAxis.
    std::vector<InputEvent> button(int button, bool down);
    std::vector<InputEvent> axis(int axis, int value);
    // Releases everything this controller holds (it was unplugged).
    std::vector<InputEvent> releaseAll();

private:
    void press(int32_t key, std::vector<InputEvent>& out);
    void release(int32_t key, std::vector<InputEvent>& out);
    void stick(int& side, int value, int32_t negativeKey, int32_t positiveKey, std::vector<InputEvent>& out);

    std::map<int32_t, int> held_;  // SDL key -> how many inputs hold it
    std::map<int, bool> buttons_;  // buttons down now
    int stickX_ = 0, stickY_ = 0;  // -1, 0, 1
};

}  // namespace engine
