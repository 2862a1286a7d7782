/*
 * Reads locale identifiers of several spellings into ICU locales and answers from those with a
 * tag, a display name or a matching model. Text enters through localeOf and tags leave through
 * tagOf, so a stored choice and the system locale end up in the same form. Nothing is cached here:
 * current asks ICU for its default locale on every call.
 */
#include "core/captions/speech_language.h"

#include <array>

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

namespace tocka::SpeechLanguage {

namespace {

// The ICU locale of a BCP 47 tag or an ICU/POSIX identifier ("en-US", "en_US", "en_US.UTF-8").
icu::Locale localeOf(std::string_view id) {
    std::string text(id);
    // The encoding and modifier go first, so "C.UTF-8" becomes "C" and meets the next test.
    if (const std::size_t dot = text.find_first_of(".@"); dot != std::string::npos) text.resize(dot);
    if (text == "C" || text == "POSIX" || text == "c" || text == "posix") return icu::Locale("en", "US");
    if (text.find('-') != std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::forLanguageTag(text, status);
        if (U_SUCCESS(status) && !locale.isBogus()) return locale;
    }
    // Underscore identifiers land here, as do hyphenated ones ICU rejects as tags.
    return icu::Locale(text.c_str());
}

std::string tagOf(const icu::Locale& locale) {
    // ICU's "en_US_POSIX" is what an unset or "C" environment gives.
    if (std::string_view(locale.getName()) == "en_US_POSIX") return "en-US";
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = locale.toLanguageTag<std::string>(status);
    // Without a usable tag the ICU name is returned, so callers may get a string that is not BCP
    // 47.
    if (U_FAILURE(status) || tag.empty() || tag == "und") return locale.getName();
    return tag;
}

std::string icuUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string current() { return tagOf(icu::Locale::getDefault()); }

std::string chosen(const std::optional<std::string>& localeID) {
    if (!localeID) return current();
    // An empty choice stays empty and does not fall back to this computer's locale.
    if (localeID->empty()) return std::string();
    return tagOf(localeOf(*localeID));
}

std::string nameIn(std::string_view localeID, std::string_view displayLocale) {
    const icu::Locale locale = localeOf(localeID);
    // ICU echoes codes it has no name for ("xx" is called "xx"); that is no name.
    const std::string language = locale.getLanguage();
    icu::UnicodeString languageName;
    locale.getDisplayLanguage(localeOf(displayLocale), languageName);
    // Only the language name is compared, since a full display name with a region added would no
    // longer equal the bare code.
    if (language.empty() || icuUtf8(languageName) == language) return std::string(localeID);
    icu::UnicodeString name;
    locale.getDisplayName(localeOf(displayLocale), name);
    std::string out = icuUtf8(name);
    return out.empty() ? std::string(localeID) : out;
}

std::string ownName(std::string_view localeID) { return nameIn(localeID, localeID); }

std::optional<std::string> modelFor(std::string_view localeID, const std::vector<std::string>& models) {
    const std::string language = localeOf(localeID).getLanguage();
    // Without this test a model whose own language is empty would match.
    if (language.empty()) return std::nullopt;
    // The first match wins, so the order of the list decides between models of one language.
    for (const std::string& model : models)
        if (localeOf(model).getLanguage() == language) return model;
    return std::nullopt;
}

} // namespace tocka::SpeechLanguage
