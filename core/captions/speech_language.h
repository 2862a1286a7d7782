#pragma once
// Which spoken language a transcription listens for, and which installed speech model serves it.
// The chosen locale is the stored one or, without one, this computer's (ICU's default locale;
// "C" and "POSIX" count as US English). A model serves every locale of its language: the US
// English model also serves en-GB. Names are ICU display names. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka::SpeechLanguage {

// The locale a transcription uses, as a BCP 47 tag ("en-US"): `localeID` when given (any text,
// also an empty one, counts as given), else this computer's.
std::string chosen(const std::optional<std::string>& localeID);
// This computer's locale as a BCP 47 tag.
std::string current();

// The locale's name for itself ("English (United States)"); the identifier itself when ICU
// knows no name for it.
std::string ownName(std::string_view localeID);
// The locale's name in `displayLocale` (the pane lists languages in this computer's language).
std::string nameIn(std::string_view localeID, std::string_view displayLocale);

// The installed model (one of `models`, BCP 47 tags) whose language is the locale's; none when
// no model speaks it.
std::optional<std::string> modelFor(std::string_view localeID, const std::vector<std::string>& models);

} // namespace tocka::SpeechLanguage
