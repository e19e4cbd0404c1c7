/*
 * Checks counted references, number conversion, resource lookup on disk and the report of missing
 * resources. The autorelease pool, the file utilities and the log sink are reached through static
 * calls and outlive a single test, so tests set or empty what they use. Reference tests drain the
 * pool themselves. File tests build a small folder tree first and then point the shared file
 * utilities at it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/base/Value.h"
#include "tests/support/TestFiles.h"

namespace {

// Counts its destruction in an int outside the object, which can still be read once the object is
// gone.
class Counted : public engine::Ref {
public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }

private:
    // Not owned; the int must outlive the object, because the destructor writes through it.
    int* destroyed_;
};

TEST(Ref, AutoreleasedObjectLivesUntilTheDrainUnlessRetained) {
    int destroyed = 0;
    auto* kept = new Counted(&destroyed);
    // The pool owes this object one release and the retain below adds one reference, so the drain
    // brings the count from 2 to 1. The dropped object has no such retain and goes from 1 to 0.
    kept->autorelease();
    kept->retain();
    auto* dropped = new Counted(&destroyed);
    dropped->autorelease();
    engine::AutoreleasePool::current().drain();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(destroyed, 2);
}

TEST(RefString, IntValueTakesLeadingDigitsAndGivesZeroForTextOrNumbersBeyondAnInt) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"500", 500},
                 {"-1", -1},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {" 7", 7},
                 {"2147483647", 2147483647},
                 {"2147483648", 0},
                 {"-2147483649", 0},
                 {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        // The test keeps no reference of its own to these strings, so none may be used after the
        // drain below the loop.
        auto* s = engine::RefString::create(c.text);
        EXPECT_EQ(s->intValue(), c.value) << c.text;
    }
    engine::AutoreleasePool::current().drain();
}

TEST(Value, AbsentKeysReadAsEmptyAndNumbersConvert) {
    engine::ValueMap map{{"x", engine::Value("128")}, {"flag", engine::Value("true")}};
    EXPECT_EQ(engine::valueOrEmpty(map, "x").asInt(), 128);
    EXPECT_FLOAT_EQ(engine::valueOrEmpty(map, "x").asFloat(), 128.0f);
    EXPECT_TRUE(engine::valueOrEmpty(map, "flag").asBool());
    EXPECT_EQ(engine::valueOrEmpty(map, "missing").asString(), "");
    EXPECT_EQ(engine::valueOrEmpty(map, "missing").asInt(), 0);
    EXPECT_EQ(engine::Value(2.5f).asString(), "2.5");
    // Beyond int's range: its nearest end, whatever the width of a long.
    const struct {
        const char* text;
        // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int, and
        // the minus would apply to a wider type.
        int value;
    } ends[] = {{"2147483647", 2147483647},       {"2147483648", 2147483647},
                {"3000000000", 2147483647},       {"-2147483648", -2147483647 - 1},
                {"-3000000000", -2147483647 - 1}, {"99999999999999999999", 2147483647}};
    // Value clamps where RefString gives zero: "2147483648" reads as 2147483647 here and as 0
    // there.
    for (const auto& c : ends) EXPECT_EQ(engine::Value(c.text).asInt(), c.value) << c.text;
}

// Puts a coin.png with different text into two folders, so the text that comes back tells which
// folder was searched first.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::makeTempFolder("pemko-files");
        // The folders come before the files, since an ofstream does not create missing folders.
        for (const char* dir : {"/host", "/gfx", "/gfx/snow", "/fonts"})
            ASSERT_EQ(system(("mkdir -p " + root_ + dir).c_str()), 0);
        write("/host/coin.png", "host");
        write("/gfx/coin.png", "gfx");
        write("/gfx/snow/snowlevel13.tmx", "map");
        write("/fonts/font2.fnt", "font");
        auto& files = engine::FileUtils::getInstance();
        files.setResourceRoot(root_);
        // Mixes an absolute path with paths relative to the root. No ads1 folder is made, so
        // lookups also have to pass over a search path that does not exist.
        files.setSearchPaths({root_ + "/host", "ads1", "gfx", "fonts"});
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf " + root_).c_str()), 0); }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // lookup reads it. Names start with a slash because they are appended directly to the root.
    void write(const std::string& name, const std::string& text) { std::ofstream(root_ + name) << text; }
    std::string root_;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderThenTheRoot) {
    auto& files = engine::FileUtils::getInstance();
    EXPECT_EQ(*files.getFileData("coin.png"), "host");  // the host's folder wins over gfx
    EXPECT_EQ(files.fullPathForFilename("snow/snowlevel13.tmx"), root_ + "/gfx/snow/snowlevel13.tmx");
    EXPECT_EQ(files.fullPathForFilename("fonts/font2.fnt"), root_ + "/fonts/font2.fnt");  // via the root
    EXPECT_EQ(files.fullPathForFilename("nothing.png"), "");
    EXPECT_FALSE(files.getFileData("nothing.png").has_value());
    EXPECT_EQ(files.fullPathForFilename("gfx"), "");  // folders are no files
}

TEST_F(FileUtilsTest, AnEmptySearchPathStandsForTheRoot) {
    auto& files = engine::FileUtils::getInstance();
    files.setSearchPaths({"", "gfx"});
    EXPECT_EQ(files.fullPathForFilename("gfx/coin.png"), root_ + "/gfx/coin.png");
    // No coin.png lies directly in the root, so the search has to go on to gfx.
    EXPECT_EQ(files.fullPathForFilename("coin.png"), root_ + "/gfx/coin.png");
}

TEST_F(FileUtilsTest, AMissingResourceIsReportedOnce) {
    std::vector<std::string> lines;
    engine::setLogSink([&](engine::LogPriority p, const std::string& tag, const std::string& msg) {
        lines.push_back(std::string(1, engine::logLetter(p)) + "/" + tag + ": " + msg);
    });
    auto& files = engine::FileUtils::getInstance();
    files.reportMissing("gfx/none.png");
    files.reportMissing("gfx/none.png");
    files.reportMissing("gfx/other.png");
    // The sink holds a reference to the local vector and must be removed before that vector goes
    // out of scope.
    engine::setLogSink({});
    EXPECT_EQ(lines, (std::vector<std::string>{"E/Engine: missing resource gfx/none.png",
                                               "E/Engine: missing resource gfx/other.png"}));
}

}  // namespace
