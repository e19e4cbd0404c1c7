/*
 * Turns the program's arguments into an Options value or a single error text, and works out the
 * default data folder. parseOptions first looks for a help request, then walks the arguments once
 * against a table of rules, whose handlers check a value and store it in the result. Checks that
 * involve several options wait until the walk is over, so the order on the command line does not
 * matter. The number parsers underneath write their output only on success and use errno and the
 * end pointer to refuse partial or out-of-range text. The first error ends the parsing, leaving
 * the options gathered so far in the result.
 */
#include "host/desktop/Options.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace desktop {

const char* helpText() {
    // A raw string: its line breaks and leading blanks are printed as they stand here. Nothing
    // ties it to the rules table in parseOptions, so an option added or changed there has to be
    // changed here too.
    return R"(pemko [OPTIONS]
  --headless              no window and no audio device; fixed time step
  --frames N              quit after N frames
  --dt SECONDS            the fixed frame time with --headless (default 1/60)
  --data DIR              the player's data folder: settings store and the host's files folder
                          (default: $XDG_DATA_HOME/pemko, else ~/.local/share/pemko)
  --res DIR               the resource root (default: ../share/pemko/resources from the program's
                          folder when it is there, as installed; else the built resources)
  --input FILE            replay scripted input (below)
  --screenshot N:FILE     write frame N as a PNG; repeatable; with or without a window
  --seed N                seed of the random source
  --clock SECONDS         with --headless or --record: the time of day at the start, in seconds
                          since 1970
  --host NAME=VALUE       an answer of the desktop host; repeatable. NAME is the host method's name and
                          VALUE what it answers: isAppOpenAdEnabled=1, QueryConsent=1, isVideoAd=true,
                          getFileDir=PATH; isAppOpenAd=2,2,1 gives successive answers, the last repeating.
                          The host's README lists further settings (delays of simulated ads and videos, …)
  --no-jvm                run without the Java host: every host call takes its default
  --level W-L             after start-up, open level L of world W directly (a level that cannot be
                          played ends a headless run with exit status 1)
  --store-set KEY=VALUE   write a value into the settings store before starting; repeatable
  --dump-store            print the settings store as sorted KEY=VALUE lines and exit
  --record FILE           write what the player does in the window as an input script that a
                          headless run replays exactly (its first lines give the command)
  --audio-out FILE        with --headless: write the sound effects as heard, frame by frame, to a
                          WAV file (16-bit stereo, 44100 Hz; the music is not opened headless)
  --help
)";
}

bool parseLong(const std::string& text, long long& out) {
    // strtoll itself skips leading blanks and takes a plus sign, so both are refused before it
    // runs. The cast matters because isspace is undefined for a negative char, which a UTF-8 byte
    // can be.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+') return false;
    // strtoll reports overflow through errno but does not clear it on success; an old value would
    // make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The end pointer must reach the end of the text: "12x" stops at the x, and a lone "-"
    // converts nothing and stops at the start.
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    out = value;
    return true;
}

bool parseLong(const std::string& text, long& out) {
    long long value = 0;
    // The range test matters where long is narrower than long long; without it the cast below
    // could change the number.
    if (!parseLong(text, value) || value < LONG_MIN || value > LONG_MAX) return false;
    out = static_cast<long>(value);
    return true;
}

