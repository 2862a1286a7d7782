#pragma once
// Microphone sound at 48 kHz taken down to the speech model's 16 kHz: every third sample of the
// sound after a low-pass filter (a windowed-sinc FIR, Blackman window), so that sound above the
// lower rate's 8 kHz is taken out rather than folded back into the speech band. Works block by
// block: the result does not depend on how the sound is cut into blocks.

#include <array>
#include <cstddef>
#include <vector>

namespace tocka {

class SpeechDecimator {
public:
    static constexpr int kFactor = 3;
    static constexpr int kTaps = 95;
    static constexpr double kInputRate = 48'000;
    static constexpr double kCutoffHz = 7'200;

    SpeechDecimator();

    // Appends the 16 kHz samples that `count` more 48 kHz samples complete to `out`.
    void push(const float* samples, std::size_t count, std::vector<float>& out);

private:
    std::array<float, kTaps> taps_{};
    // The last kTaps - 1 samples heard (zeros before the first), then the block being filtered.
    std::vector<float> window_;
    int untilNext_ = kFactor; // samples still to come before the next output
};

} // namespace tocka
