#pragma once
// The parameters of one synthesized key sound: a band-passed noise click with an optional
// bottom-out thud, a gliding sine tone, the resonances of the keyboard's body, a final low-pass
// for brightness and the loudness of the result. KeySynth::render turns a voice into samples.

#include <vector>

namespace tocka {

struct KeyVoice {
    // One resonance of the keyboard's body, a band-pass fed the click.
    struct Mode {
        double freq = 0; // Hz
        double q = 0;
        double gain = 0; // linear

        bool operator==(const Mode&) const = default;
    };

    double duration = 0;    // seconds, length of the rendered buffer
    double clickFreq = 0;   // Hz, centre of the click's band-pass
    double clickQ = 0;      // the click band-pass's quality, used as at least 0.01
    double clickDecay = 0;  // seconds, click envelope time constant (at least 0.0005); 1.4 times it
                            // is the bottom-out's
    double clickGain = 0;   // linear
    double toneFreq = 0;    // Hz where the tone starts
    double toneEnd = 0;     // Hz the tone glides to
    double toneDecay = 0;   // seconds, tone envelope time constant (at least 0.0005)
    double toneGain = 0;    // linear
    std::vector<Mode> modes;
    double bodyMix = 0;     // 0...1, share of the resonant body in the mix
    double bottomDelay = 0; // seconds until the bottom-out noise; 0 or less: no bottom-out
    double bottomGain = 0;  // linear
    double brightness = 0;  // Hz, cut-off of the final low-pass
    double level = 0;       // 0...1: the rendered peak is 0.9 times it (above 1 counts as 1)

    bool operator==(const KeyVoice&) const = default;

    // A copy with the times (duration, both decays, the bottom-out delay) multiplied by `time`,
    // the frequencies (click, tone start and end, every mode, brightness) by `pitch`, the
    // bottom-out gain by `bottom`, and the level by `level` and then capped at 1. Qs, the click,
    // tone and mode gains and the body mix stay.
    KeyVoice scaled(double pitch, double time, double level, double bottom) const;
};

} // namespace tocka
