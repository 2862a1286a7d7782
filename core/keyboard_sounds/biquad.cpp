/*
 * Computes filter coefficients from a frequency, a q and a sample rate, and filters samples one by
 * one. The three designs share the same feedback terms and differ only in their input terms. Each
 * signal needs its own section, fed in sample order, because every output depends on the two
 * before it.
 */
#include "core/keyboard_sounds/biquad.h"

#include <algorithm>
#include <cmath>

namespace tocka {

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Design {
    double c;     // cos ω
    double alpha; // sin ω / (2q)
    double a0;    // 1 + α
};

Design design(double freq, double q, double sampleRate) {
    // At 48000 Hz a request for 30000 Hz is designed at 23520 Hz.
    const double f = std::min(freq, 0.49 * sampleRate);
    const double w = kTwoPi * f / sampleRate;
    const double alpha = std::sin(w) / (2 * q);
    return {std::cos(w), alpha, 1 + alpha};
}

Biquad section(const Design& d, double b0, double b1, double b2) {
    Biquad s;
    s.b0 = b0 / d.a0;
    s.b1 = b1 / d.a0;
    s.b2 = b2 / d.a0;
    s.a1 = (-2 * d.c) / d.a0;
    s.a2 = (1 - d.alpha) / d.a0;
    return s;
}

} // namespace

Biquad Biquad::bandPass(double freq, double q, double sampleRate) {
    const Design d = design(freq, std::max(q, 0.01), sampleRate);
    return section(d, d.alpha, 0, -d.alpha);
}

Biquad Biquad::lowPass(double freq, double q, double sampleRate) {
    // The input terms give a constant signal a gain of 1; in the high-pass below they sum to 0,
    // which removes it.
    const Design d = design(freq, q, sampleRate);
    return section(d, (1 - d.c) / 2, 1 - d.c, (1 - d.c) / 2);
}

Biquad Biquad::highPass(double freq, double q, double sampleRate) {
    const Design d = design(freq, q, sampleRate);
    return section(d, (1 + d.c) / 2, -(1 + d.c), (1 + d.c) / 2);
}

double Biquad::process(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older values must be moved first; otherwise x2 and y2 would receive the new sample.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

} // namespace tocka
