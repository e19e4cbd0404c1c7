#pragma once
// Scripted input for replays: one event per line, "FRAME EVENT ARGS".
//
//     # tap the play button, then leave with Back
//     30 down 0 640 400
//     32 up 0 640 400
//     90 back
//
// FRAME counts from 1 and never decreases. Touch events are "down", "move", "up" and "cancel" with
// "ID X Y": X and Y in design units from the top-left corner of the 1280 x 800 screen. Consecutive
// lines of the same frame and the same touch kind form one multi-touch event. "key down NAME" and
// "key up NAME" press and release a key, NAME being SDL's name of it ("Left", "Space", "X", "Left Ctrl",
// "Escape"), delivered as the window delivers its keys. "text WORD" is text typed into an edit box, WORD
// with %XX for any byte that cannot stand in it (%20 a space, %23 '#', %25 '%'). "back" (the Back key
// released), "background", "foreground" and "quit" take no arguments. Blank lines and everything after
// a '#' are ignored.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/DesktopInput.h"

namespace desktop {

struct ScriptTouch {
    int id = 0;
    float x = 0;
    float y = 0;
};

struct ScriptEvent {
    enum class Kind { Down, Move, Up, Cancel, KeyDown, KeyUp, Text, Back, Background, Foreground, Quit };
    long frame = 1;
    Kind kind = Kind::Back;
    std::vector<ScriptTouch> touches;  // touch kinds only
    int32_t key = 0;                   // KeyDown, KeyUp: the SDL key code
    std::string text;                  // Text: what was typed (UTF-8)
    int line = 0;                      // of the event's first line
};

struct InputScript {
    std::vector<ScriptEvent> events;  // in frame order
    // "FILE:LINE: what is wrong" for the first bad line; empty when the script is good.
    std::string error;
    bool ok() const { return error.empty(); }
};

// FILE names the script in error messages.
InputScript parseInputScript(const std::string& text, const std::string& file);
// Reads and parses the file; an unreadable file is an error naming it.
// The largest script read: a recorded hour of play is well under 1 MiB, and a larger file is refused
// from its size before it is read.
constexpr size_t kMaxInputScriptBytes = size_t(4) << 20;

InputScript loadInputScript(const std::string& file);

bool isTouchKind(ScriptEvent::Kind kind);
// Typed text as the one word of a "text" line, and back; decoding fails on a bad %XX.
std::string encodeScriptText(const std::string& text);
bool decodeScriptText(const std::string& word, std::string& text);
// The event as the window would have delivered it (engine::Platform::deliver). Quit is no input: the
// program ends the run for it.
engine::InputEvent toInputEvent(const ScriptEvent& event);
const char* kindName(ScriptEvent::Kind kind);

// Hands out the events of each frame in turn.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptEvent> events) : events_(std::move(events)) {}
    // The events of FRAME, in script order. Frames must be asked for in increasing order.
    std::vector<ScriptEvent> take(long frame);
    bool finished() const { return next_ >= events_.size(); }

private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
};

}  // namespace desktop
