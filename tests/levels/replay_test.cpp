// Every level's solutions replayed through the game, headless: each finishes the level with a fifth of the
// time left, stores what its "# expect" line says (flag, coins, experience, time), and unlocks the next
// level or world as the unlock rules say; a three-star solution (level11.3star.txt beside level11.txt)
// also earns three stars. One test per solution, so that CTest runs them in parallel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"
#include "tools/levels/LevelCheck.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = PEMKO_RES_ROOT;
const fs::path kSolutions = fs::path(PEMKO_SOURCE_DIR) / "res" / "levels" / "solutions";
const std::string kProgram = PEMKO_BINARY_DIR "/host/pemko";

struct TempDir {
    fs::path path;
    TempDir() { path = testsupport::makeTempFolder("pemko-replay"); }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<std::string> solutionNames() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kSolutions, ec))
        if (e.path().extension() == ".txt") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

const std::string kThreeStar = ".3star";

bool isThreeStar(const std::string& name) {
    return name.size() > kThreeStar.size() &&
           name.compare(name.size() - kThreeStar.size(), kThreeStar.size(), kThreeStar) == 0;
}

// The map of a solution: level11 and level11.3star both play gfx/level11.tmx.
fs::path mapFor(std::string name) {
    if (isThreeStar(name)) name.resize(name.size() - kThreeStar.size());
    return name.rfind("snow", 0) == 0 ? kRoot / "gfx" / "snow" / (name + ".tmx")
                                      : kRoot / "gfx" / (name + ".tmx");
}

