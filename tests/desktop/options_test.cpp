/*
 * Checks how command-line arguments become an options structure or an error message, and how the
 * default data folder is found. The parser gets the arguments without the program's name and
 * returns both the options and the error, with ok() telling whether they can be used. Some rules
 * concern one value, such as its range or form, while others look at options together, such as
 * those that need a headless run. The data folder test changes the environment of the whole test
 * process and therefore puts it back at its end.
 */
#include "host/desktop/Options.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using desktop::parseOptions;

TEST(Options, EveryOptionIsRead) {
    // Values are given in both accepted forms, as the next argument and after an equals sign. The
    // seed is the largest that fits in 32 bits; one more is refused in the usage error cases.
    const auto r = parseOptions({"--headless",
                                 "--frames",
                                 "120",
                                 "--dt=1/30",
                                 "--data",
                                 "/tmp/d",
                                 "--res",
                                 "/tmp/r",
                                 "--input",
                                 "in.txt",
                                 "--screenshot",
                                 "5:a.png",
                                 "--screenshot=120:b.png",
                                 "--seed",
                                 "4294967295",
                                 "--clock",
                                 "1700000000.5",
                                 "--host",
                                 "QueryConsent=1",
                                 "--host",
                                 "getFileDir=",
                                 "--host",
                                 "isAppOpenAd=2,2,1",
                                 "--no-jvm",
                                 "--level",
                                 "4-10",
                                 "--store-set",
                                 "credits=900",
                                 "--store-set",
                                 "name=a=b",
                                 "--dump-store"});
    ASSERT_TRUE(r.ok()) << r.error;
    const desktop::Options& o = r.options;
    EXPECT_TRUE(o.headless);
    // The frame count, seed, clock and level are optional values, so they are dereferenced here,
    // and the defaults test can tell "not given" from zero.
    EXPECT_EQ(*o.frames, 120);
    // The frame time may be written as a fraction: 1/30 is divided out to about 0.0333 seconds.
    EXPECT_DOUBLE_EQ(o.dt, 1.0 / 30);
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.resDir, "/tmp/r");
    EXPECT_EQ(o.inputFile, "in.txt");
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[0].frame, 5);
    EXPECT_EQ(o.screenshots[0].file, "a.png");
    EXPECT_EQ(o.screenshots[1].frame, 120);
    EXPECT_EQ(*o.seed, 4294967295u);
    EXPECT_DOUBLE_EQ(*o.clock, 1700000000.5);
    const std::vector<std::pair<std::string, std::string>> host = {
        {"QueryConsent", "1"}, {"getFileDir", ""}, {"isAppOpenAd", "2,2,1"}};
    // Repeated settings keep the order of the command line. An empty value after the equals sign
    // is allowed, whereas an empty key is an error.
    EXPECT_EQ(o.hostSettings, host);
    EXPECT_TRUE(o.noJvm);
    EXPECT_EQ(*o.level, std::make_pair(4, 10));
    // Only the first '=' splits: the rest belongs to the value.
    const std::vector<std::pair<std::string, std::string>> sets = {{"credits", "900"}, {"name", "a=b"}};
    EXPECT_EQ(o.storeSets, sets);
    EXPECT_TRUE(o.dumpStore);
}

// Relative folders in the environment would put the data wherever the game is started: they are
// ignored, and the account's own home folder is taken.
TEST(Options, TheDefaultDataFolderIgnoresRelativeFolders) {
    // The account's entry does not depend on HOME, so it gives the expected folder for the cases
    // where both variables are unusable.
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const std::string own = std::string(account->pw_dir) + "/.local/share/pemko";
    // The choice falls through in order: an absolute XDG_DATA_HOME wins, then an absolute HOME
    // with .local/share added, then the account's home folder. An empty variable is passed over
    // just like a relative one.
    const struct {
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/x/data", "/h", "/x/data/pemko"},
        {"", "/h", "/h/.local/share/pemko"},
        {"rel", "/h", "/h/.local/share/pemko"},
        {"rel", "rel", own},
        {"", "", own},
    };
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied before the loop because setenv may invalidate the pointers getenv
    // returned. The pointers themselves are used later only to see whether a variable was set.
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg) + " " + c.home);
        ::setenv("XDG_DATA_HOME", c.xdg, 1);
        ::setenv("HOME", c.home, 1);
        // EXPECT rather than ASSERT matters here: a failed case must not leave the test before the
        // variables are restored.
        EXPECT_EQ(desktop::defaultDataFolder(), c.expected);
    }
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    // A variable that was not set has just been set to an empty string, so it is removed again.
    if (!savedXdg) ::unsetenv("XDG_DATA_HOME");
    if (!savedHome) ::unsetenv("HOME");
}

