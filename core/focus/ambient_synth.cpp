/*
 * Turns seeded noise into ambience one sample at a time, and sums decaying sines into a chime
 * buffer. The constructor tunes the filters for one kind; nextSample() then runs that kind's
 * generator, advances the clock and limits the result. The generators draw from one random stream,
 * so adding, dropping or reordering a draw changes the samples that follow. Filters, levels and
 * clock carry over between calls, while render() shares none of this state.
 */
#include "core/focus/ambient_synth.h"

#include <algorithm>
#include <cmath>

namespace tocka {

namespace {

constexpr float kAmbientPi = 3.1415925f;
constexpr float kAmbientTwoPi = 6.283185f;
constexpr std::uint64_t kAmbientZeroSeedState = 0x9E3779B97F4A7C15ULL;

std::size_t ambientKindIndex(AmbientKind kind) {
    for (std::size_t i = 0; i < kAmbientKindAllCases.size(); ++i)
        if (kAmbientKindAllCases[i] == kind) return i;
    return 0;
}

} // namespace

std::string_view ambientKindTitle(AmbientKind kind) {
    switch (kind) {
    case AmbientKind::brown: return "Brown noise";
    case AmbientKind::rain: return "Rain";
    case AmbientKind::cafe: return "Café murmur";
    case AmbientKind::waves: return "Waves";
    case AmbientKind::fan: return "Fan";
    }
    return {};
}

std::string_view ambientKindSymbol(AmbientKind kind) {
    switch (kind) {
    case AmbientKind::brown: return "waveform";
    case AmbientKind::rain: return "cloud.rain";
    case AmbientKind::cafe: return "cup.and.saucer";
    case AmbientKind::waves: return "water.waves";
    case AmbientKind::fan: return "fanblades";
    }
    return {};
}

AmbientRandom::AmbientRandom(std::uint64_t seed) : state(seed == 0 ? kAmbientZeroSeedState : seed) {}

std::uint64_t AmbientRandom::next() {
    std::uint64_t x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    return x * 0x2545F4914F6CDD1DULL;
}

float AmbientRandom::nextUnit() { return static_cast<float>(next() >> 40) * 0x1.0p-24f; }

float AmbientRandom::nextSigned() {
    const float u = nextUnit();
    return u + u - 1.0f;
}

AmbientOnePole::AmbientOnePole(float cutoffHz, float sampleRate) {
    const float minusTwoPi = -kAmbientTwoPi;
    // The coefficient depends on the sample rate: 600 Hz at 48000 gives 1 - exp(-0.0785), about
    // 0.0755, so each step closes some 7.6 percent of the gap to the input.
    a = 1.0f - std::exp(minusTwoPi * cutoffHz / sampleRate);
}

// Shifting the seed by 7919 per place in the list gives kinds with one seed different streams:
// with seed 1, brown starts from 1 and rain from 7920.
AmbientSynth::AmbientSynth(AmbientKind kind, std::uint64_t seed, double sampleRate)
    : kind_(kind), sampleRate_(static_cast<float>(sampleRate)),
      rng_(seed + static_cast<std::uint64_t>(ambientKindIndex(kind)) * 7919ULL) {
    switch (kind) {
    case AmbientKind::brown:
        lowA_ = AmbientOnePole(600, sampleRate_);
        lowB_ = AmbientOnePole(20, sampleRate_);
        break;
    case AmbientKind::rain:
        lowA_ = AmbientOnePole(6000, sampleRate_);
        lowB_ = AmbientOnePole(400, sampleRate_);
        drops_.reserve(16);
        break;
    case AmbientKind::cafe:
        lowA_ = AmbientOnePole(180, sampleRate_);
        lowB_ = AmbientOnePole(20, sampleRate_);
        // The voices are created here so that cafeSample() never grows the vector. Their countdown
        // and level start at 0: the first sample picks a target for each, and they fade in from
        // silence.
        for (int i = 0; i < 5; ++i) {
            Voice voice;
            voice.band = AmbientOnePole(900, sampleRate_);
            voice.high = AmbientOnePole(250, sampleRate_);
            voices_.push_back(voice);
        }
        break;
    case AmbientKind::waves:
        lowA_ = AmbientOnePole(500, sampleRate_);
        lowB_ = AmbientOnePole(2500, sampleRate_);
        break;
    case AmbientKind::fan:
        lowA_ = AmbientOnePole(700, sampleRate_);
        lowB_ = AmbientOnePole(120, sampleRate_);
        break;
    }
}

float AmbientSynth::nextSample() {
    float sample = 0;
    switch (kind_) {
    case AmbientKind::brown: sample = brownSample(); break;
    case AmbientKind::rain: sample = rainSample(); break;
    case AmbientKind::cafe: sample = cafeSample(); break;
    case AmbientKind::waves: sample = wavesSample(); break;
    case AmbientKind::fan: sample = fanSample(); break;
    }
    t_ = t_ + 1.0 / static_cast<double>(sampleRate_);
    if (!(sample >= -1.0f)) return -1.0f; // below -1, or not a number
    return sample > 1.0f ? 1.0f : sample;
}

void AmbientSynth::mix(float* buffer, std::size_t count, float gain) {
    for (std::size_t i = 0; i < count; ++i) buffer[i] += nextSample() * gain;
}

float AmbientSynth::brownSample() {
    const float w = rng_.nextSigned();
    // The division pulls the running sum back toward 0: with w held at 1 it settles at 1, since (1
    // + 0.02) / 1.02 = 1, so it cannot drift out of range.
    brown_ = (brown_ + w * 0.02f) / 1.02f;
    lowB_.step(brown_);
    lowA_.step(brown_ - lowB_.y);
    return lowA_.y * 3.2f;
}

float AmbientSynth::pinkSample() {
    const float w = rng_.nextSigned();
    pink_[0] = 0.99765f * pink_[0] + 0.0990460f * w;
    pink_[1] = 0.96300f * pink_[1] + 0.2965164f * w;
    pink_[2] = 0.57000f * pink_[2] + 1.0526913f * w;
    return (pink_[0] + pink_[1] + pink_[2] + 0.1848f * w) * 0.2f;
}

float AmbientSynth::rainSample() {
    const float p = pinkSample();
    lowA_.step(p);
    lowB_.step(p);
    const float hiss = lowA_.y - lowB_.y;

    const float u = rng_.nextUnit();
    // At 48000 samples a second the chance is 0.00125 a sample, about 60 new drops a second. With
    // 12 sounding, the drop is skipped and its three draws are not made.
    if (60.0f / sampleRate_ > u && drops_.size() < 12) {
        const float u1 = rng_.nextUnit();
        const float cutoff = u1 * 5000.0f + 1500.0f;
        const float u2 = rng_.nextUnit();
        const float level = u2 * 0.35f + 0.15f;
        const float u3 = rng_.nextUnit();
        // A per-sample factor for a decay time of 4 to 16 ms; at 48000 and 4 ms the level falls to
        // 1/e in 192 samples.
        const float decay = std::exp(-1.0f / (sampleRate_ * (u3 * 0.012f + 0.004f)));
        drops_.push_back(Drop{level, decay, AmbientOnePole(cutoff, sampleRate_)});
    }

    float sum = 0;
    // Erasing moves the next drop into place i, so the index advances only when the drop stays;
    // otherwise that next drop would miss this sample.
    for (std::size_t i = 0; i < drops_.size();) {
        Drop& drop = drops_[i];
        const float w = rng_.nextSigned();
        drop.tone.step(w * drop.level);
        drop.level = drop.level * drop.decay;
        sum = sum + drop.tone.y;
        if (drop.level < 0.001f)
            drops_.erase(drops_.begin() + static_cast<std::ptrdiff_t>(i)); // no allocation
        else
            ++i;
    }
    return hiss * 0.85f + sum * 0.7f;
}

float AmbientSynth::cafeSample() {
    float sum = 0;
    for (Voice& voice : voices_) {
        // At 48000 a voice keeps its target for 3840 to 14400 samples (80 to 300 ms); about three
        // picks in ten are silence.
        if (voice.countdown <= 0) {
            const float u = rng_.nextUnit();
            if (u < 0.3f) {
                voice.target = 0;
            } else {
                const float u1 = rng_.nextUnit();
                voice.target = u1 * 0.7f + 0.3f;
            }
            const float u2 = rng_.nextUnit();
            voice.countdown = static_cast<std::int64_t>((u2 * 0.22f + 0.08f) * sampleRate_);
        }
        voice.countdown -= 1;
        const float w = rng_.nextSigned();
        // The level glides, since a jump would click. The step is per sample: its time constant is
        // about 667 samples, 14 ms at 48000.
        voice.level = voice.level + (voice.target - voice.level) * 0.0015f;
        voice.band.step(w);
        voice.high.step(voice.band.y);
        sum = sum + (voice.band.y - voice.high.y) * voice.level;
    }
    const float chatter = sum * 1.25f;

    const float rumble = rng_.nextSigned();
    lowA_.step(rumble);

    float clinkSample = 0;
    // One clink sounds at a time, and no draw is made while it does. It falls from 0.12 to 0.001
    // in some 6800 samples; in silence a new one comes after about 6.7 seconds on average.
    bool sounding = clink_.level >= 0.001f;
    if (!sounding) {
        const float u = rng_.nextUnit();
        if (0.15f / sampleRate_ > u) {
            const float u1 = rng_.nextUnit();
            clink_.step = (u1 * 1800.0f + 2600.0f) * kAmbientTwoPi / sampleRate_;
            clink_.phase = 0;
            clink_.level = 0.12f;
            sounding = true;
        }
    }
    if (sounding) {
        clinkSample = std::sin(clink_.phase) * clink_.level;
        clink_.phase = clink_.phase + clink_.step;
        if (clink_.phase > kAmbientTwoPi) clink_.phase = clink_.phase - kAmbientTwoPi;
        clink_.level = clink_.level * 0.9993f;
    }
    return chatter + lowA_.y * 0.6f + clinkSample;
}

float AmbientSynth::wavesSample() {
    double elapsed = t_ - swellStart_;
    if (elapsed >= swellPeriod_) {
        swellStart_ = t_;
        const float u = rng_.nextUnit();
        swellPeriod_ = static_cast<double>(u) * 5.0 + 7.0;
        // The old value over the new period would begin the swell partway: 9 seconds of 12 is x =
        // 0.75.
        elapsed = 0;
    }
    const float x = static_cast<float>(elapsed / swellPeriod_);
    float e;
    // A quarter sine up over 35 percent of the swell and a quarter cosine down over the rest meet
    // at 1 and are 0 at the outer ends, so swells join without a jump.
    if (x < 0.35f)
        e = std::sin(x / 0.35f * kAmbientPi * 0.5f);
    else
        e = std::cos((x - 0.35f) / 0.65f * kAmbientPi * 0.5f);

    const float w = rng_.nextSigned();
    brown_ = (brown_ + w * 0.02f) / 1.02f;
    lowA_.step(brown_ * 3.2f);
    const float body = lowA_.y * 1.4f;

    const float w2 = rng_.nextSigned();
    lowB_.step(w2);
    const float wash = (w2 - lowB_.y) * 0.18f * e;
    const float e2 = e * e;
    // Between swells 12 percent of the body remains, while the wash, already scaled by e, is gone.
    return (body + wash * e2) * (0.12f + 0.88f * e2);
}

float AmbientSynth::fanSample() {
    const float w1 = rng_.nextSigned();
    lowA_.step(w1);
    const float w2 = rng_.nextSigned();
    lowB_.step(w2);
    const FanTones tones = fanTones(t_);
    return tones.flutter * (lowA_.y * 1.1f + lowB_.y * 0.8f) + tones.hum;
}

AmbientSynth::FanTones AmbientSynth::fanTones(double t) {
    // The clock within the tones' common period, in double first: a float of the growing clock
    // would give neighbouring samples one value after a few minutes and make the hum a buzz.
    const float tau = static_cast<float>(std::fmod(t, kFanTonePeriod));
    FanTones tones;
    // Half a second holds 50, 100 and 9 whole cycles of these tones, so the wrap is seamless. A 17
    // Hz tone would have 8.5 and break its phase at each wrap.
    tones.hum = std::sin(628.3185f * tau) * 0.025f + std::sin(1256.637f * tau) * 0.012f;
    tones.flutter = 1.0f + std::sin(113.09733f * tau) * 0.08f;
    return tones;
}

namespace ChimeSynth {

namespace {
struct ChimeStrike {
    double start;
    double frequency;
};
constexpr std::array<ChimeStrike, 2> kChimeStrikes{{{0.0, 880.0}, {0.32, 659.25}}};
} // namespace

std::vector<float> render(double sampleRate, double duration, float peak) {
    const auto n = static_cast<std::int64_t>(sampleRate * duration);
    if (n < 1) return {};
    std::vector<float> buffer(static_cast<std::size_t>(n), 0.0f);
    for (const ChimeStrike& strike : kChimeStrikes) {
        const auto i0 = static_cast<std::int64_t>(strike.start * sampleRate);
        if (i0 >= n) continue;
        const double omega = 2.0 * M_PI * strike.frequency;
        for (std::int64_t k = 0; k < n - i0; ++k) {
            const double tau = static_cast<double>(k) / sampleRate;
            // Higher partials fade sooner, from 1.1 seconds down to 0.18, so the tone mellows as
            // it rings; 2.76 and 5.4 are not whole multiples, which gives the bell colour.
            const float p1 = static_cast<float>(std::sin(omega * tau) * std::exp(-tau / 1.1));
            const float p2 = static_cast<float>(std::sin(2.0 * omega * tau) * std::exp(-tau / 0.6));
            const float p3 = static_cast<float>(std::sin(2.76 * omega * tau) * std::exp(-tau / 0.4));
            const float p4 = static_cast<float>(std::sin(5.4 * omega * tau) * std::exp(-tau / 0.18));
            const float v = p1 + 0.45f * p2 + 0.30f * p3 + 0.12f * p4;
            const float attack = static_cast<float>(std::min(tau / 0.004, 1.0));
            float& slot = buffer[static_cast<std::size_t>(i0 + k)];
            slot = slot + v * attack;
        }
    }
    const auto h = static_cast<std::int64_t>(sampleRate * 0.05);
    // The factor falls from 1 to 1/h, at 48000 from 1 to 1/2400. A buffer shorter than the fade
    // starts partway down it.
    if (h > 0)
        for (std::int64_t i = std::max<std::int64_t>(n - h, 0); i < n; ++i)
            buffer[static_cast<std::size_t>(i)] =
                buffer[static_cast<std::size_t>(i)] * static_cast<float>(n - i) / static_cast<float>(h);
    float m = 0;
    for (float s : buffer) m = std::max(m, std::fabs(s));
    // Scaling comes after the fade so that the peak holds for the final samples. An all-zero
    // buffer, such as a one-sample chime, is left as it is instead of dividing by 0.
    if (m > 0) {
        const float scale = peak / m;
        for (float& s : buffer) s = s * scale;
    }
    return buffer;
}

} // namespace ChimeSynth

} // namespace tocka
