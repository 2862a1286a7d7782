#pragma once
// The screen recorder's controller as the click road sees it: its state, the elapsed time of a
// running recording, and the click sink it puts into the click pipeline while a recording runs.
// Capturing, the countdown and writing the movie plug in here; until then the state stays idle.

#include <optional>

#include <QObject>

#include "core/click/pipeline_snapshot.h"
#include "core/click/rhythm_shortcuts.h"
#include "core/foundation/clock.h"
#include "core/foundation/locked.h"

namespace tocka {

class ClickPipeline;

class RecorderController : public QObject {
    Q_OBJECT
public:
    enum class State { idle, selecting, countingDown, starting, recording, finishing };

    explicit RecorderController(const Clock& clock = Clock::system());

    // The one controller, created on first use.
    static RecorderController& shared();

    // Main thread.
    State state() const { return state_; }
    // Seconds from the recording's start to now; 0 when no start time is set.
    TimeInterval elapsed() const;

    // Puts logClick into the pipeline's recorder sink (at the start of a recording) or clears it
    // (when the recording stops or is cleaned up).
    void installClickSink(ClickPipeline& pipeline);
    void removeClickSink(ClickPipeline& pipeline);

    // The sink's body, on the tap thread: without a running recording's start time, or for a
    // click before it, it does nothing; it never blocks.
    void logClick(DesktopPoint point, MouseButton button);

signals:
    void stateChanged(tocka::RecorderController::State state);

private:
    const Clock& clock_;
    State state_ = State::idle;
    Locked<std::optional<TimeInterval>> startedAt_; // uptime of the capture's start
};

} // namespace tocka
