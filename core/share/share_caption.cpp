#include "core/share/share_caption.h"

#include <cmath>
#include <vector>

#include "core/foundation/plural.h"

namespace tocka {
namespace {

// Whole seconds of the clip: rounded half away from zero, 1 when that is below 2. A length that
// is not finite counts as 1; one beyond the 64-bit range as its largest value.
std::int64_t wholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) return 1;
    if (seconds >= 9223372036854775807.0) return INT64_MAX;
    const std::int64_t n = seconds <= -9223372036854775808.0 ? INT64_MIN : std::llround(seconds);
    return n < 2 ? 1 : n;
}

} // namespace

std::string Caption::shareText(std::int64_t clicks, std::int64_t variety, double seconds) {
    const std::string n = std::to_string(wholeSeconds(seconds));
    const std::string c = std::to_string(clicks);
    std::vector<std::string> sentences;
    if (clicks >= 1) {
        sentences = {
            countText(clicks, "click", "clicks") + " in " + countText(wholeSeconds(seconds), "second", "seconds") +
                ", and you can hear every one.",
            "Sound on. " + countText(clicks, "click", "clicks") + ", zero mystery about where the cursor went.",
            n + "s screen recording with the clicks left in. Made with tocka.",
            "Every click visible, every click audible. " + c + " of them, to be exact.",
        };
    } else {
        sentences = {
            "A " + n + "s screen recording, clicks and all. Made with tocka.",
            "Screen recording with the click sounds baked in. Made with tocka.",
        };
    }
    // The magnitude as unsigned, so the most negative variety number works too.
    const std::uint64_t magnitude = variety < 0 ? 0 - std::uint64_t(variety) : std::uint64_t(variety);
    return sentences[magnitude % sentences.size()] + " #tocka";
}

} // namespace tocka
