/*
 * Filters sound and keeps one sample in three. The constructor computes the filter weights once;
 * each push then runs them only at the samples that produce output. The window of past samples and
 * the countdown to the next output carry over between calls, so the blocks of one stream must be
 * pushed in order, and a separate stream needs its own object.
 */
#include "core/voice/speech_decimator.h"

#include <cmath>
#include <numbers>

namespace tocka {

SpeechDecimator::SpeechDecimator() : window_(kTaps - 1, 0.0f) {
    constexpr double middle = (kTaps - 1) / 2.0;
    // 7200 / 48000 = 0.15.
    constexpr double cutoff = kCutoffHz / kInputRate; // cycles a sample
    double sum = 0;
    std::array<double, kTaps> taps{};
    for (int n = 0; n < kTaps; ++n) {
        const double x = n - middle;
        // At the middle tap (n = 47) x is 0 and the formula would divide zero by zero, so its
        // limit is used: 2 * 0.15 = 0.3.
        const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double phase = 2 * std::numbers::pi * n / (kTaps - 1);
        const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
        taps[std::size_t(n)] = sinc * blackman;
        sum += taps[std::size_t(n)];
    }
    // Unity gain at 0 Hz.
    for (int n = 0; n < kTaps; ++n) taps_[std::size_t(n)] = float(taps[std::size_t(n)] / sum);
}

void SpeechDecimator::push(const float* samples, std::size_t count, std::vector<float>& out) {
    const std::size_t kept = kTaps - 1;
    window_.resize(kept);
    window_.insert(window_.end(), samples, samples + count);
    for (std::size_t i = 0; i < count; ++i) {
        // The countdown outlives the call: a first block of 4 samples gives output at its third
        // and leaves 2 to wait for.
        if (--untilNext_ > 0) continue;
        untilNext_ = kFactor;
        // The filter over the kTaps samples that end with this one (symmetric, so in either order).
        const float* last = window_.data() + i;
        // Input sample i sits at window index 94 + i, so last[0] to last[94] are the 94 samples
        // before it and the sample itself.
        double value = 0;
        for (int k = 0; k < kTaps; ++k) value += double(taps_[std::size_t(k)]) * double(last[k]);
        out.push_back(float(value));
    }
    // Also right for blocks shorter than 94 samples: the older samples still needed stay in front
    // of the new ones.
    window_.erase(window_.begin(), window_.end() - std::ptrdiff_t(kept));
}

} // namespace tocka
