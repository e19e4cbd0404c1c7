/*
 * Feeds the same texts to the two JSON readers, one taking a pointer and a length and the other
 * parsing inside a writable buffer, and expects them to agree. A refused text must leave the
 * document null. A second test checks the values that come out of an accepted text and that a
 * document can be read into again.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/base/JsonRead.h"

namespace {

// Wraps the inner text in the given number of arrays: depth 3 gives [[[1]]].
std::string nested(unsigned depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonRead, RefusesTextsNestedBeyondTheLimitWithoutRecursing) {
    const struct {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"an answer", R"({"status":"success","list":[{"name":"a","score":3}]})", true},
        {"at the limit", nested(engine::kJsonMaxDepth), true},
        {"objects at the limit",
         std::string(engine::kJsonMaxDepth - 1, '[') + "{\"a\":1}" +
             std::string(engine::kJsonMaxDepth - 1, ']'),
         true},
        {"brackets in a string count for nothing", "{\"a\":\"" + std::string(5000, '[') + "\"}", true},
        {"one deeper", nested(engine::kJsonMaxDepth + 1), false},
        {"an object one deeper",
         std::string(engine::kJsonMaxDepth, '[') + "{}" + std::string(engine::kJsonMaxDepth, ']'), false},
        // Far beyond what a recursive reader's stack holds.
        {"a million brackets, never closed", std::string(1000000, '['), false},
        {"a million nested objects",
         [] {
             // Each round opens one more object and none is closed, so the refusal must come
             // without the reader using stack for each level.
             std::string text;
             for (int i = 0; i < 1000000; ++i) text += "{\"a\":";
             return text;
         }(),
         false},
        {"cut short", "{\"status\":", false},
        {"two texts", "{} {}", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rapidjson::Document document;
        EXPECT_EQ(engine::readJson(document, c.text.data(), c.text.size()), c.ok);
        EXPECT_EQ(document.IsNull(), !c.ok);
        // Parsing in place writes into its buffer, so it gets a copy. The copy is declared before
        // the document because parsed strings may point into it and it must be destroyed later.
        std::string copy = c.text;
        rapidjson::Document inPlace;
        EXPECT_EQ(engine::readJsonInPlace(inPlace, &copy[0]), c.ok);
        EXPECT_EQ(inPlace.IsNull(), !c.ok);
    }
}

TEST(JsonRead, KeepsEveryValueOfAnAnswer) {
    const std::string text =
        R"({"s":"t\u00e9","i":-3,"u":4000000000,"d":0.5,"b":true,"n":null,"l":[1,{"k":"v"}]})";
    rapidjson::Document document;
    ASSERT_TRUE(engine::readJson(document, text.data(), text.size()));
    EXPECT_STREQ(document["s"].GetString(), "t\xc3\xa9");
    EXPECT_EQ(document["i"].GetInt(), -3);
    // 4000000000 is above the largest int, 2147483647, but fits 32 unsigned bits.
    EXPECT_EQ(document["u"].GetUint(), 4000000000u);
    EXPECT_EQ(document["d"].GetDouble(), 0.5);
    EXPECT_TRUE(document["b"].GetBool());
    EXPECT_TRUE(document["n"].IsNull());
    EXPECT_STREQ(document["l"][1]["k"].GetString(), "v");
    // A document read again holds only the new text.
    const std::string other = "[2]";
    ASSERT_TRUE(engine::readJson(document, other.data(), other.size()));
    ASSERT_TRUE(document.IsArray());
    EXPECT_EQ(document[0].GetInt(), 2);
}

}  // namespace
