/*
 * Synthesises one key press as mono samples and packs samples into a WAV. Filtered noise makes the
 * click, an optional second burst is added to it, and the sum also drives a bank of resonant
 * filters whose output is mixed with a gliding tone. The mix is then low-passed, high-passed,
 * faded at both ends and scaled to the voice's level. The seed fixes both the variation and the
 * noise, so the same voice, seed and rate repeat the same take.
 */
#include "core/keyboard_sounds/key_synthesizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/foundation/split_mix64.h"
#include "core/keyboard_sounds/biquad.h"
#include "core/sound/pcm_wav.h"

namespace tocka {

namespace KeySynth {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Where a take's noise starts: the seed is added to it.
constexpr std::uint64_t kNoiseOrigin = 0x9E3779B9;
// Shortest envelope time constant, so a zero or negative decay cannot divide by zero.
constexpr double kShortestDecay = 0.0005;
// The bottom-out rings a little longer than the click.
constexpr double kBottomDecayRatio = 1.4;
// The tone reaches its end frequency with this time constant.
constexpr double kToneGlide = 0.015;
constexpr double kFadeIn = 0.0004;  // seconds
constexpr double kFadeOut = 0.006;  // seconds
constexpr double kPeakPerLevel = 0.9;

// The take's noise source after the variation draws, and the variation it drew.
SplitMix64 startTake(std::uint64_t seed, Variation& variation) {
    // Seed 0 is the unvaried take: the voice as given, with the noise starting at its origin and
    // no draws spent.
    if (seed == 0) {
        variation = {};
        return SplitMix64(kNoiseOrigin);
    }
    SplitMix64 noise(seed + kNoiseOrigin);
    // Pitch is drawn before time. Swapping the draws, or adding one, would change the sound of
    // every nonzero seed.
    variation.pitch = 1 + 0.05 * noise.bipolar();
    variation.time = 1 + 0.12 * noise.bipolar();
    return noise;
}

} // namespace

// Makes the same draws as render, so it reports the pitch and time factors which that seed's take
// uses.
Variation variation(std::uint64_t seed) {
    Variation v;
    startTake(seed, v);
    return v;
}

std::vector<float> render(const KeyVoice& voice, std::uint64_t seed, double sr) {
    Variation var;
    SplitMix64 noise = startTake(seed, var);
    const KeyVoice w = voice.scaled(var.pitch, var.time, 1, 1);

    // The length comes from the unscaled voice, so every seed gives the same number of samples. At
    // least one is made, even for a zero duration.
    const std::int64_t n64 = std::max<std::int64_t>(1, static_cast<std::int64_t>(voice.duration * sr));
    const auto count = static_cast<std::size_t>(n64);
    std::vector<float> out(count, 0.0f);

    Biquad clickFilter = Biquad::bandPass(w.clickFreq, w.clickQ, sr);
    Biquad bottomFilter = Biquad::lowPass(std::max(0.35 * w.clickFreq, 200.0), 0.8, sr);
    std::vector<Biquad> modeFilters;
    modeFilters.reserve(w.modes.size());
    for (const auto& m : w.modes) modeFilters.push_back(Biquad::bandPass(m.freq, m.q, sr));
    Biquad brightnessFilter = Biquad::lowPass(std::min(0.45 * sr, w.brightness), 0.707, sr);
    Biquad rumbleFilter = Biquad::highPass(70, 0.707, sr);

    const bool hasBottom = w.bottomDelay > 0;
    const std::int64_t bottomStart = hasBottom ? static_cast<std::int64_t>(w.bottomDelay * sr) : 0;
    const double tauClick = std::max(kShortestDecay, w.clickDecay);
    const double tauTone = std::max(kShortestDecay, w.toneDecay);
    const double tauBottom = std::max(kShortestDecay, kBottomDecayRatio * w.clickDecay);

    double phase = 0;
    for (std::int64_t i = 0; i < n64; ++i) {
        const double t = static_cast<double>(i) / sr;
        // One noise value is drawn per sample, and a second one once the bottom-out has started;
        // this order is part of what a seed reproduces.
        double click = w.clickGain * clickFilter.process(noise.bipolar() * std::exp(-t / tauClick));
        if (hasBottom && i >= bottomStart) {
            // The bottom-out's envelope counts from its own start, so it begins at full strength
            // however late it comes.
            const double since = static_cast<double>(i - bottomStart) / sr;
            click = click + w.bottomGain * bottomFilter.process(noise.bipolar() * std::exp(-since / tauBottom));
        }
        // The phase is accumulated because the frequency changes with time. From 200 Hz towards
        // 100 Hz, about 137 Hz is reached after 15 ms.
        phase = phase + kTwoPi * (w.toneEnd + (w.toneFreq - w.toneEnd) * std::exp(-t / kToneGlide)) / sr;
        const double tone = std::sin(phase) * std::exp(-t / tauTone) * w.toneGain;
        double body = 0;
        for (std::size_t m = 0; m < modeFilters.size(); ++m)
            body = body + w.modes[m].gain * modeFilters[m].process(click);
        const double mix = 4 * w.bodyMix * body + (1 - w.bodyMix) * (tone + click);
        out[static_cast<std::size_t>(i)] = static_cast<float>(rumbleFilter.process(brightnessFilter.process(mix)));
    }

    // Fades: the factors are floats, so the first and the last sample become exactly 0.
    const std::int64_t fadeIn = std::min(n64, static_cast<std::int64_t>(kFadeIn * sr));
    const auto fadeInDivisor = static_cast<float>(std::max<std::int64_t>(1, fadeIn));
    for (std::int64_t i = 0; i < fadeIn; ++i)
        out[static_cast<std::size_t>(i)] *= static_cast<float>(i) / fadeInDivisor;
    const std::int64_t fadeOut = std::min(n64, static_cast<std::int64_t>(kFadeOut * sr));
    const auto fadeOutDivisor = static_cast<float>(std::max<std::int64_t>(1, fadeOut));
    for (std::int64_t k = 0; k < fadeOut; ++k)
        out[static_cast<std::size_t>(n64 - 1 - k)] *= static_cast<float>(k) / fadeOutDivisor;

    // Measured after the filters and fades, so the final peak is the level times 0.9: level 0.5
    // peaks at 0.45. A silent take is left alone, as its peak would divide by zero.
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    if (peak > 0) {
        const float gain = static_cast<float>(w.level * kPeakPerLevel) / peak;
        for (float& s : out) s *= gain;
    }
    return out;
}

std::string wav(std::span<const float> samples, double sr) {
    std::vector<std::int16_t> pcm;
    pcm.reserve(samples.size());
    for (float s : samples) {
        // NaN is tested first because it fails the comparison below and would come out as full
        // scale.
        if (std::isnan(s)) {
            pcm.push_back(0);
        } else if (s < 1.0f) {
            // Clamping comes before the cast, since converting an out-of-range float to an integer
            // is undefined. The lowest value is -32767, and fractions are cut off: 0.5 becomes
            // 16383.
            pcm.push_back(static_cast<std::int16_t>(std::max(s, -1.0f) * 32767.0f));
        } else {
            pcm.push_back(32767);
        }
    }
    const auto rate = static_cast<std::uint32_t>(static_cast<std::int64_t>(sr));
    return PcmWav::mono16(pcm, rate);
}

} // namespace KeySynth

} // namespace tocka
