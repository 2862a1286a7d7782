/*
 * Turns short excitations into finished samples, all in double precision at kRate. Noise or a
 * pulse is filtered or rung through addModes, layered with mix or mixCircular, then passed once to
 * finishOneShot or finishLoop, and last to toPcm16. Rng and Biquad carry state from call to call,
 * so the order of draws and of filtered samples changes the result. The finishing steps measure
 * the whole buffer, so they belong after the last layer.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

std::uint64_t Rng::next() { return source_.next(); }

double Rng::uniform() { return source_.unit(); }

double Rng::bipolar() { return source_.bipolar(); }

double Rng::gauss() {
    double u1 = uniform();
    double u2 = uniform();
    // uniform() can return 0, whose logarithm is minus infinity. The floor limits the result to
    // about 37.
    if (u1 < 1e-300) u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

std::uint64_t seedOf(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

namespace {
struct Coeffs {
    double w0, cosw, alpha;
};
Coeffs prepare(double freq, double q) {
    // Keeps the frequency between 5 and 23520 Hz, below half the rate, so sin(w0) and alpha stay
    // positive and the filter stable for a positive q.
    freq = std::clamp(freq, 5.0, 0.49 * kRate);
    double w0 = 2.0 * kPi * freq / kRate;
    return {w0, std::cos(w0), std::sin(w0) / (2.0 * q)};
}
} // namespace

Biquad Biquad::lowpass(double freq, double q) {
    auto c = prepare(freq, q);
    double a0 = 1 + c.alpha;
    Biquad f;
    f.b0_ = (1 - c.cosw) / 2 / a0;
    f.b1_ = (1 - c.cosw) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c.cosw / a0;
    f.a2_ = (1 - c.alpha) / a0;
    return f;
}

Biquad Biquad::highpass(double freq, double q) {
    auto c = prepare(freq, q);
    double a0 = 1 + c.alpha;
    Biquad f;
    f.b0_ = (1 + c.cosw) / 2 / a0;
    f.b1_ = -(1 + c.cosw) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c.cosw / a0;
    f.a2_ = (1 - c.alpha) / a0;
    return f;
}

Biquad Biquad::bandpass(double freq, double q) {
    auto c = prepare(freq, q);
    double a0 = 1 + c.alpha;
    Biquad f;
    f.b0_ = c.alpha / a0;
    f.b1_ = 0;
    f.b2_ = -c.alpha / a0;
    f.a1_ = -2 * c.cosw / a0;
    f.a2_ = (1 - c.alpha) / a0;
    return f;
}

Biquad Biquad::peak(double freq, double q, double gainDb) {
    auto c = prepare(freq, q);
    // The square root of the linear gain: cut and boost share it, and the centre ends up at a * a.
    // For 6 dB, a is about 1.41 and the centre gain about 2.
    double a = std::pow(10.0, gainDb / 40.0);
    double a0 = 1 + c.alpha / a;
    Biquad f;
    f.b0_ = (1 + c.alpha * a) / a0;
    f.b1_ = -2 * c.cosw / a0;
    f.b2_ = (1 - c.alpha * a) / a0;
    f.a1_ = -2 * c.cosw / a0;
    f.a2_ = (1 - c.alpha / a) / a0;
    return f;
}

double Biquad::process(double x) {
    double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older slot must be filled before the newer one is overwritten. The history survives the
    // call, so a filter reused on another buffer starts with the previous one's tail unless
    // reset() is called.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

void Biquad::run(Buffer& b) {
    for (double& x : b) x = process(x);
}

Buffer impulse() { return Buffer{1.0}; }

Buffer mallet(double widthMs) {
    std::size_t n = std::max<std::size_t>(2, samplesFor(widthMs));
    Buffer b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::sin(kPi * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
    // A contact pulse has all its energy at the start; normalise to unit area so soft and hard
    // mallets drive the modes equally at low frequencies.
    double area = 0;
    for (double x : b) area += x;
    for (double& x : b) x /= area;
    return b;
}

Buffer noiseBurst(Rng& rng, double tauMs, double lengthMs) {
    std::size_t n = std::max<std::size_t>(1, samplesFor(lengthMs));
    double tau = std::max(1.0, tauMs * kRate / 1000.0);
    Buffer b(n);
    // Takes one draw per sample, so a longer burst also shifts the random values of whatever is
    // rendered next from the same Rng.
    for (std::size_t i = 0; i < n; ++i) b[i] = rng.bipolar() * std::exp(-static_cast<double>(i) / tau);
    return b;
}

void addModes(Buffer& out, std::size_t at, const Buffer& excitation, const std::vector<Mode>& modes) {
    for (const Mode& m : modes) {
        if (m.freq <= 0 || m.freq >= 0.45 * kRate || m.amp == 0 || m.t60 <= 0) continue;
        double w = 2.0 * kPi * m.freq / kRate;
        // The per-sample decay: after t60 * kRate samples r has multiplied up to 10^-3, which is
        // 60 dB down.
        double r = std::pow(10.0, -3.0 / (m.t60 * kRate));
        double a1 = 2.0 * r * std::cos(w);
        double a2 = -r * r;
        // The resonator's own impulse response is scaled by 1 / sin(w). This factor cancels it,
        // leaving amp as the sine's amplitude.
        double g = m.amp * std::sin(w);
        double y1 = 0, y2 = 0;
        for (std::size_t i = at; i < out.size(); ++i) {
            std::size_t k = i - at;
            double x = k < excitation.size() ? excitation[k] : 0.0;
            double y = g * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            out[i] += y;
        }
    }
}

void mix(Buffer& out, const Buffer& in, std::size_t at, double gain) {
    for (std::size_t k = 0; k < in.size() && at + k < out.size(); ++k) out[at + k] += gain * in[k];
}

void mixCircular(Buffer& out, const Buffer& in, std::size_t at, double gain) {
    if (out.empty()) return;
    for (std::size_t k = 0; k < in.size(); ++k) out[(at + k) % out.size()] += gain * in[k];
}

double polyBlepPulse(double phase, double inc, double duty) {
    // Smooths a jump over one step on either side of it. At t = 0 it returns -1, so a rising edge
    // landing exactly on a sample comes out at 0, halfway. `phase` must lie in [0, 1).
    auto blep = [inc](double t) {
        if (t < inc) {
            t /= inc;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - inc) {
            t = (t - 1.0) / inc;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    };
    double v = phase < duty ? 1.0 : -1.0;
    v += blep(phase);
    double shifted = phase - duty;
    if (shifted < 0) shifted += 1.0;
    v -= blep(shifted);
    return v - (2.0 * duty - 1.0); // centred: a pulse of any duty has no DC
}

namespace {

void scaleToPeak(Buffer& b, double levelDb) {
    double peak = 0;
    for (double x : b) peak = std::max(peak, std::abs(x));
    if (peak <= 0) return;
    double gain = std::pow(10.0, levelDb / 20.0) / peak;
    for (double& x : b) x *= gain;
}

} // namespace

void finishOneShot(Buffer& b, double levelDb, double fadeMs, double padMs) {
    if (b.empty()) return;
    Biquad hp = Biquad::highpass(30.0);
    hp.run(b);

    const std::size_t n = b.size();
    const std::size_t pad = std::min(n, samplesFor(padMs));
    const std::size_t active = n - pad;
    const std::size_t fade = std::min(active, samplesFor(fadeMs));

    // Eight samples give weights from about 0.03 to 0.97. The pad and both fades are capped by the
    // buffer's length, so very short buffers stay in range.
    const std::size_t fadeIn = std::min<std::size_t>(8, active);
    for (std::size_t i = 0; i < fadeIn; ++i) {
        double t = (static_cast<double>(i) + 1.0) / static_cast<double>(fadeIn + 1);
        b[i] *= 0.5 - 0.5 * std::cos(kPi * t);
    }
    for (std::size_t i = 0; i < fade; ++i) {
        double t = static_cast<double>(i + 1) / static_cast<double>(fade); // 1/fade ... 1
        b[active - fade + i] *= 0.5 + 0.5 * std::cos(kPi * t);
    }
    for (std::size_t i = active; i < n; ++i) b[i] = 0.0;

    // Take the mean out with a sin^2 window over the active part, so the ends stay untouched.
    if (active > 2) {
        // With two active samples the window would be zero at both and wsum would be no usable
        // divisor, hence the guard above.
        double sum = 0, wsum = 0;
        Buffer w(active);
        for (std::size_t i = 0; i < active; ++i) {
            double s = std::sin(kPi * static_cast<double>(i) / static_cast<double>(active - 1));
            w[i] = s * s;
            sum += b[i];
            wsum += w[i];
        }
        double c = sum / wsum;
        for (std::size_t i = 0; i < active; ++i) b[i] -= c * w[i];
    }
    // Scaling comes last because the filter, the fades and the mean removal all change the peak.
    scaleToPeak(b, levelDb);
}

void finishLoop(Buffer& b, double levelDb) {
    if (b.empty()) return;
    double sum = 0;
    for (double x : b) sum += x;
    double mean = sum / static_cast<double>(b.size());
    for (double& x : b) x -= mean;
    scaleToPeak(b, levelDb);
}

std::vector<std::int16_t> toPcm16(const Buffer& b) {
    std::vector<std::int16_t> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        double v = std::round(b[i] * 32767.0);
        // The clamp must precede the cast, since converting an out-of-range double to int16 is
        // undefined.
        out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

} // namespace soundgen
