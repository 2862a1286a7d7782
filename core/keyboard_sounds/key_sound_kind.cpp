#include "core/keyboard_sounds/key_sound_kind.h"

namespace tocka {

namespace {
// Mac virtual key codes of the keys with a sound of their own.
constexpr std::int64_t kReturn = 36;
constexpr std::int64_t kKeypadEnter = 76;
constexpr std::int64_t kSpace = 49;
constexpr std::int64_t kDelete = 51;
constexpr std::int64_t kForwardDelete = 117;
} // namespace

KeySoundKind keySoundKindFromKeyCode(std::int64_t keyCode) {
    switch (keyCode) {
    case kReturn:
    case kKeypadEnter: return KeySoundKind::enter;
    case kSpace: return KeySoundKind::space;
    case kDelete:
    case kForwardDelete: return KeySoundKind::delete_;
    default: return KeySoundKind::key;
    }
}

} // namespace tocka
