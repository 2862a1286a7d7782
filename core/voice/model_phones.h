#pragma once
// Spellings for the speech model's dictionary. The US English model knows the 39 phones of the
// CMU dictionary ("HH AH L OW" is "hello"); a word it lacks is spelt by a text-to-speech engine in
// IPA ("h_ə_l_ˈoʊ") and converted here. Stress and length marks carry no phone of their own;
// anything without a counterpart in the model makes the spelling unusable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka::VoicePrompt {

// The model's phones for an IPA spelling: phones separated by "_", words by spaces (both may be
// missing; the longest known sound is taken first). None when a sound has no model phone or
// nothing is left.
std::optional<std::string> modelPhones(std::string_view ipa);

// The dictionary words of a vocabulary term: its pieces between spaces, as written. Pieces the
// dictionary cannot hold as words (starting with "<", "[" or "+", ending in ")", longer than 60
// bytes) are left out and make the term one that cannot be added (`complete` false).
struct VocabularyWords {
    std::vector<std::string> words;
    bool complete = true;
};
VocabularyWords vocabularyWords(std::string_view term);

} // namespace tocka::VoicePrompt
