#pragma once
// Writes what the player does in a window as an input script (InputScript.h), with the frame each
// event was delivered at, so that a headless replay of the file delivers the same events at the same
// frames.
//
// The file is written as FILE.part and renamed to FILE when the recording finishes; the part file is
// flushed about twice a second, so a run that crashes leaves most of its recording there.
#include <cstdio>
#include <string>

#include "engine/platform/DesktopInput.h"

namespace desktop {

// The input-script lines of one delivered event at FRAME (counting from 1); touch coordinates are
// written so that they read back as the same float.
std::string scriptLines(long frame, const engine::InputEvent& event);

// ARG quoted for a POSIX shell where it needs it.
std::string shellQuoted(const std::string& arg);

class InputRecorder {
public:
    InputRecorder() = default;
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;
    // A recording that was not finished stays in its part file, unless it holds no event.
    ~InputRecorder();

    // Creates FILE.part and writes HEADER (comment lines) into it; false with error() set.
    bool open(const std::string& file, const std::string& header);
    bool isOpen() const { return out_ != nullptr; }
    void add(long frame, const engine::InputEvent& event);
    // Called after every frame: flushes what was written once enough frames have passed.
    void frameEnded(long frame);
    // Writes "LAST quit", makes the file durable and gives it its name; false with error() set.
    bool finish(long lastFrame);

    const std::string& error() const { return error_; }
    const std::string& file() const { return file_; }
    const std::string& partFile() const { return part_; }

private:
    bool flush();

    std::FILE* out_ = nullptr;
    std::string file_, part_, error_;
    bool unflushed_ = false;
    bool recorded_ = false;
    long lastFlush_ = 0;
};

}  // namespace desktop
