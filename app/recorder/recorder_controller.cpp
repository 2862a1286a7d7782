#include "app/recorder/recorder_controller.h"

#include "app/click/click_pipeline.h"

namespace tocka {

RecorderController::RecorderController(const Clock& clock) : clock_(clock) {}

RecorderController& RecorderController::shared() {
    static RecorderController* controller = new RecorderController;
    return *controller;
}

TimeInterval RecorderController::elapsed() const {
    const std::optional<TimeInterval> start = startedAt_.read();
    return start ? clock_.uptime() - *start : 0;
}

void RecorderController::installClickSink(ClickPipeline& pipeline) {
    pipeline.setRecorderSink([this](DesktopPoint point, MouseButton button) { logClick(point, button); });
}

void RecorderController::removeClickSink(ClickPipeline& pipeline) { pipeline.setRecorderSink({}); }

void RecorderController::logClick(DesktopPoint, MouseButton) {
    const std::optional<TimeInterval> start = startedAt_.read();
    if (!start || clock_.uptime() < *start) return;
    // The recording's click log joins here together with the capture.
}

} // namespace tocka
