/*
 * Checks how vocabulary terms are made ready for a speech model's dictionary. One function turns
 * an IPA spelling into the model's phones, separated by spaces, or into nothing when that can't be
 * done; the other splits a term into dictionary words and tells whether the whole term is covered.
 */
#include "core/voice/model_phones.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

// Stress and length marks leave no trace in the result. Different sounds may share a phone, as ɾ
// and ʔ both become T, and one sound may become two, as n̩ gives AH N.
TEST(ModelPhones, EspeakSpellingsBecomeTheModelsPhones) {
    // Spellings as espeak-ng (en-us, IPA, "_" between sounds) gives them.
    const std::pair<const char*, const char*> cases[] = {
        {"h_ə_l_ˈoʊ", "HH AH L OW"},
        {"k_j_ˈuː_b_ɚ_n_ˌiː_t_s", "K Y UW B ER N IY T S"},
        {"b_ˈʌ_ɾ_ɚ", "B AH T ER"},
        {"b_ˈʌ_ʔ_n̩", "B AH T AH N"},
        {"l_ˈɪ_ɾ_əl", "L IH T AH L"},
        {"dʒ_ˈʌ_dʒ", "JH AH JH"},
        {"tʃ_ˈɜː_tʃ", "CH ER CH"},
        {"θ_ˈɪ_ŋ_k_ɪ_ŋ", "TH IH NG K IH NG"},
        {"m_ˈɛ_ʒ_ɚ", "M EH ZH ER"},
        {"b_ˈɔɪ", "B OY"},
        {"k_ˈaʊ", "K AW"},
        {"f_ˈaɪɚ", "F AY ER"},
        {"k_ˈɑːɹ", "K AA R"},
        {"m_ˈoːɹ", "M AO R"},
        {"θ_ˈɔː_t", "TH AO T"},
        {"w_ˈɔ_n_t_ᵻ_d", "W AA N T IH D"},
        {"ɐ_b_ˈaʊ_t", "AH B AW T"},
        {"h_ˈæ_p_i", "HH AE P IY"},
        {"ɡ_ɹ_æ_f_ˈɑː_n_ə", "G R AE F AA N AH"},
        // several words of one term, one dictionary entry ("node.js")
        {"n_ˈoʊ_d d_ˈɑː_t dʒ_ˌeɪ_ˈɛ_s", "N OW D D AA T JH EY EH S"},
        // without separators the longest sound is taken: "tʃ" is CH, "oʊ" one vowel
        {"tʃˈiːz", "CH IY Z"},
        {"həlˈoʊ", "HH AH L OW"},
        // a separator splits what would otherwise be one sound
        {"t_ʃ", "T SH"},
        {"ɔ_ɪ", "AA IH"},
    };
    for (const auto& [ipa, phones] : cases) {
        const std::optional<std::string> got = VoicePrompt::modelPhones(ipa);
        ASSERT_TRUE(got) << ipa;
        EXPECT_EQ(*got, phones) << ipa;
    }
}

// One unknown sound refuses the whole spelling instead of being dropped: "b_ˈɑː_ç" gives nothing
// although its first two sounds are known. Input with no sound at all gives nullopt too, not an
// empty string.
TEST(ModelPhones, SoundsTheModelLacksMakeNoSpelling) {
    for (const char* ipa : {"", "_ _", "ˈ", "b_ˈɑː_ç", "ʁ_ˈuː", "x_ˈʏ", "ħ", "b\xff"})
        EXPECT_EQ(VoicePrompt::modelPhones(ipa), std::nullopt) << ipa;
}

TEST(ModelPhones, VocabularyTermsAsDictionaryWords) {
    using Words = std::vector<std::string>;
    // The flag is false when part of the term was left out, even if words remain, as with "[NOISE]
    // maker", and also when no word is left. Plus signs alone don't rule a word out: "C++" stays,
    // "+breath+" goes.
    const std::tuple<const char*, Words, bool> cases[] = {
        {"Kubernetes", {"Kubernetes"}, true},
        {"Claude  Code", {"Claude", "Code"}, true},
        {"node.js", {"node.js"}, true},
        {"C++", {"C++"}, true},
        {"<s>", {}, false},
        {"[NOISE] maker", {"maker"}, false},
        {"to(2)", {}, false},
        {"+breath+", {}, false},
        {"", {}, false},
    };
    for (const auto& [term, words, complete] : cases) {
        const VoicePrompt::VocabularyWords got = VoicePrompt::vocabularyWords(term);
        EXPECT_EQ(got.words, words) << term;
        EXPECT_EQ(got.complete, complete) << term;
    }
    // A single word of 61 characters is too long to be complete.
    EXPECT_FALSE(VoicePrompt::vocabularyWords(std::string(61, 'a')).complete);
}

} // namespace
} // namespace tocka
