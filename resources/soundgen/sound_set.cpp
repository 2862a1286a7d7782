/*
 * Renders the whole sound set from two tables, one of clicks and one of scroll ticks, plus a
 * shared long-press effect and three drag loops. A table row names a strike function, which adds
 * one strike to a buffer at a given place and is shaped by a Hit. Variants come from calling the
 * same function with other Hits, then the buffer is finished and named. A variant's random source
 * is seeded from its id and variant name, so editing one sound leaves the noise of the others
 * alone. Within a variant, the order of random draws is part of the sound.
 */
#include "sound_set.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

namespace {

// ---------------------------------------------------------------------------------------------
// One strike of a sound. Variants are made of strikes with other settings: a release is a
// little higher, shorter and softer; a scroll tick is a much shorter, lighter strike.
struct Hit {
    double pitch = 1.0;   // every frequency is multiplied by it
    double decay = 1.0;   // every decay time is multiplied by it
    double bright = 1.0;  // > 1 lifts the modes above 2 kHz, < 1 dulls them
    double body = 1.0;    // weight of the low body resonance
    // Strikes are written as positional lists, so the order of these fields matters. Most strike
    // functions apply the gain once, when the scratch buffer is mixed into the output.
    double gain = 1.0;
};

using HitFn = void (*)(Buffer& out, std::size_t at, const Hit& h, Rng& rng);

// Takes the modes by value, so a caller can tune the same list again for a second strike.
std::vector<Mode> tune(std::vector<Mode> modes, const Hit& h) {
    for (Mode& m : modes) {
        m.freq *= h.pitch;
        m.t60 *= h.decay;
        // Brightness tilts the spectrum by octaves around 2 kHz, using the already pitched
        // frequency. With bright 1.25 a mode at 4000 Hz gains a factor of 1.25, one at 1000 Hz
        // drops to 0.8, and one at 2000 Hz is unchanged. `bright` must be positive.
        m.amp *= std::pow(h.bright, std::log2(m.freq / 2000.0));
    }
    return modes;
}

// Both arguments are copies: the caller's buffer stays dry and the filter's history ends with the
// call.
Buffer filtered(Buffer b, Biquad f) {
    f.run(b);
    return b;
}

double sec(std::size_t i) { return static_cast<double>(i) / kRate; }

// A scratch buffer for one strike that ends where `out` ends.
Buffer scratch(const Buffer& out, std::size_t at) { return Buffer(at < out.size() ? out.size() - at : 0); }

// --- snap: impacts -----------------------------------------------------------------------------

void snapFlint(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    // One burst serves twice, filtered as the audible crack and raw as the excitation of the
    // modes, so noise and ring share the same onset. Drawing a second burst would also shift the
    // random sequence.
    Buffer burst = noiseBurst(rng, 0.45 * h.decay, 4);
    Buffer crack = filtered(burst, Biquad::highpass(1800 * h.pitch));
    crack = filtered(crack, Biquad::peak(4200 * h.pitch, 1.2, 6));
    mix(b, crack, 0, 0.9 * h.bright);
    addModes(b, 0, burst, tune({{2350, 0.30, 0.035}, {3720, 0.24, 0.026}, {5900, 0.16, 0.016}, {8300, 0.09, 0.010}}, h));
    addModes(b, 0, impulse(), tune({{190, 0.30 * h.body, 0.030}}, h));
    mix(out, b, at, h.gain);
}

void snapTwig(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    const double offsetsMs[] = {0.0, 1.6, 3.1};
    const double gains[] = {1.0, 0.55, 0.3};
    for (int k = 0; k < 3; ++k) {
        // Dividing by the pitch packs the crackles closer in higher strikes: at pitch 1.18 the
        // second comes after about 1.36 ms instead of 1.6.
        std::size_t o = samplesFor(offsetsMs[k] / h.pitch);
        Buffer burst = noiseBurst(rng, 0.35 * h.decay, 3);
        // Scaled before use, so the filtered noise and the modes it excites fade together from
        // crackle to crackle.
        for (double& x : burst) x *= gains[k];
        mix(b, filtered(burst, Biquad::bandpass(2400 * h.pitch, 0.9)), o, 1.6);
        addModes(b, o, burst,
                 tune({{1250, 0.16 * h.body, 0.035}, {2100, 0.22, 0.03}, {3300, 0.16, 0.02}, {4900, 0.08, 0.012}}, h));
    }
    // Runs over the whole scratch, after all three crackles, so noise and ring are dulled alike. A
    // strike with low `bright` gets a lower cutoff.
    Biquad::lowpass(7000 * h.bright).run(b);
    mix(out, b, at, h.gain);
}

void snapSpark(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    Buffer burst = noiseBurst(rng, 0.25 * h.decay, 2);
    mix(b, filtered(burst, Biquad::highpass(5000 * h.pitch)), 0, 1.0 * h.bright);
    addModes(b, 0, impulse(), tune({{6800, 0.35, 0.05}, {9100, 0.25, 0.03}, {11800, 0.15, 0.02}}, h));
    addModes(b, 0, impulse(), tune({{4400, 0.20, 0.07}, {640, 0.15 * h.body, 0.015}}, h));
    mix(out, b, at, h.gain);
}

// --- switch: mechanical ------------------------------------------------------------------------

void switchTactile(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    // Kept untuned because it is tuned twice below, for the press and for the bottom-out. The body
    // weight is already in it, so it must not be applied again.
    std::vector<Mode> modes = {{420, 0.7 * h.body, 0.05}, {1150, 0.5, 0.03}, {2400, 0.35, 0.02}, {3900, 0.2, 0.012}};
    addModes(b, 0, mallet(0.42), tune(modes, h));
    Hit bottom = h;
    bottom.pitch *= 1.05;
    // Must come after the first addModes call: it weakens the list for the second contact, which
    // lands 4 ms later and 5% higher. That gap does not follow the pitch or decay.
    for (Mode& m : modes) m.amp *= 0.45;
    addModes(b, samplesFor(4.0), mallet(0.35), tune(modes, bottom));
    Buffer burst = filtered(noiseBurst(rng, 0.8 * h.decay, 6), Biquad::lowpass(3000 * h.bright));
    mix(b, burst, 0, 0.35);
    mix(out, b, at, h.gain);
}

void switchClicky(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    const double offsetsMs[] = {0.0, 2.4};
    const double gains[] = {1.0, 0.8};
    for (int k = 0; k < 2; ++k) {
        std::size_t o = samplesFor(offsetsMs[k] / h.pitch);
        Buffer burst = filtered(noiseBurst(rng, 0.15 * h.decay, 1), Biquad::highpass(2000 * h.pitch));
        mix(b, burst, o, 0.8 * gains[k] * h.bright);
        // An impulse is a single sample of 1, so changing it sets how hard the modes are struck.
        // The second click gets 0.8.
        Buffer kick = impulse();
        kick[0] = gains[k];
        addModes(b, o, kick,
                 tune({{3100, 0.45, 0.02}, {4700, 0.35, 0.018}, {6500, 0.25, 0.012}, {900, 0.3 * h.body, 0.02}}, h));
    }
    addModes(b, 0, impulse(), tune({{5400, 0.08, 0.09}}, h)); // the spring's ping
    mix(out, b, at, h.gain);
}

void switchMouse(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    mix(b, filtered(noiseBurst(rng, 0.2 * h.decay, 1.5), Biquad::highpass(3000 * h.pitch)), 0, 0.6 * h.bright);
    addModes(b, 0, impulse(),
             tune({{2800, 0.4, 0.012}, {5200, 0.3, 0.010}, {7900, 0.2, 0.008}, {1300, 0.3 * h.body, 0.015}}, h));
    mix(out, b, at, h.gain);
}

void switchToggle(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    // A copy, so the raised pitch applies to the lever's small pre-click and leaves the main clack
    // at `h`.
    Hit lever = h;
    lever.pitch *= 1.3;
    Buffer pre = impulse();
    pre[0] = 0.35;
    // These are two of the clack's own modes moved up by 1.3, for example 1850 Hz to 2405 Hz, so
    // the lever sounds like a smaller part of the same thing.
    addModes(b, 0, pre, tune({{1850, 0.3, 0.02}, {3050, 0.2, 0.015}}, lever));
    // The clack starts 5 ms in at normal pitch and sooner in higher strikes. Its modes and noise
    // must share this offset to be heard as one hit.
    std::size_t main = samplesFor(5.0 / h.pitch);
    addModes(b, main, mallet(0.3),
             tune({{780, 0.6, 0.04}, {1850, 0.45, 0.03}, {3050, 0.3, 0.02}, {4600, 0.18, 0.012}, {240, 0.5 * h.body, 0.03}}, h));
    mix(b, filtered(noiseBurst(rng, 0.3 * h.decay, 2), Biquad::highpass(1500 * h.pitch)), main, 0.4 * h.bright);
    mix(out, b, at, h.gain);
}

// --- wood: struck blocks and tubes -------------------------------------------------------------

void woodBlock(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    // The mallet's width softens the strike. A half-sine of 0.45 ms has its first spectral null
    // near 3.3 kHz, so the modes above that ring far weaker than their listed amplitudes; a
    // narrower pulse would brighten the block.
    addModes(b, 0, mallet(0.45), tune({{880, 1.0, 0.07}, {2270, 0.45, 0.045}, {3750, 0.25, 0.03}, {5200, 0.12, 0.018}}, h));
    mix(b, filtered(noiseBurst(rng, 0.3 * h.decay, 2), Biquad::bandpass(4000 * h.pitch, 0.8)), 0, 0.25 * h.bright);
    mix(out, b, at, h.gain);
}

void woodKnock(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    // A wider contact than the block's: 0.8 ms puts the first null near 1.9 kHz, which leaves the
    // low modes to carry the knock.
    addModes(b, 0, mallet(0.8),
             tune({{200, 0.8 * h.body, 0.05}, {460, 0.7, 0.045}, {820, 0.5, 0.03}, {1400, 0.3, 0.02}, {2300, 0.15, 0.012}}, h));
    mix(b, filtered(noiseBurst(rng, 1.5 * h.decay, 8), Biquad::lowpass(1500 * h.bright)), 0, 0.35);
    mix(out, b, at, h.gain);
}

void woodBamboo(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    addModes(b, 0, mallet(0.6), tune({{620, 1.0, 0.09}, {1710, 0.4, 0.05}, {3350, 0.2, 0.035}, {5150, 0.08, 0.02}}, h));
    addModes(b, 0, impulse(), tune({{155, 0.25 * h.body, 0.05}}, h));
    mix(b, filtered(noiseBurst(rng, 0.4 * h.decay, 3), Biquad::bandpass(2500 * h.pitch, 0.8)), 0, 0.2 * h.bright);
    mix(out, b, at, h.gain);
}

// --- soft: felted and pillowy ------------------------------------------------------------------

void softPillow(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    Buffer puff = noiseBurst(rng, 4.0 * h.decay, 24);
    Biquad::lowpass(1100 * h.pitch * h.bright).run(puff);
    // The second pass doubles the slope to 24 dB per octave. Each call makes its own filter, so no
    // history is carried between passes.
    Biquad::lowpass(1100 * h.pitch * h.bright).run(puff);
    // The two filters leave little of the noise's energy, hence a gain above 1.
    mix(b, puff, 0, 3.0);
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = sec(i);
        double f = (150 + 90 * std::exp(-t / 0.012)) * h.pitch;
        // The phase is summed step by step because the frequency moves, from 240 Hz down toward
        // 150. Computing sin(2πft) from the current f would bend the pitch by the wrong amount.
        // The retro blip and the bubble follow the same rule.
        phase += 2 * kPi * f / kRate;
        b[i] += 0.6 * h.body * std::exp(-t / (0.014 * h.decay)) * std::sin(phase);
    }
    mix(out, b, at, h.gain);
}

