#include "host/desktop/Program.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "engine/audio/AudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Director.h"
#include "engine/store/SettingsStore.h"
#include "entry/AppEntry.h"
#include "host/desktop/HeadlessAudio.h"
#include "host/desktop/InputRecorder.h"
#include "host/desktop/InputScript.h"
#include "host/desktop/Options.h"
#include "host/jvm/JavaHost.h"

#ifndef PEMKO_DEFAULT_RES_ROOT
#define PEMKO_DEFAULT_RES_ROOT ""
#endif
#ifndef PEMKO_DEFAULT_HOST_JAR
#define PEMKO_DEFAULT_HOST_JAR ""
#endif
#ifndef PEMKO_DEFAULT_HOST_CLASSES
#define PEMKO_DEFAULT_HOST_CLASSES ""
#endif

namespace desktop {
namespace {

const char* const kTag = "Desktop";
const char* const kStoreFile = "settings.txt";
const char* const kLockFile = "pemko.lock";

// A headless run takes nothing from its surroundings: without --seed and --clock it starts from these,
// so two runs with the same arguments are the same run. 1767225600 is 2026-01-01 00:00:00 UTC.
constexpr uint32_t kHeadlessSeed = 1;
constexpr double kHeadlessClock = 1767225600.0;

// Ctrl-C or a polite kill ends the run between frames, so the settings are made durable as at any end.
std::atomic<bool> stopRequested{false};

void requestStop(int) {
    stopRequested = true;
}

// Installed first thing, so that a signal during start-up ends the run the same way (the Java VM
// runs with -Xrs and leaves them to us). SIGHUP, the terminal closing, too.
void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

// One copy of the game per data folder: a second one would save over the first one's progress. The
// lock is an flock on DATA/pemko.lock, held until the process ends; the file holds the holder's id.
// Returns the empty text, or why the folder cannot be had.
std::string lockDataFolder(const std::string& folder) {
    const std::string path = engine::FileUtils::joinPath(folder, kLockFile);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return "cannot open its lock file " + path + ": " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // The holder writes its id right after taking the lock: give it a moment.
        char holder[32] = {};
        ssize_t n = 0;
        for (int tries = 0; tries < 20 && (n = ::pread(fd, holder, sizeof holder - 1, 0)) <= 0; ++tries)
            ::usleep(5000);
        ::close(fd);
        if (error != EWOULDBLOCK) return "cannot lock " + path + ": " + std::strerror(error);
        std::string pid = n > 0 ? std::string(holder, static_cast<size_t>(n)) : std::string();
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        return "it is in use by another copy of the game" +
               (pid.empty() ? std::string() : " (process " + pid + ")") +
               "; close that one first, or name another folder with --data";
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::pwrite(fd, pid.data(), pid.size(), 0) < 0 || ::ftruncate(fd, static_cast<off_t>(pid.size())) != 0) {
        // The lock holds without the id; only the message of a second copy lacks it.
    }
    return std::string();  // the descriptor stays open: the lock lasts as long as the process
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "pemko: %s\nTry 'pemko --help' for the options.\n", message.c_str());
    return kExitUsage;
}

int failure(const std::string& message) {
    PK_LOGE(kTag, "%s", message.c_str());
    return kExitFailure;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    return path;
}

// An installed game keeps its files beside the program: BIN/pemko reads BIN/../share/pemko/, so the
// package's files work wherever they are unpacked. When that folder is there, everything comes from it;
// else (a program in the build tree) from the build. Empty when it is not there.
const std::string& installedFolder() {
    static const std::string folder = [] {
        char self[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return std::string();
        std::string path(self, static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return std::string();
        path.resize(slash);
        path += "/../share/pemko";
        return isFolder(path) ? absolutePath(path) : std::string();
    }();
    return folder;
}

// NAME in the installed folder, or the build's own copy BUILT.
std::string installedOr(const char* name, const char* built) {
    return installedFolder().empty() ? std::string(built) : installedFolder() + "/" + name;
}

// mkdir -p; on failure WHY says which folder and what went wrong.
bool makeFolders(const std::string& path, std::string& why) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        start = slash + 1;
        if (partial.empty() || isFolder(partial)) continue;
        // The player's data is private: new folders are the player's alone.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
        if (!isFolder(partial)) {
            why = partial + " is not a folder";
            return false;
        }
    }
    return true;
}

