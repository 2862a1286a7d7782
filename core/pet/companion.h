#pragma once
// The desktop pet's companions: their names, texts and bubble lines, and the live values some of
// them show (CompanionReadout). Stored as their raw strings ("zib", ...).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

inline constexpr std::array<Companion, 5> kAllCompanions{Companion::zib, Companion::rill, Companion::thock,
                                                         Companion::spool, Companion::dial};

// The moments at which a companion may speak in its bubble; the raw value names the day flag.
enum class CompanionMoment { firstRecording, thousandClicks, dozingOff, dizzy, longStreak, welcome };

template <>
inline constexpr EnumStrings<CompanionMoment, 6> kEnumStrings<CompanionMoment>{{{
    {CompanionMoment::firstRecording, "firstRecording"},
    {CompanionMoment::thousandClicks, "thousandClicks"},
    {CompanionMoment::dozingOff, "dozingOff"},
    {CompanionMoment::dizzy, "dizzy"},
    {CompanionMoment::longStreak, "longStreak"},
    {CompanionMoment::welcome, "welcome"},
}}};

struct CompanionSkill {
    std::string_view title;
    std::string_view detail;
    bool operator==(const CompanionSkill&) const = default;
};

namespace CompanionTexts {
std::string_view displayName(Companion c);
std::string_view blurb(Companion c);
CompanionSkill skill(Companion c);
// The companion's bubble line for the moment, none when it says nothing then. `streakDays` goes
// into rill's long-streak line, `count` into the thousand-clicks lines of zib and thock.
std::optional<std::string> lines(Companion c, CompanionMoment moment, std::int64_t streakDays, std::int64_t count);
// The eye anchor in the companion's square, as fractions of its side from the top-left corner.
std::array<double, 2> eyeAnchor(Companion c);
} // namespace CompanionTexts

// The live values a companion may show.
struct CompanionReadout {
    std::int64_t streakDays = 0;
    std::int64_t todayClicks = 0;
    double recordingSeconds = 0; // 0 while no recording runs
    double pressVolume = 0.8;    // 0 to 1
    bool muted = false;          // tocka is switched off

    bool operator==(const CompanionReadout&) const = default;

    // Whole seconds (towards zero) as "%d:%02d" of whole minutes and seconds: 75.9 gives "1:15",
    // 3600 gives "60:00". Negative or not finite reads "0:00"; beyond what an int holds the minutes
    // stop there.
    std::string recordingText() const;
    // Thock's legend: the count while below 10000, else "9999+" (a negative count reads 0).
    std::string clicksLegend() const;
    // Rill's badge ("12d"), none below 2 days.
    std::optional<std::string> streakBadge() const;
};

} // namespace tocka