void softFelt(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    // Body weighs the 440 Hz fundamental itself here, not an extra low mode, so a release with
    // body 0.45 sounds thinner as well as softer.
    addModes(b, 0, mallet(0.9), tune({{440, 1.0 * h.body, 0.07}, {880, 0.5, 0.05}, {1330, 0.3, 0.035}, {1780, 0.15, 0.025}}, h));
    mix(b, filtered(noiseBurst(rng, 1.5 * h.decay, 8), Biquad::lowpass(1200 * h.bright)), 0, 0.3);
    mix(out, b, at, h.gain);
}

void softBubble(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = sec(i);
        // Rises from 520 Hz toward 2.6 times that, 1352 Hz, at normal pitch. A smaller `decay`
        // speeds up the rise along with the fade, so short strikes keep the bubble's upward sweep.
        double f = 520 * h.pitch * (1 + 1.6 * (1 - std::exp(-t / (0.012 * h.decay))));
        phase += 2 * kPi * f / kRate;
        // The first factor starts at zero and opens within a fraction of a millisecond, which
        // rounds the onset; the second is the decay.
        double env = (1 - std::exp(-t / 0.0004)) * std::exp(-t / (0.014 * h.decay));
        b[i] += env * std::sin(phase);
    }
    mix(b, filtered(noiseBurst(rng, 0.5, 3), Biquad::lowpass(2000 * h.bright)), 0, 0.15);
    mix(out, b, at, h.gain);
}