// Prepares the data folder; the empty text on success, else what is wrong with it.
// A run that only reads (--dump-store alone) needs a folder it can read, not one it can write.
std::string prepareDataFolder(const std::string& folder, bool readOnly) {
    std::string why;
    if (!makeFolders(folder, why)) return why;
    if (::access(folder.c_str(), readOnly ? R_OK | X_OK : R_OK | W_OK | X_OK) != 0)
        return (readOnly ? "cannot read " : "cannot write in ") + folder + ": " + std::strerror(errno);
    return std::string();
}

// A script's event goes the way the window's own input goes, so a replay delivers what a window run
// delivered.
void deliver(const ScriptEvent& event, engine::Platform& platform) {
    if (event.kind == ScriptEvent::Kind::Quit)
        engine::Director::getInstance()->end();
    else
        platform.deliver(toInputEvent(event));
}

// The first lines of a recording: when it was made and the command that replays it.
std::string recordingHeader(const Options& options, uint32_t seed, double clock) {
    // Seventeen digits give back the same double: a --clock with a fraction replays exactly too.
    char clockText[32];
    std::snprintf(clockText, sizeof clockText, "%.17g", clock);
    std::string replay = "pemko --headless --seed " + std::to_string(seed) + " --clock " + clockText;
    if (options.level)
        replay +=
            " --level " + std::to_string(options.level->first) + "-" + std::to_string(options.level->second);
    if (!options.resDir.empty()) replay += " --res " + shellQuoted(options.resDir);
    if (options.noJvm) replay += " --no-jvm";
    for (const auto& [name, value] : options.hostSettings)
        replay += " --host " + shellQuoted(name + "=" + value);
    replay += " --input " + shellQuoted(options.recordFile);

    char when[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return std::string("# pemko recording, ") + when + ". It replays exactly, from the settings this run\n" +
           "# started with (a copy of its data folder, or --data of a fresh one for both runs), with:\n" +
           "# " + replay + "\n";
}

int dumpStore() {
    std::string out;
    for (const auto& [key, value] : engine::SettingsStore::getInstance().entries())
        out += dumpLine(key, value);
    errno = 0;
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    if (std::fflush(stdout) == 0 && written) return kExitOk;
    const int error = errno;
    std::fprintf(stderr, "pemko: cannot write the settings to standard output: %s\n",
                 error ? std::strerror(error) : "write error");
    return kExitFailure;
}

host::JavaHost::Options hostOptions(const std::string& classPath,
                                    const std::vector<std::pair<std::string, std::string>>& settings) {
    host::JavaHost::Options options;
    options.classPath = classPath;
    options.corePath = host::JavaHost::coreLibraryPath();
    options.hostSettings = settings;
    // The host is a few small classes: a small heap is made faster, and without the statistics file
    // in /tmp the VM has one file less to create at every start. Its little garbage and code need
    // neither the parallel collector nor the optimising compiler, whose threads and tables cost
    // some 4 MiB for nothing here.
    options.vmOptions = {"-Xmx128m", "-XX:-UsePerfData", "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1",
                         "-XX:ReservedCodeCacheSize=16m"};
    return options;
}

// The host's classes: the unpacked folder (read faster at start-up than the jar), else the jar.
std::string hostClassPath() {
    const std::string classes = installedOr("host-classes", PEMKO_DEFAULT_HOST_CLASSES);
    if (!classes.empty() && ::access((classes + "/com/zq/nw/DOZav.class").c_str(), R_OK) == 0) return classes;
    const std::string jar = installedOr("pemko-host.jar", PEMKO_DEFAULT_HOST_JAR);
    if (::access(jar.c_str(), R_OK) == 0) return jar;
    return std::string();
}

}  // namespace

