// The host's native callbacks, called the way the host calls them: through the Java native methods
// of com.zq.nw.DOZav, which the VM binds to the core's exported functions.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>

#include "app/gameData.h"
#include "engine/base/FileUtils.h"
#include "engine/store/SettingsStore.h"
#include "tests/jni/JniTestSupport.h"

namespace {

// The event names the callbacks may post; each test checks that nothing else was posted.
const char* const kEvents[] = {"gotoMenuScreen", "assigninappads", "networkconnection", "rankupdate",
                               "challengestart", "userloggedin",   "httpresponse"};

// A Java argument: null, a string, a boolean or an int.
struct Arg {
    // Chooses both the type letter in the signature and the jvalue member that is filled. Null
    // still counts as a String argument.
    enum Kind { Null, String, Bool, Int } kind;
    std::string text;
    // Holds the int, or 1 and 0 for a boolean.
    int number = 0;
};
Arg str(const std::string& s) {
    return {Arg::String, s};
}
Arg null() {
    return {Arg::Null, ""};
}
Arg boolean(bool b) {
    return {Arg::Bool, "", b ? 1 : 0};
}
Arg integer(int i) {
    return {Arg::Int, "", i};
}

// Calls the host's native method NAME with the signature built from the arguments.
jobject callNative(const char* name, const std::vector<Arg>& args, const char* result = "V") {
    JNIEnv* env = jnitest::env();
    jclass cls = jnitest::hostClass();
    // The signature and the values grow side by side, so both keep the order of the arguments.
    // {str("12"), integer(3)} gives "(Ljava/lang/String;I)V".
    std::string signature = "(";
    std::vector<jvalue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        switch (args[i].kind) {
            case Arg::Null:
                signature += "Ljava/lang/String;";
                // Typed as a String all the same, so that the lookup finds the same method as with
                // a real text.
                values[i].l = nullptr;
                break;
            case Arg::String:
                signature += "Ljava/lang/String;";
                values[i].l = env->NewStringUTF(args[i].text.c_str());
                break;
            case Arg::Bool:
                signature += "Z";
                values[i].z = args[i].number ? JNI_TRUE : JNI_FALSE;
                break;
            case Arg::Int:
                signature += "I";
                values[i].i = args[i].number;
                break;
        }
    }
    signature += std::string(")") + result;
    jmethodID method = env->GetStaticMethodID(cls, name, signature.c_str());
    jobject out = nullptr;
    if (!method) {
        // The pending exception is cleared so that the clean-up below may use JNI. The function
        // then returns null, with the test marked as failed.
        env->ExceptionClear();
        ADD_FAILURE() << "no native method " << name << signature;
    } else if (result[0] == 'V') {
        env->CallStaticVoidMethodA(cls, method, values.data());
    } else {
        // Any result other than void is fetched as an object, so a primitive result type must not
        // be passed here.
        out = env->CallStaticObjectMethodA(cls, method, values.data());
    }
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        ADD_FAILURE() << name << " threw";
    }
    // jvalue is a union: for a boolean or an int the member l holds no reference, so only the
    // strings are deleted.
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].kind == Arg::String) env->DeleteLocalRef(values[i].l);
    env->DeleteLocalRef(cls);
    // A local reference that the caller must delete, or null.
    return out;
}

// Listens to every name in kEvents during each test. The VM and the settings store are shared by
// all the tests, so a test that depends on stored values sets them itself.
class HostCallbacks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, so the folder with the settings file stays until the process ends, after the
        // last test has used the store.
        static jnitest::TempDir data;
        engine::SettingsStore::getInstance().open(data.path() + "/settings.txt");
    }
    void SetUp() override {
        // The last argument is false: only the VM is created and the host is not started. The
        // native methods are called on the class itself.
        ASSERT_TRUE(jnitest::startVM(PEMKO_TEST_CLASSPATH, {"-Xcheck:jni"}, {}, false).hasVM());
        // listeners_[i] belongs to kEvents[i]. posted() takes the names by this index, and one
        // test picks "httpresponse" by its position.
        for (const char* name : kEvents) listeners_.push_back(std::make_unique<jnitest::Listener>(name));
    }
    // Every event posted during the test, as "name" or "name:payload".
    std::vector<std::string> posted() const {
        // Grouped by the order of kEvents and not by time; only posts of the same name keep their
        // own order. A post without a payload gives "challengestart", while an empty payload gives
        // "rankupdate:" with the colon, so the two cannot be confused.
        std::vector<std::string> out;
        for (size_t i = 0; i < listeners_.size(); ++i) {
            for (const auto& e : listeners_[i]->events())
                out.push_back(std::string(kEvents[i]) + (e.hasPayload ? ":" + e.payload : ""));
        }
        return out;
    }
    std::vector<std::unique_ptr<jnitest::Listener>> listeners_;
};

