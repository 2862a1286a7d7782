/*
 * Checks how a language tag is picked, matched to an installed model and shown by name. The tag
 * comes from the stored setting or, without one, from the computer's locale, and modelFor and the
 * name functions take tags of that same form.
 */
#include "core/captions/speech_language.h"

#include <unicode/locid.h>

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(SpeechLanguage, ChoosesTheStoredOrThisComputersLocale) {
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process, so it is saved here and put back after the
    // loop; otherwise later tests would run with en_GB.
    const icu::Locale saved = icu::Locale::getDefault();
    const std::vector<std::pair<const char*, std::string>> defaults = {
        {"en_US_POSIX", "en-US"}, {"de_DE", "de-DE"}, {"en_GB", "en-GB"}};
    for (const auto& [id, tag] : defaults) {
        icu::Locale::setDefault(icu::Locale(id), status);
        EXPECT_EQ(SpeechLanguage::chosen(std::nullopt), tag) << id;
    }
    icu::Locale::setDefault(saved, status);

    EXPECT_EQ(SpeechLanguage::chosen(std::string("en-US")), "en-US");
    EXPECT_EQ(SpeechLanguage::chosen(std::string("en_GB")), "en-GB");
    EXPECT_EQ(SpeechLanguage::chosen(std::string("C")), "en-US");
    EXPECT_EQ(SpeechLanguage::chosen(std::string("POSIX")), "en-US");
    EXPECT_EQ(SpeechLanguage::chosen(std::string("")), "");
}

TEST(SpeechLanguage, ModelsServeTheirLanguage) {
    const std::vector<std::string> installed = {"en-US"};
    EXPECT_EQ(SpeechLanguage::modelFor("en-US", installed), "en-US");
    // A model of the same language serves another region, so British English gets en-US, while
    // German finds none.
    EXPECT_EQ(SpeechLanguage::modelFor("en-GB", installed), "en-US");
    EXPECT_EQ(SpeechLanguage::modelFor("en", installed), "en-US");
    EXPECT_EQ(SpeechLanguage::modelFor("de-DE", installed), std::nullopt);
    EXPECT_EQ(SpeechLanguage::modelFor("", installed), std::nullopt);
    EXPECT_EQ(SpeechLanguage::modelFor("en-US", {}), std::nullopt);
    EXPECT_EQ(SpeechLanguage::modelFor("xx-unknown", installed), std::nullopt);
}

TEST(SpeechLanguage, NamesComeFromICU) {
    EXPECT_EQ(SpeechLanguage::ownName("en-US"), "English (United States)");
    EXPECT_EQ(SpeechLanguage::ownName("de-DE"), "Deutsch (Deutschland)");
    EXPECT_EQ(SpeechLanguage::nameIn("de-DE", "en-US"), "German (Germany)");
    // A code ICU has no name for comes back as the tag itself.
    EXPECT_EQ(SpeechLanguage::ownName("xq-QQ"), "xq-QQ");
    EXPECT_EQ(SpeechLanguage::ownName(""), "");
}

} // namespace
} // namespace tocka
