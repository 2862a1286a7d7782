#include "core/captions/srt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tocka::SRT {

namespace {

// 2^63 as a double: the first total of milliseconds that no longer fits.
constexpr double kPastLongestMilliseconds = 9223372036854775808.0;

// One part of a timestamp: digits with an optional fraction ("12", "3.5", "7.").
std::optional<double> timestampPart(std::string_view part) {
    std::size_t digits = 0;
    bool point = false;
    for (char c : part) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !point) point = true;
        else return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    // Only digits and one point are left, which the C reader takes as plain decimal in any locale
    // that tocka runs in; a value too large for a double becomes infinity and is refused below.
    const std::string copy(part);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !(value >= 0)) return std::nullopt;
    return value;
}

std::vector<std::string_view> splitOn(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(from));
            return out;
        }
        out.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

} // namespace

std::string text(const std::vector<SRTCue>& cues) {
    std::string out;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += std::to_string(i + 1);
        out.push_back('\n');
        out += timestamp(cues[i].start);
        out += " --> ";
        out += timestamp(cues[i].end);
        out.push_back('\n');
        out += cues[i].text;
        out.push_back('\n');
    }
    return out;
}

std::vector<SRTCue> parse(std::string_view input) {
    // Byte-order marks out, every line end a "\n". A mark is taken out as soon as its last byte
    // arrives, so bytes that close around a mark taken out never form a new one: the text keeps
    // none, and reading it again gives it unchanged.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string text;
    text.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
            continue;
        }
        text.push_back(input[i]);
        if (text.ends_with(kByteOrderMark)) text.resize(text.size() - kByteOrderMark.size());
    }

    std::vector<SRTCue> cues;
    for (std::string_view block : splitOn(text, "\n\n")) {
        const std::vector<std::string_view> lines = splitOn(block, "\n");
        std::size_t timing = 0;
        while (timing < lines.size() && lines[timing].find("-->") == std::string_view::npos) ++timing;
        if (timing == lines.size()) continue;
        const std::vector<std::string_view> times = splitOn(lines[timing], "-->");
        if (times.size() != 2) continue;
        const std::optional<double> start = parseTimestamp(times[0]);
        const std::optional<double> end = parseTimestamp(times[1]);
        if (!start || !end) continue;
        std::string cueText;
        for (std::size_t i = timing + 1; i < lines.size(); ++i) {
            const std::string_view line = CaptionText::trimSpacesAndTabs(lines[i]);
            if (line.empty()) continue;
            if (!cueText.empty()) cueText.push_back('\n');
            cueText += line;
        }
        if (cueText.empty()) continue;
        cues.push_back({*start, std::max(*start, *end), std::move(cueText)});
    }
    std::stable_sort(cues.begin(), cues.end(), [](const SRTCue& a, const SRTCue& b) { return a.start < b.start; });
    return cues;
}

std::string timestamp(double seconds) {
    const double scaled = std::round((seconds > 0 ? seconds : 0.0) * 1000.0); // NaN fails the test: 0
    const std::int64_t ms = scaled >= kPastLongestMilliseconds ? kLongestMilliseconds : static_cast<std::int64_t>(scaled);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>((ms / 60000) % 60), static_cast<long long>((ms / 1000) % 60),
                  static_cast<long long>(ms % 1000));
    return buffer;
}

std::optional<double> parseTimestamp(std::string_view input) {
    std::string_view trimmed = CaptionText::trimSpacesAndTabs(input);
    if (const std::size_t space = trimmed.find(' '); space != std::string_view::npos) trimmed = trimmed.substr(0, space);
    std::string text(trimmed);
    std::replace(text.begin(), text.end(), ',', '.');
    std::vector<std::string_view> parts;
    for (std::string_view part : splitOn(text, ":"))
        if (!part.empty()) parts.push_back(part);
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    double total = 0;
    for (std::string_view part : parts) {
        const std::optional<double> value = timestampPart(part);
        if (!value) return std::nullopt;
        total = total * 60 + *value;
    }
    if (!(total * 1000 < kPastLongestMilliseconds)) return std::nullopt;
    return total;
}

std::string sidecarPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(nameStart);
    const std::size_t dot = name.rfind('.');
    // A name that only starts with a dot (".hidden") has no extension, as the platform's path
    // rules have it.
    if (dot == std::string_view::npos || dot == 0) return std::string(path) + ".srt";
    return std::string(path.substr(0, nameStart + dot)) + ".srt";
}

} // namespace tocka::SRT
