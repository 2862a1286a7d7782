#pragma once
// The click pipeline's outputs in the running app: sounds on the sound engine, ripples on the
// ripple overlay, pulses on the trackpad haptics, counts in the statistics store and one click
// more for the anonymous counter's queue. Each call is a direct hand-over to the service, which
// queues or records the work itself; nothing here waits, reads a file or takes a lock of its own.

#include "app/click/click_outputs.h"

namespace tocka {

class ClickReportQueue;
class RippleOverlay;
class SoundEngine;
class StatsStore;
class TrackpadHaptics;

class EngineOutputs final : public ClickOutputs {
public:
    // Every service must outlive the outputs and every job the pipeline handed out.
    EngineOutputs(SoundEngine& sound, RippleOverlay& ripple, TrackpadHaptics& haptics, StatsStore& stats,
                  ClickReportQueue& counter);

    void playSound(const std::optional<std::string>& file, double volume, double pan, double variation) override;
    void startLoop(const std::optional<std::string>& file, double volume) override;
    void stopLoop() override;
    // Main thread: the overlay is a set of windows.
    void showRipple(MouseButton button, const RippleSettings& settings, RippleKind kind, DesktopPoint point) override;
    void handleHaptic(const HapticEvent& event, bool quiet) override;
    void recordClick(MouseButton button, const std::optional<PipelineSnapshot::FrontApp>& frontApp) override;
    void recordScrollTicks(std::int64_t ticks) override;
    void addClick() override;

private:
    SoundEngine& sound_;
    RippleOverlay& ripple_;
    TrackpadHaptics& haptics_;
    StatsStore& stats_;
    ClickReportQueue& counter_;
};

} // namespace tocka
