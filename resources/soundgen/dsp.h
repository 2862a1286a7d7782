#pragma once
// Small building blocks of the sound synthesizer: a seeded random source, biquad filters,
// excitations, modal resonators, oscillators, and the finishing steps that make a rendered
// buffer a well-behaved file (no DC, clean onset, silent tail, designed peak level).
// Everything is deterministic: the same seed gives the same samples on every run.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/foundation/split_mix64.h"

namespace soundgen {

inline constexpr int kRate = 48000;
inline constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

inline std::size_t samplesFor(double ms) { return static_cast<std::size_t>(ms * kRate / 1000.0 + 0.5); }

// splitmix64: small, fast and the same everywhere (std distributions are not).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : source_(seed) {}
    std::uint64_t next();
    double uniform();  // [0, 1)
    double bipolar();  // [-1, 1)
    double gauss();    // standard normal (Box-Muller)

private:
    tocka::SplitMix64 source_;
};

// FNV-1a of a text: turns ids into seeds.
std::uint64_t seedOf(std::string_view text);

// Direct form I biquad (RBJ cookbook designs).
class Biquad {
public:
    static Biquad lowpass(double freq, double q = 0.7071);
    static Biquad highpass(double freq, double q = 0.7071);
    static Biquad bandpass(double freq, double q);  // 0 dB at the centre
    static Biquad peak(double freq, double q, double gainDb);

    double process(double x);
    void run(Buffer& b);
    void reset() { x1_ = x2_ = y1_ = y2_ = 0; }

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One mode of a struck body: frequency in Hz, linear amplitude, time in seconds to fall 60 dB.
struct Mode {
    double freq;
    double amp;
    double t60;
};

// Excitations (short buffers, peak about 1).
Buffer impulse();
Buffer mallet(double widthMs);                               // half-sine contact pulse
Buffer noiseBurst(Rng& rng, double tauMs, double lengthMs);  // noise under an exponential decay

// Rings each mode as a two-pole resonator driven by the excitation; an impulse gives a sine of
// the mode's amplitude. Modes at or above 0.45 of the rate are skipped.
void addModes(Buffer& out, std::size_t at, const Buffer& excitation, const std::vector<Mode>& modes);

// Adds `in` (times gain) into `out` starting at `at`, clipping what runs past the end.
void mix(Buffer& out, const Buffer& in, std::size_t at, double gain = 1.0);

// Band-limited pulse (PolyBLEP) with a duty cycle; phase increment = freq / rate.
double polyBlepPulse(double phase, double inc, double duty);

// Finishing a one-shot sound: 30 Hz high-pass, a few samples of fade-in, a raised-cosine fade
// over `fadeMs` ending `padMs` before the end, exact zeros after it, the mean taken out with a
// window that is zero at both ends, then the peak scaled to `levelDb` dBFS.
void finishOneShot(Buffer& b, double levelDb, double fadeMs = 6.0, double padMs = 2.0);

// Finishing a loop that is already periodic: mean removed, peak scaled; no fades, so the last
// sample still runs into the first.
void finishLoop(Buffer& b, double levelDb);

// Renders a loop of `length` samples: `source` is a periodic excitation of that length, `chain`
// filters a buffer in place; the chain runs over three periods and the last is kept, so filter
// transients are gone and the end joins the start.
template <typename Chain>
Buffer renderPeriodic(const Buffer& source, Chain chain) {
    const std::size_t n = source.size();
    Buffer tripled(3 * n);
    for (std::size_t i = 0; i < tripled.size(); ++i) tripled[i] = source[i % n];
    chain(tripled);
    return Buffer(tripled.begin() + static_cast<std::ptrdiff_t>(2 * n), tripled.end());
}

// Adds `in` into the periodic buffer `out` at `at`, wrapping past the end.
void mixCircular(Buffer& out, const Buffer& in, std::size_t at, double gain = 1.0);

// 16-bit PCM samples, rounded and clamped.
std::vector<std::int16_t> toPcm16(const Buffer& b);

} // namespace soundgen