// --- retro: synthetic --------------------------------------------------------------------------

void retroBlip(Buffer& out, std::size_t at, const Hit& h, Rng&) {
    Buffer b = scratch(out, at);
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = sec(i);
        // Cycles per sample, starting 15% sharp and settling within a few milliseconds. It serves
        // both as the phase step and as the width of polyBlepPulse's edge smoothing, so both uses
        // must get the same value.
        double inc = 1046.5 * h.pitch * (1 + 0.15 * std::exp(-t / 0.004)) / kRate;
        b[i] = 0.6 * polyBlepPulse(phase, inc, 0.5) * std::exp(-t / (0.018 * h.decay));
        phase += inc;
        // One subtraction is enough because the step is far below 1. It keeps the phase in the [0,
        // 1) range that polyBlepPulse expects.
        if (phase >= 1) phase -= 1;
    }
    Biquad::lowpass(6000 * h.bright).run(b);
    mix(out, b, at, h.gain);
}

void retroChip(Buffer& out, std::size_t at, const Hit& h, Rng&) {
    Buffer b = scratch(out, at);
    double phase = 0;
    // The note change scales with the decay, so short variants still contain both notes: with
    // decay 0.3 the second starts at 4.2 ms.
    const double step = 0.014 * h.decay;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = sec(i);
        // Changes the step but not the phase, so the wave runs on without a jump between the two
        // notes.
        double inc = (t < step ? 1568.0 : 2093.0) * h.pitch / kRate;
        b[i] = 0.6 * polyBlepPulse(phase, inc, 0.25) * std::exp(-t / (0.025 * h.decay));
        phase += inc;
        if (phase >= 1) phase -= 1;
    }
    Biquad::lowpass(8000 * h.bright).run(b);
    mix(out, b, at, h.gain);
}