bool parseDouble(const std::string& text, double& out) {
    // Unlike parseLong, a leading plus sign is let through here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan" as numbers, without setting errno; isfinite turns them
    // away.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

namespace {

// "A/B" is accepted for the frame time, so the default can be written as it is documented (1/60).
bool parseSeconds(const std::string& text, double& out) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return parseDouble(text, out);
    double num = 0, den = 0;
    // For "1/60" this reads 1 and 60. "1/2/3" fails because the part after the first slash, "2/3",
    // is not a number. A zero divisor is refused before the division.
    if (!parseDouble(text.substr(0, slash), num) || !parseDouble(text.substr(slash + 1), den) || den == 0)
        return false;
    out = num / den;
    // Two finite numbers can still overflow when divided, as in 1e308/0.1.
    return std::isfinite(out);
}

bool splitPair(const std::string& text, std::pair<std::string, std::string>& out) {
    const size_t eq = text.find('=');
    // Only the first equals sign splits: "a=b=c" gives "a" and "b=c". An empty value is accepted,
    // an empty name is not.
    if (eq == std::string::npos || eq == 0) return false;
    out = {text.substr(0, eq), text.substr(eq + 1)};
    return true;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    // The handlers below write through this reference, so they must not outlive the call.
    Options& o = result.options;

    // A help request wins over every error elsewhere on the line, even where it stands as another
    // option's value: "--data --help" asks for help. No handler has run by then, so the other
    // options keep their defaults.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return result;
        }
    }

    // Each handler gets the option's value and returns an error text, or the empty text when it is good.
    using Handler = std::function<std::string(const std::string& name, const std::string& value)>;
    struct OptionRule {
        bool takesValue;
        bool repeatable;
        Handler handle;
    };
    // Built anew on each call, since the handlers capture this call's options. The help options
    // are absent because the scan above has already returned for them.
    const std::map<std::string, OptionRule> rules = {
        {"--headless",
         {false, false,
          [&](auto&, auto&) {
              o.headless = true;
              return std::string();
          }}},
        {"--no-jvm",
         {false, false,
          [&](auto&, auto&) {
              o.noJvm = true;
              return std::string();
          }}},
        {"--dump-store",
         {false, false,
          [&](auto&, auto&) {
              o.dumpStore = true;
              return std::string();
          }}},
        {"--frames",
         {true, false,
          [&](auto& name, auto& v) {
              long n = 0;
              if (!parseLong(v, n) || n < 1)
                  return name + " " + quoted(v) + ": not a whole number of at least 1";
              o.frames = n;
              return std::string();
          }}},
        {"--dt",
         {true, false,
          [&](auto& name, auto& v) {
              double s = 0;
              // A fraction is judged by its quotient: "1/1" passes as 1, "3/2" is refused as 1.5.
              if (!parseSeconds(v, s) || s <= 0 || s > 1)
                  return name + " " + quoted(v) + ": not a number of seconds above 0 and at most 1";
              // The loop steps in float seconds: a time that becomes 0 (or loses its precision) there
              // would stop the game's clock.
              if (static_cast<float>(s) < FLT_MIN)
                  return name + " " + quoted(v) + ": too small for a frame time (the least is about 1.2e-38)";
              o.dt = s;
              // The value alone cannot show that the option was given, since "--dt 1/60" equals
              // the default; the window check further down needs to know.
              o.dtGiven = true;
              return std::string();
          }}},
        {"--data",
         {true, false,
          [&](auto& name, auto& v) {
              // An empty folder name stands for the default in Options, so "--data=" would
              // otherwise pass as if the option were not there. The other folder and file options
              // refuse empty text likewise.
              if (v.empty()) return name + ": the folder name is empty";
              o.dataDir = v;
              return std::string();
          }}},
        {"--res",
         {true, false,
          [&](auto& name, auto& v) {
              if (v.empty()) return name + ": the folder name is empty";
              o.resDir = v;
              return std::string();
          }}},
        {"--input",
         {true, false,
          [&](auto& name, auto& v) {
              if (v.empty()) return name + ": the file name is empty";
              o.inputFile = v;
              return std::string();
          }}},
        {"--record",
         {true, false,
          [&](auto& name, auto& v) {
              if (v.empty()) return name + ": the file name is empty";
              o.recordFile = v;
              return std::string();
          }}},
        {"--audio-out",
         {true, false,
          [&](auto& name, auto& v) {
              if (v.empty()) return name + ": the file name is empty";
              o.audioOutFile = v;
              return std::string();
          }}},
        {"--screenshot",
         {true, true,
          [&](auto& name, auto& v) {
              const size_t colon = v.find(':');
              long n = 0;
              // The split is at the first colon, so the file name may hold more of them:
              // "10:a:b.png" is frame 10 and file "a:b.png". "10:" is refused for its empty name.
              if (colon == std::string::npos || !parseLong(v.substr(0, colon), n) || n < 1 ||
                  colon + 1 == v.size())
                  return name + " " + quoted(v) + ": expected N:FILE with a frame number N of at least 1";
              // Compares the parsed numbers, not the texts: "5:a.png" and "05:b.png" ask for the
              // same frame.
              for (const ScreenshotRequest& s : o.screenshots) {
                  if (s.frame == n)
                      return name + " " + quoted(v) + ": frame " + std::to_string(n) + " is asked for twice";
              }
              o.screenshots.push_back({n, v.substr(colon + 1)});
              return std::string();
          }}},
        {"--seed",
         {true, false,
          [&](auto& name, auto& v) {
              // Wider than a 32-bit target's long.
              long long n = 0;
              // The bounds are those of uint32_t, so the cast below keeps the value; without them
              // -1 would wrap to 4294967295.
              if (!parseLong(v, n) || n < 0 || n > 0xFFFFFFFFLL)
                  return name + " " + quoted(v) + ": not a whole number from 0 to 4294967295";
              o.seed = static_cast<uint32_t>(n);
              return std::string();
          }}},
        {"--clock",
         {true, false,
          [&](auto& name, auto& v) {
              double s = 0;
              if (!parseDouble(v, s) || s < 0)
                  return name + " " + quoted(v) + ": not a number of seconds since 1970";
              // The optional separates a clock of 0, which is valid, from no clock at all.
              o.clock = s;
              return std::string();
          }}},
        {"--host",
         {true, true,
          [&](auto& name, auto& v) {
              std::pair<std::string, std::string> kv;
              if (!splitPair(v, kv)) return name + " " + quoted(v) + ": expected NAME=VALUE";
              // Repeats of a name are kept, in the order given; nothing is merged or looked up
              // here.
              o.hostSettings.push_back(kv);
              return std::string();
          }}},
        {"--level",
         {true, false,
          [&](auto& name, auto& v) {
              const size_t dash = v.find('-');
              long w = 0, l = 0;
              // "3-12" gives world 3 and level 12. "3--1" splits at the first dash and fails on
              // level -1. Whether the level can be played is only found out when the run opens it.
              if (dash == std::string::npos || !parseLong(v.substr(0, dash), w) ||
                  !parseLong(v.substr(dash + 1), l) || w < 1 || w > 6 || l < 1 || l > 999)
                  return name + " " + quoted(v) + ": expected W-L, world W from 1 to 6 and level L from 1";
              o.level = std::make_pair(static_cast<int>(w), static_cast<int>(l));
              return std::string();
          }}},
        {"--store-set",
         {true, true,
          [&](auto& name, auto& v) {
              std::pair<std::string, std::string> kv;
              if (!splitPair(v, kv)) return name + " " + quoted(v) + ": expected KEY=VALUE";
              o.storeSets.push_back(kv);
              return std::string();
          }}},
    };

    // Counts only options that may not repeat: the test below short-circuits before it touches the
    // map for the others.
    std::map<std::string, int> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        // Splits at the first equals sign, so "--host=isVideoAd=true" becomes "--host" with the
        // value "isVideoAd=true". Arguments without the two dashes stay whole.
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
        }
        const auto rule = rules.find(name);
        if (rule == rules.end()) {
            result.error = arg.rfind("-", 0) == 0 ? "unknown option " + quoted(arg)
                                                  : "unexpected argument " + quoted(arg);
            return result;
        }
        if (!rule->second.repeatable && seen[name]++ > 0) {
            result.error = name + " is given more than once";
            return result;
        }
        if (rule->second.takesValue) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    result.error = name + " needs a value";
                    return result;
                }
                // The next argument is taken whatever it looks like, so "--data --headless" names
                // a folder "--headless". Advancing the index keeps the loop from reading the value
                // again as an option.
                value = args[++i];
            }
        } else if (inlineValue) {
            // "--headless=0" ends here instead of switching the option on.
            result.error = name + " takes no value";
            return result;
        }
        result.error = rule->second.handle(name, value);
        if (!result.ok()) return result;
    }

    // Fixed time and the start clock only make sense where the program owns the clock. A recording
    // owns it too: its replay has to see the same time of day.
    if (o.headless && !o.recordFile.empty()) {
        result.error =
            "--record is for window runs: it records what the player does (a headless run replays it)";
        return result;
    }
    // These options have no effect on a plain window run, so they are refused rather than ignored.
    // At most one error is set, by the first test that matches.
    if (!o.headless) {
        if (!o.audioOutFile.empty())
            result.error = "--audio-out is only for --headless runs (a window plays to the sound card)";
        else if (o.dtGiven)
            result.error = "--dt is only for --headless runs (a window runs frames of 1/60 s)";
        else if (o.clock && o.recordFile.empty())
            result.error = "--clock is only for --headless or --record runs (a window uses the real time)";
        if (!result.ok()) return result;
    }
    if (o.frames) {
        for (const ScreenshotRequest& s : o.screenshots) {
            // The last frame itself may be shot: with "--frames 10", frame 10 passes and 11 is
            // refused. Without --frames the length is unknown here, and finishRun reports the
            // shots that were never reached.
            if (s.frame > *o.frames) {
                result.error = "--screenshot " + std::to_string(s.frame) + ":" + s.file +
                               ": the run ends at frame " + std::to_string(*o.frames) + " (--frames)";
                return result;
            }
        }
    }
    return result;
}

std::string defaultDataFolder() {
    // An unset, empty or relative value falls through to the home folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/pemko";
    std::string home;
    // A relative HOME, like a relative XDG_DATA_HOME, would put the data wherever the game is started.
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
        home = env;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        // getpwuid returns storage that a later call may overwrite, so the path is copied at once.
        home = pw->pw_dir;
    }
    // The empty text tells openPlayerData to stop with an error; going on would build a path
    // directly under the root folder.
    if (home.empty()) return std::string();
    return home + "/.local/share/pemko";
}

}  // namespace desktop
