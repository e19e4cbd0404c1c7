// check_levels: names every fault of the level maps, and replays their solutions.
//
//   check_levels [--res DIR] [--pemko PROGRAM --solutions DIR] [FILE...]
//
// Without FILEs it checks every map of the resource root (gfx/level*.tmx, gfx/snow/snowlevel*.tmx). With
// --pemko and --solutions it also replays each level's script (DIR/level25.txt, DIR/snowlevel13.txt)
// through the game, headless, and checks that it still finishes the level with a fifth of the time left;
// a three-star script beside it (DIR/level25.3star.txt) must also earn the level's three stars.
// Exit status: 0 no fault, 1 faults (each printed as FILE: FAULT), 2 a usage error.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/levels/LevelCheck.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* why) {
    std::fprintf(
        stderr,
        "check_levels: %s\nusage: check_levels [--res DIR] [--pemko PROGRAM --solutions DIR] [FILE...]\n",
        why);
    return 2;
}

std::vector<std::string> shippedMaps(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& dir : {fs::path(root) / "gfx", fs::path(root) / "gfx" / "snow"}) {
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".tmx" &&
                (name.rfind("level", 0) == 0 || name.rfind("snowlevel", 0) == 0))
                out.push_back(e.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string res, pemko, solutions;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (a == "--res") {
            if (!value(res)) return usage("--res needs a folder");
        } else if (a == "--pemko") {
            if (!value(pemko)) return usage("--pemko needs a program");
        } else if (a == "--solutions") {
            if (!value(solutions)) return usage("--solutions needs a folder");
        } else if (a == "--help") {
            return usage("checks level maps") == 2 ? 0 : 0;
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else {
            files.push_back(a);
        }
    }
    if (pemko.empty() != solutions.empty()) return usage("--pemko and --solutions go together");
    if (!pemko.empty() && res.empty()) return usage("--pemko needs --res");
    if (files.empty()) {
        if (res.empty()) return usage("no maps named and no --res to find them");
        files = shippedMaps(res);
        if (files.empty()) return usage(("no level maps under " + res).c_str());
    }

    int faults = 0;
    for (const auto& file : files) {
        auto parsed = engine::parseTmxFile(file);
        if (!parsed) {
            std::printf("%s: %s\n", file.c_str(), parsed.error.c_str());
            ++faults;
            continue;
        }
        for (const auto& f : levels::checkMap(*parsed.map)) {
            std::printf("%s: %s\n", file.c_str(), f.c_str());
            ++faults;
        }
        if (pemko.empty()) continue;
        // The finish solution, and the three-star one where the level has it.
        for (const bool threeStar : {false, true}) {
            const fs::path script = fs::path(solutions) / fs::path(file).filename().replace_extension(
                                                              threeStar ? ".3star.txt" : ".txt");
            if (threeStar && !fs::exists(script)) continue;
            char dir[] = "/tmp/check_levels.XXXXXX";
            if (!mkdtemp(dir)) {
                std::printf("%s: cannot make a folder for the replay\n", file.c_str());
                ++faults;
                continue;
            }
            levels::SolutionOptions o;
            o.pemko = pemko;
            o.resources = res;
            o.script = script.string();
            o.workDir = dir;
            o.threeStar = threeStar;
            const std::string fault = levels::checkSolution(*parsed.map, levels::levelIdForFile(file), o);
            if (!fault.empty()) {
                std::printf("%s: %s\n", file.c_str(), fault.c_str());
                ++faults;
            } else {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        }
    }
    std::printf("%zu maps, %d faults\n", files.size(), faults);
    return faults ? 1 : 0;
}
