#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/store/SettingsStore.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStore& store = SettingsStore::getInstance();
    fs::path dir;
    fs::path file;
    std::vector<std::string> errors;

    void SetUp() override {
        char pattern[] = "/tmp/pemko-store-XXXXXX";
        dir = mkdtemp(pattern);
        file = dir / "settings.txt";
        engine::setLogSink([this](engine::LogPriority p, const std::string& tag, const std::string& msg) {
            if (p == engine::LogPriority::Error) errors.push_back(tag + ": " + msg);
        });
    }
    void TearDown() override {
        store.open("");
        engine::setLogSink({});
        fs::remove_all(dir);
    }
    void reopen() { store.open(file.string()); }
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("settings.txt.corrupt-", 0) == 0) names.push_back(name);
        }
        return names;
    }
};

TEST_F(SettingsStoreTest, TypedValuesAndAwkwardTextsRoundTripThroughTheFile) {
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
    store.setFloatForKey("tiny", FLT_MIN / 8);
    store.setDoubleForKey("bonustime", 1766451283.123456789);
    store.setDoubleForKey("big", -DBL_MAX);
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.isDirty());

    reopen();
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
    EXPECT_EQ(readAll(file),
              "# Pemko's World settings\n"
              "d bonustime=0\n"
              "i credits=500\n"
              "f musicvol=0.5\n"
              "s name=Ann\\nMarie\n"
              "b sound=true\n");
}

TEST_F(SettingsStoreTest, HandWrittenFileWithCommentsCrlfAndRepeatedKeysLoads) {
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
        if (std::isnan(c.asDouble)) {
            EXPECT_TRUE(std::isnan(store.getDoubleForKey(c.key, 9.5)));
        } else {
            EXPECT_EQ(store.getDoubleForKey(c.key, 9.5), c.asDouble);
        }
        EXPECT_EQ(store.getStringForKey(c.key), c.asString);
    }
    store.setIntegerForKey("zero", 0);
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
    store.setIntegerForKey("level", 3);
    EXPECT_FALSE(store.isDirty());
    store.setStringForKey("level", "3");  // same text, another type
    EXPECT_TRUE(store.isDirty());
    ASSERT_TRUE(store.flush());
    store.removeKey("absent");
    EXPECT_FALSE(store.isDirty());
    store.removeKey("level");
    EXPECT_TRUE(store.isDirty());
    ASSERT_TRUE(store.sync());
    reopen();
    EXPECT_FALSE(store.hasKey("level"));
}

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideKeptAndLogged) {
    struct Case {
        const char* what;
        std::string contents;
    };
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
        EXPECT_EQ(readAll(dir / aside[0]), c.contents);
        EXPECT_FALSE(fs::exists(file));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Engine: settings file " + file.string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find((dir / aside[0]).string()), std::string::npos) << errors[0];
        store.setIntegerForKey("level", 2);  // the game goes on and saves afresh
        EXPECT_TRUE(store.flush());
        reopen();
        EXPECT_EQ(store.getIntegerForKey("level"), 2);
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
    fs::create_directory(dir / "settings.txt.tmp");
    store.setIntegerForKey("credits", 200);
    EXPECT_FALSE(store.flush());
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
    file = dir / "data" / "nested" / "settings.txt";
    reopen();
    store.setStringForKey("uid", "pemko");
    store.open((dir / "other.txt").string());
    EXPECT_TRUE(store.entries().empty());
    reopen();
    EXPECT_EQ(store.getStringForKey("uid"), "pemko");
}

}  // namespace
