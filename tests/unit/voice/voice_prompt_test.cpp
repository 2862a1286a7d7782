/*
 * Checks the text handling around a voice prompt: splitting the user's vocabulary into terms,
 * tidying whitespace, and showing elapsed time. It also checks that the stored settings tell a hot
 * key the user cleared from one that was never stored.
 */
#include "core/voice/voice_prompt.h"
#include "core/voice/voice_prompt_settings.h"

#include "core/tools/tool_settings_record.h"

#include <limits>

#include <gtest/gtest.h>

namespace tocka {
namespace {

using Terms = std::vector<std::string>;

TEST(VoicePrompt, VocabularyTerms) {
    const std::string sixty(60, 'a');
    std::string emoji;
    for (int i = 0; i < 60; ++i) emoji += "\U0001F469\u200D\U0001F4BB"; // one character, three code points
    // Commas, semicolons and a lone newline separate terms, while a carriage return, with or
    // without a newline after it, counts as a space. Duplicates are found regardless of case,
    // spacing and Unicode composition, and the first spelling is kept. Length is counted in
    // visible characters, so 60 emoji of three code points each still fit, while 61 letters do
    // not.
    const std::pair<std::string, Terms> cases[] = {
        {"", {}},
        {",,;\n", {}},
        {" , ;  \n ", {}},
        {"  Core   Data , core data;CORE\tDATA", {"Core Data"}},
        {sixty + "," + sixty + "b", {sixty}},
        {emoji, {emoji}},
        {"alpha\r\nbeta", {"alpha beta"}},
        {"alpha\nbeta", {"alpha", "beta"}},
        {"alpha\rbeta", {"alpha beta"}},
        {"kubectl;helm", {"kubectl", "helm"}},
        {"caf\u00E9, CAFE\u0301", {"caf\u00E9"}},
        {"a\u037Eb", {"a", "b"}}, // the Greek question mark is canonically ";"
    };
    for (const auto& [text, terms] : cases) EXPECT_EQ(VoicePrompt::parseVocabulary(text), terms) << text;

    // The limit of 100 counts terms that are kept. The second "dup" and the 61-letter term use up
    // no place, so "dup" plus term0 to term98 make the hundred.
    std::string many = "dup, DUP, " + std::string(61, 'x') + ", ";
    for (int i = 0; i < 150; ++i) many += "term" + std::to_string(i) + ",";
    const Terms parsed = VoicePrompt::parseVocabulary(many);
    ASSERT_EQ(parsed.size(), 100u);
    EXPECT_EQ(parsed[0], "dup");
    EXPECT_EQ(parsed[1], "term0");
    EXPECT_EQ(parsed[99], "term98");
    std::string tenThousand;
    for (int i = 0; i < 10000; ++i) tenThousand += "word" + std::to_string(i) + "\n";
    EXPECT_EQ(VoicePrompt::parseVocabulary(tenThousand).size(), 100u);
}

TEST(VoicePrompt, WhitespaceAndClock) {
    // Runs of spaces and tabs shrink to one space, but newlines and no-break spaces inside the
    // text stay. Text that is blank throughout gives nullopt.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t\n", std::nullopt},
        {"\u00A0", std::nullopt},
        {"  Hello   world \t ", "Hello world"},
        {"one\n\n  two", "one\n\n two"},
        {"a\u00A0\u00A0b", "a\u00A0\u00A0b"},
        {"\r\nline\r\n", "line"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(VoicePrompt::normalizeWhitespace(text), expected) << text;

    // Fractions are cut off, not rounded, and minutes run on past an hour: 3725 seconds are 62
    // minutes and 5 seconds. Negative and infinite times show as zero.
    const std::pair<double, std::string> clocks[] = {{0, "0:00"},   {0.99, "0:00"},   {-5, "0:00"},    {59.9, "0:59"},
                                                     {61, "1:01"},  {900, "15:00"},   {3725, "62:05"}, {std::numeric_limits<double>::infinity(), "0:00"}};
    for (const auto& [seconds, text] : clocks) EXPECT_EQ(VoicePrompt::clockText(seconds), text) << seconds;
    EXPECT_EQ(VoicePrompt::elapsedText(75, std::nullopt), "1:15");
    EXPECT_EQ(VoicePrompt::elapsedText(75, VoicePrompt::limitSeconds), "1:15 / 15:00");
}

TEST(VoicePromptSettings, DefaultKeyAndAClearedKeyStaysCleared) {
    const VoicePromptSettings defaults;
    EXPECT_EQ(defaults.hotKey, (HotKeySpec{49, 6144, "Ctrl+Alt+Space"}));
    VoicePromptSettings cleared;
    cleared.hotKey.reset();
    cleared.vocabulary = "kubectl, helm";
    // Stored and loaded the way the settings box does: laid over the defaults.
    const std::string bytes = *encodeToolSettings(cleared);
    // The view points into bytes, which must stay alive during the call.
    const auto loaded = loadToolSettings<VoicePromptSettings>(std::optional<std::string_view>(bytes), defaults);
    EXPECT_EQ(loaded.record, cleared);
    EXPECT_FALSE(loaded.record.hotKey) << "a cleared key does not come back as the default";
    // A record from before the key existed takes the default.
    const auto old = loadToolSettings<VoicePromptSettings>(
        std::optional<std::string_view>(R"({"enabled": true, "vocabulary": "", "autoReturn": false})"), defaults);
    EXPECT_EQ(old.record.hotKey, VoicePromptSettings::defaultHotKey());
    EXPECT_TRUE(old.record.enabled);
    // A string where a boolean belongs refuses the record; it is not converted.
    EXPECT_FALSE(VoicePromptSettings::fromJson(nlohmann::json{{"enabled", "yes"}, {"vocabulary", ""}, {"autoReturn", false}}));
}

} // namespace
} // namespace tocka
