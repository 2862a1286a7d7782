/*
 * Checks the value type that modes store and the fields it belongs to. A ModeValue holds a flag, a
 * number or a text; the tests cover its two kinds of comparison, its JSON form in both directions
 * and the shapes that decoding refuses. The ModeField tests then cover raw names and their order,
 * the default value for each kind and the clamping of levels to 0...1. Exact equality and the
 * tolerant matches are separate on purpose, and code that compares values has to choose between
 * them.
 */
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/modes/mode_field.h"
#include "core/modes/mode_value.h"
#include "tests/unit/modes/mode_test_support.h"

namespace tocka {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();

// Numbers match when they are less than 0.0005 apart: 0.8 and 0.8004 do, while 0 and 0.0005 do
// not, as the limit itself is excluded. NaN and infinity do not match even themselves, since their
// difference is NaN and comparisons with NaN are false. Values of different kinds never match, not
// even true and 1.
TEST(ModeValue, MatchesIsTolerantForNumbersOnlyAndExactEqualityIsNot) {
    const struct Case {
        ModeValue a, b;
        bool matches;
    } cases[] = {
        {num(0.8), num(0.8004), true},
        {num(0.8), num(0.7996), true},
        {num(0.8), num(0.801), false},
        {num(0), num(0.0005), false}, // exactly 0.0005 apart
        {num(0), num(0.00049999), true},
        {num(-0.0), num(0), true},
        {num(kNaN), num(kNaN), false},
        {num(kInf), num(kInf), false},
        {num(kMax), num(-kMax), false}, // the difference overflows
        {flag(true), flag(true), true},
        {flag(true), flag(false), false},
        {flag(true), num(1), false},
        {num(0), flag(false), false},
        {txt("recording"), txt("recording"), true},
        {txt("recording"), txt("Recording"), false},
        {txt("1"), num(1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.matches(c.b), c.matches) << compact(c.a.toJson()) << " vs " << compact(c.b.toJson());
        // The same pair the other way round, because the result must not depend on which side is
        // the stored value.
        EXPECT_EQ(c.b.matches(c.a), c.matches) << compact(c.b.toJson()) << " vs " << compact(c.a.toJson());
    }
    // These two match within the tolerance but are not equal. Equality is what the other tests use
    // to compare states, so it must see small differences.
    EXPECT_NE(num(0.8), num(0.8004));
    EXPECT_EQ(num(0.8), num(0.8));
    EXPECT_NE(flag(false), num(0));
}

// The key names the kind and "_0" holds the payload. A text that is itself JSON, such as a whole
// ripple look, is stored as an escaped string and not as a nested object.
TEST(ModeValue, EncodesAsOneKeyObjectWithPayloadUnderZeroAndDecodesBack) {
    const struct Case {
        ModeValue value;
        const char* json;
    } cases[] = {
        {flag(true), R"({"bool":{"_0":true}})"},
        {flag(false), R"({"bool":{"_0":false}})"},
        {num(0.35), R"({"number":{"_0":0.35}})"},
        {num(0), R"({"number":{"_0":0}})"},
        {num(1.4), R"({"number":{"_0":1.4}})"},
        {txt("recording"), R"({"text":{"_0":"recording"}})"},
        {txt(R"({"size":56})"), R"({"text":{"_0":"{\"size\":56}"}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compact(c.value.toJson()), c.json);
        EXPECT_EQ(ModeValue::fromJson(nlohmann::json::parse(c.json)), c.value) << c.json;
    }
}

// JSON has no spelling for infinity or NaN. Infinities are written as the largest finite double
// with their sign, and NaN as 0, so one odd number cannot make the whole record unwritable.
TEST(ModeValue, NumbersOfAnySizeStayStorable) {
    const struct Case {
        double value;
        const char* json;
    } cases[] = {
        {1e300, R"({"number":{"_0":1e+300}})"},
        {kInf, R"({"number":{"_0":1.7976931348623157e+308}})"},
        {-kInf, R"({"number":{"_0":-1.7976931348623157e+308}})"},
        {kNaN, R"({"number":{"_0":0}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(compact(num(c.value).toJson()), c.json) << c.value;
    EXPECT_EQ(ModeValue::fromJson(nlohmann::json::parse(R"({"number":{"_0":-1e308}})")), num(-1e308));
}

// Unknown keys are ignored both beside the kind ("note") and beside the payload ("_1"). An integer
// such as 1 is accepted because JSON does not separate 1 from 1.0.
TEST(ModeValue, DecodingAcceptsIntegersAndIgnoresOtherKeys) {
    EXPECT_EQ(ModeValue::fromJson(nlohmann::json::parse(R"({"number":{"_0":1}})")), num(1));
    EXPECT_EQ(ModeValue::fromJson(nlohmann::json::parse(R"({"bool":{"_0":false},"note":1})")), flag(false));
    EXPECT_EQ(ModeValue::fromJson(nlohmann::json::parse(R"({"text":{"_0":"","_1":2}})")), txt(""));
}

// Nothing is converted between kinds: 1 is no bool and "0.5" is no number. Two known kinds in one
// object are refused too, since neither could be preferred.
TEST(ModeValue, DecodingFailsOnEveryOtherShape) {
    const char* const cases[] = {
        R"({})",
        R"({"flag":{"_0":true}})",
        R"({"bool":{"_0":true},"number":{"_0":1}})",
        R"({"bool":{"_0":1}})",
        R"({"bool":{"_0":"true"}})",
        R"({"number":{"_0":"0.5"}})",
        R"({"number":{"_0":true}})",
        R"({"number":{"_0":null}})",
        R"({"text":{"_0":5}})",
        R"({"text":{}})",
        R"({"text":{"0":"x"}})",
        R"({"text":"recording"})",
        R"({"bool":true})",
        R"(true)",
        R"("recording")",
        R"([{"bool":{"_0":true}}])",
        R"(null)",
    };
    for (const char* json : cases) {
        std::string error;
        EXPECT_EQ(ModeValue::fromJson(nlohmann::json::parse(json), &error), std::nullopt) << json;
        // A refusal must also say why, as callers pass this text on in their own errors.
        EXPECT_FALSE(error.empty()) << json;
    }
}

TEST(ModeField, RawValuesRoundTripInCaseOrderAndNothingElseNamesAField) {
    const char* const raw[] = {"enabled",      "pressVolume",    "releaseVolume", "scrollVolume", "rippleEnabled",
                               "ripplePreset", "hapticsEnabled", "petEnabled",    "quietOnCalls"};
    // Stops the test on a different count, because the loop below uses one index for both lists.
    ASSERT_EQ(ModeField::allCases().size(), std::size(raw));
    for (std::size_t i = 0; i < std::size(raw); ++i) {
        const ModeField field = ModeField::allCases()[i];
        EXPECT_EQ(field.rawValue(), raw[i]);
        EXPECT_EQ(ModeField::fromRawValue(raw[i]), field);
        EXPECT_EQ(ModeField::fromJson(field.toJson()), field);
        // Comparing neighbours is enough to show that the whole list is in ascending order. The
        // first field has no predecessor and is skipped.
        if (i > 0) {
            EXPECT_LT(ModeField::allCases()[i - 1], field);
        }
    }
    // Names must fit exactly: another case, a part of a name or a trailing space gives nullopt.
    for (const char* other : {"", "Enabled", "pressvolume", "volume", "ripple", "enabled "})
        EXPECT_EQ(ModeField::fromRawValue(other), std::nullopt) << other;
    EXPECT_EQ(ModeField::fromJson(nlohmann::json(1)), std::nullopt);
}

TEST(ModeField, DefaultValuesFollowTheKind) {
    for (ModeField field : ModeField::allCases()) {
        switch (field.kind()) {
        case ModeField::Kind::toggle: EXPECT_EQ(field.defaultValue(), flag(true)) << field.rawValue(); break;
        case ModeField::Kind::level: EXPECT_EQ(field.defaultValue(), num(0.5)) << field.rawValue(); break;
        case ModeField::Kind::preset: EXPECT_EQ(field.defaultValue(), txt("default")) << field.rawValue(); break;
        }
    }
    // The loop above takes the kind from the field itself, so it would still pass if a field had
    // the wrong kind. These lines fix one field of each kind.
    EXPECT_EQ(ModeField(ModeField::pressVolume).kind(), ModeField::Kind::level);
    EXPECT_EQ(ModeField(ModeField::ripplePreset).kind(), ModeField::Kind::preset);
    EXPECT_EQ(ModeField(ModeField::quietOnCalls).kind(), ModeField::Kind::toggle);
}

TEST(ModeField, LevelsAreWrittenClampedToZeroToOne) {
    const struct Case {
        double value, written;
    } cases[] = {
        {0.4, 0.4}, {1.4, 1}, {-0.2, 0}, {1, 1}, {0, 0}, {-0.0, 0},
        {1e308, 1}, {-1e308, 0}, {kInf, 1}, {-kInf, 0}, {kNaN, 0},
    };
    // 1.4 becomes 1, -0.2 becomes 0 and NaN becomes 0. The sign of a zero is not checked, since
    // -0.0 == 0 holds.
    for (const Case& c : cases) EXPECT_EQ(ModeField::clampedLevel(c.value), c.written) << c.value;
}

} // namespace
} // namespace tocka
