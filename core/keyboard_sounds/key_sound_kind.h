#pragma once
// The four kinds of key that sound differently: ordinary keys, Space, Return and Delete.
// Stored and coded as their raw strings ("key", "space", "enter", "delete"); raw values go through
// toRaw / fromRaw<KeySoundKind> (exact, case-sensitive). A kind hashes as its raw value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"

namespace tocka {

// `delete_` is the Delete kind (raw value "delete"; `delete` is taken by the language).
enum class KeySoundKind { key, space, enter, delete_ };

template <>
inline constexpr EnumStrings<KeySoundKind, 4> kEnumStrings<KeySoundKind>{{{
    {KeySoundKind::key, "key"},
    {KeySoundKind::space, "space"},
    {KeySoundKind::enter, "enter"},
    {KeySoundKind::delete_, "delete"},
}}};
TOCKA_JSON_ENUM(KeySoundKind)

// All cases in declaration order.
inline constexpr std::array<KeySoundKind, 4> kKeySoundKindAllCases{
    KeySoundKind::key, KeySoundKind::space, KeySoundKind::enter, KeySoundKind::delete_};

// The kind of a key from its Mac virtual key code: 36 (Return) and 76 (keypad Enter) are `enter`,
// 49 (Space) is `space`, 51 (Delete, the backspace key) and 117 (Forward Delete) are `delete_`;
// every other code, negative ones included, is `key`.
KeySoundKind keySoundKindFromKeyCode(std::int64_t keyCode);

} // namespace tocka

template <>
struct std::hash<tocka::KeySoundKind> {
    std::size_t operator()(tocka::KeySoundKind kind) const noexcept {
        return std::hash<std::string_view>{}(tocka::toRaw(kind));
    }
};
