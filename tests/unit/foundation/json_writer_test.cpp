/*
 * Pins down the exact text writeJson produces, byte for byte, for each mix of layout, key order
 * and slash escaping. Most tests build a value in memory, pass it with one of the shared option
 * sets and compare the whole result. The writer returns an optional string: text for what JSON can
 * express, nullopt for NaN, infinities, binary data and nesting beyond a limit. Number cases also
 * parse the text again, so a shorter form may not lose precision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/foundation/json_writer.h"

namespace tocka {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The defaults keep insertion order and escape slashes: StringEscapes expects "/" to come out as
// "\/" here.
const JsonWriteOptions kCompact{};
const JsonWriteOptions kCompactSorted{.sortedKeys = true, .escapeSlashes = false};
const JsonWriteOptions kPretty{.prettyPrinted = true};
const JsonWriteOptions kPrettySorted{.prettyPrinted = true, .sortedKeys = true, .escapeSlashes = false};

// Insertion order b, a, with a nested object and an array.
ordered_json sample() {
    // ordered_json remembers insertion order, while plain json sorts its keys by itself and could
    // not show that sortedKeys has an effect.
    ordered_json value = ordered_json::object();
    value["b"] = 1;
    value["a"] = ordered_json::array({1, 2});
    // z goes in before y, so the sorted forms also prove that sorting reaches nested objects.
    value["c"] = ordered_json::object({{"z", true}, {"y", nullptr}});
    return value;
}

TEST(JsonWriter, Forms) {
    struct Case {
        const char* name;
        JsonWriteOptions options;
        const char* expected;
    };
    const Case cases[] = {
        {"compact, insertion order", kCompact, R"({"b":1,"a":[1,2],"c":{"z":true,"y":null}})"},
        {"compact, sorted", kCompactSorted, R"({"a":[1,2],"b":1,"c":{"y":null,"z":true}})"},
        {"pretty, insertion order", kPretty,
         "{\n  \"b\" : 1,\n  \"a\" : [\n    1,\n    2\n  ],\n  \"c\" : {\n    \"z\" : true,\n"
         "    \"y\" : null\n  }\n}"},
        {"pretty, sorted", kPrettySorted,
         "{\n  \"a\" : [\n    1,\n    2\n  ],\n  \"b\" : 1,\n  \"c\" : {\n    \"y\" : null,\n"
         "    \"z\" : true\n  }\n}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writeJson(sample(), c.options), c.expected) << c.name;
    }
}

TEST(JsonWriter, PrettyPaletteFileLayout) {
    // Arrays of objects: each object opens on its own line at the array's inner indentation.
    ordered_json palette = {{"name", "Sunset"},
                            {"colors", {{{"name", "Orange"}, {"hex", "#FF8000"}}, {{"name", ""}, {"hex", "#0000FF80"}}}}};
    // The keys go in as name, colors and name, hex; the sorted options turn both levels round.
    const std::string expected = "{\n"
                                 "  \"colors\" : [\n"
                                 "    {\n"
                                 "      \"hex\" : \"#FF8000\",\n"
                                 "      \"name\" : \"Orange\"\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"hex\" : \"#0000FF80\",\n"
                                 "      \"name\" : \"\"\n"
                                 "    }\n"
                                 "  ],\n"
                                 "  \"name\" : \"Sunset\"\n"
                                 "}";
    EXPECT_EQ(writeJson(palette, kPrettySorted), expected);
}

TEST(JsonWriter, EmptyContainersAndScalars) {
    json value = {{"a", json::array()}, {"b", json::object()}};
    // Empty containers stay on one line even in the pretty form, with no line break or indentation
    // between the brackets.
    EXPECT_EQ(writeJson(value, kPretty), "{\n  \"a\" : [],\n  \"b\" : {}\n}");
    EXPECT_EQ(writeJson(value, kCompact), R"({"a":[],"b":{}})");
    EXPECT_EQ(writeJson(json::object(), kPretty), "{}");
    EXPECT_EQ(writeJson(json::array(), kPretty), "[]");
    // Leaving out the options gives the default ones, and a bare scalar is accepted as a whole
    // document.
    EXPECT_EQ(writeJson(json(nullptr)), "null");
    EXPECT_EQ(writeJson(json(false), kPretty), "false");
    EXPECT_EQ(writeJson(json("x")), "\"x\"");
}

TEST(JsonWriter, SortedKeysUseCodePointOrder) {
    // Code point order matches the byte order of UTF-8: B (0x42) comes before a (0x61), a before
    // the longer aa, and é (0xC3 0xA9) last. A locale's collation could put them in another order.
    ordered_json value = {{"b", 1}, {"\xC3\xA9", 2}, {"B", 3}, {"a", 4}, {"aa", 5}};
    EXPECT_EQ(writeJson(value, kCompactSorted), "{\"B\":3,\"a\":4,\"aa\":5,\"b\":1,\"\xC3\xA9\":2}");
}

TEST(JsonWriter, StringEscapes) {
    const std::string text = std::string("q\"b\\s/c\b\f\n\r\t") + '\x01' + "\x1f\x7f" +
                             "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // é € 😀
    const std::string tail = "c\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"";
    // The two results differ in the slash alone: "\/" with the defaults, "/" with escapeSlashes
    // off.
    EXPECT_EQ(writeJson(json(text), kCompact), "\"q\\\"b\\\\s\\/" + tail);
    EXPECT_EQ(writeJson(json(text), kCompactSorted), "\"q\\\"b\\\\s/" + tail);
    // Keys are escaped the same way.
    EXPECT_EQ(writeJson(json{{"a/b", 1}}, kCompact), R"({"a\/b":1})");
}

TEST(JsonWriter, InvalidUtf8BecomesReplacementCharacters) {
    // U+FFFD in UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string input;
        std::string expected;
    };
    // Each byte of a bad sequence gets its own replacement, so the four bytes of F4 90 80 80 give
    // four. The first literal is split because "\xFFb" would be read as one hex escape.
    const Case cases[] = {
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xE2\x82", fffd + fffd},               // cut-off sequence
        {"\xC0\xAF", fffd + fffd},               // overlong "/"
        {"\xED\xA0\x80", fffd + fffd + fffd},    // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        json value = json::array({c.input});
        EXPECT_EQ(writeJson(value), "[\"" + c.expected + "\"]");
    }
}

TEST(JsonWriter, Numbers) {
    struct Case {
        json value;
        const char* expected;
    };
    // Doubles take the fewest digits that read back as the same value, and whole ones drop the
    // ".0". By default the exponent form starts at 1e16 for large values; of the small ones,
    // 0.0001 is still plain and 0.00001 is not. Negative zero keeps its sign.
    const Case cases[] = {
        {json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {json(0), "0"},
        {json(2.0), "2"},
        {json(-0.0), "-0"},
        {json(0.1), "0.1"},
        {json(-12.375), "-12.375"},
        {json(1.0 / 3.0), "0.3333333333333333"},
        {json(787654321.123), "787654321.123"},
        {json(1e15), "1000000000000000"},
        {json(1e16), "1e+16"},
        {json(0.0001), "0.0001"},
        {json(0.00001), "1e-05"},
        {json(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writeJson(c.value), c.expected) << c.value.dump();
        // What is written reads back as the same number.
        EXPECT_EQ(json::parse(*writeJson(c.value)).get<double>(), c.value.get<double>());
    }
}

TEST(JsonWriter, ExponentThresholdIsAnOption) {
    // The threshold applies to the magnitude and includes its own value: 1e15 and -2e15 take an
    // exponent, while 999999999999999.5 lies just below and does not.
    const JsonWriteOptions fromE15{.exponentFrom = 1e15};
    EXPECT_EQ(writeJson(json(1e15), fromE15), "1e+15");
    EXPECT_EQ(writeJson(json(-2e15), fromE15), "-2e+15");
    EXPECT_EQ(writeJson(json(999999999999999.5), fromE15), "999999999999999.5");
    EXPECT_EQ(writeJson(json(std::int64_t(1000000000000000)), fromE15), "1000000000000000"); // integers stay
}

TEST(JsonWriter, RefusesWhatJsonCannotHold) {
    EXPECT_EQ(writeJson(json(std::nan(""))), std::nullopt);
    // One infinity deep inside refuses the whole document; no partial text comes back.
    EXPECT_EQ(writeJson(json{{"a", {1, INFINITY}}}), std::nullopt);
    EXPECT_EQ(writeJson(json::binary({1, 2})), std::nullopt);

    // Wraps the number in exactly kJsonWriterMaxDepth arrays, which must still be written. One
    // more array crosses the limit, so an off-by-one in either direction fails here.
    json deep = 1;
    for (int i = 0; i < kJsonWriterMaxDepth; ++i) deep = json::array({deep});
    EXPECT_TRUE(writeJson(deep).has_value());
    deep = json::array({deep});
    EXPECT_EQ(writeJson(deep), std::nullopt);
}

} // namespace
} // namespace tocka