std::map<std::string, std::string> expectations(const fs::path& script) {
    std::map<std::string, std::string> out;
    std::ifstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# expect ", 0) != 0) continue;
        std::istringstream words(line.substr(9));
        for (std::string kv; words >> kv;) {
            const auto eq = kv.find('=');
            if (eq != std::string::npos) out[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    }
    return out;
}

std::map<std::string, std::string> dumpStore(const fs::path& data) {
    const fs::path out = data / "store-dump.txt";
    levels::runProgram(
        testsupport::programWords(kProgram, {"--no-jvm", "--data", data.string(), "--dump-store"}),
        out.string());
    std::map<std::string, std::string> store;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) store[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return store;
}

// The unlocked world and level after finishing level L of world W while it is the highest unlocked one.
std::pair<int, int> unlockedAfter(int world, int level) {
    const int last = world == 4 ? 24 : 16;
    if (world <= 5 && level >= last) return {world + 1, 1};
    return {world, std::min(level + 1, last)};
}

int durationOf(const fs::path& map) {
    auto parsed = engine::parseTmxFile(map.string());
    if (!parsed) return 0;
    const auto* group = parsed.map->objectGroup("objects");
    if (!group) return 0;
    for (const auto& o : group->objects)
        if (o.name == "numstars") return engine::valueOrEmpty(o.properties, "duration").asInt();
    return 0;
}

class Solution : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(Solution, FinishesTheLevelAndStoresItsResults) {
    const std::string name = GetParam();
    const fs::path map = mapFor(name), script = kSolutions / (name + ".txt");
    const auto id = levels::levelIdForFile(map.string());
    ASSERT_TRUE(id.valid()) << name;
    ASSERT_TRUE(fs::exists(map)) << map;
    const int duration = durationOf(map);
    ASSERT_GT(duration, 0) << map;
    const auto expected = expectations(script);
    ASSERT_FALSE(expected.empty()) << script << " has no \"# expect\" line";

    TempDir data;
    // The level is the highest one unlocked, so finishing it unlocks the next.
    const int rc = levels::runProgram(
        testsupport::programWords(
            kProgram,
            {"--headless", "--no-jvm", "--data", data.path.string(), "--res", kRoot.string(), "--level",
             std::to_string(id.world) + "-" + std::to_string(id.level), "--store-set",
             "theme=" + std::to_string(id.world), "--store-set", "level=" + std::to_string(id.level),
             "--input", script.string(), "--frames", std::to_string((duration + 60) * 60)}),
        (data.path / "replay.log").string());
    ASSERT_EQ(rc, 0) << "replay log: " << (data.path / "replay.log");
    auto store = dumpStore(data.path);

    EXPECT_EQ(store[levels::levelKey("flaglvl", id)], "1");
    for (const auto& [key, value] : expected) EXPECT_EQ(store[key], value) << key;
    const int used = std::atoi(store[levels::levelKey("timelvl", id)].c_str());
    EXPECT_GE(5 * (duration - used), duration) << used << " of " << duration << " seconds used";
    const auto [theme, level] = unlockedAfter(id.world, id.level);
    EXPECT_EQ(store["theme"], std::to_string(theme));
    EXPECT_EQ(store["level"], std::to_string(level));
    if (isThreeStar(name)) {
        // The level selection's rule, in its own precision: obtained / maximum above 0.9.
        const float obtained = float(std::atoi(store[levels::levelKey("obtnxplvl", id)].c_str()));
        const float total = float(std::atoi(store[levels::levelKey("txplvl", id)].c_str()));
        EXPECT_GT(double(obtained / total), 0.9) << obtained << " of " << total;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Solution, testing::ValuesIn(solutionNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Every shipped map has its finish solution and its three-star one.
TEST(Solutions, EveryLevelHasItsSolutions) {
    std::set<std::string> names;
    for (const auto& n : solutionNames()) names.insert(n);
    int maps = 0;
    for (const auto& dir : {kRoot / "gfx", kRoot / "gfx" / "snow"}) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const auto id = levels::levelIdForFile(e.path().string());
            if (e.path().extension() != ".tmx" || !id.valid()) continue;
            ++maps;
            const std::string stem = e.path().stem().string();
            EXPECT_TRUE(names.count(stem)) << stem << " has no finish solution";
            EXPECT_TRUE(names.count(stem + kThreeStar)) << stem << " has no three-star solution";
        }
    }
    EXPECT_EQ(maps, 104);
}

// The checker's replay: a level whose clock is too tight for its solution, and a script that stops
// short, are both faults. The map is level 11 with a clock of 20 s, in a resource root of links.
TEST(SolutionCheck, NamesAShortMarginAndAnUnfinishedLevel) {
    TempDir tmp;
    const fs::path res = tmp.path / "res";
    fs::create_directories(res / "gfx");
    for (const auto& e : fs::directory_iterator(kRoot))
        if (e.path().filename() != "gfx") fs::create_symlink(e.path(), res / e.path().filename());
    for (const auto& e : fs::directory_iterator(kRoot / "gfx"))
        if (e.path().filename() != "level11.tmx")
            fs::create_symlink(e.path(), res / "gfx" / e.path().filename());
    std::ifstream in(kRoot / "gfx" / "level11.tmx");
    std::stringstream text;
    text << in.rdbuf();
    std::string map = text.str();
    const std::string from = "name=\"duration\" type=\"int\" value=\"";
    const auto at = map.find(from);
    ASSERT_NE(at, std::string::npos);
    const auto end = map.find('"', at + from.size());
    map.replace(at + from.size(), end - at - from.size(), "20");
    std::ofstream(res / "gfx" / "level11.tmx") << map;
    auto parsed = engine::parseTmxFile((res / "gfx" / "level11.tmx").string());
    ASSERT_TRUE(parsed) << parsed.error;

    levels::SolutionOptions o;
    o.launcher = testsupport::emulatorWords();
    o.pemko = kProgram;
    o.resources = res.string();
    o.script = (kSolutions / "level11.txt").string();
    fs::create_directories(tmp.path / "a");
    o.workDir = (tmp.path / "a").string();
    EXPECT_NE(levels::checkSolution(*parsed.map, {1, 1}, o).find("less than a fifth"), std::string::npos);

    const fs::path shortScript = tmp.path / "short.txt";
    std::ofstream(shortScript) << "2 key down Right\n300 quit\n";
    o.script = shortScript.string();
    fs::create_directories(tmp.path / "b");
    o.workDir = (tmp.path / "b").string();
    EXPECT_NE(levels::checkSolution(*parsed.map, {1, 1}, o).find("no longer finishes the level"),
              std::string::npos);
}
