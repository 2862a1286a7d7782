/*
 * Opens the SDL output on a driver without hardware, counts the callbacks from SDL's audio thread
 * through atomics, and checks that they stop with close().
 */
#include "platform/linux/sdl_audio_output.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace tocka {
namespace {

using namespace std::chrono_literals;

// SDL's dummy driver pulls from the callback at the device's pace without any sound hardware.
TEST(SdlAudioOutputTest, PullsStereoBuffersUntilClosed) {
    // Set before the output exists, so SDL finds it whenever it initialises audio; the 1 overrides
    // a value already set.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudioOutput output;
    ASSERT_TRUE(output.available()) << output.available().reason.toStdString();
    std::atomic<int> calls{0};
    std::atomic<int> lastFrames{0};
    const AudioOpenResult opened = output.open(128, [&](float* out, int frames) {
        for (int i = 0; i < frames * AudioOutput::kChannels; ++i) out[i] = 0.0f;
        lastFrames = frames;
        // Counted last: whoever sees the third call also sees a stored frame count.
        ++calls;
    });
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    EXPECT_TRUE(output.isOpen());
    EXPECT_GT(output.grantedBufferFrames(), 0);

    // The deadline turns a silent device into a failure, not a hang.
    for (auto until = std::chrono::steady_clock::now() + 5s; calls < 3 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    ASSERT_GE(calls.load(), 3);
    // Compared with the granted size, as the device need not grant the 128 asked for.
    EXPECT_EQ(lastFrames.load(), output.grantedBufferFrames());

    output.close();
    EXPECT_FALSE(output.isOpen());
    const int afterClose = calls.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), afterClose);
}

} // namespace
} // namespace tocka
