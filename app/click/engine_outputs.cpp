/*
 * Forwards each pipeline output to one of five services held by reference, translating arguments
 * where the service's types differ from the pipeline's. It keeps no state besides those
 * references, so the calls need no particular order here.
 */
#include "app/click/engine_outputs.h"

#include "app/click/ripple_overlay.h"
#include "app/click/trackpad_haptics.h"
#include "app/sound/sound_engine.h"
#include "app/stats/stats_store.h"
#include "core/click/click_report_queue.h"

namespace tocka {

EngineOutputs::EngineOutputs(SoundEngine& sound, RippleOverlay& ripple, TrackpadHaptics& haptics, StatsStore& stats,
                             ClickReportQueue& counter)
    : sound_(sound), ripple_(ripple), haptics_(haptics), stats_(stats), counter_(counter) {}

void EngineOutputs::playSound(const std::optional<std::string>& file, double volume, double pan, double variation) {
    sound_.play(file, volume, pan, variation);
}

void EngineOutputs::startLoop(const std::optional<std::string>& file, double volume) { sound_.startLoop(file, volume); }

void EngineOutputs::stopLoop() { sound_.stopLoop(); }

// The kind shrinks to a flag: releaseEcho becomes true, any other kind false.
void EngineOutputs::showRipple(MouseButton button, const RippleSettings& settings, RippleKind kind, DesktopPoint point) {
    ripple_.show(button, settings, kind == RippleKind::releaseEcho, point.x, point.y);
}

void EngineOutputs::handleHaptic(const HapticEvent& event, bool quiet) { haptics_.handleEvent(event, quiet); }

void EngineOutputs::recordClick(MouseButton button, const std::optional<PipelineSnapshot::FrontApp>& frontApp) {
    std::optional<StatsData::FrontApp> app;
    // Rebuilt field by field because the snapshot and the statistics have separate types; with no
    // front app the click is still recorded, with an empty optional.
    if (frontApp) app = StatsData::FrontApp{frontApp->id, frontApp->name};
    stats_.recordClick(button, app);
}

void EngineOutputs::recordScrollTicks(std::int64_t ticks) { stats_.recordScroll(ticks); }

void EngineOutputs::addClick() { counter_.record(1); }

} // namespace tocka
