/*
 * Checks how a hot key is stored as JSON and how it is made from an X11 key press. The JSON side
 * must be strict about the three members and name the faulty one in its error. The key press side
 * turns an X keycode and state bits into a Mac key code, Carbon modifier bits and a readable text,
 * or into nothing when the press cannot serve as a hot key. The two sides meet in the same record,
 * so a key recorded on Linux has the same form as one recorded on a Mac.
 */
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "core/prefs/hot_key_spec.h"

namespace tocka {
namespace {

// 6144 is 4096 for Control plus 2048 for Option, the Carbon modifier bits.
const HotKeySpec kControlOptionSpace{49, 6144, "⌃⌥Space"};

TEST(HotKeySpec, EncodesExactlyThreeMembersAndDecodesBack) {
    nlohmann::json j = kControlOptionSpace.toJson();
    EXPECT_EQ(j, nlohmann::json::parse(R"({"keyCode":49,"modifiers":6144,"display":"⌃⌥Space"})"));
    EXPECT_EQ(HotKeySpec::fromJson(nlohmann::json::parse(j.dump())), kControlOptionSpace);

    // 4294967295 is the largest 32-bit unsigned value and must not be cut or wrapped. Zero
    // modifiers, an empty text and an unknown member are accepted by the decoder as well.
    auto widest = nlohmann::json::parse(R"({"keyCode":4294967295,"modifiers":0,"display":"","extra":true})");
    EXPECT_EQ(HotKeySpec::fromJson(widest), (HotKeySpec{4294967295u, 0, ""}));
}

// Two records for the same keys but with different texts count as different, so a changed text
// alone is seen as a change.
TEST(HotKeySpec, DisplayTextTakesPartInEquality) {
    EXPECT_NE(kControlOptionSpace, (HotKeySpec{49, 6144, "Ctrl+Alt+Space"}));
}

TEST(HotKeySpec, StrictDecodingFails) {
    struct Case {
        const char* json;
        const char* namedMember;
    };
    // Each row breaks one member. 4294967296 is one past the 32-bit range and must fail instead of
    // wrapping to 0, and true must not pass as the number 1.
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

// X keycodes (evdev + 8) and X11 state bits of the key presses below.
constexpr std::uint8_t kXA = 38, kXK = 45, kXSpace = 65, kXF5 = 71, kXLeft = 113, kXReturn = 36,
                       kXEscape = 9, kXControlL = 37, kXControlR = 105, kXAltL = 64, kXAltR = 108,
                       kXShiftL = 50, kXShiftR = 62, kXSuperL = 133, kXSuperR = 134, kXCapsLock = 66,
                       kXNumLock = 77, kXLevel3Shift = 92;
// Lock and NumLock may be on during any press, so they must not affect the result: state 4 + 8 + 2
// + 16 = 30 gives the same hot key as 12.
constexpr std::uint16_t kShiftMask = 1, kLockMask = 2, kControlMask = 4, kMod1Alt = 8, kMod2NumLock = 16,
                        kMod4Super = 64;

TEST(HotKeySpec, FromEventStoresTheMacKeyCarbonBitsAndLinuxText) {
    // The expected modifiers are sums of Carbon bits: Command 256, Shift 512, Option 2048, Control
    // 4096. Super counts as Command, so Shift+Super is 512 + 256 = 768 and all four make 6912. The
    // A key has Mac code 0, so 0 is a real key and cannot mean failure.
    const struct Case {
        std::uint8_t keycode;
        std::uint16_t state;
        std::optional<HotKeySpec> expected;
    } cases[] = {
        {kXK, kControlMask | kMod1Alt, HotKeySpec{40, 6144, "Ctrl+Alt+K"}},
        {kXK, kControlMask | kMod1Alt | kLockMask | kMod2NumLock, HotKeySpec{40, 6144, "Ctrl+Alt+K"}},
        {kXSpace, kControlMask | kMod1Alt, HotKeySpec{49, 6144, "Ctrl+Alt+Space"}},
        {kXK, kShiftMask | kMod4Super, HotKeySpec{40, 768, "Shift+Super+K"}},
        {kXF5, kControlMask | kShiftMask, HotKeySpec{96, 4608, "Ctrl+Shift+F5"}},
        {kXA, kMod4Super, HotKeySpec{0, 256, "Super+A"}},
        {kXLeft, kMod1Alt, HotKeySpec{123, 2048, "Alt+Left"}},
        {kXReturn, kControlMask | kMod1Alt | kShiftMask | kMod4Super, HotKeySpec{36, 6912, "Ctrl+Alt+Shift+Super+Return"}},
        // Not a hot key: Shift alone, nothing held, only locks held.
        {kXA, kShiftMask, std::nullopt},
        {kXA, 0, std::nullopt},
        {kXA, kLockMask | kMod2NumLock, std::nullopt},
        // Escape, whatever is held.
        {kXEscape, kControlMask, std::nullopt},
        {kXEscape, kControlMask | kMod1Alt | kShiftMask | kMod4Super, std::nullopt},
        // A modifier or lock key itself, as it reports the other modifiers held.
        {kXControlL, kMod1Alt, std::nullopt},
        {kXControlR, kMod1Alt, std::nullopt},
        {kXAltL, kControlMask, std::nullopt},
        {kXAltR, kControlMask, std::nullopt},
        {kXShiftL, kControlMask, std::nullopt},
        {kXShiftR, kControlMask, std::nullopt},
        {kXSuperL, kControlMask, std::nullopt},
        {kXSuperR, kControlMask, std::nullopt},
        {kXCapsLock, kControlMask, std::nullopt},
        {kXNumLock, kControlMask, std::nullopt},
        // Keys the table does not know, and keycodes below the X range.
        {kXLevel3Shift, kControlMask, std::nullopt},
        {255, kControlMask, std::nullopt},
        {3, kControlMask, std::nullopt},
    };
    for (const Case& c : cases) {
        // The keycode is cast because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "keycode " << int(c.keycode) << " state " << c.state);
        EXPECT_EQ(HotKeySpec::fromEvent(c.keycode, c.state), c.expected);
    }
}

TEST(HotKeySpec, KeyNameIsEmptyForKeysThatNeverMakeAHotKey) {
    EXPECT_EQ(HotKeySpec::keyName(kXK), "K");
    EXPECT_EQ(HotKeySpec::keyName(kXSpace), "Space");
    EXPECT_EQ(HotKeySpec::keyName(kXF5), "F5");
    // The last entry needs its cast: a braced list in a range-for must have one element type, and
    // a bare 0 is an int.
    for (std::uint8_t keycode : {kXEscape, kXControlL, kXAltR, kXSuperL, kXCapsLock, kXLevel3Shift, std::uint8_t(0)})
        EXPECT_EQ(HotKeySpec::keyName(keycode), "") << int(keycode);
}

} // namespace
} // namespace tocka
