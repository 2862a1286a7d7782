/*
 * Checks the mapping from key codes to the four sound kinds, and that the kinds' text names
 * survive a trip through plain strings and JSON.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/keyboard_sounds/key_sound_kind.h"

namespace tocka {
namespace {

// Codes without a sound of their own fall back to the plain key, including negative ones and the
// neighbours of the special codes. The code 36 + 2^32 would turn into 36, and so into enter, if it
// were cut to 32 bits on the way.
TEST(KeySoundKind, KindOfKeyCode) {
    struct Case {
        std::int64_t code;
        KeySoundKind kind;
    };
    const Case cases[] = {
        {36, KeySoundKind::enter},   {76, KeySoundKind::enter},   {49, KeySoundKind::space},
        {51, KeySoundKind::delete_}, {117, KeySoundKind::delete_}, {0, KeySoundKind::key},
        {35, KeySoundKind::key},     {37, KeySoundKind::key},     {50, KeySoundKind::key},
        {52, KeySoundKind::key},     {116, KeySoundKind::key},    {-36, KeySoundKind::key},
        {36 + (std::int64_t{1} << 32), KeySoundKind::key},
        {std::numeric_limits<std::int64_t>::min(), KeySoundKind::key},
        {std::numeric_limits<std::int64_t>::max(), KeySoundKind::key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(keySoundKindFromKeyCode(c.code), c.kind);
    }
}

TEST(KeySoundKind, RawValuesInOrderAndExactOnly) {
    const char* raws[] = {"key", "space", "enter", "delete"};
    ASSERT_EQ(kKeySoundKindAllCases.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const KeySoundKind kind = kKeySoundKindAllCases[i];
        EXPECT_EQ(toRaw(kind), raws[i]);
        EXPECT_EQ(fromRaw<KeySoundKind>(raws[i]), kind);
        EXPECT_EQ(nlohmann::json(kind), nlohmann::json(raws[i]));
        EXPECT_EQ(nlohmann::json(raws[i]).get<KeySoundKind>(), kind);
    }
    // Names must match exactly, including case and trailing spaces. The plain lookup reports a
    // mismatch as an empty optional, while the JSON conversion throws.
    for (const char* other : {"Key", "SPACE", "Enter", "del", "delete ", "return", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(fromRaw<KeySoundKind>(other), std::nullopt);
        EXPECT_THROW((void)nlohmann::json(other).get<KeySoundKind>(), nlohmann::json::exception);
    }
}

} // namespace
} // namespace tocka