void retroFm(Buffer& out, std::size_t at, const Hit& h, Rng&) {
    Buffer b = scratch(out, at);
    // The ratio sits just off 2, so the sidebands miss the exact harmonics and the tone turns
    // metallic.
    const double fc = 1400 * h.pitch, fm = fc * 2.01;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = sec(i);
        // The modulation dies with a fixed 8 ms time constant, whatever the strike's decay: a rich
        // attack that thins out to nearly a plain sine. Brightness sets its starting depth.
        double index = 5 * h.bright * std::exp(-t / 0.008);
        // A linear ramp of 0.2 ms, about ten samples, then the decay.
        double env = std::min(1.0, t / 0.0002) * std::exp(-t / (0.020 * h.decay));
        b[i] = env * std::sin(2 * kPi * fc * t + index * std::sin(2 * kPi * fm * t));
    }
    mix(out, b, at, h.gain);
}

// --- glass -------------------------------------------------------------------------------------

void glassTink(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    // The top mode reaches about 18750 Hz at the flourish's pitch of 1.41, still under the 21600
    // Hz from which addModes skips modes. Raising either number much further would silently drop
    // it.
    addModes(b, 0, impulse(), tune({{2630, 1.0, 0.12}, {6100, 0.55, 0.08}, {10470, 0.3, 0.05}, {13300, 0.12, 0.03}}, h));
    mix(b, filtered(noiseBurst(rng, 0.1 * h.decay, 1), Biquad::highpass(5000 * h.pitch)), 0, 0.3 * h.bright);
    mix(out, b, at, h.gain);
}

// Adds straight into `b` without a scratch buffer or final mix, so the gain is applied here, to
// the kick and to the noise. glassMarble and holdMarble both build their bounces from it.
void marbleHit(Buffer& b, std::size_t o, const Hit& h, Rng& rng) {
    Buffer kick = impulse();
    kick[0] = h.gain;
    addModes(b, o, kick, tune({{3400, 0.8, 0.06}, {7100, 0.5, 0.04}, {9600, 0.35, 0.03}, {1900, 0.2 * h.body, 0.03}}, h));
    mix(b, filtered(noiseBurst(rng, 0.12 * h.decay, 1), Biquad::highpass(4000 * h.pitch)), o, 0.3 * h.gain * h.bright);
}

void glassMarble(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    const double offsetsMs[] = {0.0, 22.0, 38.0};
    const double gains[] = {1.0, 0.45, 0.22};
    for (int k = 0; k < 3; ++k) {
        Hit bounce = h;
        // Replaces the strike's gain instead of multiplying it, because h.gain is applied to all
        // the bounces in the final mix and would otherwise count twice.
        bounce.gain = gains[k];
        // The gaps follow the decay, not the pitch. A scroll variant with decay 0.3 has its
        // bounces at 0, 6.6 and 11.4 ms, which still fit its 22 ms.
        marbleHit(b, samplesFor(offsetsMs[k] * h.decay), bounce, rng);
    }
    mix(out, b, at, h.gain);
}

// --- scroll ticks ------------------------------------------------------------------------------

void tickDetent(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    // The noise and its cutoff ignore the Hit's pitch and decay. The scroll ticks are rendered
    // with a default Hit, where both are 1.
    mix(b, filtered(noiseBurst(rng, 0.2, 1.5), Biquad::lowpass(5000)), 0, 0.5);
    addModes(b, 0, impulse(), tune({{1900, 0.5, 0.012}, {3600, 0.3, 0.008}, {5200, 0.15, 0.006}}, h));
    mix(out, b, at, h.gain);
}

void tickBead(Buffer& out, std::size_t at, const Hit& h, Rng&) {
    Buffer b = scratch(out, at);
    addModes(b, 0, mallet(0.3), tune({{1450, 0.8, 0.03}, {3900, 0.35, 0.018}, {6100, 0.1, 0.01}}, h));
    mix(out, b, at, h.gain);
}

void tickClock(Buffer& out, std::size_t at, const Hit& h, Rng& rng) {
    Buffer b = scratch(out, at);
    mix(b, filtered(noiseBurst(rng, 0.15, 1), Biquad::highpass(3500)), 0, 0.6);
    addModes(b, 0, impulse(), tune({{4200, 0.5, 0.025}, {6900, 0.35, 0.018}, {9800, 0.15, 0.012}}, h));
    mix(out, b, at, h.gain);
}

void tickPip(Buffer& out, std::size_t at, const Hit& h, Rng&) {
    Buffer b = scratch(out, at);
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = sec(i);
        double env = (1 - std::exp(-t / 0.0003)) * std::exp(-t / 0.006);
        // The frequency is constant, so the phase can come directly from the time. The envelope
        // starts at zero and opens in well under a millisecond.
        b[i] = env * std::sin(2 * kPi * 1760 * h.pitch * t);
    }
    mix(out, b, at, h.gain);
}

// --- long presses ------------------------------------------------------------------------------

