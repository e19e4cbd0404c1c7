/*
 * Turns delivered input events into script lines and collects them in a part file until the
 * recording is complete. After open, add writes the lines of an event, frameEnded pushes them out
 * from time to time, and finish adds the closing quit line and renames the file. The first write
 * error found by a flush is kept in error_ and makes finish fail, even if later writes succeed.
 */
#include "host/desktop/InputRecorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/desktop/InputScript.h"

namespace desktop {
namespace {

// About half a second at 60 frames per second.
constexpr long kFlushFrames = 30;

// The words must match the touch names in the script parser's table, or a recording could not be
// replayed.
const char* touchWord(engine::TouchPhase phase) {
    switch (phase) {
        case engine::TouchPhase::BEGAN:
            return "down";
        case engine::TouchPhase::MOVED:
            return "move";
        case engine::TouchPhase::ENDED:
            return "up";
        default:
            return "cancel";
    }
}

// Nine significant digits read back as the same float.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace

std::string scriptLines(long frame, const engine::InputEvent& event) {
    using Kind = engine::InputEvent::Kind;
    const std::string at = std::to_string(frame) + " ";
    switch (event.kind) {
        case Kind::Touch: {
            std::string lines;
            // One line per touch: two fingers landing at frame 12 give two "12 down" lines, which
            // the parser joins into one event again.
            for (const engine::TouchPoint& t : event.touches)
                lines += at + touchWord(event.phase) + " " + std::to_string(t.id) + " " + number(t.x) + " " +
                         number(t.y) + "\n";
            return lines;
        }
        case Kind::KeyDown:
        case Kind::KeyUp: {
            const std::string name = engine::sdlKeyName(event.key);
            // Written as a comment, so the parser skips it instead of refusing the whole script.
            if (name.empty()) return "# " + at + "a key without a name (" + std::to_string(event.key) + ")\n";
            return at + (event.kind == Kind::KeyDown ? "key down " : "key up ") + name + "\n";
        }
        case Kind::Back:
            return at + "back\n";
        case Kind::Background:
            return at + "background\n";
        case Kind::Foreground:
            return at + "foreground\n";
        case Kind::Text:
            // Empty text gives no line, because the parser refuses "text" without a word.
            return event.text.empty() ? std::string() : at + "text " + encodeScriptText(event.text) + "\n";
    }
    return std::string();
}

std::string shellQuoted(const std::string& arg) {
    const char* plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=./:,@%";
    if (!arg.empty() && arg.find_first_not_of(plain) == std::string::npos) return arg;
    std::string quoted = "'";
    for (const char c : arg) {
        // A single quote cannot stand inside single quotes, so the string is closed, an escaped
        // quote added and the string opened again: it's becomes 'it'\''s'. An empty argument
        // becomes '' and so still counts as one.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

InputRecorder::~InputRecorder() {
    if (!out_) return;
    std::fclose(out_);
    // A run that stopped before anything was recorded (its window did not open) leaves nothing behind.
    if (!recorded_) std::remove(part_.c_str());
}

bool InputRecorder::open(const std::string& file, const std::string& header) {
    file_ = file;
    part_ = file + ".part";
    out_ = std::fopen(part_.c_str(), "w");
    if (!out_) {
        error_ = "cannot write the recording " + part_ + ": " + std::strerror(errno);
        return false;
    }
    std::fputs(header.c_str(), out_);
    unflushed_ = true;
    // Flushing the header at once reports an unwritable disk before play starts. On failure out_
    // stays open, and the destructor closes and removes the part file.
    if (!flush()) return false;
    return true;
}

void InputRecorder::add(long frame, const engine::InputEvent& event) {
    if (!out_) return;
    std::fputs(scriptLines(frame, event).c_str(), out_);
    unflushed_ = true;
    recorded_ = true;
}

void InputRecorder::frameEnded(long frame) {
    // An event at frame 12 is flushed at frame 30, the next one at frame 31 waits until 60, but
    // one after a long pause goes out in its own frame.
    if (!out_ || !unflushed_ || frame - lastFlush_ < kFlushFrames) return;
    lastFlush_ = frame;
    flush();
}

bool InputRecorder::flush() {
    // Cleared even when the flush fails, so a full disk is not tried again until something new is
    // written.
    unflushed_ = false;
    if (std::fflush(out_) == 0) return true;
    if (error_.empty()) error_ = "cannot write the recording " + part_ + ": " + std::strerror(errno);
    return false;
}

bool InputRecorder::finish(long lastFrame) {
    if (!out_) return false;
    // The parser refuses frames below 1 and frames that go backwards, so lastFrame must not be
    // less than the last event's frame.
    std::fprintf(out_, "%ld quit\n", lastFrame < 1 ? 1L : lastFrame);
    // The data goes to disk before the rename, so the final name is not given to a file whose
    // contents are still waiting to be written.
    bool ok = std::fflush(out_) == 0 && ::fsync(::fileno(out_)) == 0;
    const int writeErrno = errno;
    // fclose stands first so that it runs even after a failed write. Clearing out_ then keeps the
    // destructor from closing the file again or removing it.
    ok = std::fclose(out_) == 0 && ok;
    out_ = nullptr;
    if (!ok || !error_.empty()) {
        if (error_.empty()) error_ = "cannot write the recording " + part_ + ": " + std::strerror(writeErrno);
        return false;
    }
    if (std::rename(part_.c_str(), file_.c_str()) != 0) {
        error_ =
            "cannot name the recording " + file_ + " (it stays in " + part_ + "): " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace desktop
