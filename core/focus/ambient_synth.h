#pragma once
// The focus timer's sounds, made by program: five ambience kinds synthesized one mono sample at
// a time from seeded noise, and the two-strike end chime rendered once into a buffer.
//
// The arithmetic is single precision step by step as written here (the file is built without
// floating-point contraction), except the synth clock `t`, the wave-swell timing and the chime's
// partials, which are double precision. The same seed and sample rate give the same samples on
// every build, bit for bit.
//
// nextSample() runs on the audio render thread: no locks, no I/O, no allocation (rain reserves
// room for 16 drops at construction and never holds more than 12).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class AmbientKind { brown, rain, cafe, waves, fan };

template <>
inline constexpr EnumStrings<AmbientKind, 5> kEnumStrings<AmbientKind>{{{
    {AmbientKind::brown, "brown"},
    {AmbientKind::rain, "rain"},
    {AmbientKind::cafe, "cafe"},
    {AmbientKind::waves, "waves"},
    {AmbientKind::fan, "fan"},
}}};

// Every list of kinds in the app follows this order.
inline constexpr std::array<AmbientKind, 5> kAmbientKindAllCases{AmbientKind::brown, AmbientKind::rain,
                                                                 AmbientKind::cafe, AmbientKind::waves,
                                                                 AmbientKind::fan};

// "Brown noise", "Rain", "Café murmur", "Waves", "Fan".
std::string_view ambientKindTitle(AmbientKind kind);
// The symbol shown with the title ("waveform", "cloud.rain", ...).
std::string_view ambientKindSymbol(AmbientKind kind);

// xorshift64* noise.
struct AmbientRandom {
    std::uint64_t state;
    // Seed 0 becomes 0x9E3779B97F4A7C15 (a zero state would stay zero).
    explicit AmbientRandom(std::uint64_t seed);
    std::uint64_t next();
    // The top 24 bits as a float in [0, 1).
    float nextUnit();
    // [-1, 1).
    float nextSigned();
};

// A one-pole low-pass filter: y += (x - y) * a.
struct AmbientOnePole {
    float a = 0;
    float y = 0;
    AmbientOnePole() = default;
    AmbientOnePole(float cutoffHz, float sampleRate);
    float step(float x) {
        y = y + (x - y) * a;
        return y;
    }
};

class AmbientSynth {
public:
    AmbientSynth(AmbientKind kind, std::uint64_t seed, double sampleRate);

    // The next sample of the kind, in [-1, 1].
    float nextSample();
    // Adds `count` samples times `gain` to buffer[0...count).
    void mix(float* buffer, std::size_t count, float gain);

    AmbientKind kind() const { return kind_; }
    double time() const { return t_; }
    std::uint64_t randomState() const { return rng_.state; }
    std::size_t dropCount() const { return drops_.size(); }
    double swellPeriod() const { return swellPeriod_; }
    double swellStart() const { return swellStart_; }

    // The fan's 100 Hz and 200 Hz hum and its 18 Hz flutter repeat every half second; they read
    // the clock within that period, so their phase stays exact however long the synth runs.
    static constexpr double kFanTonePeriod = 0.5;
    struct FanTones {
        float hum = 0;
        float flutter = 1;
    };
    static FanTones fanTones(double t);

private:
    struct Drop {
        float level;
        float decay;
        AmbientOnePole tone;
    };
    struct Voice {
        float level = 0;
        float target = 0;
        std::int64_t countdown = 0;
        AmbientOnePole band;
        AmbientOnePole high;
    };
    struct Clink {
        float phase = 0;
        float step = 0;
        float level = 0;
    };

    float brownSample();
    float pinkSample();
    float rainSample();
    float cafeSample();
    float wavesSample();
    float fanSample();

    AmbientKind kind_;
    float sampleRate_;
    AmbientRandom rng_;
    double t_ = 0;
    float brown_ = 0;
    std::array<float, 3> pink_{0, 0, 0};
    AmbientOnePole lowA_;
    AmbientOnePole lowB_;
    std::vector<Drop> drops_;
    std::vector<Voice> voices_;
    Clink clink_;
    double swellPeriod_ = 9.0;
    double swellStart_ = 0;
};

namespace ChimeSynth {

// The chime, `duration` seconds long, scaled so its largest absolute sample is `peak`: A5 at
// 0 s and E5 at 0.32 s with bell partials, a 4 ms attack and a 50 ms fade at the end.
std::vector<float> render(double sampleRate, double duration, float peak);

} // namespace ChimeSynth

} // namespace tocka
