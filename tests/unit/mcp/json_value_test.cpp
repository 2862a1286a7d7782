/*
 * Checks that JSONValue reads JSON text strictly, compares by kind and content, and writes one
 * fixed text for each value tested. Decoding gives an empty optional for text it refuses, so the
 * tests assert a result before they look into it. Encoding sorts object keys, and a number that
 * JSON cannot express turns into null. Several tests go both ways, from value to text and back, to
 * show that the two directions agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/mcp/json_value.h"

namespace tocka {
namespace {

using Kind = JSONValue::Kind;

TEST(JSONValue, DecodeKeepsEachCase) {
    struct Case {
        const char* text;
        JSONValue expected;
    };
    // The last case is 2^64 - 1, which a double cannot hold exactly; it is expected to round to
    // the same double as the C++ literal, not to be refused or to wrap around.
    const Case cases[] = {
        {"null", JSONValue::null()},
        {"true", JSONValue::boolean(true)},
        {"1", JSONValue::number(1)},
        {"0", JSONValue::number(0)},
        {"\"1\"", JSONValue::string("1")},
        {"-2.5e1", JSONValue::number(-25)},
        {" \"a\\/b\\u00e9\\n\" ", JSONValue::string("a/b\xC3\xA9\n")},
        {"[]", JSONValue::array()},
        {"[1,[true,null]]",
         JSONValue::array({JSONValue::number(1), JSONValue::array({JSONValue::boolean(true), JSONValue::null()})})},
        {"{\"b\":1,\"a\":{}}", JSONValue::object({{"a", JSONValue::object()}, {"b", JSONValue::number(1)}})},
        {"{\"k\":1,\"k\":2}", JSONValue::object({{"k", JSONValue::number(2)}})}, // the last key wins
        {"18446744073709551615", JSONValue::number(18446744073709551615.0)},
    };
    for (const auto& c : cases) {
        const auto value = JSONValue::decode(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
}

TEST(JSONValue, DecodeRefusesWhatIsNotJson) {
    const std::string cases[] = {
        "", " ", "[", "{", "{\"a\"}", "[1,]", "tru", "1 2", "'a'", "nan", "1e400", "\"\xC3\x28\"", "\"\xC0\xAF\"",
        "\"\\ud800\"", "{\"a\":1}x", std::string(1048576, '['), std::string("\"a\0b\"", 5),
    };
    for (const auto& text : cases) EXPECT_EQ(JSONValue::decode(text), std::nullopt) << text.substr(0, 20);
}

// Builds balanced brackets, so nested(2) is "[[]]" and nothing but the depth can make it fail.
std::string nested(int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); }

TEST(JSONValue, NestingLimit) {
    // The limit is inclusive: maxDepth levels decode and one more is refused.
    const auto deepest = JSONValue::decode(nested(JSONValue::maxDepth));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(deepest->encoded(), nested(JSONValue::maxDepth));
    EXPECT_EQ(JSONValue::decode(nested(JSONValue::maxDepth + 1)), std::nullopt);
    EXPECT_EQ(JSONValue::decode(std::string(100000, '[') + std::string(100000, ']')), std::nullopt);
}

TEST(JSONValue, Equality) {
    EXPECT_EQ(JSONValue::number(1), JSONValue::integer(1));
    EXPECT_EQ(JSONValue::number(-0.0), JSONValue::number(0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers compare as doubles do, so NaN is not equal to itself although -0.0 equals 0.
    EXPECT_NE(JSONValue::number(nan), JSONValue::number(nan));
    EXPECT_NE(JSONValue::boolean(true), JSONValue::number(1));
    EXPECT_NE(JSONValue::string("1"), JSONValue::number(1));
    EXPECT_NE(JSONValue::null(), JSONValue::object());
    EXPECT_NE(JSONValue::array({JSONValue::number(1), JSONValue::number(2)}),
              JSONValue::array({JSONValue::number(2), JSONValue::number(1)}));
}

TEST(JSONValue, EncodedNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    // Whole numbers below 1e15 in size are written as plain digits, and 1e15 itself takes an
    // exponent. 9007199254740993 is 2^53 + 1, which no double can hold, so the literal is already
    // 9007199254740992 before it is encoded. Negative zero loses its sign.
    const std::pair<double, const char*> cases[] = {
        {42, "42"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "0"},
        {999999999999999, "999999999999999"},
        {-999999999999999, "-999999999999999"},
        {1e15, "1e+15"},
        {9007199254740993.0, "9.007199254740992e+15"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {2.25, "2.25"},
        {999999999999999.5, "999999999999999.5"},
        {inf, "null"},
        {-inf, "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(JSONValue::number(number).encoded(), text) << number;
        const auto back = JSONValue::decode(text);
        // Infinity and NaN are written as null and cannot come back as numbers, so they are left
        // out of the way back.
        if (std::isfinite(number) && back) {
            EXPECT_EQ(back->numberValue(), number) << text;
        }
    }
}

TEST(JSONValue, EncodedTexts) {
    // Keys are given out of order to show the sorting. The string case keeps the slash and the
    // UTF-8 bytes as they are and escapes the control byte 01. In the last case one infinity deep
    // inside an array turns the whole text into null, not just that element.
    const std::pair<JSONValue, std::string> cases[] = {
        {JSONValue::object({{"jsonrpc", JSONValue::string("2.0")},
                            {"id", JSONValue::integer(7)},
                            {"result", JSONValue::object()}}),
         R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {JSONValue::object({{"b", JSONValue::number(1)}, {"a", JSONValue::array()}}), R"({"a":[],"b":1})"},
        {JSONValue::string("a/b\n\"\\\t\x01\xC3\xA9"), "\"a/b\\n\\\"\\\\\\t\\u0001\xC3\xA9\""},
        {JSONValue::array({JSONValue::boolean(false), JSONValue::null()}), "[false,null]"},
        {JSONValue::object({{"ok", JSONValue::number(1)},
                            {"bad", JSONValue::array({JSONValue::number(std::numeric_limits<double>::infinity())})}}),
         "null"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(value.encoded(), text);
        EXPECT_EQ(value.encodedText(), text);
    }
}

TEST(JSONValue, Accessors) {
    const JSONValue value = JSONValue::object({{"s", JSONValue::string("x")}, {"n", JSONValue::number(2)}});
    // The following checks dereference this pointer, so the test must end here if the member is
    // absent.
    ASSERT_NE(value.member("s"), nullptr);
    EXPECT_EQ(*value.member("s")->stringValue(), "x");
    EXPECT_EQ(value.member("n")->numberValue(), 2);
    EXPECT_EQ(value.member("missing"), nullptr);
    // Asking for the wrong kind gives a null pointer or an empty optional and converts nothing:
    // the number 2 is not read as text.
    EXPECT_EQ(value.member("n")->stringValue(), nullptr);
    EXPECT_EQ(value.member("s")->numberValue(), std::nullopt);
    EXPECT_EQ(value.member("s")->boolValue(), std::nullopt);
    EXPECT_EQ(JSONValue::string("x").member("s"), nullptr);
    // A stored false has to stay distinct from the empty optional that a value of another kind
    // gives.
    EXPECT_EQ(JSONValue::boolean(false).boolValue(), false);
    EXPECT_EQ(JSONValue::null().kind(), Kind::null);
}

} // namespace
} // namespace tocka
