#pragma once
// Running a program from a test or a benchmark: a shell command line, its standard output and how it
// ended.
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// A cross build runs its programs under an emulator (the build's CMAKE_CROSSCOMPILING_EMULATOR, its
// words separated by spaces); natively this is empty.
#ifndef PEMKO_EMULATOR
#define PEMKO_EMULATOR ""
#endif

namespace testsupport {

// The emulator's words, empty natively.
inline std::vector<std::string> emulatorWords() {
    std::vector<std::string> words;
    std::istringstream emulator(PEMKO_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    return words;
}

// The words that start PROGRAM of this build with ARGS: the emulator's first, where there is one.
inline std::vector<std::string> programWords(const std::string& program,
                                             const std::vector<std::string>& args = {}) {
    std::vector<std::string> words = emulatorWords();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// PROGRAM of this build as the start of a shell command line (the emulator's words and the program's
// path are plain file names, quoted as they are).
inline std::string programCommand(const std::string& program) {
    std::string command;
    for (const auto& word : programWords(program)) command += (command.empty() ? "'" : " '") + word + "'";
    return command;
}

// WORDS as the argument vector of exec or posix_spawn; it points into WORDS.
inline std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

struct CommandRun {
    int status = -1;  // the exit status; -1 when it could not start or did not end normally
    std::string output;
};

// Runs COMMAND through the shell (add "2>&1" to read its errors too) and waits for it.
inline CommandRun runCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace testsupport
