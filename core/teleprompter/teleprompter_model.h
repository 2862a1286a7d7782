#pragma once
// The scroll state of the teleprompter as a plain value, driven by the caller's clock: the window
// ticks it 60 times a second while it plays and reports the heights it laid out. Every operation
// keeps `offset` within 0...maxOffset() (or sets 0); the heights may change between ticks and the
// next tick or wheel move clamps again. With no measured heights the model counts as at its end,
// so playing stops at the first tick.

namespace tocka {

class TeleprompterModel {
public:
    double offset = 0;
    bool isPlaying = false;
    double contentHeight = 0;
    double viewportHeight = 0;
    // The clock time of the last tick, or of the start of play.
    double lastTick = 0;

    double maxOffset() const;
    bool atEnd() const;

    // Starts playing at `now` (from the top when at the end). False when it was playing already.
    bool play(double now);
    void pause();
    // One step at `now` at `speed` points per second; pauses at the end. True when it paused.
    bool tick(double now, double speed);
    // Moves by `delta` (positive: the text up), clamped; playing or not.
    void scrollBy(double delta);
    // Back to the top; playing goes on from there.
    void backToTop() { offset = 0; }
};

} // namespace tocka
