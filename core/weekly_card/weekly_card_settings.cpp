/*
 * Provides the picker text for card themes and converts the card's settings to and from JSON.
 * Themes are stored as their raw strings, so renaming one makes older records fail to read.
 * Reading checks the theme first and then the mark, and stops at the first problem.
 */
#include "core/weekly_card/weekly_card_settings.h"

namespace tocka {

std::string title(WeeklyCardTheme theme) {
    std::string text(toRaw(theme));
    // Changes ASCII letters only and does not depend on the locale: "mint" becomes "Mint".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

nlohmann::json WeeklyCardSettings::toJson() const {
    return nlohmann::json{{"theme", std::string(toRaw(theme))}, {"showMark", showMark}};
}

std::optional<WeeklyCardSettings> WeeklyCardSettings::fromJson(const nlohmann::json& json, std::string* error) {
    // Lets each check fail in one statement whether or not the caller passed error, which is left
    // untouched on success.
    auto fail = [&](std::string_view problem) -> std::optional<WeeklyCardSettings> {
        if (error) *error = std::string(problem);
        return std::nullopt;
    };
    if (!json.is_object()) return fail("not an object");

    WeeklyCardSettings out;
    auto theme = json.find("theme");
    if (theme == json.end()) return fail("member \"theme\" is missing");
    if (!theme->is_string()) return fail("member \"theme\" is not a string");
    // get_ref reads the string without a copy and needs the is_string check above, as it throws on
    // any other type.
    std::optional<WeeklyCardTheme> known = fromRaw<WeeklyCardTheme>(theme->get_ref<const std::string&>());
    if (!known) return fail("member \"theme\" names no theme");
    out.theme = *known;

    auto showMark = json.find("showMark");
    if (showMark == json.end()) return fail("member \"showMark\" is missing");
    if (!showMark->is_boolean()) return fail("member \"showMark\" is not a boolean");
    out.showMark = showMark->get<bool>();
    return out;
}

} // namespace tocka
