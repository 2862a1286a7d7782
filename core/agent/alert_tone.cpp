/*
 * Turns a table of notes into samples. The latest note end sizes a zeroed buffer, each note is
 * added onto it so that overlapping notes mix, and limitPeak scales the finished sum, since the
 * peak is known only after mixing. Rendering by tone only looks up the table and passes it on.
 */
#include "core/agent/alert_tone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tocka {
namespace {

using AlertTones::Note;

// The second note enters at 0.12 s while the first sounds until 0.5 s, so the two overlap.
constexpr Note kChime[] = {{0, 784, 0.5, 0.55, 0.25, 6}, {0.12, 1175, 0.7, 0.5, 0.25, 5}};
constexpr Note kPing[] = {{0, 1568, 0.18, 0.45, 0.1, 18}, {0.16, 1568, 0.3, 0.45, 0.1, 14}};
constexpr Note kBell[] = {{0, 523, 0.9, 0.5, 0.45, 4}};
constexpr Note kMarimba[] = {
    {0, 659, 0.25, 0.5, 0.6, 16}, {0.09, 784, 0.25, 0.5, 0.6, 16}, {0.18, 1047, 0.4, 0.5, 0.6, 12}};
constexpr Note kBlip[] = {{0, 1320, 0.09, 0.35, 0.8, 30}, {0.07, 1760, 0.12, 0.35, 0.8, 26}};
constexpr Note kDrop[] = {{0, 988, 0.35, 0.5, 0.2, 9}, {0.13, 659, 0.55, 0.5, 0.2, 6}};

// Longest render: sample positions stay well inside 32-bit integers.
constexpr double kMostSamples = 2147483647.0;

// Converting a NaN, infinite or out-of-range double to an integer is undefined, so render asks
// this before its casts.
bool isCount(double value) { return std::isfinite(value) && value >= 0 && value <= kMostSamples; }

} // namespace

std::string_view displayName(AlertTone tone) {
    switch (tone) {
    case AlertTone::chime: return "Chime";
    case AlertTone::ping: return "Ping";
    case AlertTone::bell: return "Soft bell";
    case AlertTone::marimba: return "Marimba";
    case AlertTone::blip: return "Blip";
    case AlertTone::drop: return "Drop";
    }
    // Reached only by a value outside the enumerators; the name is then empty.
    return {};
}

namespace AlertTones {

std::span<const Note> noteTable(AlertTone tone) {
    switch (tone) {
    case AlertTone::chime: return kChime;
    case AlertTone::ping: return kPing;
    case AlertTone::bell: return kBell;
    case AlertTone::marimba: return kMarimba;
    case AlertTone::blip: return kBlip;
    case AlertTone::drop: return kDrop;
    }
    return {};
}

std::vector<float> render(AlertTone tone, double sampleRate) { return render(noteTable(tone), sampleRate); }

std::vector<float> render(std::span<const Note> notes, double sampleRate) {
    const double r = sampleRate;
    if (!std::isfinite(r) || r <= 0) return {};
    double end = 0;
    for (const Note& note : notes) end = std::max(end, note.start + note.duration);
    // The bell ends at 0.9 s, so at 48000 Hz it gives 43200 samples. With no notes, end stays 0
    // and the result is empty.
    if (!isCount(end * r)) return {};
    std::vector<float> buffer(static_cast<std::size_t>(end * r), 0.0f);
    const auto length = static_cast<std::int64_t>(buffer.size());
    // At 48000 Hz the ramps are 192 and 960 samples. The minimum of 1 prevents a division by zero
    // at very low rates.
    const std::int64_t a = std::max<std::int64_t>(1, static_cast<std::int64_t>(attackSeconds * r));
    const std::int64_t q = std::max<std::int64_t>(1, static_cast<std::int64_t>(releaseSeconds * r));

    for (const Note& note : notes) {
        // A note with a NaN time can get this far, because std::max keeps end when the comparison
        // fails; only that note is dropped.
        if (!isCount(note.start * r) || !isCount(note.duration * r)) continue;
        const auto s0 = static_cast<std::int64_t>(note.start * r);
        const auto n = static_cast<std::int64_t>(note.duration * r);
        for (std::int64_t j = 0; j < n; ++j) {
            const std::int64_t i = s0 + j;
            if (i >= length) break;
            const double t = static_cast<double>(j) / r;
            const double phase = note.frequency * twoPi * t;
            double e = std::exp(-t * note.decay);
            // The level rises from 0 at the first sample, which avoids a click.
            if (j < a) e *= static_cast<double>(j) / static_cast<double>(a);
            // Falls to 1/q at the note's last sample. Where a short note's two ramps overlap, both
            // factors apply.
            if (j > n - q) e *= static_cast<double>(n - j) / static_cast<double>(q);
            // The divisor is the sum of the three sine weights, so a bright note gets no louder
            // than its gain: with bright 0.8 it is 1 + 0.4 + 0.2 = 1.6.
            const double v = (std::sin(phase) + note.bright * 0.5 * std::sin(2 * phase) +
                              note.bright * 0.25 * std::sin(3 * phase)) *
                             e * note.gain / (1 + 0.75 * note.bright);
            buffer[static_cast<std::size_t>(i)] += static_cast<float>(v);
        }
    }
    limitPeak(buffer);
    return buffer;
}

void limitPeak(std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    // Silence has a peak of 0 and leaves here, before the division.
    if (!(peak > peakLimit)) return;
    for (float& s : samples) s = s * peakLimit / peak;
}

} // namespace AlertTones

} // namespace tocka
