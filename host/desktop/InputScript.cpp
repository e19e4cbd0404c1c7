/*
 * Reads input scripts into a list of events and hands them out frame by frame. loadInputScript
 * checks and reads the file, and parseInputScript turns each line into an event or joins it to the
 * touch event before it. ScriptPlayer then gives out what is due, and toInputEvent converts an
 * event to the engine's form. The parser lets frames stay equal or grow but not go back, and the
 * player depends on that order. One bad line fails the whole script.
 */
#include "host/desktop/InputScript.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "engine/base/FileUtils.h"
#include "engine/platform/DesktopInput.h"
#include "host/desktop/Options.h"

namespace desktop {
namespace {

struct KindName {
    const char* name;
    ScriptEvent::Kind kind;
};

// Serves both ways, from word to kind in the parser and from kind to word in kindName. The two
// "key" names hold a space, so they never equal a single word of a line; the parser handles keys
// before it searches here.
const KindName kKinds[] = {
    {"down", ScriptEvent::Kind::Down},
    {"move", ScriptEvent::Kind::Move},
    {"up", ScriptEvent::Kind::Up},
    {"cancel", ScriptEvent::Kind::Cancel},
    {"key down", ScriptEvent::Kind::KeyDown},
    {"key up", ScriptEvent::Kind::KeyUp},
    {"text", ScriptEvent::Kind::Text},
    {"back", ScriptEvent::Kind::Back},
    {"background", ScriptEvent::Kind::Background},
    {"foreground", ScriptEvent::Kind::Foreground},
    {"quit", ScriptEvent::Kind::Quit},
};

// Splits at any run of white space, which is why typed text has to be encoded into a single word.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

}  // namespace

bool isTouchKind(ScriptEvent::Kind kind) {
    return kind == ScriptEvent::Kind::Down || kind == ScriptEvent::Kind::Move ||
           kind == ScriptEvent::Kind::Up || kind == ScriptEvent::Kind::Cancel;
}

const char* kindName(ScriptEvent::Kind kind) {
    for (const KindName& k : kKinds) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

namespace {

// Meant for touch kinds only: a kind other than down, move or up comes out as CANCELLED.
engine::TouchPhase phaseOf(ScriptEvent::Kind kind) {
    switch (kind) {
        case ScriptEvent::Kind::Down:
            return engine::TouchPhase::BEGAN;
        case ScriptEvent::Kind::Move:
            return engine::TouchPhase::MOVED;
        case ScriptEvent::Kind::Up:
            return engine::TouchPhase::ENDED;
        default:
            return engine::TouchPhase::CANCELLED;
    }
}

}  // namespace

// "a b#" becomes "a%20b%23". The '#' must be encoded because the parser cuts comments off before
// it looks at the words, and '%' because it starts a code itself.
std::string encodeScriptText(const std::string& text) {
    std::string word;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 on are negative and would pass the test for 0x20
        // and below; the cast prevents that.
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 on are UTF-8 and stay as they are, so the script stays readable.
        if (u <= 0x20 || u == 0x7f || c == '#' || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            word += hex;
        } else {
            word += c;
        }
    }
    return word;
}

// Reverses encodeScriptText and takes hex digits of either case. On failure, text keeps what was
// decoded before the bad code.
bool decodeScriptText(const std::string& word, std::string& text) {
    text.clear();
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            text += word[i];
            continue;
        }
        // Both digits must exist: in "%2" the index i + 2 equals the size, so it fails. Checking
        // them first also matters for stoi, which throws on a word without digits and accepts a
        // sign.
        if (i + 2 >= word.size() || !std::isxdigit(static_cast<unsigned char>(word[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(word[i + 2])))
            return false;
        text += static_cast<char>(std::stoi(word.substr(i + 1, 2), nullptr, 16));
        // Skips the two digits, and the loop's own step moves past the last one: in "a%20b" i goes
        // from 1 to 3, then to 4, the b.
        i += 2;
    }
    return true;
}

engine::InputEvent toInputEvent(const ScriptEvent& event) {
    using Kind = engine::InputEvent::Kind;
    engine::InputEvent input;
    switch (event.kind) {
        case ScriptEvent::Kind::Down:
        case ScriptEvent::Kind::Move:
        case ScriptEvent::Kind::Up:
        case ScriptEvent::Kind::Cancel:
            input.kind = Kind::Touch;
            input.phase = phaseOf(event.kind);
            for (const ScriptTouch& t : event.touches) input.touches.push_back({t.id, t.x, t.y});
            break;
        case ScriptEvent::Kind::KeyDown:
            input = engine::InputEvent::keyDown(event.key);
            break;
        case ScriptEvent::Kind::KeyUp:
            input = engine::InputEvent::keyUp(event.key);
            break;
        case ScriptEvent::Kind::Text:
            input.kind = Kind::Text;
            input.text = event.text;
            break;
        case ScriptEvent::Kind::Background:
            input.kind = Kind::Background;
            break;
        case ScriptEvent::Kind::Foreground:
            input.kind = Kind::Foreground;
            break;
        case ScriptEvent::Kind::Back:
        // Quit shares this case and comes out as a back event, so a caller that wants to end the
        // run must look for Quit before converting.
        case ScriptEvent::Kind::Quit:
            input = engine::InputEvent::back();
            break;
    }
    return input;
}

// Handles one line at a time: cut the comment, split into words, check the frame, then read the
// arguments the kind needs. The line number counts blank and comment lines too, so messages match
// what an editor shows.
InputScript parseInputScript(const std::string& text, const std::string& file) {
    InputScript script;
    long lastFrame = 1;
    std::unordered_set<int> idsInLastEvent;  // of the last touch event, for the duplicate check
    int lineNumber = 0;
    std::istringstream lines(text);
    std::string line;
    // Drops the events read so far, so a caller never gets half a script along with an error.
    auto fail = [&](const std::string& what) {
        script.events.clear();
        script.error = file + ":" + std::to_string(lineNumber) + ": " + what;
        return script;
    };

    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Cuts at the first '#' wherever it stands, even inside the word of a text line.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> words = splitWords(line);
        if (words.empty()) {
            // Blank and comment lines do not separate the touches of one event: only the frame and the kind
            // do.
            continue;
        }

        long frame = 0;
        if (!parseLong(words[0], frame) || frame < 1)
            return fail("frame '" + words[0] + "' is not a whole number of at least 1");
        // Equal frames are allowed, since several events may fall in one frame.
        if (frame < lastFrame)
            return fail("frame " + std::to_string(frame) + " comes before frame " +
                        std::to_string(lastFrame) + " of an earlier line");
        if (words.size() < 2) return fail("an event name is missing after the frame");

        ScriptEvent event;
        event.frame = frame;
        event.line = lineNumber;
        if (words[1] == "key") {
            if (words.size() < 3 || (words[2] != "down" && words[2] != "up"))
                return fail("key needs down or up and a key name, as in 'key down Left'");
            if (words.size() < 4)
                return fail("key " + words[2] + " needs a key name, as in 'key " + words[2] + " Left'");
            // SDL's names may hold spaces ("Left Ctrl"): the rest of the line is the name.
            std::string name = words[3];
            // Words are joined with one space each, so "Left   Ctrl" typed with several spaces
            // still finds "Left Ctrl".
            for (size_t i = 4; i < words.size(); ++i) name += " " + words[i];
            event.key = engine::sdlKeyFromName(name);
            if (event.key == 0)
                return fail("unknown key '" + name +
                            "' (SDL's key names: Left, Right, Up, Down, Space, A, D, W, X, P, " +
                            "Left Ctrl, Escape, Backspace, Return, ...)");
            event.kind = words[2] == "down" ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
            script.events.push_back(event);
            // Key lines skip the common end of the loop, so they must store the event and move
            // lastFrame on themselves.
            lastFrame = frame;
            continue;
        }

        const KindName* found = nullptr;
        for (const KindName& k : kKinds) {
            if (words[1] == k.name) found = &k;
        }
        if (!found)
            return fail(
                "unknown event '" + words[1] +
                "' (expected down, move, up, cancel, key, text, back, background, foreground or quit)");
        event.kind = found->kind;
        if (isTouchKind(event.kind)) {
            // Five words are the frame, the kind, the id, x and y. "30 down 0 640" has four and is
            // reported as 2 arguments; the subtraction cannot wrap, because at least two words
            // were checked for above.
            if (words.size() != 5)
                return fail(std::string(found->name) + " needs ID X Y, got " +
                            std::to_string(words.size() - 2) + " argument" + (words.size() == 3 ? "" : "s"));
            long id = 0;
            // The upper limit also keeps the id within the range of an int for the cast below.
            if (!parseLong(words[2], id) || id < 0 || id > 1000000)
                return fail("touch id '" + words[2] + "' is not a whole number from 0");
            double x = 0, y = 0;
            if (!parseDouble(words[3], x)) return fail("x '" + words[3] + "' is not a number");
            if (!parseDouble(words[4], y)) return fail("y '" + words[4] + "' is not a number");
            const ScriptTouch touch{static_cast<int>(id), static_cast<float>(x), static_cast<float>(y)};

            // Only the event just before can be joined. "30 down 0", "30 down 1" make one event
            // with two touches, but with a "30 move 0" between them they make three events.
            if (!script.events.empty() && script.events.back().frame == frame &&
                script.events.back().kind == event.kind) {
                ScriptEvent& joined = script.events.back();
                // The set holds the ids of the event being joined, because it is emptied whenever
                // a new touch event starts. An id given twice would put one finger in two places
                // at once.
                if (!idsInLastEvent.insert(touch.id).second)
                    return fail("touch " + std::to_string(touch.id) + " appears twice in one " + found->name +
                                " event (line " + std::to_string(joined.line) + ")");
                joined.touches.push_back(touch);
                lastFrame = frame;
                continue;
            }
            event.touches.push_back(touch);
            idsInLastEvent.clear();
            idsInLastEvent.insert(touch.id);
        } else if (event.kind == ScriptEvent::Kind::Text) {
            // Text with a plain space, as in "text hello world", has four words and is refused,
            // not cut short.
            if (words.size() != 3)
                return fail("text needs one word of typed text (%20 for a space, %23 for #, %25 for %)");
            if (!decodeScriptText(words[2], event.text))
                return fail("text '" + words[2] + "': a % is not followed by two hex digits");
        } else if (words.size() != 2) {
            return fail(std::string(found->name) + " takes no arguments");
        }
        script.events.push_back(event);
        lastFrame = frame;
    }
    return script;
}

InputScript loadInputScript(const std::string& file) {
    struct stat st {};
    // Refuses folders and pipes before opening them, since reading a pipe could wait forever. If
    // stat itself fails, the code goes on so that the read below supplies the reason.
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        InputScript script;
        script.error = file + ": cannot read the input script: not a file";
        return script;
    }
    std::string why;
    const auto text = engine::FileUtils::readWholeFile(file, &why, kMaxInputScriptBytes);
    if (!text) {
        InputScript script;
        script.error = file + ": cannot read the input script: " + why;
        return script;
    }
    return parseInputScript(*text, file);
}

// Events of frames that were passed over are handed out too, because the test is "up to this
// frame". With events at 30, 30 and 32, take(30) gives two, take(31) none and take(32) one. next_
// only moves forward, so an event is given out once.
std::vector<ScriptEvent> ScriptPlayer::take(long frame) {
    std::vector<ScriptEvent> due;
    while (next_ < events_.size() && events_[next_].frame <= frame) due.push_back(events_[next_++]);
    return due;
}

}  // namespace desktop
