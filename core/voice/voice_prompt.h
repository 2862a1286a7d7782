#pragma once
// The text rules of voice prompt: the user's vocabulary text as the list of terms handed to the
// recogniser, the recognised text tidied before it is typed, and the listening panel's time line.
// Text is handled as user-perceived characters (extended grapheme clusters), compared by
// canonical equivalence: a carriage return and line feed are one character, distinct from a lone
// line feed; a precomposed "é" equals "e" with a combining accent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka::VoicePrompt {

// The longest a single prompt may be held, in seconds.
inline constexpr double limitSeconds = 900.0;
// The most vocabulary terms handed to the recogniser.
inline constexpr int maxTerms = 100;
// The longest term, in characters; longer terms are dropped, not shortened.
inline constexpr int maxTermLength = 60;

// Pieces between ",", ";" and line feeds, each with its whitespace runs made one space and
// trimmed; empty and over-long ones dropped, one per lowercased form (the first as written), at
// most maxTerms.
std::vector<std::string> parseVocabulary(std::string_view text);
// Runs of spaces and tabs made one space, then whitespace and line breaks trimmed at both ends;
// none when nothing is left.
std::optional<std::string> normalizeWhitespace(std::string_view text);
// "m:ss" of whole seconds (under one second, negative or not finite: 0:00).
std::string clockText(double seconds);
// clockText(elapsed), then " / " and clockText(limit) when there is one.
std::string elapsedText(double elapsed, std::optional<double> limit);

} // namespace tocka::VoicePrompt