TEST_F(HostCallbacks, EachCallbackPostsItsEventWithThePayloadTakenLiterally) {
    struct Case {
        const char* method;
        std::vector<Arg> args;
        std::vector<std::string> posted;
    };
    // The texts with percent signs would come out changed if a callback used its argument as a
    // format string. An empty list means that no name in kEvents may be posted at all.
    const Case cases[] = {
        {"ApiLaunchMenuScreen", {str("closed")}, {"gotoMenuScreen:closed"}},
        {"ApiLaunchMenuScreen", {null()}, {"gotoMenuScreen:"}},
        {"ApiInAppAdResponse", {str("500")}, {"assigninappads:500"}},
        {"ApiInAppAdResponse", {str("%d%s%n%%")}, {"assigninappads:%d%s%n%%"}},
        {"ApiNetworkConnect", {boolean(true)}, {"networkconnection:1"}},
        {"ApiNetworkConnect", {boolean(false)}, {"networkconnection:0"}},
        {"ApiRankUpdate", {str("12"), integer(3)}, {"rankupdate:12"}},
        {"ApiRankUpdate", {null(), integer(0)}, {"rankupdate:"}},
        {"ApiStartChallenge", {str("unused")}, {"challengestart"}},
        {"ApiHTTPResponse",
         {str("login"), str("{\"status\":\"success\"}")},
         {"httpresponse:{\"data\":\"{\\\"status\\\":\\\"success\\\"}\",\"command\":\"login\"}"}},
        // Control characters and backslashes are escaped; the envelope is compact.
        {"ApiHTTPResponse",
         {str("a\"b"), str("x\\y\n\t%d")},
         {"httpresponse:{\"data\":\"x\\\\y\\n\\t%d\",\"command\":\"a\\\"b\"}"}},
        {"ApiHTTPResponse", {null(), str("{}")}, {"httpresponse:{\"data\":\"{}\",\"command\":\"\"}"}},
        // A transfer without a body is not reported at all.
        {"ApiHTTPResponse", {str("login"), str("")}, {}},
        {"ApiHTTPResponse", {str("login"), null()}, {}},
        {"ApiScoreRestore", {str("x")}, {}},
        {"ApiScoreUpdate", {str("x")}, {}},
        {"ApiCoinUpdate", {str("x")}, {}},
        {"ApiMiniGameDisabled", {str("x")}, {}},
    };
    for (const Case& c : cases) {
        // New listeners for each case, as the old ones still hold the events of the case before.
        // Clearing the list first also unregisters them.
        listeners_.clear();
        for (const char* name : kEvents) listeners_.push_back(std::make_unique<jnitest::Listener>(name));
        callNative(c.method, c.args);
        EXPECT_EQ(posted(), c.posted) << c.method;
    }
}

TEST_F(HostCallbacks, RankUpdateLogsBeforeItPostsEvenWithoutObservers) {
    // Removes the fixture's observers, so the lines below cannot depend on anyone receiving the
    // event.
    listeners_.clear();
    jnitest::LogCapture log;
    callNative("ApiRankUpdate", {str("12"), integer(3)});
    callNative("ApiRankUpdate", {str("%d%s"), integer(-1)});
    // The log puts the number before the text, the reverse of the argument order: ("12", 3)
    // becomes "op: 3 12".
    EXPECT_EQ(log.linesOf("JavaInvoke"),
              (std::vector<std::string>{"D/JavaInvoke: Rank success: op: 3 12",
                                        "D/JavaInvoke: Rank success: op: -1 %d%s"}));
}

// The body is the host's to log: the core names the answer and its size only.
TEST_F(HostCallbacks, HttpResponseLogsTheCommandAndTheSizeNotTheBody) {
    jnitest::LogCapture log;
    callNative("ApiHTTPResponse", {str("login"), str("{\"pass\":\"secret\"}")});
    callNative("ApiHTTPResponse", {str("login"), str("")});
    // {"pass":"secret"} is 17 characters long. The empty body still logs its size, but has no
    // "httpresponse" line, because nothing is posted for it.
    EXPECT_EQ(log.linesOf("JavaInvoke"),
              (std::vector<std::string>{"D/JavaInvoke: CPP call success: login, 17 bytes",
                                        "D/JavaInvoke: httpresponse: login",
                                        "D/JavaInvoke: CPP call success: login, 0 bytes"}));
}

