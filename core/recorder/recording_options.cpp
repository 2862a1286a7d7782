/*
 * Works out the frame size and average bit rate a movie is written with, and turns recorder errors
 * into text for the user. The rate is computed from the finished pixel size, so pixelSize comes
 * before bitRate.
 */
#include "core/recorder/recording_options.h"

#include <algorithm>
#include <cmath>

namespace tocka {

namespace RecordingNumbers {

namespace {
int evenSide(double units, double scale) {
    int side = static_cast<int>(std::round(units * scale)); // std::round: halves away from zero
    // The odd pixel is dropped, not added, so 1081 becomes 1080 and an even width limit is not
    // passed. Zero and negative sides end up as 2.
    side -= side % 2;
    return side < 3 ? 2 : side;
}
} // namespace

PixelSize pixelSize(double areaWidth, double areaHeight, VideoCodecChoice codec, double scale) {
    const double limit = codec == VideoCodecChoice::hevc ? kWidthLimitHevc : kWidthLimitH264;
    double s = scale;
    // One scale serves both sides, which keeps the proportions: 5120 x 2880 units in H.264 at
    // scale 2 give 3840 / 5120 = 0.75, so 3840 x 2160.
    if (areaWidth > 0) s = std::min(limit / areaWidth, scale);
    return {evenSide(areaWidth, s), evenSide(areaHeight, s)};
}

std::int64_t bitRate(PixelSize size, int fps, VideoCodecChoice codec) {
    const double perPixel = codec == VideoCodecChoice::hevc ? kBitsPerPixelHevc : kBitsPerPixelH264;
    const double rate = double(size.width) * double(size.height) * double(fps) * perPixel;
    // A NaN fails every comparison, so it needs its own test before the cast. 1920 x 1080 at 30
    // fps gives 4,354,560 in H.264, but 2,799,360 in HEVC, which is lifted to the floor.
    if (std::isnan(rate) || rate < double(kMinBitRate)) return kMinBitRate;
    if (rate > double(kMaxBitRate)) return kMaxBitRate;
    return static_cast<std::int64_t>(rate);
}

} // namespace RecordingNumbers

std::string RecorderError::unavailableNote(std::string_view reason) {
    std::string note = "Screen recording needs an X11 session.";
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\n')) reason.remove_suffix(1);
    if (reason.empty()) return note;
    note += ' ';
    note += reason;
    if (note.back() != '.') note += '.';
    return note;
}

std::string RecorderError::message() const {
    switch (kind) {
    case Kind::captureFailed: return "The recording could not start: " + detail;
    case Kind::writerFailed: return "The recording could not be saved: " + detail;
    case Kind::noDisplay: return "tocka could not find that display.";
    case Kind::noFrames: return "Nothing was captured. Try recording again.";
    }
    return {};
}

} // namespace tocka
