#pragma once
// The per-event core of the program. Every press, release, drag and scroll of the pointer tap
// comes here on the tap's thread; from the current snapshot of preferences and context the
// pipeline decides what the event produces: click, release, double-click, long-press and scroll
// sounds, the drag loop, ripples, trackpad pulses, statistics, one click for the anonymous
// counter, a logged click for a running recording, a reaction of the desktop pet, and before all
// of that the recognition of click shortcuts.
//
// Threads. handle() runs on the tap thread only and owns the press state (detector, scroll
// accumulator, down location, dragging, hold items): no lock. The snapshot is the only state it
// shares: the app controller swaps it whole on the main thread; each event takes a reference to
// the current one under a short lock (a reference-count bump, no copy of its strings or lists).
// The four callback slots each sit behind a lock of their own and may be swapped at any time.
// Ripples, pet reactions and shortcut actions go to the main thread through the executor without
// waiting; the hold timers run on the hold queue. On its steady path an event allocates nothing,
// does no I/O and never waits for another thread's work.

#include <functional>
#include <memory>
#include <optional>

#include "app/click/click_outputs.h"
#include "app/click/delayed_jobs.h"
#include "app/click/main_dispatch.h"
#include "core/click/pipeline_snapshot.h"
#include "core/click/rhythm_shortcuts.h"
#include "core/click/scroll_ticks.h"
#include "core/foundation/clock.h"
#include "core/foundation/locked.h"
#include "platform/ports/pointer_events.h"

namespace tocka {

class ClickPipeline {
public:
    using ShortcutHandler = std::function<void(ShortcutAction action)>;
    using PetClickHandler = std::function<void(MouseButton button)>;
    using PetScrollHandler = std::function<void(int ticks)>;
    using RecorderSink = std::function<void(DesktopPoint point, MouseButton button)>;

    static constexpr TimeInterval kHoldDelay = 0.5;     // press to hold sound and long-press pulse
    static constexpr double kDragDistance = 8;          // points; a drag starts beyond it
    static constexpr double kHoldVolumeFactor = 0.8;    // of the press volume
    static constexpr double kDragVolumeFactor = 0.6;    // of the press volume
    static constexpr double kPanSpread = 0.7;           // pan at the desktop's edges
    static constexpr double kScrollPointsPerTick = 36;  // the accumulator's start values
    static constexpr double kScrollMinimumInterval = 0.022;
    static constexpr int kScrollMaxTicksPerEvent = 2;
    static constexpr const char* kHoldQueueLabel = "com.tocka.hold";

    // Starts with the default snapshot, no shortcuts and no callbacks. `outputs`, `main` and
    // `holdQueue` must outlive the pipeline and every job it handed them; `clock.uptime()` is the
    // time of the rhythm detector and the scroll accumulator.
    ClickPipeline(ClickOutputs& outputs, MainExecutor& main, DelayedJobs& holdQueue, const Clock& clock);
    // Cancels the pending hold items.
    ~ClickPipeline();
    ClickPipeline(const ClickPipeline&) = delete;
    ClickPipeline& operator=(const ClickPipeline&) = delete;

    // The one pipeline of the process, created on first use and never destroyed; its hold queue
    // is a worker thread "com.tocka.hold", its main executor the Qt event loop, its clock the
    // system's. Its outputs are the ones handed to useOutputsForShared before.
    static ClickPipeline& shared();
    // The app controller hands over the real outputs once, before the first shared().
    static void useOutputsForShared(ClickOutputs& outputs);

    // One tapped event. Tap thread only.
    void handle(const PointerEvent& event);

    // Replaces the snapshot whole (main thread); the next event works on it.
    void setSnapshot(PipelineSnapshot snapshot);
    std::shared_ptr<const PipelineSnapshot> snapshot() const { return snapshot_.read(); }

    // The callback slots; an empty function clears a slot. Any thread.
    // onShortcut: on the main thread when a click shortcut matches.
    void setOnShortcut(ShortcutHandler handler);
    // onClickForPet: on the main thread for every press while enabled.
    void setOnClickForPet(PetClickHandler handler);
    // onScrollForPet: on the main thread for every scroll event that produced ticks.
    void setOnScrollForPet(PetScrollHandler handler);
    // recorderSink: synchronously on the tap thread for every press while enabled.
    void setRecorderSink(RecorderSink sink);
    bool hasRecorderSink() const { return callbacks_->recorderSink.read() != nullptr; }

    // Press state, for the tap thread (and tests).
    const std::optional<DesktopPoint>& downLocation() const { return downLocation_; }
    bool dragging() const { return dragging_; }

    // The button of a pointer event: 0 left, 1 right, anything else other.
    static MouseButton buttonOf(int button);
    // The pan of a sound at horizontal position `x`: 0 without stereo pan or an empty desktop,
    // else -0.7 at the desktop's left edge to +0.7 at its right edge, clamped to -1...1 beyond.
    static double pan(const PipelineSnapshot& snapshot, double x);

private:
    using SnapshotRef = std::shared_ptr<const PipelineSnapshot>;
    struct Callbacks {
        Locked<std::shared_ptr<const ShortcutHandler>> onShortcut;
        Locked<std::shared_ptr<const PetClickHandler>> onClickForPet;
        Locked<std::shared_ptr<const PetScrollHandler>> onScrollForPet;
        Locked<std::shared_ptr<const RecorderSink>> recorderSink;
    };

    void press(const SnapshotRef& snapshot, const PointerEvent& event, double now);
    void release(const SnapshotRef& snapshot, const PointerEvent& event);
    void drag(const PipelineSnapshot& snapshot, const PointerEvent& event);
    void scrollWheel(const PipelineSnapshot& snapshot, const PointerEvent& event, double now);

    void scheduleLongPressPulse(bool quiet);
    void scheduleHoldSound(const SnapshotRef& snapshot, double pan);
    void cancel(std::optional<DelayedJobs::Ticket>& work);
    void showRipple(const SnapshotRef& snapshot, MouseButton button, RippleKind kind, DesktopPoint point);

    ClickOutputs& outputs_;
    MainExecutor& main_;
    DelayedJobs& holdQueue_;
    const Clock& clock_;

    Locked<SnapshotRef> snapshot_;
    // Owned by the pipeline; main-thread jobs hold it weakly, so a shortcut action posted by a
    // pipeline that is gone runs nothing.
    std::shared_ptr<Callbacks> callbacks_;

    // Tap thread only.
    RhythmDetector detector_;
    SnapshotRef detectorCheckedAgainst_; // the snapshot whose shortcut list the detector matches
    ScrollTickAccumulator scroll_{kScrollPointsPerTick, kScrollMinimumInterval, kScrollMaxTicksPerEvent};
    std::optional<DesktopPoint> downLocation_;
    bool dragging_ = false;
    bool loopRunning_ = false; // a drag loop was started and not stopped since
    std::optional<DelayedJobs::Ticket> holdWork_;
    std::optional<DelayedJobs::Ticket> hapticHoldWork_;
};

} // namespace tocka