using HoldFn = void (*)(Buffer& out, Rng& rng);

// A rising three-stroke figure on the block: "tok tok tonk".
void holdWoodBlock(Buffer& out, Rng& rng) {
    const double timesMs[] = {0, 90, 180};
    const double pitches[] = {1.0, 1.125, 1.5};
    const double gains[] = {0.7, 0.8, 1.0};
    // Strokes add into the same buffer, so an earlier one rings on under the next. The last has
    // decay 1.6 and a pitch of 1.5, moving the block's 880 Hz mode to 1320.
    for (int k = 0; k < 3; ++k)
        woodBlock(out, samplesFor(timesMs[k]), {pitches[k], k == 2 ? 1.6 : 1.0, 1.0, 1.0, gains[k]}, rng);
}

// Bubbles rising one after another.
void holdBubble(Buffer& out, Rng& rng) {
    const double timesMs[] = {0, 80, 170, 250};
    const double pitches[] = {0.8, 1.0, 1.25, 1.6};
    const double gains[] = {0.6, 0.7, 0.85, 1.0};
    // Later bubbles are higher and louder. The strikes share one random source, so swapping them
    // would change their noise.
    for (int k = 0; k < 4; ++k) softBubble(out, samplesFor(timesMs[k]), {pitches[k], 1.0, 1.0, 1.0, gains[k]}, rng);
}

// A four-note power-up arpeggio.
void holdBlip(Buffer& out, Rng& rng) {
    // Ratios to the blip's base pitch: about a major third, a fifth and the octave.
    const double pitches[] = {1.0, 1.26, 1.5, 2.0};
    // Notes start 50 ms apart. The last one has decay 2.5, a time constant of 45 ms against 21.6
    // for the others, so the figure ends on a held note.
    for (int k = 0; k < 4; ++k)
        retroBlip(out, samplesFor(50.0 * k), {pitches[k], k == 3 ? 2.5 : 1.2, 1.0, 1.0, 1.0}, rng);
}

// A marble bouncing to rest: the gaps shrink and every bounce is softer.
void holdMarble(Buffer& out, Rng& rng) {
    // With these values the ninth bounce falls at about 458 ms with a gain near 0.17, inside the
    // 620 ms the table gives this sound. A larger starting gap or more bounces needs a longer
    // buffer, since hits past the end are dropped.
    double t = 0, gap = 110, gain = 1.0;
    for (int k = 0; k < 9; ++k) {
        marbleHit(out, samplesFor(t), {1.0, 1.0, 1.0, 1.0, gain}, rng);
        t += gap;
        gap *= 0.8;
        gain *= 0.8;
    }
}

// The shared long-press effect: a soft tap, a rising swell, and a small chime at the top.
void holdFx(Buffer& out, Rng& rng) {
    addModes(out, 0, mallet(1.0), {{660, 0.6, 0.08}, {1320, 0.3, 0.05}});
    const double swellEnd = 0.26;
    Buffer whoosh(out.size());
    for (double& x : whoosh) x = rng.bipolar();
    // One filter is kept for the whole loop below, because its history must run from sample to
    // sample.
    Biquad bp = Biquad::bandpass(2000, 1.0);
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = sec(i);
        // Half a sine over the swell, squared below, so the level and its slope are zero at both
        // ends and the swell joins without a click.
        double w = t < swellEnd ? std::sin(kPi * t / swellEnd) : 0.0;
        double env = w * w;
        // Climbs an octave in 220 ms, from 520 to 1040 Hz, and stops at about 1108 Hz when t
        // reaches 0.24 s, the moment the chime enters.
        double f = 520 * std::pow(2.0, std::min(t, 0.24) / 0.22);
        phase += 2 * kPi * f / kRate;
        out[i] += env * (0.35 * std::sin(phase) + 0.15 * bp.process(whoosh[i]));
    }
    // Starts 20 ms before the swell has fully faded, so the two overlap.
    addModes(out, samplesFor(240), impulse(), {{1560, 0.7, 0.25}, {3900, 0.3, 0.15}, {6240, 0.12, 0.08}});
}

// --- drag loops ------------------------------------------------------------------------------

double periodicWobble(std::size_t i, std::size_t n, double cycles1, double depth1, double cycles2, double depth2) {
    // `x` runs from 0 to just under 1 over the loop. The cycle counts must be whole numbers, or
    // the factor at the end would not meet the one at the start and the seam would be heard.
    // Depths 0.35 and 0.2 keep it between 0.45 and 1.55.
    double x = static_cast<double>(i) / static_cast<double>(n);
    return 1 + depth1 * std::sin(2 * kPi * cycles1 * x) + depth2 * std::sin(2 * kPi * cycles2 * x + 1.0);
}