TEST(Options, Defaults) {
    const auto r = parseOptions({});
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.options.headless);
    EXPECT_FALSE(r.options.frames);
    EXPECT_DOUBLE_EQ(r.options.dt, 1.0 / 60);
    // The parser leaves the folder empty when --data is absent; it does not fill in the default
    // folder itself.
    EXPECT_TRUE(r.options.dataDir.empty());
    EXPECT_FALSE(r.options.seed);
    EXPECT_FALSE(r.options.clock);
}

// A recorded window run owns its clock, as a headless run does.
TEST(Options, RecordingWindowRunTakesAClock) {
    // Only the clock is opened up by --record: a --dt beside it is still refused, as the usage
    // error cases show.
    const auto r = parseOptions({"--record", "run.txt", "--clock", "1700000000", "--seed", "3"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.options.recordFile, "run.txt");
    EXPECT_DOUBLE_EQ(*r.options.clock, 1700000000);
}

TEST(Options, HelpWinsOverEverythingElse) {
    // The frame count is wrong and comes first, yet the later --help still turns the result into a
    // success.
    const auto r = parseOptions({"--frames", "x", "--help"});
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.options.help);
    const std::string help = desktop::helpText();
    EXPECT_EQ(help.rfind("pemko [OPTIONS]\n", 0), 0u);
    EXPECT_NE(
        help.find(
            "  --store-set KEY=VALUE   write a value into the settings store before starting; repeatable\n"),
        std::string::npos);
}

// Every usage error names the argument at fault.
TEST(Options, UsageErrorsNameTheArgument) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // a part of the message
    };
    // Bad --dt and --clock values come with --headless, so that the value is at fault and not the
    // missing mode. Levels are written WORLD-LEVEL: world 7 is out of range, and neither number
    // may be 0. A screenshot must fall within the run, so frame 11 of a 10-frame run is refused,
    // and two screenshots may not share a frame.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "--frames '0'"},
        {{"--frames", "12x"}, "--frames '12x'"},
        {{"--frames", "-3"}, "--frames '-3'"},
        {{"--frames", "99999999999999999999999"}, "--frames '99999999999999999999999'"},
        {{"--frames", "1", "--frames", "2"}, "--frames is given more than once"},
        {{"--headless", "--dt", "0"}, "--dt '0'"},
        {{"--headless", "--dt", "1/0"}, "--dt '1/0'"},
        {{"--headless", "--dt", "nan"}, "--dt 'nan'"},
        {{"--headless", "--dt", "1e-300"}, "--dt '1e-300': too small for a frame time"},
        {{"--dt", "0.02"}, "--dt is only for --headless"},
        {{"--clock", "5"}, "--clock is only for --headless"},
        {{"--headless", "--clock", "-1"}, "--clock '-1'"},
        {{"--screenshot", "a.png"}, "--screenshot 'a.png'"},
        {{"--screenshot", "0:a.png"}, "--screenshot '0:a.png'"},
        {{"--screenshot", "3:"}, "--screenshot '3:'"},
        {{"--screenshot", "3:a.png", "--screenshot", "3:b.png"}, "frame 3 is asked for twice"},
        {{"--frames", "10", "--screenshot", "11:a.png"}, "--screenshot 11:a.png: the run ends at frame 10"},
        {{"--seed", "4294967296"}, "--seed '4294967296'"},
        {{"--seed", "-1"}, "--seed '-1'"},
        {{"--host", "QueryConsent"}, "--host 'QueryConsent'"},
        {{"--host", "=1"}, "--host '=1'"},
        {{"--store-set", "credits"}, "--store-set 'credits'"},
        {{"--level", "7-1"}, "--level '7-1'"},
        {{"--level", "1-0"}, "--level '1-0'"},
        {{"--level", "2"}, "--level '2'"},
        {{"--level", "0-1"}, "--level '0-1'"},
        {{"--headless", "--record", "r.txt"}, "--record is for window runs"},
        {{"--record="}, "--record: the file name is empty"},
        {{"--record", "r.txt", "--dt", "0.02"}, "--dt is only for --headless"},
        {{"--audio-out", "mix.wav"}, "--audio-out is only for --headless"},
        {{"--headless", "--audio-out="}, "--audio-out: the file name is empty"},
        {{"--data="}, "--data: the folder name is empty"},
        {{"--headless=yes"}, "--headless takes no value"},
    };
    for (const Case& c : cases) {
        const auto r = parseOptions(c.args);
        EXPECT_FALSE(r.ok()) << c.expected;
        // The expected text may stand anywhere in the message, so wording around it can change
        // without breaking the test.
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << "got: " << r.error;
    }
}
