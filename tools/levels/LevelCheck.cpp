/*
 * Judges a game level in two independent ways: checkMap inspects the loaded map and returns its
 * faults as texts, while checkSolution replays an input script in the game program and judges the
 * store it leaves behind. The map checks ask their questions through MapView, which turns
 * LevelData's vector positions into whole tiles. The replay goes through runProgram twice with the
 * same work directory, first to play and then to dump the store, so that order must stay. An empty
 * list or an empty string means that nothing was found.
 */
#include "tools/levels/LevelCheck.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/gameData.h"
#include "engine/base/Utf8.h"
#include "game/LevelData.h"

// POSIX leaves it to the program to declare this; runProgram hands it on so that children inherit
// the environment.
extern char** environ;

namespace levels {
namespace {

using engine::TmxMap;
using engine::TmxObject;
using engine::TmxTileLayer;

// The attribute lets the compiler check the arguments against the format, so a std::string has to
// be passed through c_str().
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // A result holds at most 511 characters; vsnprintf cuts longer text and still ends it with a
    // null.
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// A tile (column, row from the top) as the level data finds it.
struct Tile {
    int column = 0;
    int row = 0;
};

// The casts cut towards zero, so -0.5 becomes 0 and not -1.
Tile tileOf(const engine::Vec2& t) {
    return {int(t.x), int(t.y)};
}

engine::Vec2 at(const Tile& t) {
    return engine::Vec2(float(t.column), float(t.row));
}

// The level data, with the checker's questions on it.
class MapView {
public:
    // Only a reference is kept, so the LevelData must outlive the view.
    explicit MapView(const LevelData& level) : level_(level) {}

    float tileW() const { return level_.tileW; }
    bool inside(const Tile& t) const { return level_.inside(at(t)); }
    // The signs are tested before the conversion because tileOf would turn a small negative
    // fraction into tile 0.
    bool inside(float x, float y) const {
        return x >= 0 && y >= 0 && inside(tileOf(level_.tileAt(engine::Vec2(x, y))));
    }
    Tile objectTile(const TmxObject& o) const { return tileOf(level_.objectTile(engine::Vec2(o.x, o.y))); }

    // The mark may combine several bits; one of them on the tile is enough.
    bool mark(const Tile& t, uint32_t mark) const { return (level_.marksAt(at(t)) & mark) != 0; }
    // Hidden platforms count as solid too, so an object placed in one is reported.
    bool solid(const Tile& t) const { return mark(t, markPlatform | markHidden); }

