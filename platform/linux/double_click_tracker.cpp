/*
 * Counts presses into single, double and triple clicks, and looks up integers in an XSETTINGS
 * blob. A press is compared with the one before it, and its count is also kept per button for the
 * release to report. The lookup shares no state with the tracker: it walks the blob from the front
 * with bounds-checked reads, so a truncated blob gives no value.
 */
#include "platform/linux/double_click_tracker.h"

#include <algorithm>
#include <cmath>

namespace tocka {

namespace {
// Negative buttons land in slot 0 and those above 31 in slot 31, so the index always fits
// pressCounts_.
int slotOf(int button) { return std::clamp(button, 0, 31); }
} // namespace

int DoubleClickTracker::press(int button, double x, double y, std::uint32_t timeMs) {
    const std::uint32_t elapsed = timeMs - previousTime_; // modulo 2^32: survives the wrap
    const bool continues = havePrevious_ && button == previousButton_ && elapsed <= intervalMs_ &&
                           std::abs(x - previousX_) <= kDistance && std::abs(y - previousY_) <= kDistance;
    // The interval runs from the previous press, not from the first: at 400 ms, presses at 1000,
    // 1300 and 1600 on one spot count 1, 2, 3.
    count_ = continues ? count_ + 1 : 1;
    havePrevious_ = true;
    previousButton_ = button;
    previousX_ = x;
    previousY_ = y;
    previousTime_ = timeMs;
    pressCounts_[static_cast<size_t>(slotOf(button))] = count_;
    return count_;
}

int DoubleClickTracker::release(int button) const {
    const int count = pressCounts_[static_cast<size_t>(slotOf(button))];
    return count > 0 ? count : 1;
}

void DoubleClickTracker::reset() {
    // The old position and time may stay, since press ignores them while this is false.
    havePrevious_ = false;
    count_ = 0;
    pressCounts_.fill(0);
}

namespace xsettings {

namespace {

// pos_ never passes the end, so size minus pos_ cannot wrap. A failed read leaves pos_ where it
// was.
class Reader {
public:
    Reader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    bool skip(size_t n) {
        if (bytes_.size() - pos_ < n) return false;
        pos_ += n;
        return true;
    }
    std::optional<std::uint32_t> card(size_t width) {
        if (bytes_.size() - pos_ < width) return std::nullopt;
        std::uint32_t v = 0;
        for (size_t i = 0; i < width; ++i) {
            // Takes the most significant byte first in either order: bytes 01 02 give 258
            // big-endian and 513 little-endian.
            const auto byte = static_cast<std::uint8_t>(bytes_[pos_ + (bigEndian_ ? i : width - 1 - i)]);
            v = (v << 8) | byte;
        }
        pos_ += width;
        return v;
    }
    std::optional<std::string_view> text(size_t n) {
        if (bytes_.size() - pos_ < n) return std::nullopt;
        std::string_view t = bytes_.substr(pos_, n);
        pos_ += n;
        return t;
    }

private:
    std::string_view bytes_;
    bool bigEndian_;
    size_t pos_ = 0;
};

// A 19-byte name is followed by 1 byte of padding, a 20-byte one by none.
size_t padTo4(size_t n) { return (4 - n % 4) % 4; }

} // namespace

std::optional<std::int32_t> integer(std::string_view blob, std::string_view name) {
    if (blob.empty()) return std::nullopt;
    const auto order = static_cast<std::uint8_t>(blob[0]);
    if (order > 1) return std::nullopt; // 0 LSBFirst, 1 MSBFirst
    Reader r(blob, order == 1);
    if (!r.skip(4)) return std::nullopt;              // byte order, 3 unused
    if (!r.card(4)) return std::nullopt;              // serial
    const auto count = r.card(4);
    if (!count) return std::nullopt;
    // Settings vary in size, so unwanted ones must be read through to find where the next begins.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = r.card(1);
        if (!type || !r.skip(1)) return std::nullopt;
        const auto nameLength = r.card(2);
        if (!nameLength) return std::nullopt;
        const auto settingName = r.text(*nameLength);
        if (!settingName || !r.skip(padTo4(*nameLength))) return std::nullopt;
        if (!r.card(4)) return std::nullopt; // last-change serial
        switch (*type) {
        case 0: { // integer
            const auto value = r.card(4);
            if (!value) return std::nullopt;
            if (*settingName == name) return static_cast<std::int32_t>(*value);
            break;
        }
        case 1: { // string
            const auto length = r.card(4);
            if (!length || !r.skip(*length) || !r.skip(padTo4(*length))) return std::nullopt;
            if (*settingName == name) return std::nullopt;
            break;
        }
        case 2: // colour: four 16-bit channels
            if (!r.skip(8)) return std::nullopt;
            if (*settingName == name) return std::nullopt;
            break;
        default:
            return std::nullopt; // unknown type: its size is unknown, so nothing after it can be read
        }
    }
    return std::nullopt;
}

} // namespace xsettings

} // namespace tocka
