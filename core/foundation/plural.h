#pragma once
// English plural forms for every count the app shows ("1 day", "0 days", "12 clicks"): one
// helper, so no text reads "1 days" or "2 recording". The singular is for exactly one; every
// other count (0, 2, -1, a million) takes the plural.

#include <cstdint>
#include <string>
#include <string_view>

namespace tocka {

// `one` for a count of exactly 1, `other` for any other count.
constexpr std::string_view pluralNoun(std::int64_t count, std::string_view one, std::string_view other) {
    return count == 1 ? one : other;
}

// The count in plain digits, a blank and its noun: "1 day", "12 days".
inline std::string countText(std::int64_t count, std::string_view one, std::string_view other) {
    std::string text = std::to_string(count);
    text.push_back(' ');
    text.append(pluralNoun(count, one, other));
    return text;
}

} // namespace tocka
