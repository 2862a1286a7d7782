/*
 * Table-driven checks of the numbers a recording is made with and of the texts shown when it
 * fails. The first two tests feed display sizes, codecs, scales and frame rates to pixelSize and
 * bitRate and compare exact results. The last two compare whole message strings, so a change of
 * wording in RecorderError must be made here too. The tests share no state and can run in any
 * order.
 */
#include "core/recorder/recording_options.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

using RecordingNumbers::bitRate;
using RecordingNumbers::pixelSize;

TEST(RecordingNumbersTest, PixelSizeKeepsTheCodecsWidthLimitAndEvenSides) {
    struct Case {
        double w, h;
        VideoCodecChoice codec;
        double scale;
        PixelSize expected;
    };
    const Case cases[] = {
        {1512, 982, VideoCodecChoice::h264, 2, {3024, 1964}},
        {1512, 982, VideoCodecChoice::hevc, 2, {3024, 1964}},
        {2560, 1440, VideoCodecChoice::h264, 2, {3840, 2160}}, // scale drops to 1.5
        {2560, 1440, VideoCodecChoice::hevc, 2, {5120, 2880}},
        {801, 601, VideoCodecChoice::h264, 1, {800, 600}},     // odd sides lose one pixel
        {1, 1, VideoCodecChoice::h264, 1, {2, 2}},             // never below 2
        {2.5, 10.5, VideoCodecChoice::h264, 1, {2, 10}},       // 2.5 rounds to 3, then even 2; 10.5 -> 11 -> 10
        {4000, 3000, VideoCodecChoice::h264, 1, {3840, 2880}}, // the limit also shrinks a scale of 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelSize(c.w, c.h, c.codec, c.scale), c.expected) << c.w << "x" << c.h << " @" << c.scale;
}

// The unclamped rows work out to 0.07 bits per pixel and frame for H.264 and 0.045 for HEVC: 3840
// * 2160 * 30 * 0.045 = 11'197'440. Results are then held between 4'000'000 and 40'000'000, so a
// frame rate of 0 gives the floor instead of 0.
TEST(RecordingNumbersTest, BitRateScalesWithPixelsAndStaysWithinFloorAndCeiling) {
    struct Case {
        PixelSize size;
        int fps;
        VideoCodecChoice codec;
        std::int64_t expected;
    };
    const Case cases[] = {
        {{3840, 2160}, 60, VideoCodecChoice::h264, 34'836'480},
        {{3840, 2160}, 30, VideoCodecChoice::hevc, 11'197'440},
        {{1920, 1080}, 30, VideoCodecChoice::hevc, 4'000'000}, // below the floor
        {{7680, 4320}, 60, VideoCodecChoice::hevc, 40'000'000}, // above the ceiling
        {{1920, 1080}, 0, VideoCodecChoice::h264, 4'000'000},
        {{2000, 1000}, 31, VideoCodecChoice::h264, 4'340'000},
    };
    for (const Case& c : cases) EXPECT_EQ(bitRate(c.size, c.fps, c.codec), c.expected) << c.size.width << " " << c.fps;
}

TEST(RecorderErrorTest, MessagesAreReadyToShow) {
    EXPECT_EQ(RecorderError::captureFailed("no X server").message(), "The recording could not start: no X server");
    EXPECT_EQ(RecorderError::writerFailed("disk full").message(), "The recording could not be saved: disk full");
    EXPECT_EQ(RecorderError::noDisplay().message(), "tocka could not find that display.");
    EXPECT_EQ(RecorderError::noFrames().message(), "Nothing was captured. Try recording again.");
}

// The reason is trimmed at its end and gets a full stop if it has none, so the first row does not
// end in two. An empty reason leaves the first sentence alone, without a trailing space.
TEST(RecorderErrorTest, TheUnavailableNoteNamesTheSessionAndTheReasonAsOneSentence) {
    const struct {
        const char* reason;
        const char* note;
    } cases[] = {
        {"The X server does not offer DAMAGE.", "Screen recording needs an X11 session. The X server does not offer DAMAGE."},
        {"Cannot connect to the X display \":0\"", "Screen recording needs an X11 session. Cannot connect to the X display \":0\"."},
        {"No usable X display (DISPLAY is not set) \n", "Screen recording needs an X11 session. No usable X display (DISPLAY is not set)."},
        {"", "Screen recording needs an X11 session."},
    };
    for (const auto& c : cases) EXPECT_EQ(RecorderError::unavailableNote(c.reason), c.note) << c.reason;
}

} // namespace
} // namespace tocka