std::string dumpLine(const std::string& key, const std::string& value) {
    auto escape = [](const std::string& text, std::string& out) {
        for (const char c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (u < 0x20 || u == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", u);
                out += hex;
            } else
                out += c;
        }
    };
    std::string line;
    escape(key, line);
    line += '=';
    escape(value, line);
    line += '\n';
    return line;
}

namespace {

// What a run is set up with, gathered phase by phase. A phase that ends the run gives its exit status;
// kGoOn lets the next one start.
constexpr int kGoOn = -1;

struct Run {
    InputScript script;
    std::string resRoot;
    std::string dataDir;
    std::string storeFile;
    uint32_t seed = 0;
    // A recorded run keeps the time of day as a headless run does (starting now, in whole seconds, and
    // advancing with the frames), so that its replay sees the same clock.
    bool recording = false;
    double recordClock = 0;
    int64_t framesRun = 0;
};

// Everything the arguments name is checked before anything starts: the input script and the resources.
int checkArguments(const Options& options, Run& run) {
    if (!options.inputFile.empty()) {
        run.script = loadInputScript(options.inputFile);
        if (!run.script.ok()) {
            std::fprintf(stderr, "%s\n", run.script.error.c_str());
            return kExitUsage;
        }
    }
    run.resRoot = options.resDir.empty() ? installedOr("resources", PEMKO_DEFAULT_RES_ROOT) : options.resDir;
    if (!isFolder(run.resRoot)) {
        if (!options.resDir.empty()) return usageError("--res " + options.resDir + ": not a folder");
        return failure("the built resources are missing at " + run.resRoot +
                       " (build the resources, or name a resource root with --res)");
    }
    run.resRoot = absolutePath(run.resRoot);
    return kGoOn;
}

// The player's data folder, locked for this run, and the settings store in it, with --store-set
// applied; --dump-store ends the run here.
int openPlayerData(const Options& options, Run& run) {
    run.dataDir = options.dataDir.empty() ? defaultDataFolder() : options.dataDir;
    if (run.dataDir.empty()) return failure("no data folder: HOME is not set (name one with --data)");
    // --dump-store on its own only reads, so it may look while the game runs, and in a folder it
    // cannot write.
    const bool readOnly = options.dumpStore && options.storeSets.empty();
    if (const std::string why = prepareDataFolder(run.dataDir, readOnly); !why.empty())
        return failure("the data folder " + run.dataDir + " cannot be used: " + why);
    run.dataDir = absolutePath(run.dataDir);
    PK_LOGI(kTag, "data folder %s", run.dataDir.c_str());
    PK_LOGI(kTag, "resources from %s", run.resRoot.c_str());

    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setResourceRoot(run.resRoot);
    files.setWritablePath(run.dataDir);

    if (!readOnly) {
        if (const std::string why = lockDataFolder(run.dataDir); !why.empty())
            return failure("the data folder " + run.dataDir + " cannot be used: " + why);
    }
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    run.storeFile = engine::FileUtils::joinPath(run.dataDir, kStoreFile);
    store.open(run.storeFile, readOnly ? engine::SettingsStore::OpenMode::ReadOnly
                                       : engine::SettingsStore::OpenMode::ReadWrite);
    if (!options.storeSets.empty()) {
        for (const auto& [key, value] : options.storeSets) store.setValueText(key, value);
        if (!store.sync()) return failure("cannot write the settings store " + run.storeFile);
    }
    if (options.dumpStore) return dumpStore();
    return kGoOn;
}

// The random seed, and the recording's file when the run records.
int startRandomAndRecording(const Options& options, Run& run, InputRecorder& recorder) {
    run.seed = options.seed       ? *options.seed
               : options.headless ? kHeadlessSeed
                                  : static_cast<uint32_t>(std::time(nullptr) ^ ::getpid());
    engine::seedRandom(run.seed);
    PK_LOGI(kTag, "random seed %u", static_cast<unsigned>(run.seed));

    run.recording = !options.recordFile.empty();
    run.recordClock = options.clock ? *options.clock : static_cast<double>(std::time(nullptr));
    if (run.recording) {
        if (!recorder.open(options.recordFile, recordingHeader(options, run.seed, run.recordClock)))
            return failure(recorder.error());
        PK_LOGI(kTag, "recording to %s (until the run ends: %s)", options.recordFile.c_str(),
                recorder.partFile().c_str());
    }
    return kGoOn;
}

// The Java host. Its files folder is the data folder unless the host's own settings say otherwise.
void startJavaHost(const Options& options, const Run& run, host::JavaHost& javaHost) {
    if (options.noJvm) {
        if (!options.hostSettings.empty())
            PK_LOGW(kTag, "--host settings have no effect with --no-jvm: every host call takes its default");
        PK_LOGI(kTag, "running without the Java host (--no-jvm)");
        return;
    }
    std::vector<std::pair<std::string, std::string>> hostSettings;
    bool fileDirGiven = false;
    for (const auto& setting : options.hostSettings) fileDirGiven |= setting.first == "getFileDir";
    if (!fileDirGiven) hostSettings.emplace_back("getFileDir", run.dataDir);
    hostSettings.insert(hostSettings.end(), options.hostSettings.begin(), options.hostSettings.end());
    const std::string classPath = hostClassPath();
    if (classPath.empty()) {
        PK_LOGW(kTag, "the host's classes are missing (%s): running without the Java host",
                installedOr("pemko-host.jar", PEMKO_DEFAULT_HOST_JAR).c_str());
    } else if (!javaHost.start(hostOptions(classPath, hostSettings))) {
        PK_LOGW(kTag, "running without the Java host: %s", javaHost.error().c_str());
    } else {
        PK_LOGI(kTag, "host classes from %s", classPath.c_str());
    }
}

// The core and the platform under it, with the clock the run starts from; null when the platform
// cannot be made.
std::unique_ptr<engine::Platform> startGame(const Options& options, const Run& run) {
    // Headless runs have no sound card to depend on: the audio engine keeps its state without a device.
    if (options.headless) engine::AudioEngine::setDeviceEnabled(false);
    pemko_app_init();

    engine::PlatformOptions platformOptions;
    platformOptions.headless = options.headless;
    std::unique_ptr<engine::Platform> platform = engine::Platform::create(platformOptions);
    if (!platform) return nullptr;

    engine::Director* director = engine::Director::getInstance();
    if (options.headless) {
        const double clock = options.clock ? *options.clock : kHeadlessClock;
        director->setTimeOfDay(clock);
        PK_LOGI(kTag, "headless: frame time %.6g s, clock starts at %.3f", options.dt, clock);
    } else if (run.recording) {
        director->setTimeOfDay(run.recordClock);
        PK_LOGI(kTag, "recording: frame time 1/60 s, clock starts at %.3f", run.recordClock);
    }
    return platform;
}

// A headless run hears its effects in game time, and writes them out with --audio-out.
int startSoundOutput(const Options& options, HeadlessAudio& headlessAudio) {
    if (!options.audioOutFile.empty()) {
        if (!headlessAudio.open(options.audioOutFile)) return failure(headlessAudio.error());
        PK_LOGI(kTag, "sound effects to %s", options.audioOutFile.c_str());
    }
    return kGoOn;
}

// Runs the frames: each starts with a stop request, the --level to open, the host's reports and the
// script's events, and ends with the sound and the recording. The loop's exit status.
int playFrames(const Options& options, Run& run, engine::Platform& platform, host::JavaHost& javaHost,
               HeadlessAudio& headlessAudio, InputRecorder& recorder) {
    engine::LoopOptions loop;
    loop.dt = static_cast<float>(options.dt);
    loop.maxFrames = options.frames ? *options.frames : 0;
    for (const ScreenshotRequest& shot : options.screenshots)
        loop.screenshots.emplace_back(shot.frame - 1, shot.file);

    engine::Director* director = engine::Director::getInstance();
    ScriptPlayer player(run.script.events);
    const double startTime = director->getTime();
    bool levelOpened = false;
    bool levelFailed = false;
    loop.onFrameStart = [&](int64_t frame) {
        if (stopRequested.exchange(false)) {
            PK_LOGI(kTag, "stop requested: ending after this frame");
            director->end();
        }
        // The game has started (its first scene is set): the level replaces it before the first frame.
        if (!levelOpened && options.level) {
            levelOpened = true;
            const auto [world, level] = *options.level;
            if (pemko_open_level(world, level) != 0) {
                if (options.headless) {
                    levelFailed = true;
                    PK_LOGE(kTag, "--level %d-%d: level %d of world %d cannot be played; ending the run",
                            world, level, level, world);
                    director->end();
                } else {
                    PK_LOGW(kTag,
                            "--level %d-%d: level %d of world %d cannot be played; going on to the game",
                            world, level, level, world);
                }
            }
        }
        // What the host reported from its own threads reaches the core here, between frames. Its
        // simulated delays count game time, so a headless replay gets each report at the same frame.
        javaHost.advanceClock(director->getTime() - startTime);
        javaHost.pumpCallbacks();
        for (const ScriptEvent& event : player.take(frame + 1)) deliver(event, platform);
    };
    loop.onFrameEnd = [&](int64_t frame) {
        run.framesRun = frame + 1;
        if (options.headless) headlessAudio.frameEnded(frame);
        recorder.frameEnded(static_cast<long>(run.framesRun));
    };
    // Frames count from 1 in scripts.
    if (run.recording)
        loop.onInput = [&](int64_t frame, const engine::InputEvent& event) {
            recorder.add(static_cast<long>(frame + 1), event);
        };

    const int status = platform.runLoop(loop);
    return levelFailed ? kExitFailure : status;
}

// What has to be written once the frames are over: the recording, the sound, the screenshots and the
// settings.
int finishRun(const Options& options, const Run& run, engine::Platform& platform,
              HeadlessAudio& headlessAudio, InputRecorder& recorder, int status) {
    if (run.recording) {
        if (recorder.finish(static_cast<long>(run.framesRun)))
            PK_LOGI(kTag, "recorded %lld frames in %s", static_cast<long long>(run.framesRun),
                    options.recordFile.c_str());
        else
            status = failure(recorder.error());
    }
    if (!options.audioOutFile.empty() && !headlessAudio.finish()) status = failure(headlessAudio.error());
    if (!platform.waitForScreenshots()) status = kExitFailure;
    for (const ScreenshotRequest& shot : options.screenshots) {
        if (shot.frame > run.framesRun) {
            PK_LOGE(kTag, "--screenshot %ld:%s not written: the run ended after frame %lld", shot.frame,
                    shot.file.c_str(), static_cast<long long>(run.framesRun));
            status = kExitFailure;
        }
    }
    PK_LOGI(kTag, "ran %lld frames", static_cast<long long>(run.framesRun));

    // Exit is one of the moments the settings must survive power loss.
    if (!engine::SettingsStore::getInstance().sync())
        status = failure("cannot write the settings store " + run.storeFile);
    return status;
}

}  // namespace

