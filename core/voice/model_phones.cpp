/*
 * Converts IPA spellings to the speech model's phones and splits vocabulary terms into dictionary
 * words. A spelling is cut at its separators, and each piece is eaten from the front, one sound or
 * silent mark at a time, until it is empty or something unknown makes the whole spelling fail.
 * Terms are treated more leniently: an unusable piece is left out and flagged while the others are
 * kept. Matching and lengths work on UTF-8 bytes, not characters.
 */
#include "core/voice/model_phones.h"

#include <array>
#include <utility>

namespace tocka::VoicePrompt {

namespace {

// IPA sounds as espeak-ng writes US English; where one begins another, the longest is taken.
constexpr std::pair<std::string_view, std::string_view> kIpaToModelPhones[] = {
    // vowels with a following r sound
    {"aɪɚ", "AY ER"}, {"aʊɚ", "AW ER"}, {"ɑːɹ", "AA R"}, {"ɔːɹ", "AO R"}, {"oːɹ", "AO R"}, {"ɪɹ", "IH R"},
    {"ɛɹ", "EH R"}, {"ʊɹ", "UH R"}, {"əɹ", "ER"},
    // diphthongs
    {"aɪ", "AY"}, {"aʊ", "AW"}, {"eɪ", "EY"}, {"oʊ", "OW"}, {"ɔɪ", "OY"},
    // syllabic consonants
    {"əl", "AH L"}, {"l̩", "AH L"}, {"n̩", "AH N"}, {"m̩", "AH M"},
    // vowels
    {"ɑː", "AA"}, {"ɑ", "AA"}, {"ɔː", "AO"}, {"ɔ", "AA"}, {"oː", "AO"}, {"o", "OW"}, {"æ", "AE"}, {"a", "AA"},
    {"ʌ", "AH"}, {"ə", "AH"}, {"ɐ", "AH"}, {"ɚ", "ER"}, {"ɜː", "ER"}, {"ɜ", "ER"}, {"ɛ", "EH"}, {"e", "EH"},
    {"ɪ", "IH"}, {"ᵻ", "IH"}, {"iː", "IY"}, {"i", "IY"}, {"ʊ", "UH"}, {"uː", "UW"}, {"u", "UW"},
    // consonants (flaps and glottal stops are the model's T)
    {"tʃ", "CH"}, {"dʒ", "JH"}, {"b", "B"}, {"d", "D"}, {"ð", "DH"}, {"f", "F"}, {"ɡ", "G"}, {"g", "G"},
    {"h", "HH"}, {"j", "Y"}, {"k", "K"}, {"l", "L"}, {"m", "M"}, {"n", "N"}, {"ŋ", "NG"}, {"p", "P"}, {"ɹ", "R"},
    {"r", "R"}, {"s", "S"}, {"ʃ", "SH"}, {"t", "T"}, {"ɾ", "T"}, {"ʔ", "T"}, {"θ", "TH"}, {"v", "V"}, {"w", "W"},
    {"z", "Z"}, {"ʒ", "ZH"}, {"x", "K"},
};

// Marks that carry no phone: primary and secondary stress, length, the tie bar, the linking
// mark and the zero-width joiner some versions put inside a sound.
constexpr std::array<std::string_view, 6> kIpaSilentMarks{"ˈ", "ˌ", "ː", "\u0361", "‿", "\u200D"};

// Takes one sound or one silent mark off the front of rest and adds the sound's phones to out. It
// scans the whole table and keeps the longest match, so the order of entries does not matter: "oʊ"
// (3 bytes) wins over "o" (1 byte) and gives OW rather than OW UH. When nothing matches it returns
// false and changes neither argument.
bool modelPhonesTake(std::string_view& rest, std::string& out) {
    std::size_t bestLength = 0;
    std::string_view bestPhones;
    for (const auto& [sound, phones] : kIpaToModelPhones)
        if (sound.size() > bestLength && rest.substr(0, sound.size()) == sound) {
            bestLength = sound.size();
            bestPhones = phones;
        }
    // Marks are tried only when no sound fits, because some sounds contain one: "ɑː" is taken
    // whole as AA, while in "ɪː" the sound gives IH and the leftover length mark is dropped.
    if (bestLength == 0) {
        for (std::string_view mark : kIpaSilentMarks)
            if (rest.substr(0, mark.size()) == mark) {
                rest.remove_prefix(mark.size());
                return true;
            }
        return false;
    }
    if (!out.empty()) out += ' ';
    out += bestPhones;
    rest.remove_prefix(bestLength);
    return true;
}

} // namespace

// Traced for "h_ə_l_ˈoʊ": HH, AH, L, then the stress mark is skipped and "oʊ" gives OW, so the
// result is "HH AH L OW". A sound is never matched across a separator: "tʃ" gives CH, but "t_ʃ"
// gives T SH.
std::optional<std::string> modelPhones(std::string_view ipa) {
    std::string out;
    std::size_t at = 0;
    while (at < ipa.size()) {
        std::size_t end = ipa.find_first_of("_ \t\n", at);
        if (end == std::string_view::npos) end = ipa.size();
        std::string_view sound = ipa.substr(at, end - at);
        while (!sound.empty())
            if (!modelPhonesTake(sound, out)) return std::nullopt;
        // Steps over the separator; after the last piece this passes the end and stops the loop.
        // Doubled separators give an empty piece, which adds nothing.
        at = end + 1;
    }
    // Input that is empty or holds only separators and silent marks gets here without a phone.
    if (out.empty()) return std::nullopt;
    return out;
}

VocabularyWords vocabularyWords(std::string_view term) {
    VocabularyWords result;
    std::size_t at = 0;
    while (at < term.size()) {
        std::size_t end = term.find_first_of(" \t\r\n", at);
        if (end == std::string_view::npos) end = term.size();
        const std::string_view word = term.substr(at, end - at);
        at = end + 1;
        // Runs of whitespace give empty pieces; skipping them is also what makes front() and
        // back() below valid.
        if (word.empty()) continue;
        const char first = word.front();
        // One refused piece does not stop the rest: "tocka (beta) app" yields "tocka" and "app"
        // with complete false.
        if (first == '<' || first == '[' || first == '+' || word.back() == ')' || word.size() > 60) {
            result.complete = false;
            continue;
        }
        result.words.emplace_back(word);
    }
    // A blank term refuses no piece, so without this it would count as complete with no words.
    if (result.words.empty()) result.complete = false;
    return result;
}

} // namespace tocka::VoicePrompt
