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

extern char** environ;

namespace levels {
namespace {

using engine::TmxMap;
using engine::TmxObject;
using engine::TmxTileLayer;

// The numbered series the level screen reads, and how far it reads each.
struct Series {
    const char* prefix;
    int limit;
};
constexpr Series kSeries[] = {{"enemypos", 69}, {"msg", 49}, {"checkpt", 49}, {"dragon", 49}};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

struct Tile {
    int column = 0;
    int row = 0;
};

class MapView {
public:
    explicit MapView(const TmxMap& map) : map_(map), meta_(map.layer("meta")) {}

    float tileW() const { return float(map_.tileWidth); }
    float tileH() const { return float(map_.tileHeight); }

    // The tile of a level point, as the level screen's tile queries find it.
    Tile tileAt(float x, float y) const {
        return {int(x / tileW()), int((float(map_.pixelHeight()) - y) / tileH())};
    }
    bool inside(const Tile& t) const { return t.column >= 0 && t.column < map_.width && t.row >= 0 && t.row < map_.height; }
    bool inside(float x, float y) const { return x >= 0 && y >= 0 && inside(tileAt(x, y)); }

    // The tile an object stands for (the level screen's tile-centre rule).
    Tile objectTile(const TmxObject& o) const {
        return {int((o.x + tileW() / 2) / tileW()),
                int((float(map_.pixelHeight()) - (o.y + tileH() / 2)) / tileH())};
    }
    // The centre of that tile in level coordinates.
    void tileCentre(const Tile& t, float& x, float& y) const {
        x = float(t.column) * tileW() + tileW() / 2;
        y = float(map_.height - t.row) * tileH() - tileH() + tileH() / 2;
    }

    bool mark(const Tile& t, const char* name) const {
        if (!meta_ || !inside(t)) return false;
        const engine::ValueMap* props = map_.tileProperties(engine::tmxTileNumber(meta_->gidAt(t.column, t.row)));
        return props && engine::valueOrEmpty(*props, name).asString() == "true";
    }
    bool markAt(float x, float y, const char* name) const { return inside(x, y) && mark(tileAt(x, y), name); }
    bool solid(const Tile& t) const { return mark(t, "platform") || mark(t, "hidden"); }
    bool swing(float x, float y) const { return markAt(x, y, "swing") || markAt(x, y, "dragon"); }

