#pragma once
// The desktop program's command line. Parsing only checks the form of each argument; folders and files
// are looked at when the program starts.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

struct ScreenshotRequest {
    long frame = 0;  // frames count from 1
    std::string file;
};

struct Options {
    bool headless = false;
    // Quit after this many frames; none: run until the game or the player ends it.
    std::optional<long> frames;
    // The fixed frame time of a headless run, in seconds.
    double dt = 1.0 / 60.0;
    bool dtGiven = false;
    std::string dataDir;  // empty: the default folder
    std::string resDir;   // empty: the installed resources, else the built ones
    std::string inputFile;
    std::string recordFile;    // empty: no recording
    std::string audioOutFile;  // empty: the effects' mix is not written
    std::vector<ScreenshotRequest> screenshots;
    std::optional<uint32_t> seed;
    // Time of day at the start of a headless or recorded run, seconds since 1970.
    std::optional<double> clock;
    std::vector<std::pair<std::string, std::string>> hostSettings;
    bool noJvm = false;
    std::optional<std::pair<int, int>> level;  // world, level
    std::vector<std::pair<std::string, std::string>> storeSets;
    bool dumpStore = false;
    bool help = false;
};

struct ParseResult {
    Options options;
    // Empty when the command line is good; otherwise one line naming the argument at fault.
    std::string error;
    bool ok() const { return error.empty(); }
};

// ARGS are the arguments after the program name. "--name value" and "--name=value" are both accepted.
ParseResult parseOptions(const std::vector<std::string>& args);

// The text of --help.
const char* helpText();

// Strict number parsing, shared with the input script: the whole text must be the number.
bool parseLong(const std::string& text, long& out);
bool parseLong(const std::string& text, long long& out);
bool parseDouble(const std::string& text, double& out);

// The data folder when --data is not given: $XDG_DATA_HOME/pemko, else ~/.local/share/pemko. An
// XDG_DATA_HOME or HOME that is not an absolute path is ignored, as the base-directory convention says
// (the home folder then comes from the account).
std::string defaultDataFolder();

}  // namespace desktop