int runProgram(const std::vector<std::string>& args) {
    installStopHandlers();
    const ParseResult parsed = parseOptions(args);
    if (!parsed.ok()) return usageError(parsed.error);
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(helpText(), stdout);
        return kExitOk;
    }

    Run run;
    if (const int status = checkArguments(options, run); status != kGoOn) return status;
    if (const int status = openPlayerData(options, run); status != kGoOn) return status;
    InputRecorder recorder;
    if (const int status = startRandomAndRecording(options, run, recorder); status != kGoOn) return status;
    host::JavaHost javaHost;
    startJavaHost(options, run, javaHost);
    std::unique_ptr<engine::Platform> platform = startGame(options, run);
    if (!platform)
        return failure(options.headless ? "cannot make the headless drawing surface"
                                        : "cannot open the game's window");

    HeadlessAudio headlessAudio(options.dt);
    if (const int status = startSoundOutput(options, headlessAudio); status != kGoOn) return status;
    int status = playFrames(options, run, *platform, javaHost, headlessAudio, recorder);
    status = finishRun(options, run, *platform, headlessAudio, recorder, status);
    platform.reset();
    std::fflush(nullptr);
    // A Java VM cannot be shut down while the host's thread lives, and everything that has to last is
    // written: leave without tearing the process down under a running VM.
    if (javaHost.hasVM()) ::_exit(status);
    return status;
}

}  // namespace desktop