// Paper: band-passed hiss with a slow uneven pressure and small fibre crackles.
Buffer loopPaper(Rng& rng) {
    const std::size_t n = samplesFor(800);
    Buffer source(n);
    for (double& x : source) x = rng.bipolar();
    Buffer b = renderPeriodic(source, [](Buffer& x) {
        // Copied before `x` is filtered in place, because the low layer needs the raw noise too.
        Buffer low = x;
        Biquad::bandpass(2600, 0.7).run(x);
        Biquad::lowpass(500).run(low);
        Biquad::highpass(60).run(low);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += 0.4 * low[i];
    });
    for (std::size_t i = 0; i < n; ++i) b[i] *= periodicWobble(i, n, 4, 0.35, 7, 0.2);
    for (int k = 0; k < 40; ++k) {
        Buffer grain = filtered(noiseBurst(rng, 0.2, 1.5), Biquad::highpass(3000));
        // uniform() stays below 1, so the position stays below n. A grain that starts near the end
        // wraps round to the beginning, which keeps the loop seamless.
        mixCircular(b, grain, static_cast<std::size_t>(rng.uniform() * static_cast<double>(n)), 0.2 + 0.4 * rng.uniform());
    }
    return b;
}

// Hum: a soft drone built from whole cycles of the loop (integer hertz over one second), with a
// slow beat between 147 and 148 Hz and enough overtones to be heard on small speakers.
Buffer loopHum(Rng& rng) {
    // One second exactly: the partials below are whole hertz and so complete whole cycles. Another
    // length would break the seam unless the frequencies still fit it.
    const std::size_t n = samplesFor(1000);
    struct Partial {
        double freq, amp;
    };
    const Partial partials[] = {{147, 1.0}, {148, 0.6}, {294, 0.6}, {441, 0.35}, {588, 0.2}, {882, 0.08}};
    Buffer b(n);
    for (const Partial& p : partials) {
        // Random starting phases keep the partials from all peaking together. They do not affect
        // the seam, since whole cycles return to any starting phase.
        double phase0 = 2 * kPi * rng.uniform();
        for (std::size_t i = 0; i < n; ++i) b[i] += p.amp * std::sin(phase0 + 2 * kPi * p.freq * sec(i));
    }
    Buffer source(n);
    for (double& x : source) x = rng.bipolar();
    Buffer air = renderPeriodic(source, [](Buffer& x) {
        Biquad::lowpass(300).run(x);
        Biquad::highpass(60).run(x);
    });
    // The wobble also makes whole cycles, two and three per loop, so multiplying by it keeps the
    // sum periodic.
    for (std::size_t i = 0; i < n; ++i) b[i] = (b[i] + 0.3 * air[i]) * periodicWobble(i, n, 2, 0.15, 3, 0.05);
    return b;
}

// Ratchet: a pawl clicking over teeth, twelve clicks per loop, each a little different.
Buffer loopRatchet(Rng& rng) {
    const std::size_t n = samplesFor(600);
    Buffer b(n);
    for (int k = 0; k < 12; ++k) {
        Buffer click(samplesFor(30));
        // Braced values are evaluated left to right, so the pitch draw comes before the gain draw.
        // Pitch varies by up to 3% and gain runs from 0.75 to just under 1; the gain is applied
        // when the click is mixed in.
        Hit h{1.0 + 0.03 * rng.bipolar(), 1.0, 1.0, 1.0, 0.75 + 0.25 * rng.uniform()};
        addModes(click, 0, impulse(), tune({{2400, 0.6, 0.02}, {4100, 0.4, 0.015}, {6200, 0.2, 0.01}, {700, 0.2, 0.02}}, h));
        mix(click, filtered(noiseBurst(rng, 0.15, 1), Biquad::highpass(2500)), 0, 0.3);
        double jitterMs = 2.0 * rng.bipolar();
        // The 2 ms offset absorbs the largest negative jitter, so the time cannot fall below zero,
        // which the unsigned sample count could not hold. Twelve clicks at 50 ms fill the 600 ms
        // loop.
        std::size_t at = samplesFor(50.0 * k + 2.0 + jitterMs);
        mixCircular(b, click, at, h.gain);
    }
    // Filtered as a repeating signal, so the high-pass has settled and its response to the last
    // clicks carries over into the first.
    Buffer smoothed = renderPeriodic(b, [](Buffer& x) { Biquad::highpass(80).run(x); });
    return smoothed;
}

// ---------------------------------------------------------------------------------------------

struct ClickDef {
    // Joined with `name` into the id, for example "snap/flint". The id seeds the noise and forms
    // the file names, so changing either field gives the sound new noise as well as new files.
    const char* family;
    const char* name;
    const char* title;
    const char* description;
    // Copied to the catalog; it has no effect on the rendering here.
    double variation;
    HitFn hit;
    // Length of the press, from which the release and double lengths are derived.
    double downMs;
    double levelDb;   // peak of the press; release and tick sit lower
    // Null means the sound gets no "hold" variant, and holdMs is then not read.
    HoldFn hold = nullptr;
    double holdMs = 0;
};

