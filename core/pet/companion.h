#pragma once
// The desktop pet's companions. Stored as their raw strings ("zib", ...).

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class Companion { zib, rill, thock, spool, dial };

template <>
inline constexpr EnumStrings<Companion, 5> kEnumStrings<Companion>{{{
    {Companion::zib, "zib"},
    {Companion::rill, "rill"},
    {Companion::thock, "thock"},
    {Companion::spool, "spool"},
    {Companion::dial, "dial"},
}}};
TOCKA_JSON_ENUM(Companion)

} // namespace tocka
