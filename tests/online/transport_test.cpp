// The request builder, the Base64 codec, text replacement and the HTTP framing, without a host.
#include <gtest/gtest.h>

#include <string>

#include "app/javaInvoke.h"
#include "engine/store/SettingsStore.h"
#include "online/JSONX.h"
#include "online/LeaderboardScene.h"
#include "online/LoginDialog.h"
#include "online/OnlineSettings.h"
#include "online/base64.h"
#include "tests/app/TestData.h"

namespace {

// Members come out in the order they were added, with no spaces, and a builder that received
// nothing still yields a complete object.
TEST(JSONX, WritesMembersCompactlyInOrderWithTheirTypes) {
    JSONX empty;
    EXPECT_EQ(empty.getJSON(), "{}");

    JSONX body;
    body.add("uid", "u1");
    body.addInt("type", 1);
    // 2.5 is exact in binary, so widening it adds no digits; the 0.1f case below shows what
    // happens to a value that isn't.
    body.addfloat("scr", 2.5f);
    EXPECT_EQ(body.getJSON(), "{\"uid\":\"u1\",\"type\":1,\"scr\":2.5}");

    JSONX odd;
    odd.addInt("n", -7);
    odd.addfloat("f", 0.1f);  // the float widened, in the double's shortest digits
    // A whole number keeps its ".0", so the text still shows that it was added as a float, unlike
    // the bare -7 from addInt.
    odd.addfloat("w", 500.0f);
    odd.add("n", "say \"hi\"\n\\");  // duplicates are written twice; texts escaped
    EXPECT_EQ(odd.getJSON(),
              "{\"n\":-7,\"f\":0.10000000149011612,\"w\":500.0,\"n\":\"say \\\"hi\\\"\\n\\\\\"}");
}

TEST(Base64, EncodesWithPaddingAndDecodesUpToTheFirstCharacterOutsideTheAlphabet) {
    // The encoder takes a pointer and an explicit length, so the bytes may include zeros.
    auto encode = [](const std::string& bytes) {
        return base64::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()));
    };
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("M"), "TQ==");
    EXPECT_EQ(encode("Ma"), "TWE=");
    EXPECT_EQ(encode("Man"), "TWFu");
    // The length 3 is needed: built from the bare literal, the string would end at the zero byte.
    // The 24 bits split into 63, 63, 56 and 0, which covers "/" in the alphabet.
    EXPECT_EQ(encode(std::string("\xff\xfe\x00", 3)), "//4A");
    EXPECT_EQ(encode("{\"score\":500.0,\"sound\":\"1\"}"), "eyJzY29yZSI6NTAwLjAsInNvdW5kIjoiMSJ9");

    // A group cut short yields one byte fewer than its characters. "TWF" carries 18 bits, giving
    // two whole bytes and two bits that are dropped; "T" has only 6 bits, too few for a byte.
    const struct {
        const char* text;
        std::string bytes;
    } decodes[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFuTW", "ManM"},  // six characters, no padding: four bytes
        {"TQ TQ", "M"},      // stops at the space
        {"TWFu\nTWFu", "Man"},
        {"T", ""},  // a lone character gives nothing
        {"TWF", "Ma"},
        {"=TWFu", ""},
        {"TW-Fu", "M"},  // "-" is outside the alphabet
    };
    for (const auto& c : decodes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64::base64_decode(c.text), c.bytes);
    }
    // All 256 byte values make 85 groups of three and one byte left over, so the round trip also
    // passes through padding.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(base64::base64_decode(encode(all)), all);
}

// Replacement text that contains the pattern must not be scanned again, or "a" to "aa" would never
// finish; each of the three letters is doubled once, giving six.
TEST(ReplaceAll, NeverSearchesReplacedText) {
    const struct {
        std::string text, from, to, expected;
    } cases[] = {
        {"a\nb\n", "\n", "", "ab"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"{\"a\":\"x\\ny\"}", "\n", "", "{\"a\":\"x\\ny\"}"},  // an escaped line feed stays
        {"abc", "", "x", "abc"},                               // an empty pattern changes nothing
        {"a b  c", " ", "", "abc"},
    };
    // Each case is copied because replaceAll changes its first argument in place and the table is
    // const.
    for (auto c : cases) {
        javaInvoke::replaceAll(c.text, c.from, c.to);
        EXPECT_EQ(c.text, c.expected);
    }
}

// The body is counted back from the end of the text, so a length of 2 with "hello" gives "lo", not
// "he". The header is found only in this exact spelling and after an earlier line.
TEST(ParseHTTPData, TakesTheDeclaredNumberOfBytesFromTheEnd) {
    const struct {
        std::string raw, body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", "lo"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nhello", ""},
        {"HTTP/1.1 200 OK\r\n\r\nhello", ""},                       // no header
        {"Content-Length: 5\r\n\r\nhello", ""},                     // the header at the very start
        {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello", ""},  // case-sensitive
        {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nhello", ""},  // no digits: 0
        {"HTTP/1.1 200 OK\r\nContent-Length: 5", "5"},  // no line end: everything after the header
        // A length beyond what arrived gives the body that is there, never bytes before the text.
        {"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\nhello", "hello"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhi", "hi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(javaInvoke::parseHTTPData(c.raw)->getString(), c.body);
    }
}

TEST(OnlineSettings, KeysHostAndCredentialComeFromTheSettingsAndFrameARequest) {
    // Declared ahead of the first settings access, and it lives until the test ends.
    TempStore store;
    auto& settings = engine::SettingsStore::getInstance();
    settings.setStringForKey(OnlineSettings::hostKey, "games.example");
    settings.setStringForKey(OnlineSettings::credentialKey, "QUJDREVGR0hJSktM");
    settings.setStringForKey(OnlineSettings::accountModulusKey, "AM");
    settings.setStringForKey(OnlineSettings::accountDelementKey, "AD");
    settings.setStringForKey(OnlineSettings::leaderModulusKey, "LM");
    settings.setStringForKey(OnlineSettings::leaderDelementKey, "LD");
    // Has to follow the writes above, since the values checked below are the ones it reads from
    // the settings.
    OnlineSettings::load();
    // Four distinct values joined in a fixed order let one comparison catch a missing value or two
    // keys swapped.
    EXPECT_EQ(
        LoginDialog::modulus + LoginDialog::delement + LeaderboardScene::modulus + LeaderboardScene::delement,
        "AMADLMLD");
    // The space and the line feed are removed from the body before its length is taken: 18
    // characters go in, and Content-Length says 16. A length taken earlier would not match the
    // bytes sent.
    EXPECT_EQ(javaInvoke::getHTTPRequestData("/Score.svc/Rest/devid", "{\"game\": \"rizir\"}\n")->getString(),
              "POST /Score.svc/Rest/devid HTTP/1.1\r\nVarnoAuth: Basic QUJDREVGR0hJSktM\r\n"
              "Content-Type: application/json\r\nHost: games.example\r\nContent-Length: 16\r\n\r\n"
              "{\"game\":\"rizir\"}");
}

}  // namespace