    int countMarks(uint32_t mark) const { return level_.countMarked(mark); }

private:
    const LevelData& level_;
};

std::string where(const Tile& t) {
    return format("tile (%d, %d)", t.column, t.row);
}

// The objects of a series by number; names that are the prefix and a number only.
std::map<int, std::vector<const TmxObject*>> seriesObjects(const engine::TmxObjectGroup& group,
                                                           const char* prefix) {
    // The ordered map matters: checkMap finds gaps by walking the numbers upwards. Each number
    // keeps a list so that duplicate names stay visible.
    std::map<int, std::vector<const TmxObject*>> out;
    const size_t len = std::strlen(prefix);
    for (const auto& o : group.objects) {
        // A name equal to the bare prefix is dropped here, so digits is never empty when its first
        // character is read below.
        if (o.name.size() <= len || o.name.compare(0, len, prefix) != 0) continue;
        const std::string digits = o.name.substr(len);
        // For a prefix "p", the name "p7" is taken, while "p07", "p0" and "p7b" are left out.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') continue;
        // Six digits at most keep std::stoi within the range of int.
        if (digits.size() > 6) continue;
        // The pointers lead into the group's own objects, so the map must stay alive and unchanged
        // while they are used.
        out[std::stoi(digits)].push_back(&o);
    }
    return out;
}

std::string objectWhere(const MapView& view, const TmxObject& o) {
    return format("object \"%s\" at %s", o.name.c_str(), where(view.objectTile(o)).c_str());
}

}  // namespace

// World and level are read from the digits: "level312.tmx" gives world 3, level 12, and
// "snowlevel112.tmx" gives world 4, level 12. World 4 is accepted only under the snow name, so
// "level41.tmx" yields the default id, as does a name that fits neither pattern. The
// start-or-slash group keeps the plain pattern from matching the tail of a snow name.
LevelId levelIdForFile(const std::string& path) {
    static const std::regex snow(R"((^|/)snowlevel1([1-9][0-9]?)\.tmx$)");
    static const std::regex plain(R"((^|/)level([1-9])([1-9][0-9]?)\.tmx$)");
    std::smatch m;
    if (std::regex_search(path, m, snow)) return {4, std::stoi(m[2])};
    if (std::regex_search(path, m, plain) && m[2] != "4") return {std::stoi(m[2]), std::stoi(m[3])};
    return {};
}

std::string levelKey(const std::string& prefix, const LevelId& id) {
    return gameData::levelKey(prefix, id.world, id.level);
}

// Faults are collected rather than stopping at the first, so one run shows them together. Only a
// missing tile size or object group ends the check early, because the later steps depend on them.
std::vector<std::string> checkMap(const TmxMap& map) {
    std::vector<std::string> faults;
    const LevelData level(map);
    const MapView view(level);
    const TmxTileLayer* fg = level.foreground;
    const TmxTileLayer* meta = level.meta;
    const engine::TmxObjectGroup* objects = level.objects;
    if (!fg) faults.push_back("no tile layer \"foreground\"");
    if (!meta) faults.push_back("no tile layer \"meta\": the level has no marks");
    if (!objects) faults.push_back("no object group \"objects\": the level screen cannot build this level");
    if (map.tileWidth <= 0 || map.tileHeight <= 0) {
        faults.push_back("the map has no tile size");
        return faults;
    }
    // The fault is already recorded above; the series check below dereferences the group.
    if (!objects) return faults;

    // The level's figures.
    if (!level.figures) {
        faults.push_back("no object \"numstars\": the level has no star count, no time and no coins");
    } else {
        const int count = level.starsTotal;
        const int coins = level.coinsTotal;
        const int duration = level.duration;
        const int stars = view.countMarks(markStar), coinTiles = view.countMarks(markCoin);
        if (count != stars)
            faults.push_back(
                format("object \"numstars\": \"count\" is %d but the map has %d star tiles", count, stars));
        if (coins != coinTiles)
            faults.push_back(format("object \"numstars\": \"coins\" is %d but the map has %d coin tiles",
                                    coins, coinTiles));
        if (duration <= 0)
            faults.push_back(
                format("object \"numstars\": \"duration\" is %d; the level needs time to play", duration));
        // Needed beside the comparison above, which is satisfied when the count and the star tiles
        // are both 0.
        if (stars == 0) faults.push_back("the map has no star tile: the level can never be finished");
    }

    const TmxObject* start = level.start;
    if (!start) faults.push_back("no object \"start\"");

    // Numbered series: the level screen stops at the first missing number.
    for (const auto& s : kObjectSeries) {
        auto all = seriesObjects(*objects, s.prefix);
        int expected = 1;
        for (const auto& [n, list] : all) {
            if (list.size() > 1)
                faults.push_back(format("%d objects are named \"%s%d\"; the level screen reads one",
                                        int(list.size()), s.prefix, n));
            if (n > s.limit) {
                faults.push_back(
                    format("%s: the level screen reads at most %d of \"%s\"; this one is ignored",
                           objectWhere(view, *list.front()).c_str(), s.limit, s.prefix));
            } else if (n != expected) {
                faults.push_back(format("%s: \"%s%d\" is missing, so the level screen stops before this one",
                                        objectWhere(view, *list.front()).c_str(), s.prefix, expected));
            }
            // Counting goes on from the number found, so one gap gives one fault: with 1, 2, 4, 5
            // the missing 3 is reported at 4, and 5 passes.
            expected = n + 1;
        }
    }

    // Objects inside solid tiles or outside the map.
    std::vector<const TmxObject*> placed;
    // Birds are not put in this list; they are tested further down by a point half a tile away
    // from their position.
    if (start) placed.push_back(start);
    for (const auto& o : level.checkPoints) placed.push_back(o.object);
    for (const auto& o : level.enemies) placed.push_back(o.object);
    for (const auto* o : placed) {
        const Tile t = view.objectTile(*o);
        if (!view.inside(t))
            faults.push_back(format("%s: outside the map", objectWhere(view, *o).c_str()));
        else if (view.solid(t))
            faults.push_back(format("%s: inside a solid tile", objectWhere(view, *o).c_str()));
    }

    // Enemies walk their run of "enemy" tiles.
    for (const auto& enemy : level.enemies) {
        const TmxObject* o = enemy.object;
        const Tile t = view.objectTile(*o);
        const EnemyPath path = level.enemyPath(enemy);
        // A run on one side is enough: left 0 and right 3 passes, 0 and 0 does not.
        if (!view.mark(t, markEnemy) || path.left + path.right == 0)
            faults.push_back(format(
                "%s: no enemy path under it (%s)", objectWhere(view, *o).c_str(),
                view.mark(t, markEnemy) ? "no \"enemy\" tile beside it" : "its tile has no \"enemy\" mark"));
    }

    // Birds fly over their column of swing tiles; a carrying bird (type 2) also over the row to its right.
    for (const auto& bird : level.birds) {
        const TmxObject* o = bird.object;
        // With tiles of 64 by 64, an object at (128, 64) is tested at (160, 96), clear of the tile
        // borders.
        const float px = o->x + view.tileW() / 2, py = o->y + level.tileH / 2;
        const BirdFlight flight = level.birdFlight(bird);
        const int range = flight.below + flight.above, reach = flight.reach;
        if (!view.inside(px, py)) {
            faults.push_back(format("%s: outside the map", objectWhere(view, *o).c_str()));
            // A bird outside the map gets this one fault; its range and type are not examined.
            continue;
        }
        if (range == 0)
            faults.push_back(format("%s: a bird with no range (no \"swing\" tile above or below it)",
                                    objectWhere(view, *o).c_str()));
        // The level screen reads the bird's type from the object's type (Tiled's "type"/"class"); a
        // custom property of that name counts only when the object has no type of its own.
        const std::string typeProperty = engine::valueOrEmpty(o->properties, "type").asString();
        // Reported only when both types are set and differ; a property that agrees or stands alone
        // is accepted.
        if (!typeProperty.empty() && !o->type.empty() && typeProperty != o->type)
            faults.push_back(
                format("%s: a \"type\" property of %s, but the level screen reads the object's own type "
                       "(\"%s\")",
                       objectWhere(view, *o).c_str(), typeProperty.c_str(), o->type.c_str()));
        const std::string birdType = o->type.empty() ? typeProperty : o->type;
        if (birdType == "2" && reach == 0)
            faults.push_back(
                format("%s: a carrying bird (type 2) with no \"swing\" tile to its right: it carries "
                       "nowhere",
                       objectWhere(view, *o).c_str()));
    }

    // Messages: each needs its text, and a sign the hero can stand on.
    for (const auto& message : level.messages) {
        const TmxObject* o = message.object;
        const std::string text = message.value("txt").asString();
        if (text.empty()) faults.push_back(format("%s: no \"txt\"", objectWhere(view, *o).c_str()));
        // The limit is in characters, so the UTF-8 text is measured with utf8Length and not by its
        // bytes. An empty text gets only the fault above.
        if (engine::utf8Length(text) > kMaxSignTextChars)
            faults.push_back(format("%s: a \"txt\" of %zu characters; a sign shows at most %zu",
                                    objectWhere(view, *o).c_str(), engine::utf8Length(text),
                                    kMaxSignTextChars));
        if (!view.mark(view.objectTile(*o), markMessage))
            faults.push_back(format("%s: its tile has no \"msg\" mark, so the message is never offered there",
                                    objectWhere(view, *o).c_str()));
    }
    return faults;
}

// Runs a program to its end with its output in a file, and returns its exit status, or -1 if it
// could not be started or waited for, or was ended by a signal. The first argument must be a path,
// since posix_spawn does not search PATH.
int runProgram(const std::vector<std::string>& args, const std::string& outputFile) {
    // The pointers borrow the strings in args, which outlive the call; the cast only satisfies the
    // signature of posix_spawn.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of descriptor 1: file actions run in the order added, and an earlier
    // copy would send errors to the parent's output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A child that reads its input meets the end of file at once instead of waiting on the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait while the child still runs, so only other errors give
        // up.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the reason for the first failed step, or an empty string when the solution holds. The
// cheap preconditions come first, so no process is started for a level that cannot be replayed.
std::string checkSolution(const TmxMap& map, const LevelId& id, const SolutionOptions& options) {
    const int duration = LevelData(map).duration;
    if (!id.valid()) return "the file name names no level (levelWL.tmx or snow/snowlevel1L.tmx)";
    if (access(options.script.c_str(), R_OK) != 0) return "no solution script " + options.script;
    if (duration <= 0) return "no duration to replay the solution against";

    // Bounded: the level's time and a minute for start-up and the dialogs, at 60 frames a second.
    const std::string frames = std::to_string((duration + 60) * 60);
    const std::string level = format("%d-%d", id.world, id.level);
    const std::string log = options.workDir + "/replay.log";
    // Both inserts go to the front, so the order becomes launcher, program, arguments; with an
    // empty launcher the program comes first.
    const auto command = [&](std::vector<std::string> args) {
        args.insert(args.begin(), options.pemko);
        args.insert(args.begin(), options.launcher.begin(), options.launcher.end());
        return args;
    };
    const int rc =
        runProgram(command({"--headless", "--no-jvm", "--res", options.resources, "--data", options.workDir,
                            "--level", level, "--input", options.script, "--frames", frames}),
                   log);
    if (rc != 0)
        return format("the replay of %s ended with status %d (log: %s)", options.script.c_str(), rc,
                      log.c_str());
    const std::string dump = options.workDir + "/store.txt";
    // The program prints its own store, so the checker needs to know only the key=value lines and
    // not how the store is kept.
    if (runProgram(command({"--no-jvm", "--data", options.workDir, "--dump-store"}), dump) != 0)
        return "cannot read the store after the replay (" + dump + ")";
    std::map<std::string, std::string> store;
    std::ifstream in(dump);
    for (std::string line; std::getline(in, line);) {
        // Splitting at the first "=" keeps later ones in the value. Lines without one, such as log
        // output sharing the file, are skipped.
        const auto eq = line.find('=');
        if (eq != std::string::npos) store[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // A key absent from the dump reads as an empty string, so a level that was never finished
    // fails the test below.
    const std::string flag = store[levelKey("flaglvl", id)];
    if (flag != "1" && flag != "true")
        return format("the solution %s no longer finishes the level (%s is \"%s\")", options.script.c_str(),
                      levelKey("flaglvl", id).c_str(), flag.c_str());
    const int used = std::atoi(store[levelKey("timelvl", id)].c_str());
    // Whole-number form of "less than a fifth left": of 100 seconds, 80 used gives 5 * 20 = 100
    // and passes, 81 used gives 95 and fails.
    if (5 * (duration - used) < duration)
        return format("the solution %s finishes with %d of %d seconds left, less than a fifth",
                      options.script.c_str(), duration - used, duration);
    if (options.threeStar) {
        const int obtained = std::atoi(store[levelKey("obtnxplvl", id)].c_str());
        const int total = std::atoi(store[levelKey("txplvl", id)].c_str());
        // The total is tested first so that nothing is divided by zero. The bound is strict: 90 of
        // 100 fails and 91 passes.
        if (!(total > 0 && double(float(obtained) / float(total)) > 0.9))
            return format("the three-star solution %s earns %d of the maximum %d, not above 0.9 of it",
                          options.script.c_str(), obtained, total);
    }
    return "";
}

}  // namespace levels
