#pragma once
// Everything a click produces beyond the pipeline's own state: sounds, ripples, trackpad pulses,
// statistics and the anonymous click counter. The app wires these to the sound engine, the
// ripple overlay, the trackpad haptics, the statistics store and the click report queue; tests
// record the calls.
//
// Threads: showRipple is called on the main thread only. The others are called on the tap
// thread, and playSound and handleHaptic also from the hold queue; they must return quickly
// (no disk, no audio hardware, no waiting for the main thread) and be safe to call from both.

#include <cstdint>
#include <optional>
#include <string>

#include "core/click/haptic_planner.h"
#include "core/click/pipeline_snapshot.h"
#include "core/click/rhythm_shortcuts.h"
#include "core/click/ripple_look.h"

namespace tocka {

// A ripple at a press, or the echo ring at a release.
enum class RippleKind { press, releaseEcho };

class ClickOutputs {
public:
    virtual ~ClickOutputs() = default;

    // Sound engine. An absent file plays nothing. `pan` -1 (left) ... 1 (right); `variation` the
    // effective amount of random pitch and level.
    virtual void playSound(const std::optional<std::string>& file, double volume, double pan, double variation) = 0;
    // Starts the looping drag sound, replacing any running loop; an absent file starts nothing.
    virtual void startLoop(const std::optional<std::string>& file, double volume) = 0;
    virtual void stopLoop() = 0;

    // Ripple overlay (main thread).
    virtual void showRipple(MouseButton button, const RippleSettings& settings, RippleKind kind, DesktopPoint point) = 0;

    // Trackpad haptics; `quiet`: the quiet rules currently forbid sound.
    virtual void handleHaptic(const HapticEvent& event, bool quiet) = 0;

    // Click statistics.
    virtual void recordClick(MouseButton button, const std::optional<PipelineSnapshot::FrontApp>& frontApp) = 0;
    virtual void recordScrollTicks(std::int64_t ticks) = 0;

    // The anonymous click counter: one more click.
    virtual void addClick() = 0;
};

// Swallows everything.
class NullClickOutputs final : public ClickOutputs {
public:
    void playSound(const std::optional<std::string>&, double, double, double) override {}
    void startLoop(const std::optional<std::string>&, double) override {}
    void stopLoop() override {}
    void showRipple(MouseButton, const RippleSettings&, RippleKind, DesktopPoint) override {}
    void handleHaptic(const HapticEvent&, bool) override {}
    void recordClick(MouseButton, const std::optional<PipelineSnapshot::FrontApp>&) override {}
    void recordScrollTicks(std::int64_t) override {}
    void addClick() override {}
};

} // namespace tocka
