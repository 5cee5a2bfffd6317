/*
 * Checks the thin layer over jsoncpp that reads and sets members, writes a value into a fixed
 * buffer and parses text. The rule running through the tests is that failure is a false result:
 * outputs keep their preset value, except that a buffer too small for the text is left as an empty
 * string.
 */
#include "foundation/json_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A failed parse is recorded but does not stop the test, since the fatal ASSERT macros cannot be
// used in a function that returns a value.
Json::Value Parsed(const char* text) {
    Json::Value value;
    EXPECT_TRUE(JsonParse(text, value)) << text;
    return value;
}

}  // namespace

// The type has to be a signed integer within int range; nothing is converted. 5.0 is refused as a
// real number, 3000000000 because it is above 2147483647. The key "x" exists only inside "o", so a
// lookup does not descend.
TEST(JsonHelpers, GetIntAcceptsOnlySignedIntegersThatFit) {
    const Json::Value object = Parsed(R"({"i":5,"neg":-7,"max":2147483647,"min":-2147483648,
        "r":5.5,"whole":5.0,"s":"5","b":true,"u":3000000000,"big":-3000000000,
        "a":[1],"o":{"x":1},"z":null})");
    struct Case {
        const char* key;
        bool found;
        int value;
    } cases[] = {
        {"i", true, 5},         {"neg", true, -7},     {"max", true, 2147483647}, {"min", true, -2147483647 - 1},
        {"r", false, 0},        {"whole", false, 0},   {"s", false, 0},           {"b", false, 0},
        {"u", false, 0},        {"big", false, 0},     {"a", false, 0},           {"o", false, 0},
        {"z", false, 0},        {"missing", false, 0}, {"x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A preset that no case contains shows that a failed lookup leaves the output alone.
        int out = 4242;
        EXPECT_EQ(JsonGetInt(object, c.key, out), c.found);
        EXPECT_EQ(out, c.found ? c.value : 4242);
    }
    int out = 1;
    EXPECT_FALSE(JsonGetInt(object, nullptr, out));
    // Values that are not objects have no members, and asking does not throw.
    for (const char* text : {"[1,2]", "5", "\"i\"", "null"}) {
        EXPECT_FALSE(JsonGetInt(Parsed(text), "i", out)) << text;
    }
    EXPECT_EQ(out, 1);
}

TEST(JsonHelpers, SetMembers) {
    Json::Value value;  // null becomes an object
    EXPECT_TRUE(JsonSetString(value, "DevIDNO", "10001"));
    EXPECT_TRUE(JsonSetInt(value, "Command", 3));
    EXPECT_TRUE(JsonSetInt(value, "Command", -4));  // replaces
    std::string session = "abc";
    EXPECT_TRUE(JsonSetString(value, "Session", session.c_str()));
    session[0] = 'X';  // the value keeps its own copy
    int command = 0;
    ASSERT_TRUE(JsonGetInt(value, "Command", command));
    EXPECT_EQ(command, -4);
    EXPECT_EQ(value["Session"].asString(), "abc");
    EXPECT_EQ(value["DevIDNO"].asString(), "10001");
    EXPECT_EQ(value.size(), 3u);

    Json::Value array(Json::arrayValue);
    array.append(1);
    // Only null turns into an object. An array or a number is refused and keeps its content, so a
    // wrong container is not silently replaced.
    EXPECT_FALSE(JsonSetInt(array, "k", 1));
    EXPECT_FALSE(JsonSetString(array, "k", "v"));
    EXPECT_EQ(array.size(), 1u);
    Json::Value number(7);
    EXPECT_FALSE(JsonSetInt(number, "k", 1));
    EXPECT_EQ(number.asInt(), 7);
    EXPECT_FALSE(JsonSetString(value, "k", nullptr));
    EXPECT_FALSE(JsonSetString(value, nullptr, "v"));
    EXPECT_FALSE(JsonSetInt(value, nullptr, 1));
    // Still the three members from above: the refused calls added neither "k" nor an empty entry.
    EXPECT_EQ(value.size(), 3u);
}

TEST(JsonHelpers, WriteToBufferNeverCuts) {
    Json::Value value;
    JsonSetString(value, "a", "q\"uote");
    JsonSetInt(value, "n", 12);
    // Compact output with an escaped quote and a closing newline, 23 characters in all, so the
    // smallest buffer that works has 24 bytes.
    const std::string expected = "{\"a\":\"q\\\"uote\",\"n\":12}\n";

    struct Case {
        size_t size;
        bool ok;
    } cases[] = {
        {256, true},
        {expected.size() + 1, true},  // text and terminator exactly
        {expected.size(), false},
        {8, false},
        {1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Filled with X, so the empty text expected after a failure appears only if a terminator
        // was really written at the start.
        std::string buffer(c.size, 'X');
        EXPECT_EQ(JsonWriteToBuffer(value, buffer.data(), buffer.size()), c.ok);
        EXPECT_EQ(std::string(buffer.c_str()), c.ok ? expected : "");
    }
    char none[1];
    // With size 0 there is no room even for a terminator, so the buffer must not be touched.
    EXPECT_FALSE(JsonWriteToBuffer(value, none, 0));
    EXPECT_FALSE(JsonWriteToBuffer(value, nullptr, 16));
}

TEST(JsonHelpers, ParseKeepsCommentsAndFailsCleanly) {
    Json::Value value = Parsed("// leading\n{\"Command\": 5 /* inline */, \"x\": [1, 2]}");
    EXPECT_EQ(value["Command"].asInt(), 5);
    EXPECT_TRUE(value.hasComment(Json::commentBefore));

    // Nesting this deep must come back as false, not as an exception or an exhausted stack. The
    // string has to outlive the table, which holds only a pointer to it.
    const std::string deep(100000, '[');
    struct Case {
        const char* name;
        const char* text;
    } failures[] = {
        {"null", nullptr},
        {"empty", ""},
        {"broken", "{\"a\":"},
        {"bad token", "{\"a\": tru}"},
        {"deep nesting", deep.c_str()},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        // The preset 17 must survive, so a half-read document does not reach the caller.
        Json::Value untouched(17);
        EXPECT_FALSE(JsonParse(c.text, untouched));
        EXPECT_EQ(untouched, Json::Value(17));
    }
}