// The envelope is never cut: a body far beyond 100 KB, lengthened further by escaping, arrives whole.
TEST_F(HostCallbacks, ALongResponseBodyArrivesWhole) {
    // Each piece added below is 11 characters, four of them quotes or backslashes that the
    // envelope must escape, so it grows to 15. A body of 150000 characters thus becomes one of
    // roughly 204500.
    std::string body = "{\"status\":\"success\",\"list\":\"";
    while (body.size() < 150000) body += "\\\"quoted\\\" ";
    body += "\"}";
    // Takes the log lines for the length of the test; they are not checked here.
    jnitest::LogCapture quiet;
    callNative("ApiHTTPResponse", {str("leaderboard"), str(body)});
    const auto& responses = listeners_[6]->events();  // "httpresponse"
    ASSERT_EQ(responses.size(), 1u);
    rapidjson::Document envelope;
    // Parsing undoes the escaping, so the text found under "data" can be compared with the body
    // exactly as it was sent.
    envelope.Parse(responses[0].payload.c_str());
    ASSERT_FALSE(envelope.HasParseError());
    EXPECT_EQ(envelope["data"].GetString(), body);
    EXPECT_STREQ(envelope["command"].GetString(), "leaderboard");
}

TEST_F(HostCallbacks, LoginResultStoresAndSavesTheLoginOnlyOnSuccess) {
    gameData* data = gameData::getData();
    auto& store = engine::SettingsStore::getInstance();
    // A known login is saved first, so that a refused one can be seen to leave both the fields and
    // the store as they were.
    data->uid = "old-uid";
    data->pwd = "old-pwd";
    data->pid = "old-pid";
    data->save();

    // The last argument is the success flag. With false the event is still posted, with the
    // payload 0, but the three texts passed along are dropped.
    callNative("ApiLoginResult", {str("u1"), str("secret"), str("p1"), boolean(false)});
    EXPECT_EQ(posted(), std::vector<std::string>{"userloggedin:0"});
    EXPECT_EQ(data->uid, "old-uid");
    EXPECT_EQ(data->pwd, "old-pwd");
    EXPECT_EQ(data->pid, "old-pid");
    EXPECT_EQ(store.getStringForKey("uid"), "old-uid");

    callNative("ApiLoginResult", {str("u1"), str("secret"), str("p1"), boolean(true)});
    // The listeners are not renewed between the two calls, so the first event is still in the
    // list.
    EXPECT_EQ(posted(), (std::vector<std::string>{"userloggedin:0", "userloggedin:1"}));
    EXPECT_EQ(data->uid, "u1");
    // The password passed in is not kept: the field ends up empty, holding neither the old nor the
    // new one.
    EXPECT_EQ(data->pwd, "");
    EXPECT_EQ(data->pid, "p1");
    // Saved and flushed: the file on disk holds the login, and the password text is nowhere.
    EXPECT_FALSE(store.isDirty());
    EXPECT_EQ(store.getStringForKey("uid"), "u1");
    EXPECT_EQ(store.getStringForKey("pid"), "p1");
    // Read from the disk and not through the store, whose values in memory would look right even
    // without a flush.
    const auto file = engine::FileUtils::readWholeFile(store.filePath());
    ASSERT_TRUE(file.has_value());
    EXPECT_NE(file->find("uid=u1"), std::string::npos);
    EXPECT_EQ(file->find("secret"), std::string::npos);
}

TEST_F(HostCallbacks, StartChallengeSavesBeforeItPosts) {
    gameData* data = gameData::getData();
    // Changed only in memory. The test does not save it, so the store can give 4321 below only if
    // the callback has saved.
    data->credits = 4321;
    callNative("ApiStartChallenge", {null()});
    EXPECT_EQ(posted(), std::vector<std::string>{"challengestart"});
    EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("credits"), 4321);
    // Nothing may be left waiting to be written once the callback returns.
    EXPECT_FALSE(engine::SettingsStore::getInstance().isDirty());
}

TEST_F(HostCallbacks, OnBackupReturnsANewEmptyString) {
    JNIEnv* env = jnitest::env();
    // The cast relies on the result type in the signature, which makes callNative() fetch an
    // object.
    auto result = static_cast<jstring>(callNative("ApiOnBackup", {}, "Ljava/lang/String;"));
    // Null would mean a failed lookup, an exception or a null answer from the method; the string
    // calls below need a real reference.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(env->GetStringLength(result), 0);
    // callNative() leaves its result to the caller, so the reference is given back here.
    env->DeleteLocalRef(result);
    EXPECT_TRUE(posted().empty());
}

}  // namespace
