#pragma once
// The companion's moods, in their declared order, and the kinds of click the pet tells apart.

#include <array>
#include <string_view>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class PetMood { idle, bounce, wink, excited, dozing, surprised, love, dizzy, celebrate, yawn };

template <>
inline constexpr EnumStrings<PetMood, 10> kEnumStrings<PetMood>{{{
    {PetMood::idle, "idle"},
    {PetMood::bounce, "bounce"},
    {PetMood::wink, "wink"},
    {PetMood::excited, "excited"},
    {PetMood::dozing, "dozing"},
    {PetMood::surprised, "surprised"},
    {PetMood::love, "love"},
    {PetMood::dizzy, "dizzy"},
    {PetMood::celebrate, "celebrate"},
    {PetMood::yawn, "yawn"},
}}};

inline constexpr std::array<PetMood, 10> kAllPetMoods{PetMood::idle,    PetMood::bounce,    PetMood::wink,
                                                      PetMood::excited, PetMood::dozing,    PetMood::surprised,
                                                      PetMood::love,    PetMood::dizzy,     PetMood::celebrate,
                                                      PetMood::yawn};

// "Idle", "Bounce", ...: the raw value with its first letter in upper case.
constexpr std::string_view petMoodTitle(PetMood mood) {
    switch (mood) {
    case PetMood::idle: return "Idle";
    case PetMood::bounce: return "Bounce";
    case PetMood::wink: return "Wink";
    case PetMood::excited: return "Excited";
    case PetMood::dozing: return "Dozing";
    case PetMood::surprised: return "Surprised";
    case PetMood::love: return "Love";
    case PetMood::dizzy: return "Dizzy";
    case PetMood::celebrate: return "Celebrate";
    case PetMood::yawn: return "Yawn";
    }
    return "Idle";
}

// The window controller maps the left button to primary, the right one to secondary and any
// other to other.
enum class PetClick { primary, secondary, other };

} // namespace tocka
