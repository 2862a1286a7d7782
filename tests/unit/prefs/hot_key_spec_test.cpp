#include <gtest/gtest.h>

#include "core/prefs/hot_key_spec.h"

namespace tocka {
namespace {

const HotKeySpec kControlOptionSpace{49, 6144, "⌃⌥Space"};

TEST(HotKeySpec, EncodesExactlyThreeMembersAndDecodesBack) {
    nlohmann::json j = kControlOptionSpace.toJson();
    EXPECT_EQ(j, nlohmann::json::parse(R"({"keyCode":49,"modifiers":6144,"display":"⌃⌥Space"})"));
    EXPECT_EQ(HotKeySpec::fromJson(nlohmann::json::parse(j.dump())), kControlOptionSpace);

    auto widest = nlohmann::json::parse(R"({"keyCode":4294967295,"modifiers":0,"display":"","extra":true})");
    EXPECT_EQ(HotKeySpec::fromJson(widest), (HotKeySpec{4294967295u, 0, ""}));
}

TEST(HotKeySpec, DisplayTextTakesPartInEquality) {
    EXPECT_NE(kControlOptionSpace, (HotKeySpec{49, 6144, "Ctrl+Alt+Space"}));
}

TEST(HotKeySpec, StrictDecodingFails) {
    struct Case {
        const char* json;
        const char* namedMember;
    };
    const Case cases[] = {
        {R"({"keyCode":49,"modifiers":6144})", "display"},
        {R"({"modifiers":6144,"display":"x"})", "keyCode"},
        {R"({"keyCode":49,"display":"x"})", "modifiers"},
        {R"({"keyCode":-1,"modifiers":0,"display":"x"})", "keyCode"},
        {R"({"keyCode":4294967296,"modifiers":0,"display":"x"})", "keyCode"},
        {R"({"keyCode":49.5,"modifiers":0,"display":"x"})", "keyCode"},
        {R"({"keyCode":"49","modifiers":0,"display":"x"})", "keyCode"},
        {R"({"keyCode":49,"modifiers":true,"display":"x"})", "modifiers"},
        {R"({"keyCode":49,"modifiers":0,"display":null})", "display"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(HotKeySpec::fromJson(nlohmann::json::parse(c.json), &error), std::nullopt) << c.json;
        EXPECT_NE(error.find(c.namedMember), std::string::npos) << c.json << ": " << error;
    }
    EXPECT_EQ(HotKeySpec::fromJson(nlohmann::json::array()), std::nullopt);
}

} // namespace
} // namespace tocka