    int countMarks(const char* name) const {
        int n = 0;
        for (int r = 0; r < map_.height; ++r)
            for (int c = 0; c < map_.width; ++c) n += mark({c, r}, name);
        return n;
    }

private:
    const TmxMap& map_;
    const TmxTileLayer* meta_;
};

std::string where(const Tile& t) {
    return format("tile (%d, %d)", t.column, t.row);
}

// The objects of a series by number; names that are the prefix and a number only.
std::map<int, std::vector<const TmxObject*>> seriesObjects(const engine::TmxObjectGroup& group, const char* prefix) {
    std::map<int, std::vector<const TmxObject*>> out;
    const size_t len = std::strlen(prefix);
    for (const auto& o : group.objects) {
        if (o.name.size() <= len || o.name.compare(0, len, prefix) != 0) continue;
        const std::string digits = o.name.substr(len);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') continue;
        if (digits.size() > 6) continue;
        out[std::stoi(digits)].push_back(&o);
    }
    return out;
}

// The objects the level screen reads of a series: 1, 2, ... up to the first missing number.
std::vector<const TmxObject*> readSeries(const engine::TmxObjectGroup& group, const Series& s) {
    std::vector<const TmxObject*> out;
    auto all = seriesObjects(group, s.prefix);
    for (int i = 1; i <= s.limit && all.count(i); ++i) out.push_back(all[i].front());
    return out;
}

const TmxObject* named(const engine::TmxObjectGroup& group, const std::string& name) {
    for (const auto& o : group.objects)
        if (o.name == name) return &o;
    return nullptr;
}

std::string objectWhere(const MapView& view, const TmxObject& o) {
    return format("object \"%s\" at %s", o.name.c_str(), where(view.objectTile(o)).c_str());
}

}  // namespace

LevelId levelIdForFile(const std::string& path) {
    static const std::regex snow(R"((^|/)snowlevel1([1-9][0-9]?)\.tmx$)");
    static const std::regex plain(R"((^|/)level([1-9])([1-9][0-9]?)\.tmx$)");
    std::smatch m;
    if (std::regex_search(path, m, snow)) return {4, std::stoi(m[2])};
    if (std::regex_search(path, m, plain) && m[2] != "4") return {std::stoi(m[2]), std::stoi(m[3])};
    return {};
}

std::string levelKey(const std::string& prefix, const LevelId& id) {
    return id.world == 1 ? format("%s%d", prefix.c_str(), id.level)
                         : format("%s%d%d", prefix.c_str(), id.world, id.level);
}

std::vector<std::string> checkMap(const TmxMap& map) {
    std::vector<std::string> faults;
    const MapView view(map);
    const TmxTileLayer* fg = map.layer("foreground");
    const TmxTileLayer* meta = map.layer("meta");
    const engine::TmxObjectGroup* objects = map.objectGroup("objects");
    if (!fg) faults.push_back("no tile layer \"foreground\"");
    if (!meta) faults.push_back("no tile layer \"meta\": the level has no marks");
    if (!objects) faults.push_back("no object group \"objects\": the level screen cannot build this level");
    if (map.tileWidth <= 0 || map.tileHeight <= 0) {
        faults.push_back("the map has no tile size");
        return faults;
    }
    if (!objects) return faults;

    // The level's figures.
    const TmxObject* numstars = named(*objects, "numstars");
    if (!numstars) {
        faults.push_back("no object \"numstars\": the level has no star count, no time and no coins");
    } else {
        const auto& p = numstars->properties;
        const int count = engine::valueOrEmpty(p, "count").asInt();
        const int coins = engine::valueOrEmpty(p, "coins").asInt();
        const int duration = engine::valueOrEmpty(p, "duration").asInt();
        const int stars = view.countMarks("star"), coinTiles = view.countMarks("collectible");
        if (count != stars)
            faults.push_back(format("object \"numstars\": \"count\" is %d but the map has %d star tiles", count, stars));
        if (coins != coinTiles)
            faults.push_back(format("object \"numstars\": \"coins\" is %d but the map has %d coin tiles", coins, coinTiles));
        if (duration <= 0)
            faults.push_back(format("object \"numstars\": \"duration\" is %d; the level needs time to play", duration));
        if (stars == 0) faults.push_back("the map has no star tile: the level can never be finished");
    }

    const TmxObject* start = named(*objects, "start");
    if (!start) faults.push_back("no object \"start\"");

    // Numbered series: the level screen stops at the first missing number.
    for (const auto& s : kSeries) {
        auto all = seriesObjects(*objects, s.prefix);
        int expected = 1;
        for (const auto& [n, list] : all) {
            if (list.size() > 1)
                faults.push_back(format("%d objects are named \"%s%d\"; the level screen reads one", int(list.size()),
                                        s.prefix, n));
            if (n > s.limit) {
                faults.push_back(format("%s: the level screen reads at most %d of \"%s\"; this one is ignored",
                                        objectWhere(view, *list.front()).c_str(), s.limit, s.prefix));
            } else if (n != expected) {
                faults.push_back(format("%s: \"%s%d\" is missing, so the level screen stops before this one",
                                        objectWhere(view, *list.front()).c_str(), s.prefix, expected));
            }
            expected = n + 1;
        }
    }

    // Objects inside solid tiles or outside the map.
    std::vector<const TmxObject*> placed;
    if (start) placed.push_back(start);
    for (const auto* o : readSeries(*objects, kSeries[2])) placed.push_back(o);
    const auto enemies = readSeries(*objects, kSeries[0]);
    for (const auto* o : enemies) placed.push_back(o);
    for (const auto* o : placed) {
        const Tile t = view.objectTile(*o);
        if (!view.inside(t))
            faults.push_back(format("%s: outside the map", objectWhere(view, *o).c_str()));
        else if (view.solid(t))
            faults.push_back(format("%s: inside a solid tile", objectWhere(view, *o).c_str()));
    }

    // Enemies walk their run of "enemy" tiles.
    for (const auto* o : enemies) {
        const Tile t = view.objectTile(*o);
        float x, y;
        view.tileCentre(t, x, y);
        y -= 8;
        int run = 0;
        for (int k = 1; view.markAt(x - float(k) * view.tileW(), y, "enemy"); ++k) ++run;
        for (int k = 1; view.markAt(x + float(k) * view.tileW(), y, "enemy"); ++k) ++run;
        if (!view.mark(t, "enemy") || run == 0)
            faults.push_back(format("%s: no enemy path under it (%s)", objectWhere(view, *o).c_str(),
                                    view.mark(t, "enemy") ? "no \"enemy\" tile beside it" : "its tile has no \"enemy\" mark"));
    }

    // Birds fly over their column of swing tiles; a carrying bird (type 2) also over the row to its right.
    for (const auto* o : readSeries(*objects, kSeries[3])) {
        const float px = o->x + view.tileW() / 2, py = o->y + view.tileH() / 2;
        int range = 0, reach = 0;
        for (int k = 1; view.swing(px, py - float(k) * view.tileW()); ++k) ++range;
        for (int k = 1; view.swing(px, py + float(k) * view.tileW()); ++k) ++range;
        for (int k = 1; view.swing(px + float(k) * view.tileW(), py); ++k) ++reach;
        if (!view.inside(px, py)) {
            faults.push_back(format("%s: outside the map", objectWhere(view, *o).c_str()));
            continue;
        }
        if (range == 0)
            faults.push_back(format("%s: a bird with no range (no \"swing\" tile above or below it)",
                                    objectWhere(view, *o).c_str()));
        // The level screen reads the bird's type from the object's type (Tiled's "type"/"class"); a
        // custom property of that name counts only when the object has no type of its own.
        const std::string typeProperty = engine::valueOrEmpty(o->properties, "type").asString();
        if (!typeProperty.empty() && !o->type.empty() && typeProperty != o->type)
            faults.push_back(format("%s: a \"type\" property of %s, but the level screen reads the object's own type "
                                    "(\"%s\")", objectWhere(view, *o).c_str(), typeProperty.c_str(), o->type.c_str()));
        const std::string birdType = o->type.empty() ? typeProperty : o->type;
        if (birdType == "2" && reach == 0)
            faults.push_back(format("%s: a carrying bird (type 2) with no \"swing\" tile to its right: it carries "
                                    "nowhere", objectWhere(view, *o).c_str()));
    }

    // Messages: each needs its text, and a sign the hero can stand on.
    for (const auto* o : readSeries(*objects, kSeries[1])) {
        if (engine::valueOrEmpty(o->properties, "txt").asString().empty())
            faults.push_back(format("%s: no \"txt\"", objectWhere(view, *o).c_str()));
        if (!view.mark(view.objectTile(*o), "msg"))
            faults.push_back(format("%s: its tile has no \"msg\" mark, so the message is never offered there",
                                    objectWhere(view, *o).c_str()));
    }
    return faults;
}

int runProgram(const std::vector<std::string>& args, const std::string& outputFile) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string checkSolution(const TmxMap& map, const LevelId& id, const SolutionOptions& options) {
    const engine::TmxObjectGroup* objects = map.objectGroup("objects");
    const TmxObject* numstars = objects ? named(*objects, "numstars") : nullptr;
    const int duration = numstars ? engine::valueOrEmpty(numstars->properties, "duration").asInt() : 0;
    if (!id.valid()) return "the file name names no level (levelWL.tmx or snow/snowlevel1L.tmx)";
    if (access(options.script.c_str(), R_OK) != 0) return "no solution script " + options.script;
    if (duration <= 0) return "no duration to replay the solution against";

    // Bounded: the level's time and a minute for start-up and the dialogs, at 60 frames a second.
    const std::string frames = std::to_string((duration + 60) * 60);
    const std::string level = format("%d-%d", id.world, id.level);
    const std::string log = options.workDir + "/replay.log";
    const int rc = runProgram({options.pemko, "--headless", "--no-jvm", "--res", options.resources, "--data",
                               options.workDir, "--level", level, "--input", options.script, "--frames", frames},
                              log);
    if (rc != 0) return format("the replay of %s ended with status %d (log: %s)", options.script.c_str(), rc, log.c_str());
    const std::string dump = options.workDir + "/store.txt";
    if (runProgram({options.pemko, "--no-jvm", "--data", options.workDir, "--dump-store"}, dump) != 0)
        return "cannot read the store after the replay (" + dump + ")";
    std::map<std::string, std::string> store;
    std::ifstream in(dump);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) store[line.substr(0, eq)] = line.substr(eq + 1);
    }
    const std::string flag = store[levelKey("flaglvl", id)];
    if (flag != "1" && flag != "true")
        return format("the solution %s no longer finishes the level (%s is \"%s\")", options.script.c_str(),
                      levelKey("flaglvl", id).c_str(), flag.c_str());
    const int used = std::atoi(store[levelKey("timelvl", id)].c_str());
    if (5 * (duration - used) < duration)
        return format("the solution %s finishes with %d of %d seconds left, less than a fifth", options.script.c_str(),
                      duration - used, duration);
    if (options.threeStar) {
        const int obtained = std::atoi(store[levelKey("obtnxplvl", id)].c_str());
        const int total = std::atoi(store[levelKey("txplvl", id)].c_str());
        if (!(total > 0 && double(float(obtained) / float(total)) > 0.9))
            return format("the three-star solution %s earns %d of the maximum %d, not above 0.9 of it",
                          options.script.c_str(), obtained, total);
    }
    return "";
}

}  // namespace levels