// Lengths in whole milliseconds, so every file lasts an exact number of them.
const ClickDef kClicks[] = {
    {"snap", "flint", "Flint", "A crisp, dry snap with a stony ring.", 0.5, snapFlint, 45, -2.0},
    {"snap", "twig", "Twig", "A dry twig breaking: a tiny crackle.", 0.6, snapTwig, 50, -2.0},
    {"snap", "spark", "Spark", "A tiny, glittering flick.", 0.5, snapSpark, 35, -3.0},
    {"switch", "tactile", "Tactile", "A rounded keyboard-switch thock with a soft bottom-out.", 0.35, switchTactile, 45, -2.0},
    {"switch", "clicky", "Clicky", "A loud clicky switch with a springy ping.", 0.35, switchClicky, 45, -2.5},
    {"switch", "mouse", "Mouse button", "The short, clean tick of a mouse micro-switch.", 0.3, switchMouse, 30, -2.5},
    {"switch", "toggle", "Toggle", "A light switch flipped: lever, then clack.", 0.35, switchToggle, 50, -2.0},
    {"wood", "block", "Wood block", "A hollow, pitched tok.", 0.6, woodBlock, 70, -2.5, holdWoodBlock, 420},
    {"wood", "knock", "Knock", "A knuckle on a wooden door.", 0.6, woodKnock, 60, -2.0},
    {"wood", "bamboo", "Bamboo", "A struck bamboo tube, round and woody.", 0.55, woodBamboo, 80, -2.5},
    {"soft", "pillow", "Pillow", "A muffled puff, barely there.", 0.5, softPillow, 60, -2.5},
    {"soft", "felt", "Felt", "A felted hammer on a soft key.", 0.5, softFelt, 70, -2.5},
    {"soft", "bubble", "Bubble", "A small water bubble popping up.", 0.45, softBubble, 60, -3.0, holdBubble, 420},
    {"retro", "blip", "Blip", "A square-wave blip from an old console.", 0.25, retroBlip, 55, -5.0, holdBlip, 380},
    {"retro", "chip", "Chip", "A two-note chiptune chirp.", 0.25, retroChip, 55, -4.5},
    {"retro", "fm", "FM", "A bright, metallic FM tick.", 0.3, retroFm, 50, -4.5},
    {"glass", "tink", "Tink", "A spoon tapping a wine glass.", 0.4, glassTink, 80, -3.0},
    {"glass", "marble", "Marble", "A marble dropped on glass, bouncing twice.", 0.4, glassMarble, 75, -3.0, holdMarble, 620},
};

struct TickDef {
    const char* name;
    const char* title;
    const char* description;
    HitFn hit;
    double lengthMs;
    double levelDb;
};

// Read twice by renderSoundSet, for the scroll styles and for the sounds, so a style's id matches
// the id of its sound.
const TickDef kTicks[] = {
    {"detent", "Wheel notch", "The soft notch of a mouse wheel.", tickDetent, 20, -3.0},
    {"bead", "Abacus bead", "Wooden beads clicking along a rod.", tickBead, 30, -3.0},
    {"tick", "Clock tick", "The small metal tick of a clock.", tickClock, 25, -4.0},
    {"pip", "Pip", "A soft, round electronic pip.", tickPip, 25, -5.0},
};

RenderedVariant renderHits(const std::string& id, const std::string& variant, double ms, double levelDb,
                           std::initializer_list<std::pair<double, Hit>> hits, HitFn fn) {
    // Id and variant together pick the noise. Two variants with the same pair would get the same
    // seed and the same file name.
    Rng rng(seedOf(id + ":" + variant));
    Buffer b(samplesFor(ms));
    // Strikes are added in list order from one random source and may overlap. Sound that runs past
    // `ms` is cut, and finishOneShot then fades the end.
    for (const auto& [atMs, hit] : hits) fn(b, samplesFor(atMs), hit, rng);
    // A fifth of the length, at least 4 ms: a 45 ms press fades over 9 ms, a 22 ms tick over 4.4.
    finishOneShot(b, levelDb, std::max(4.0, 0.2 * ms));
    return {variant, id + "-" + variant + ".wav", std::move(b)};
}

