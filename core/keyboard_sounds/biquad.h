#pragma once
// One second-order IIR filter section as a plain value: the Audio EQ Cookbook band-pass
// (constant 0 dB peak gain), low-pass and high-pass designs, normalised so a0 is 1, run in
// direct form I. Every design limits its frequency to at most 0.49 of the sample rate, so a
// section stays stable at any requested frequency below the sample rate.

namespace tocka {

struct Biquad {
    // Coefficients, already divided by the design's a0.
    double b0 = 0;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;
    // State: the last two inputs and the last two outputs; a fresh design starts at 0.
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    bool operator==(const Biquad&) const = default;

    // Unity gain at `freq`; `q` is used as at least 0.01.
    static Biquad bandPass(double freq, double q, double sampleRate);
    static Biquad lowPass(double freq, double q, double sampleRate);
    static Biquad highPass(double freq, double q, double sampleRate);

    // Filters one sample: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2, then shifts the state.
    double process(double x);
};

} // namespace tocka
