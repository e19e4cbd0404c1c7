#include "host/desktop/InputScript.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "host/desktop/Options.h"

namespace desktop {
namespace {

struct KindName {
    const char* name;
    ScriptEvent::Kind kind;
};

const KindName kKinds[] = {
    {"down", ScriptEvent::Kind::Down},
    {"move", ScriptEvent::Kind::Move},
    {"up", ScriptEvent::Kind::Up},
    {"cancel", ScriptEvent::Kind::Cancel},
    {"back", ScriptEvent::Kind::Back},
    {"background", ScriptEvent::Kind::Background},
    {"foreground", ScriptEvent::Kind::Foreground},
    {"quit", ScriptEvent::Kind::Quit},
};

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

InputScript parseInputScript(const std::string& text, const std::string& file) {
    InputScript script;
    long lastFrame = 1;
    std::unordered_set<int> idsInLastEvent;  // of the last touch event, for the duplicate check
    int lineNumber = 0;
    std::istringstream lines(text);
    std::string line;
    auto fail = [&](const std::string& what) {
        script.events.clear();
        script.error = file + ":" + std::to_string(lineNumber) + ": " + what;
        return script;
    };

    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
        if (frame < lastFrame)
            return fail("frame " + std::to_string(frame) + " comes before frame " +
                        std::to_string(lastFrame) + " of an earlier line");
        if (words.size() < 2) return fail("an event name is missing after the frame");

        const KindName* found = nullptr;
        for (const KindName& k : kKinds) {
            if (words[1] == k.name) found = &k;
        }
        if (!found)
            return fail("unknown event '" + words[1] +
                        "' (expected down, move, up, cancel, back, background, foreground or quit)");

        ScriptEvent event;
        event.frame = frame;
        event.kind = found->kind;
        event.line = lineNumber;
        if (isTouchKind(event.kind)) {
            if (words.size() != 5)
                return fail(std::string(found->name) + " needs ID X Y, got " +
                            std::to_string(words.size() - 2) + " argument" + (words.size() == 3 ? "" : "s"));
            long id = 0;
            if (!parseLong(words[2], id) || id < 0 || id > 1000000)
                return fail("touch id '" + words[2] + "' is not a whole number from 0");
            double x = 0, y = 0;
            if (!parseDouble(words[3], x)) return fail("x '" + words[3] + "' is not a number");
            if (!parseDouble(words[4], y)) return fail("y '" + words[4] + "' is not a number");
            const ScriptTouch touch{static_cast<int>(id), static_cast<float>(x), static_cast<float>(y)};

            if (!script.events.empty() && script.events.back().frame == frame &&
                script.events.back().kind == event.kind) {
                ScriptEvent& joined = script.events.back();
                if (!idsInLastEvent.insert(touch.id).second)
                    return fail("touch " + std::to_string(touch.id) + " appears twice in one " +
                                found->name + " event (line " + std::to_string(joined.line) + ")");
                joined.touches.push_back(touch);
                lastFrame = frame;
                continue;
            }
            event.touches.push_back(touch);
            idsInLastEvent.clear();
            idsInLastEvent.insert(touch.id);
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
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        InputScript script;
        script.error = file + ": cannot read the input script: not a file";
        return script;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        InputScript script;
        script.error = file + ": cannot read the input script: " + std::strerror(errno);
        return script;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        InputScript script;
        script.error = file + ": cannot read the input script";
        return script;
    }
    return parseInputScript(text.str(), file);
}

std::vector<ScriptEvent> ScriptPlayer::take(long frame) {
    std::vector<ScriptEvent> due;
    while (next_ < events_.size() && events_[next_].frame <= frame) due.push_back(events_[next_++]);
    return due;
}

}  // namespace desktop
