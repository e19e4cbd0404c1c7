#pragma once
// The desktop program: sets up the folders, the settings store, the random source and the clock,
// starts the Java host and the game core, and runs the frames with the scripted input.
#include <string>
#include <vector>

namespace desktop {

// Exit statuses.
enum ExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// ARGS are the arguments after the program name.
int runProgram(const std::vector<std::string>& args);

// One store entry as a --dump-store line: backslash and control bytes escaped as in the store's file
// (\\ \n \r \t \xHH), so each entry stays on one line.
std::string dumpLine(const std::string& key, const std::string& value);

}  // namespace desktop
