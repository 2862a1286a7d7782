#pragma once
// The six synthesized agent alert tones. Each is a small table of notes rendered by additive
// synthesis (a fundamental with a second and third harmonic weighted by `bright`, an exponential
// decay, a linear attack and release) into single-precision samples; WAVEncoder
// (core/sound/pcm_wav.h) turns them into the 16-bit files the agent alerts tool plays. The tool
// renders once per tone at 48000 Hz and keeps the files.
//
// Rendering is bit-exact: every step is the arithmetic written in render(), double precision
// for each note's value, single precision for the sums and the peak limit.

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class AlertTone { chime, ping, bell, marimba, blip, drop };

template <>
inline constexpr EnumStrings<AlertTone, 6> kEnumStrings<AlertTone>{{{
    {AlertTone::chime, "chime"},
    {AlertTone::ping, "ping"},
    {AlertTone::bell, "bell"},
    {AlertTone::marimba, "marimba"},
    {AlertTone::blip, "blip"},
    {AlertTone::drop, "drop"},
}}};
TOCKA_JSON_ENUM(AlertTone)

inline constexpr std::array<AlertTone, 6> kAllAlertTones{AlertTone::chime,   AlertTone::ping, AlertTone::bell,
                                                         AlertTone::marimba, AlertTone::blip, AlertTone::drop};

// "Chime", "Ping", "Soft bell", "Marimba", "Blip", "Drop".
std::string_view displayName(AlertTone tone);

namespace AlertTones {

// One note of a tone.
struct Note {
    double start;     // seconds from the beginning of the tone
    double frequency; // fundamental, Hz
    double duration;  // seconds the note sounds
    double gain;      // overall level
    double bright;    // weight of the upper harmonics; 0 is a pure sine
    double decay;     // exponential decay rate, per second
};

inline constexpr double attackSeconds = 0.004;
inline constexpr double releaseSeconds = 0.02;
inline constexpr double twoPi = 6.283185307179586;
// Louder renders are scaled down to this peak.
inline constexpr float peakLimit = 0.95f;

// The notes of a tone, in the order they are rendered.
std::span<const Note> noteTable(AlertTone tone);

// The tone at `sampleRate` samples per second: as many samples as the latest note end times the
// rate (truncated), nominally within -peakLimit...peakLimit. Empty for a rate that is not a
// positive finite number or a length past 2^31 samples.
std::vector<float> render(AlertTone tone, double sampleRate);
// The same for any notes. A note reaching past the buffer (through rounding) writes only the
// samples inside it.
std::vector<float> render(std::span<const Note> notes, double sampleRate);

// When the largest magnitude is above peakLimit, every sample becomes sample * peakLimit / peak
// (single precision); otherwise the samples stay as they are.
void limitPeak(std::vector<float>& samples);

} // namespace AlertTones

} // namespace tocka

template <>
struct std::hash<tocka::AlertTone> {
    std::size_t operator()(tocka::AlertTone tone) const noexcept {
        return std::hash<std::string_view>{}(tocka::toRaw(tone));
    }
};
