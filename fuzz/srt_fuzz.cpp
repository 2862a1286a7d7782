// SubRip text and timestamps read from any bytes. Every cue read has a finite start of at least
// 0, an end not before it and a text of trimmed, non-empty lines; the cues written back read as
// the same cues (times to the millisecond) and, read once more, exactly the same. A timestamp
// that reads is finite, not negative and below 2^63 milliseconds, and writes back to a text that
// reads to it within half a millisecond.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/captions/srt.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Times up to this read back to the millisecond (doubles hold far more than that).
constexpr double kExactSeconds = 1e9;

bool close(double a, double b) { return std::abs(a - b) <= 0.0005 + std::abs(b) * 1e-12; }

void checkCues(const std::vector<SRTCue>& cues) {
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const SRTCue& cue = cues[i];
        if (!std::isfinite(cue.start) || cue.start < 0 || !(cue.end >= cue.start)) fail("a cue's times are wrong");
        if (i > 0 && cues[i - 1].start > cue.start) fail("cues are not sorted by start");
        if (cue.text.empty()) fail("a cue has no text");
        if (cue.text.find("\n\n") != std::string::npos || cue.text.find('\r') != std::string::npos)
            fail("a cue's text has an empty line or a carriage return");
        std::string_view rest = cue.text;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.back() == ' ' || line.back() == '\t')
                fail("a cue's line is empty or not trimmed");
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const std::optional<double> t = SRT::parseTimestamp(input)) {
        if (!std::isfinite(*t) || *t < 0 || !(*t * 1000 < 9223372036854775808.0)) fail("a timestamp read out of range");
        if (*t < kExactSeconds) {
            const std::optional<double> again = SRT::parseTimestamp(SRT::timestamp(*t));
            if (!again || !close(*again, *t)) fail("a timestamp does not write back");
        }
    }

    const std::vector<SRTCue> first = SRT::parse(input);
    checkCues(first);
    const std::vector<SRTCue> second = SRT::parse(SRT::text(first));
    checkCues(second);
    if (second.size() != first.size()) fail("written cues do not all read back");
    bool exact = true;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (second[i].text != first[i].text) fail("a cue's text does not read back");
        if (first[i].end >= kExactSeconds) {
            exact = false;
            continue;
        }
        if (!close(second[i].start, first[i].start) || !close(second[i].end, first[i].end))
            fail("a cue's times do not read back");
    }
    if (exact && SRT::parse(SRT::text(second)) != second) fail("cues written twice differ");
    return 0;
}
