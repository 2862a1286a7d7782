/*
 * Moves the scroll offset by the time between calls and leaves the limits to TeleprompterScroll.
 * play sets the starting time, each tick measures from the previous one, and reaching the end
 * pauses.
 */
#include "core/teleprompter/teleprompter_model.h"

#include <algorithm>
#include <cmath>

#include "core/teleprompter/teleprompter_scroll.h"

namespace tocka {

double TeleprompterModel::maxOffset() const { return TeleprompterScroll::maxOffset(contentHeight, viewportHeight); }

bool TeleprompterModel::atEnd() const { return TeleprompterScroll::isAtEnd(offset, contentHeight, viewportHeight); }

bool TeleprompterModel::play(double now) {
    if (isPlaying) return false;
    if (atEnd()) offset = 0;
    isPlaying = true;
    // Without this the first tick would also count the time spent paused.
    lastTick = now;
    return true;
}

void TeleprompterModel::pause() { isPlaying = false; }

bool TeleprompterModel::tick(double now, double speed) {
    const double elapsed = now - lastTick;
    lastTick = now;
    offset = TeleprompterScroll::advance(offset, elapsed, speed, contentHeight, viewportHeight);
    if (!atEnd()) return false;
    pause();
    return true;
}

void TeleprompterModel::scrollBy(double delta) {
    const double moved = offset + (std::isfinite(delta) ? delta : 0.0);
    // An infinite sum lands on the nearer limit.
    offset = std::min(maxOffset(), std::max(0.0, std::isnan(moved) ? 0.0 : moved));
}

} // namespace tocka