RenderedSound renderClick(const ClickDef& d) {
    RenderedSound s;
    s.id = std::string(d.family) + "/" + d.name;
    s.kind = "click";
    s.family = d.family;
    s.name = d.title;
    s.description = d.description;
    s.variation = d.variation;

    // Rounded so the lengths remain whole milliseconds. A 60 ms press gives a 39 ms release and a
    // 96 ms double.
    const double upMs = std::round(d.downMs * 0.65);
    // The 42 ms is the start of the second strike below and must change with it. The rest is the
    // time that strike has to ring.
    const double doubleMs = 42 + std::round(d.downMs * 0.9);
    s.variants.push_back(renderHits(s.id, "down", d.downMs, d.levelDb, {{0.0, Hit{}}}, d.hit));
    // finishOneShot scales the peak to the level passed in, so in a single-strike variant the
    // lower level makes it quieter, not the Hit's gain. Gain matters where strikes are balanced
    // against each other, as in the double.
    s.variants.push_back(renderHits(s.id, "up", upMs, d.levelDb - 3.5, {{0.0, Hit{1.1, 0.55, 1.25, 0.45, 1.0}}}, d.hit));
    // The flourish: the press a tone higher, answered by a softer strike a third above it.
    s.variants.push_back(renderHits(s.id, "double", doubleMs, d.levelDb,
                                    {{0.0, Hit{1.12, 1.0, 1.05, 1.0, 1.0}}, {42.0, Hit{1.41, 0.75, 1.15, 0.6, 0.55}}},
                                    d.hit));
    // A fixed 22 ms for all clicks, however long the press is. Decay 0.3 makes the strike short
    // enough to fit.
    s.variants.push_back(renderHits(s.id, "scroll", 22, d.levelDb - 2.0, {{0.0, Hit{1.18, 0.3, 0.95, 0.3, 1.0}}}, d.hit));
    if (d.hold) {
        // Uses the same id and variant pattern as renderHits, so the hold has noise of its own.
        Rng rng(seedOf(s.id + ":hold"));
        Buffer b(samplesFor(d.holdMs));
        d.hold(b, rng);
        // Peaks 1 dB below the press. The fade is longer in proportion to the sound: 63 ms for a
        // 420 ms hold.
        finishOneShot(b, d.levelDb - 1.0, 0.15 * d.holdMs);
        s.variants.push_back({"hold", s.id + "-hold.wav", std::move(b)});
    }
    return s;
}

RenderedSound renderTick(const TickDef& d) {
    RenderedSound s;
    s.id = std::string("scroll/") + d.name;
    s.kind = "scroll";
    s.family = "scroll";
    s.name = d.title;
    s.description = d.description;
    s.variation = 0.5;
    // The plain strike at the table's length and level, stored under the same variant name as a
    // click's own tick.
    s.variants.push_back(renderHits(s.id, "scroll", d.lengthMs, d.levelDb, {{0.0, Hit{}}}, d.hit));
    return s;
}

RenderedSound renderLoop(const char* name, const char* title, const char* description, Buffer (*make)(Rng&),
                         double levelDb) {
    RenderedSound s;
    s.id = std::string("drag/") + name;
    s.kind = "drag";
    s.family = "drag";
    s.name = title;
    s.description = description;
    s.variation = 0;
    Rng rng(seedOf(s.id + ":loop"));
    Buffer b = make(rng);
    // A loop must not go through finishOneShot, whose fades and silent tail would leave a gap at
    // each repeat.
    finishLoop(b, levelDb);
    s.variants.push_back({"loop", s.id + "-loop.wav", std::move(b)});
    return s;
}

} // namespace

// Assembles the set in the order the catalog will list it: clicks, the long-press effect, drag
// loops, scroll ticks. Rendering order has no effect on the samples, as each variant seeds its own
// random source.
SoundSet renderSoundSet() {
    SoundSet set;
    set.version = 1;
    // Must be the id of a row in the click table, since nothing here checks it. holdFx likewise
    // has to equal the id given to the effect below.
    set.defaultSound = "snap/flint";
    set.holdFx = "fx/hold";
    set.families = {
        {"snap", "Snap", "Crisp, bright impacts that cut through anything."},
        {"switch", "Switches", "Mechanical switches: keyboard, mouse and wall."},
        {"wood", "Wood", "Struck wood: hollow, pitched and warm."},
        {"soft", "Soft", "Muffled, pillowy touches for quiet rooms."},
        {"retro", "Retro", "Little synthesizer blips from old consoles."},
        {"glass", "Glass", "Clear, ringing taps on glass."},
    };
    set.scrollStyles = {
        {"match", "Match click sound", "Each scroll tick plays the click sound's own tick."},
        {"silent", "Silent", "Scrolling makes no sound."},
    };
    // Appended after the assignment above, which replaces the whole list.
    for (const TickDef& t : kTicks) set.scrollStyles.push_back({std::string("scroll/") + t.name, t.title, t.description});

    for (const ClickDef& d : kClicks) set.sounds.push_back(renderClick(d));

    {
        RenderedSound fx;
        fx.id = "fx/hold";
        fx.kind = "fx";
        fx.family = "fx";
        fx.name = "Long press";
        fx.description = "A soft rising swell with a chime at the top.";
        fx.variation = 0;
        Rng rng(seedOf("fx/hold:hold"));
        // The chime starts at 240 ms, which leaves it 180 ms, of which the last 62 are fade and
        // silence.
        Buffer b(samplesFor(420));
        holdFx(b, rng);
        finishOneShot(b, -3.0, 60);
        fx.variants.push_back({"hold", "fx/hold-hold.wav", std::move(b)});
        set.sounds.push_back(std::move(fx));
    }

    set.sounds.push_back(renderLoop("paper", "Paper", "A pencil gliding over paper.", loopPaper, -6.0));
    set.sounds.push_back(renderLoop("hum", "Hum", "A low, soft drone.", loopHum, -6.0));
    set.sounds.push_back(renderLoop("ratchet", "Ratchet", "A pawl clicking over fine teeth.", loopRatchet, -5.0));

    for (const TickDef& t : kTicks) set.sounds.push_back(renderTick(t));
    return set;
}

} // namespace soundgen
