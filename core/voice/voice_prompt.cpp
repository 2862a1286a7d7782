/*
 * Turns vocabulary text into a list of terms, tidies recognised text and formats times. Both text
 * functions first split their input into grapheme clusters and decide cluster by cluster, so a
 * base letter is never parted from its accents. They use different ideas of blank: terms fold all
 * whitespace into single spaces, while recognised text folds just spaces and tabs and keeps line
 * breaks in its middle.
 */
#include "core/voice/voice_prompt.h"

#include <cmath>
#include <cstdio>
#include <set>

#include <unicode/uchar.h>

#include "core/foundation/unicode_text.h"

namespace tocka::VoicePrompt {

namespace {

// Composing first lets canonical equivalents match, such as the Greek question mark U+037E, which
// composes to ";". A carriage return with line feed is one cluster, not equal to "\n", so it does
// not end a term.
bool voiceSeparator(const std::string& character) {
    const std::string composed = UnicodeText::canonicalComposition(character);
    return composed == "," || composed == ";" || composed == "\n";
}

bool voiceWhitespace(const std::string& character) {
    return UnicodeText::isWhitespaceOrNewline(UnicodeText::firstScalar(character));
}

// The trimmed set: general category Zs and the ASCII and Unicode line breaks.
bool voiceTrimmed(const std::string& character) {
    const char32_t c = UnicodeText::firstScalar(character);
    if (c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029)
        return true;
    return u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

std::string joinWords(const std::vector<std::string>& characters) {
    std::string term;
    std::string word;
    // Adds the space before a word, and only when the term already has one, so leading, trailing
    // and repeated whitespace leaves no trace.
    auto flush = [&] {
        if (word.empty()) return;
        if (!term.empty()) term += ' ';
        term += word;
        word.clear();
    };
    for (const std::string& c : characters) {
        if (voiceWhitespace(c)) flush();
        else word += c;
    }
    flush();
    return term;
}

} // namespace

std::vector<std::string> parseVocabulary(std::string_view text) {
    std::vector<std::string> result;
    std::set<std::string> seen;
    std::vector<std::string> piece;
    // Returns true only when the list has just become full, which ends the parse early. Dropped
    // pieces return false and do not use up any of the maxTerms places.
    auto takePiece = [&] {
        if (piece.empty()) return false;
        const std::string term = joinWords(piece);
        piece.clear();
        if (term.empty() || UnicodeText::graphemeCount(term) > std::size_t(maxTermLength)) return false;
        // The set holds the lowercased, composed form while the list holds the term as written:
        // "Tocka, tocka" gives just "Tocka".
        if (!seen.insert(UnicodeText::canonicalComposition(UnicodeText::lowerCased(term))).second) return false;
        result.push_back(term);
        return int(result.size()) >= maxTerms;
    };
    for (std::string& character : UnicodeText::graphemes(text)) {
        if (voiceSeparator(character)) {
            if (takePiece()) return result;
        } else {
            piece.push_back(std::move(character));
        }
    }
    // The last piece has no separator after it, so it is taken here.
    takePiece();
    return result;
}

std::optional<std::string> normalizeWhitespace(std::string_view text) {
    std::vector<std::string> characters;
    bool inRun = false;
    for (std::string& c : UnicodeText::graphemes(text)) {
        // Any other character ends the run, a line feed included, so spaces on each side of a line
        // break become one space on each side.
        const bool blank = c == " " || c == "\t";
        if (blank) {
            if (!inRun) characters.push_back(" ");
            inRun = true;
            continue;
        }
        inRun = false;
        characters.push_back(std::move(c));
    }
    std::size_t begin = 0;
    std::size_t end = characters.size();
    while (begin < end && voiceTrimmed(characters[begin])) ++begin;
    while (end > begin && voiceTrimmed(characters[end - 1])) --end;
    // The trimmed range is empty for empty input as well as for input that was all blank.
    if (begin == end) return std::nullopt;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) out += characters[i];
    return out;
}

std::string clockText(double seconds) {
    long long s = 0;
    // The bounds are checked before the cast because converting a double outside the range of long
    // long is undefined; that range ends near 9.22e18. NaN and infinities leave s at 0.
    if (std::isfinite(seconds) && seconds >= 1) s = seconds >= 9.2e18 ? 9'200'000'000'000'000'000LL : (long long)seconds;
    char text[48];
    // Fractions are cut, not rounded, and minutes do not roll over into hours: 75.9 gives "1:15"
    // and 3600 gives "60:00".
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

// For example, 5 seconds with a limit of 900 reads "0:05 / 15:00".
std::string elapsedText(double elapsed, std::optional<double> limit) {
    std::string text = clockText(elapsed);
    if (limit) text += " / " + clockText(*limit);
    return text;
}

} // namespace tocka::VoicePrompt
