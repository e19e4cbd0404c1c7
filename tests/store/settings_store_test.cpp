/*
 * Runs a settings store against real files and checks what comes back from disk, what is logged
 * and what is left in the folder. The store is one process-wide object, so the fixture gives a
 * test its own temporary folder and error list and detaches the store afterwards. A typical test
 * sets values, calls flush or sync, then reopens the same path so that the reads come from the
 * file and not from memory. Others write, cut or swap files by hand before reopening. A
 * replacement fsync records which files were synced, for the one test that switches it on.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/store/SettingsStore.h"
#include "tests/support/TestFiles.h"

// Every fsync of this program goes through here: the durability test sees which files were synced.
namespace {
// Null means no recording. Device and inode identify a file because fsync sees only a descriptor,
// and the pair stays the same when a file is renamed after it was synced.
std::vector<std::pair<dev_t, ino_t>>* syncedFiles = nullptr;
}

// A definition in the program is found before the C library's, so calls from the store land here.
// RTLD_NEXT then looks up the next definition, the real one; calling fsync by name instead would
// recurse forever.
extern "C" int fsync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    // The record is made before the real call, so it shows that a sync was asked for, not that it
    // succeeded.
    if (syncedFiles && ::fstat(fd, &st) == 0) syncedFiles->emplace_back(st.st_dev, st.st_ino);
    return real(fd);
}

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;

// A missing file reads as an empty string, so a test that must tell the two apart also checks
// fs::exists. Binary mode keeps carriage returns and NUL bytes for exact comparison.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole contents. The stream closes on return, so the bytes are in the file before a
// following reopen() reads it.
void writeAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Because the store outlives each test, anything left open or pending would leak into the next
// one; SetUp and TearDown keep the tests apart.
class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStore& store = SettingsStore::getInstance();
    fs::path dir;
    fs::path file;
    // Error messages only, as "tag: message"; lower priorities are dropped, so a test can demand
    // an exact count of errors.
    std::vector<std::string> errors;

    void SetUp() override {
        dir = testsupport::makeTempFolder("pemko-store");
        file = dir / "settings.txt";
        // The sink holds a pointer to this fixture, so TearDown has to replace it before the
        // fixture is destroyed.
        engine::setLogSink([this](engine::LogPriority p, const std::string& tag, const std::string& msg) {
            if (p == engine::LogPriority::Error) errors.push_back(tag + ": " + msg);
        });
    }
    void TearDown() override {
        // The store lets go of its file first: opening another path saves pending changes, and
        // that has to happen while the folder still exists.
        store.open("");
        engine::setLogSink({});
        fs::remove_all(dir);
    }
    // Stands in for a restart of the program: what is read afterwards was loaded from the file
    // again.
    void reopen() { store.open(file.string()); }
    // Names only, from the top folder only. Directory order is unspecified, so callers must not
    // assume which aside file comes first.
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (name.rfind("settings.txt.corrupt-", 0) == 0) names.push_back(name);
        }
        return names;
    }
};

TEST_F(SettingsStoreTest, TypedValuesAndAwkwardTextsRoundTripThroughTheFile) {
    // The "control" text passes its length, 19, because it holds a NUL at which a plain literal
    // would end. The last two rows put the awkward characters into the key instead, where an
    // unescaped '=' or newline would split the line in the wrong place.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"plain", "hello world"},
        {"empty", ""},
        {"newlines", "line1\nline2\r\n\n"},
        {"equals", "a=b==c="},
        {"backslashes", "C:\\dir\\n\\"},
        {"utf8", "Zoë, Ђорђе, 東京, 🙂"},
        {"control", std::string("nul\0bell\a tab\t del\x7f", 19)},
        {"not utf8", "\xff\xfe bad \xc3( \xed\xa0\x80 \xe2\x82"},
        {"spaces", "  both ends  "},
        {"hash", "# not a comment"},
        {"key=with\nodd\\chars é", "value"},
        {"", "empty key"},
    };
    reopen();
    for (const auto& [key, text] : texts) store.setStringForKey(key, text);
    store.setBoolForKey("music", false);
    store.setIntegerForKey("credits", INT_MIN);
    store.setIntegerForKey("level", 7);
    store.setFloatForKey("musicvol", 0.6f);
    // An eighth of FLT_MIN is subnormal but still exact, so it is lost if writing or parsing
    // flushes tiny values to zero.
    store.setFloatForKey("tiny", FLT_MIN / 8);
    store.setDoubleForKey("bonustime", 1766451283.123456789);
    store.setDoubleForKey("big", -DBL_MAX);
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.isDirty());

    reopen();
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (const auto& [key, text] : texts) EXPECT_EQ(store.getStringForKey(key, "absent"), text) << key;
    EXPECT_FALSE(store.getBoolForKey("music", true));
    EXPECT_EQ(store.getIntegerForKey("credits"), INT_MIN);
    EXPECT_EQ(store.getIntegerForKey("level"), 7);
    EXPECT_EQ(store.getFloatForKey("musicvol"), 0.6f);
    EXPECT_EQ(store.getFloatForKey("tiny"), FLT_MIN / 8);
    EXPECT_EQ(store.getDoubleForKey("bonustime"), 1766451283.123456789);
    EXPECT_EQ(store.getDoubleForKey("big"), -DBL_MAX);
    EXPECT_EQ(store.typeForKey("musicvol"), SettingsStore::ValueType::Float);
    EXPECT_FALSE(store.isDirty());
}

TEST_F(SettingsStoreTest, FileIsSortedReadableText) {
    reopen();
    store.setStringForKey("name", "Ann\nMarie");
    store.setIntegerForKey("credits", 500);
    store.setFloatForKey("musicvol", 0.5f);
    store.setBoolForKey("sound", true);
    store.setDoubleForKey("bonustime", 0.0);
    ASSERT_TRUE(store.flush());
    const std::string text = readAll(file);
    // The inner find gives the end of the first line, the outer one the end of the second; adding
    // 1 puts checkEnd at the first byte of the entries.
    const size_t checkEnd = text.find('\n', text.find('\n') + 1) + 1;
    // The 74 equals the byte length of the five entry lines below, newlines included: 14 + 14 + 15
    // + 18 + 13. A change to the entries here or to how they are written changes this line too.
    EXPECT_EQ(text.substr(0, checkEnd),
              "# Pemko's World settings\n"
              "# check 1 74 5bcab93a (remove this line after editing the file by hand)\n");
    // The order follows the keys, not the type letters or the order of the set calls. The newline
    // in the name is stored as a backslash and an n, so an entry stays on one line.
    EXPECT_EQ(text.substr(checkEnd),
              "d bonustime=0\n"
              "i credits=500\n"
              "f musicvol=0.5\n"
              "s name=Ann\\nMarie\n"
              "b sound=true\n");
}

TEST_F(SettingsStoreTest, HandWrittenFileWithCommentsCrlfAndRepeatedKeysLoads) {
    // Mixes CRLF and LF endings, blank lines and a last line without a newline, and has no check
    // line. For the repeated key the later entry wins, so credits is 20 and not 10.
    writeAll(file, "# edited\r\n\r\ni credits=10\r\ns city=Novi\\x20Sad\r\ni credits=20\n\nb noti=false");
    reopen();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(store.getIntegerForKey("credits"), 20);
    EXPECT_EQ(store.getStringForKey("city"), "Novi Sad");
    EXPECT_FALSE(store.getBoolForKey("noti", true));
}

TEST_F(SettingsStoreTest, MissingKeysGiveTheDefaultAndOtherTypesConvert) {
    reopen();
    EXPECT_EQ(store.getIntegerForKey("credits", 500), 500);
    EXPECT_EQ(store.getStringForKey("pid"), "");
    EXPECT_TRUE(store.getBoolForKey("music", true));

    store.setBoolForKey("b", true);
    store.setIntegerForKey("i", -42);
    store.setFloatForKey("f", 2.75f);
    store.setDoubleForKey("d", -3.9);
    store.setDoubleForKey("huge", 1e300);
    store.setDoubleForKey("nan", NAN);
    store.setStringForKey("s-int", "17");
    store.setStringForKey("s-num", "2.5");
    store.setStringForKey("s-true", "true");
    store.setStringForKey("s-text", "abc");
    store.setStringForKey("s-long", "99999999999");
    // One stored value and what each typed getter must return for it. Fractions are cut towards
    // zero: 2.75 gives 2 and -3.9 gives -3. A value outside the int range gives the default, so
    // "s-long" is 99 as an int but 99999999999 as a double. The text "true" is no number and gives
    // both numeric defaults, although a stored bool true converts to 1.
    struct Case {
        const char* key;
        bool asBool;
        int asInt;
        double asDouble;
        const char* asString;
    };
    // Defaults used for the failing conversions: bool true, int 99, double 9.5.
    const std::vector<Case> cases = {
        {"b", true, 1, 1.0, "true"},
        {"i", true, -42, -42.0, "-42"},
        {"f", true, 2, 2.75, "2.75"},
        {"d", true, -3, -3.9, "-3.9"},
        {"huge", true, 99, 1e300, "1e+300"},
        {"nan", true, 99, NAN, "nan"},
        {"s-int", true, 17, 17.0, "17"},
        {"s-num", true, 2, 2.5, "2.5"},
        {"s-true", true, 99, 9.5, "true"},
        {"s-text", true, 99, 9.5, "abc"},
        {"s-long", true, 99, 99999999999.0, "99999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.getBoolForKey(c.key, true), c.asBool);
        EXPECT_EQ(store.getIntegerForKey(c.key, 99), c.asInt);
        // NaN is unequal to itself, so EXPECT_EQ could not pass even for the right result.
        if (std::isnan(c.asDouble)) {
            EXPECT_TRUE(std::isnan(store.getDoubleForKey(c.key, 9.5)));
        } else {
            EXPECT_EQ(store.getDoubleForKey(c.key, 9.5), c.asDouble);
        }
        EXPECT_EQ(store.getStringForKey(c.key), c.asString);
    }
    store.setIntegerForKey("zero", 0);
    // The table expects true with a default of true throughout, so this line shows that a stored
    // value can override the default, and the next that unconvertible text really returns the
    // default.
    EXPECT_FALSE(store.getBoolForKey("zero", true));
    EXPECT_FALSE(store.getBoolForKey("s-text", false));
    EXPECT_EQ(store.getFloatForKey("huge", 1.5f), 1.5f);  // beyond the float range
    EXPECT_EQ(store.getFloatForKey("d"), -3.9f);
}

TEST_F(SettingsStoreTest, UntypedSetKeepsTheTypeWhenTheTextFitsAndInfersOtherwise) {
    reopen();
    store.setFloatForKey("musicvol", 0.5f);
    store.setStringForKey("name", "x");
    store.setBoolForKey("music", true);
    struct Case {
        const char* key;
        const char* text;
        SettingsStore::ValueType type;
        const char* stored;
    };
    using T = SettingsStore::ValueType;
    // The rows run in order on one store, and the order matters: "loud" turns musicvol into a
    // String, after which "0.25" would stay a String too. For new keys the type comes from the
    // whole text: 3000000000 exceeds INT_MAX (2147483647) and becomes a Double, while "inf" and
    // "12 monkeys" remain text.
    const std::vector<Case> cases = {
        {"musicvol", "0.25", T::Float, "0.25"},
        {"musicvol", "loud", T::String, "loud"},
        {"name", "42", T::String, "42"},
        {"music", "0", T::Bool, "false"},
        {"new-bool", "true", T::Bool, "true"},
        {"new-int", "-12", T::Integer, "-12"},
        {"new-big", "3000000000", T::Double, "3e+09"},
        {"new-double", "0.125", T::Double, "0.125"},
        {"new-inf", "inf", T::String, "inf"},
        {"new-text", "12 monkeys", T::String, "12 monkeys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        store.setValueText(c.key, c.text);
        EXPECT_EQ(store.typeForKey(c.key), c.type);
        EXPECT_EQ(store.getStringForKey(c.key), c.stored);
    }
}

TEST_F(SettingsStoreTest, OnlyRealChangesMakeTheStoreDirty) {
    reopen();
    store.setIntegerForKey("level", 3);
    ASSERT_TRUE(store.flush());
    // Setting an equal value of the same type must not count as a change, or the store would
    // rewrite its file for nothing.
    store.setIntegerForKey("level", 3);
    EXPECT_FALSE(store.isDirty());
    store.setStringForKey("level", "3");  // same text, another type
    EXPECT_TRUE(store.isDirty());
    ASSERT_TRUE(store.flush());
    store.removeKey("absent");
    EXPECT_FALSE(store.isDirty());
    store.removeKey("level");
    EXPECT_TRUE(store.isDirty());
    // A removal has to reach the file as well; the reopen below would otherwise bring the key
    // back.
    ASSERT_TRUE(store.sync());
    reopen();
    EXPECT_FALSE(store.hasKey("level"));
}

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideKeptAndLogged) {
    struct Case {
        const char* what;
        std::string contents;
    };
    // One bad line rejects the whole file. The numeric rows sit just past a limit: 2147483648 is
    // INT_MAX + 1, and 1e39 is above the largest float, about 3.4e38. The raw control byte row
    // gives its length, 11, to carry its NUL.
    const std::vector<Case> cases = {
        {"unknown type", "# x\nq level=1\n"},
        {"no space after type", "ilevel=1\n"},
        {"no equals", "i level\n"},
        {"integer too big", "i credits=2147483648\n"},
        {"float out of range", "f vol=1e39\n"},
        {"bool spelled otherwise", "b music=yes\n"},
        {"bad escape", "s name=a\\qb\n"},
        {"short hex escape", "s name=a\\x4\n"},
        {"trailing backslash", "s name=a\\\n"},
        {"raw control byte", std::string("s name=a\0b\n", 11)},
        {"bytes that are not UTF-8", "s name=\xc3\x28\n"},
        {"truncated UTF-8 at the end", "s name=\xe2\x82"},
        {"binary garbage", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        writeAll(file, c.contents);
        reopen();
        EXPECT_TRUE(store.entries().empty());
        const auto aside = asideFiles();
        ASSERT_EQ(aside.size(), 1u);
        // The damaged file is kept byte for byte, and the next check shows it was moved, not
        // copied, which leaves the name free for a new save.
        EXPECT_EQ(readAll(dir / aside[0]), c.contents);
        EXPECT_FALSE(fs::exists(file));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Engine: settings file " + file.string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find((dir / aside[0]).string()), std::string::npos) << errors[0];
        store.setIntegerForKey("level", 2);  // the game goes on and saves afresh
        EXPECT_TRUE(store.flush());
        reopen();
        EXPECT_EQ(store.getIntegerForKey("level"), 2);
        // Both files go, so the next case again finds exactly one aside file and no earlier
        // settings.
        fs::remove(dir / aside[0]);
        fs::remove(file);
    }
}

TEST_F(SettingsStoreTest, SecondCorruptionInTheSameSecondGetsItsOwnName) {
    writeAll(file, "garbage one");
    reopen();
    writeAll(file, "garbage two");
    reopen();
    const auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 2u);
    // Compared with each other and not with fixed texts, since the listing order is unspecified.
    // Had the second move reused the first name, only one file would be left.
    EXPECT_NE(readAll(dir / aside[0]), readAll(dir / aside[1]));
}

TEST_F(SettingsStoreTest, PathThatIsAFolderIsMovedAside) {
    fs::create_directory(file);
    writeAll(file / "inside", "kept");
    reopen();
    const auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readAll(dir / aside[0] / "inside"), "kept");
    ASSERT_EQ(errors.size(), 1u);
}

TEST_F(SettingsStoreTest, FailedWriteReportsFalseLogsOnceAndLeavesTheOldFile) {
    reopen();
    store.setIntegerForKey("credits", 100);
    ASSERT_TRUE(store.flush());
    const std::string before = readAll(file);
    // A folder where the spare file goes makes every write fail.
    fs::remove(dir / "settings.txt.tmp");
    // A directory cannot be opened for writing, and this works for root as well, whom permission
    // bits would not stop. The spare of the save above, if there is one, has to be removed first.
    fs::create_directory(dir / "settings.txt.tmp");
    store.setIntegerForKey("credits", 200);
    EXPECT_FALSE(store.flush());
    // The failure is returned on each attempt but logged once: three failing calls, one error. The
    // store stays dirty, which is what lets the flush further down save 200 without another set
    // call.
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.sync());
    EXPECT_TRUE(store.isDirty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("settings.txt.tmp"), std::string::npos) << errors[0];
    EXPECT_EQ(readAll(file), before);

    fs::remove(dir / "settings.txt.tmp");
    EXPECT_TRUE(store.flush());
    reopen();
    EXPECT_EQ(store.getIntegerForKey("credits"), 200);
}

TEST_F(SettingsStoreTest, WritesCreateTheFolderAndOpeningAnotherFileSavesPendingChanges) {
    // Changes the fixture's own path, so reopen() now uses the nested file, whose folders do not
    // exist yet.
    file = dir / "data" / "nested" / "settings.txt";
    reopen();
    store.setStringForKey("uid", "pemko");
    // No flush comes before this: switching files is what must save uid, and the old entries must
    // not show up in the new file.
    store.open((dir / "other.txt").string());
    EXPECT_TRUE(store.entries().empty());
    reopen();
    EXPECT_EQ(store.getStringForKey("uid"), "pemko");
}

// Uses EXPECT because the ASSERT macros need a function returning void. If stat fails the test is
// marked failed and the zeroed pair is returned.
std::pair<dev_t, ino_t> fileId(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return {st.st_dev, st.st_ino};
}

TEST_F(SettingsStoreTest, DurableSaveSyncsTheLiveFileAndItsFolder) {
    std::vector<std::pair<dev_t, ino_t>> synced;
    syncedFiles = &synced;
    reopen();
    store.setIntegerForKey("credits", 1);
    ASSERT_TRUE(store.sync());
    // A copy as a set, because the recording vector is cleared and reused below and the same file
    // may be recorded more than once.
    const std::set<std::pair<dev_t, ino_t>> afterSave(synced.begin(), synced.end());
    EXPECT_TRUE(afterSave.count(fileId(file))) << "the file was not synced";
    EXPECT_TRUE(afterSave.count(fileId(dir))) << "the folder was not synced";

    // A flushed change made durable later: the same two.
    synced.clear();
    store.setIntegerForKey("credits", 2);
    ASSERT_TRUE(store.flush());
    // flush alone must not call fsync. The sync that follows finds no unsaved change, yet it still
    // has to make the flushed file and its folder durable.
    EXPECT_TRUE(synced.empty());
    ASSERT_TRUE(store.sync());
    const std::set<std::pair<dev_t, ino_t>> afterFlush(synced.begin(), synced.end());
    // Recording stops before the local vector goes out of scope; otherwise later fsync calls would
    // write through a dangling pointer.
    syncedFiles = nullptr;
    EXPECT_TRUE(afterFlush.count(fileId(file)));
    EXPECT_TRUE(afterFlush.count(fileId(dir)));
}

// What a power cut or a crash leaves, built on purpose: each case must come back with the newest
// version that is still whole, keep a damaged file aside, and save on from there.
TEST_F(SettingsStoreTest, TornOrMissingFileFallsBackToTheNewestWholeVersion) {
    const std::string big(9000, 'x');  // files over two 4 KiB blocks
    // The number goes into both keys, so a load that mixed two versions would show credits and
    // note disagreeing.
    auto saveVersion = [&](int credits, bool durable) {
        store.setIntegerForKey("credits", credits);
        store.setStringForKey("note", big + std::to_string(credits));
        ASSERT_TRUE(durable ? store.sync() : store.flush());
    };
    const fs::path spare = dir / "settings.txt.tmp";
    const fs::path backup = dir / "settings.txt.bak";
    struct Case {
        const char* what;
        int expected;  // the credits that must be loaded
        bool keptAside;
        std::function<void()> damage;
    };
    // Before the damage the live file holds version 3, the spare 2 and the backup 1, and expected
    // follows from which of them are still whole. A damaged file with contents is kept aside; an
    // empty or missing one leaves nothing to keep.
    const std::vector<Case> cases = {
        {"the new file's start over the old one's end", 2, true,
         [&] {
             const std::string old = readAll(spare), now = readAll(file);
             // Both of one length: only the check sum tells them apart.
             const std::string torn = now.substr(0, now.size() / 2) + old.substr(now.size() / 2);
             // The cut falls inside the long run of x. The result has the check line and credits=3
             // of version 3 but a note ending in 2, and each of its lines parses.
             writeAll(file, torn);
         }},
        {"a zeroed 4 KiB block", 2, true,
         [&] {
             std::string text = readAll(file);
             // Bytes 4096 to 8191 lie within the note, as the file is more than 9000 bytes long.
             std::fill(text.begin() + 4096, text.begin() + 8192, '\0');
             writeAll(file, text);
         }},
        {"an empty file", 2, false, [&] { writeAll(file, ""); }},
        {"the live file cut short at a line end", 2, true,
         [&] {
             const std::string text = readAll(file);
             // The search starts at size - 2 to skip the final newline, so it finds the end of the
             // line before. The whole note line disappears and the remaining lines are well
             // formed; only the check line can reveal the loss.
             writeAll(file, text.substr(0, text.rfind('\n', text.size() - 2) + 1));
         }},
        {"a missing live file beside a good spare", 2, false, [&] { fs::remove(file); }},
        {"live and spare torn: the version last made durable", 1, true,
         [&] {
             writeAll(file, readAll(file).substr(0, 5000));
             writeAll(spare, "");
         }},
        {"a complete spare newer than the live file (stopped before the swap)", 4, false,
         [&] {
             // The live file is version 3; version 4 was written to the spare only.
             fs::copy_file(file, dir / "v3");
             SettingsStore::getInstance().open(file.string());
             // Saving makes 4 the live file. The renames below then put 4 under the spare name and
             // 3 back as the live file. Neither is damaged, so the newer one must win with nothing
             // set aside.
             saveVersion(4, false);
             store.open("");
             fs::rename(file, spare);
             fs::rename(dir / "v3", file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directory(dir);
        reopen();
        saveVersion(1, true);   // durable: moves to the backup name once a newer one is swapped in
        saveVersion(2, false);  // the spare after the next save
        saveVersion(3, false);  // the live file
        // Closing first means the store has nothing open or pending while the files are changed
        // beneath it.
        store.open("");
        c.damage();
        errors.clear();
        reopen();
        EXPECT_EQ(store.getIntegerForKey("credits"), c.expected);
        EXPECT_EQ(store.getStringForKey("note"), big + std::to_string(c.expected));
        EXPECT_EQ(asideFiles().size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("restored the previous version"), std::string::npos) << errors[0];
        }
        // The restored version is the live file again, and saving goes on from it.
        saveVersion(10, false);
        store.open("");
        errors.clear();
        // A load without errors shows that the save after the recovery left a whole live file, not
        // one that needs restoring again.
        reopen();
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(store.getIntegerForKey("credits"), 10);
        (void)backup;
    }
}

TEST_F(SettingsStoreTest, ByteOrderMarkAndHandEditsWithoutTheCheckLineAreAccepted) {
    // The three marker bytes come before the '#', so unless they are skipped the first line is
    // neither a comment nor an entry.
    writeAll(file, "\xEF\xBB\xBF# Pemko's World settings\ni credits=10\n");
    reopen();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(store.getIntegerForKey("credits"), 10);
}

TEST_F(SettingsStoreTest, AHandEditWithoutTheCheckLineWinsOverTheSparesAndStays) {
    // Three saves leave newer-numbered versions under the spare and backup names.
    reopen();
    for (int credits : {1, 2, 3}) {
        store.setIntegerForKey("credits", credits);
        ASSERT_TRUE(credits == 1 ? store.sync() : store.flush());
    }
    store.open("");
    // As the player edits it: the check line removed, a value changed.
    std::string text = readAll(file);
    const size_t check = text.find("# check ");
    ASSERT_NE(check, std::string::npos);
    // The length runs from the start of the check line through its newline, so no blank line is
    // left behind.
    text.erase(check, text.find('\n', check) + 1 - check);
    // 11 is the length of "i credits=3".
    text.replace(text.find("i credits=3"), 11, "i credits=777");
    writeAll(file, text);

    errors.clear();
    reopen();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(store.getIntegerForKey("credits"), 777);
    EXPECT_EQ(readAll(file), text);  // taken as it stands
    EXPECT_TRUE(asideFiles().empty());
    // Saves go on from the edit, and the versions beside it never overtake it.
    store.setIntegerForKey("coins", 5);
    ASSERT_TRUE(store.flush());
    store.open("");
    reopen();
    // If the saved edit ranked below the older versions beside it, this load would return one of
    // their credits values instead of 777.
    EXPECT_EQ(store.getIntegerForKey("credits"), 777);
    EXPECT_EQ(store.getIntegerForKey("coins"), 5);
}

TEST_F(SettingsStoreTest, ADanglingLinkIntoAMissingFolderMakesNoFolders) {
    // A relative link is resolved from the folder that holds it, so this one points into dir /
    // "gone/deeper". The store creates missing folders for a plain path, but not for a link's
    // target.
    fs::create_symlink("gone/deeper/pemko.txt", file);
    reopen();
    store.setIntegerForKey("credits", 5);
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(fs::exists(dir / "gone"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Engine: settings not saved: " + file.string() + " is a link to " +
                             (dir / "gone/deeper/pemko.txt").string() + ", whose folder " +
                             (dir / "gone/deeper").string() + " does not exist");
    // A dangling link into a folder that is there gets its file on the first save.
    fs::remove(file);
    fs::create_directory(dir / "there");
    fs::create_symlink("there/pemko.txt", file);
    reopen();
    store.setIntegerForKey("credits", 6);
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(fs::is_regular_file(dir / "there/pemko.txt"));
}

TEST_F(SettingsStoreTest, LinkAsTheFileIsWrittenBesideItsTarget) {
    fs::create_directory(dir / "synced");
    const fs::path target = dir / "synced" / "pemko.txt";
    writeAll(target, "i credits=5\n");
    fs::create_symlink("synced/pemko.txt", file);
    reopen();
    EXPECT_EQ(store.getIntegerForKey("credits"), 5);
    // Several saves in a row, because replacing the file by name could turn the link into a
    // regular file, and the target would then stop receiving changes.
    for (int credits = 6; credits <= 8; ++credits) {
        store.setIntegerForKey("credits", credits);
        ASSERT_TRUE(store.flush());
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "synced/pemko.txt");
    EXPECT_TRUE(fs::is_regular_file(target));
    // The spare belongs beside the target: link and target may be on different file systems, and a
    // rename cannot cross between them.
    EXPECT_TRUE(fs::exists(dir / "synced" / "pemko.txt.tmp"));
    EXPECT_FALSE(fs::exists(dir / "settings.txt.tmp"));
    reopen();
    EXPECT_EQ(store.getIntegerForKey("credits"), 8);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SettingsStoreTest, SpecialOrHugeFileIsRefusedPromptlyAndKeptAside) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never ends,
    // so reading either in the ordinary way would hang the test. The large file starts with a
    // valid entry followed by a comment, which leaves its size, 5 MiB against a limit of 4, as the
    // reason to refuse it.
    const std::vector<Case> cases = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "not a regular file"},
        {"five megabytes", [&] { writeAll(file, "i credits=1\n" + std::string(5 << 20, '#')); },
         "larger than 4 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        c.make();
        reopen();
        EXPECT_TRUE(store.entries().empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        ASSERT_EQ(asideFiles().size(), 1u);
        store.setIntegerForKey("credits", 3);
        EXPECT_TRUE(store.flush());
        // symlink_status looks at the name itself. Without it a link that was still in place would
        // be followed and its target judged instead.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        for (const auto& name : asideFiles()) fs::remove(dir / name);
        store.open("");
        fs::remove(file);
        // A spare left here would be restored as an earlier version in the next case, whose
        // entries must be empty.
        fs::remove(dir / "settings.txt.tmp");
    }
}

// A player's read-only settings.txt: permission bits bind a player, not root, so the case runs as
// an ordinary user.
TEST_F(SettingsStoreTest, ReadOnlyFileDoesNotStopLaterSaves) {
    const bool root = ::geteuid() == 0;
    if (root) {
        // The child gives up root, so it has to own the folder to create and rename files in it.
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    // The child inherits a copy of the store, so the store is closed first and no pending change
    // exists in both processes.
    store.open("");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed before the user, because a process that has given up root may no
        // longer change its group. _exit ends the child without running the fixture's TearDown,
        // which would delete the folder under the parent.
        if (root && ::setresgid(65534, 65534, 65534) != 0) ::_exit(10);
        if (root && ::setresuid(65534, 65534, 65534) != 0) ::_exit(11);
        engine::setLogSink({});
        auto& s = SettingsStore::getInstance();
        s.open(file.string());
        s.setIntegerForKey("credits", 1);
        if (!s.flush()) ::_exit(12);
        ::chmod(file.c_str(), 0444);
        // One save is not enough: the replaced version takes the spare name, so a later save finds
        // the read-only file where it has to write its spare. A failure at 2, 3 or 4 exits with
        // 12, 13 or 14.
        for (int credits = 2; credits <= 4; ++credits) {
            s.setIntegerForKey("credits", credits);
            if (!s.flush()) ::_exit(10 + credits);
        }
        s.open(file.string());
        ::_exit(s.getIntegerForKey("credits") == 4 ? 0 : 20);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code is meaningful only after a normal exit, so a child killed by a signal is
    // caught here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "12+: the save of that credit failed; 20: the file lost it";
}

}  // namespace
