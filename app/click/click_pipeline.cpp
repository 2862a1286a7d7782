/*
 * Turns each pointer event into sounds, haptic pulses, ripples, statistics and callbacks. handle
 * takes one snapshot reference and one clock reading and passes them to the press, release, drag
 * or scroll step, so a snapshot swapped in midway can't mix two sets of preferences in one event.
 * A press stores the down location and may book two delayed jobs. A drag beyond the threshold
 * drops the hold sound and may start the loop, and a release cancels both jobs and ends the drag.
 */
#include "app/click/click_pipeline.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/click/ripple_look.h"
#include "core/foundation/log.h"

namespace tocka {

namespace {

// The function-local static is built on first use, so the slot is ready however early it is
// reached.
std::atomic<ClickOutputs*>& sharedOutputs() {
    static std::atomic<ClickOutputs*> outputs{nullptr};
    return outputs;
}

// Puts `value` into the slot and lets the old value go after the lock is released.
template <typename T>
void exchange(Locked<T>& slot, T value) {
    // The swap leaves the old value in the parameter, which dies when exchange returns. Freeing a
    // whole snapshot or a handler's captures under the lock would hold up an event reading the
    // slot.
    slot.modify([&](T& stored) { std::swap(stored, value); });
}

// An empty function becomes a null pointer, so readers only test the pointer and can't call an
// empty std::function, which would throw.
template <typename F>
std::shared_ptr<const F> holder(F fn) {
    return fn ? std::make_shared<const F>(std::move(fn)) : nullptr;
}

} // namespace

// The slot starts with a default snapshot, never null, because the event steps dereference it
// unchecked.
ClickPipeline::ClickPipeline(ClickOutputs& outputs, MainExecutor& main, DelayedJobs& holdQueue, const Clock& clock)
    : outputs_(outputs),
      main_(main),
      holdQueue_(holdQueue),
      clock_(clock),
      snapshot_(std::make_shared<const PipelineSnapshot>()),
      callbacks_(std::make_shared<Callbacks>()) {}

ClickPipeline::~ClickPipeline() {
    cancel(holdWork_);
    cancel(hapticHoldWork_);
}

ClickPipeline& ClickPipeline::shared() {
    // Never destroyed: the tap thread and the hold queue may still call in while the process exits.
    static ClickPipeline* pipeline = [] {
        // Read once, when the pipeline is created; outputs stored later don't reach it.
        ClickOutputs* outputs = sharedOutputs().load();
        if (!outputs) {
            logLine("click pipeline created before its outputs were connected; clicks stay silent");
            outputs = new NullClickOutputs;
        }
        return new ClickPipeline(*outputs, *new QtMainExecutor, *new SerialDelayQueue(kHoldQueueLabel),
                                 Clock::system());
    }();
    return *pipeline;
}

void ClickPipeline::useOutputsForShared(ClickOutputs& outputs) { sharedOutputs().store(&outputs); }

// The new snapshot is built before the slot is touched. An event already running keeps its own
// reference and finishes on the old one.
void ClickPipeline::setSnapshot(PipelineSnapshot snapshot) {
    exchange(snapshot_, SnapshotRef(std::make_shared<const PipelineSnapshot>(std::move(snapshot))));
}

void ClickPipeline::setOnShortcut(ShortcutHandler handler) {
    exchange(callbacks_->onShortcut, holder(std::move(handler)));
}
void ClickPipeline::setOnClickForPet(PetClickHandler handler) {
    exchange(callbacks_->onClickForPet, holder(std::move(handler)));
}
void ClickPipeline::setOnScrollForPet(PetScrollHandler handler) {
    exchange(callbacks_->onScrollForPet, holder(std::move(handler)));
}
void ClickPipeline::setRecorderSink(RecorderSink sink) {
    exchange(callbacks_->recorderSink, holder(std::move(sink)));
}

MouseButton ClickPipeline::buttonOf(int button) {
    switch (button) {
    case 0: return MouseButton::left;
    case 1: return MouseButton::right;
    default: return MouseButton::other;
    }
}

double ClickPipeline::pan(const PipelineSnapshot& snapshot, double x) {
    if (!snapshot.stereoPan) return 0;
    return Panning::pan(x, snapshot.desktopMinX, snapshot.desktopMaxX, kPanSpread);
}

void ClickPipeline::handle(const PointerEvent& event) {
    const SnapshotRef snapshot = snapshot_.read();
    const double now = clock_.uptime();
    switch (event.kind) {
    case PointerEvent::Kind::press: press(snapshot, event, now); break;
    case PointerEvent::Kind::release: release(snapshot, event); break;
    case PointerEvent::Kind::drag: drag(*snapshot, event); break;
    case PointerEvent::Kind::scroll: scrollWheel(*snapshot, event, now); break;
    }
}

void ClickPipeline::press(const SnapshotRef& snapshotRef, const PointerEvent& event, double now) {
    const PipelineSnapshot& snapshot = *snapshotRef;
    const MouseButton button = buttonOf(event.button);
    const DesktopPoint location{event.x, event.y};

    // Click shortcuts come first and work even while switched off, so the shortcut that switches
    // the program back on keeps working. A changed list restarts the rhythm.
    if (snapshotRef != detectorCheckedAgainst_) {
        // The pointer test above limits this list comparison to once per snapshot. A new snapshot
        // with an equal list keeps a half-clicked rhythm alive.
        if (detector_.shortcuts() != snapshot.shortcuts) detector_ = RhythmDetector(snapshot.shortcuts);
        // Keeping a reference, not a bare address, stops a later snapshot from reusing the address
        // and passing for this one.
        detectorCheckedAgainst_ = snapshotRef;
    }
    if (const RhythmShortcut* match = detector_.registerClick(button, now)) {
        outputs_.handleHaptic(HapticEvent::shortcut(), false);
        // The action is copied, so the job doesn't depend on the detector's list. The handler is
        // looked up when the job runs, so one replaced in the meantime is not called.
        main_.post([callbacks = std::weak_ptr<Callbacks>(callbacks_), action = match->action] {
            auto alive = callbacks.lock();
            if (!alive) return;
            if (auto handler = alive->onShortcut.read()) (*handler)(action);
        });
    }

    if (!snapshot.enabled) return;

    // A new press ends a drag loop still playing (a press of another button during a left drag
    // would otherwise leave it running after both releases).
    if (loopRunning_) {
        outputs_.stopLoop();
        loopRunning_ = false;
    }
    downLocation_ = location;
    dragging_ = false;

    const bool quiet = !snapshot.decision.sound;
    // Only a click state of exactly 2 is a double click; state 3 gives the plain pulse again.
    outputs_.handleHaptic(event.clickState == 2 ? HapticEvent::doubleClick() : HapticEvent::click(), quiet);
    scheduleLongPressPulse(quiet);

    if (snapshot.decision.sound && (button == MouseButton::left || snapshot.rightClickSound)) {
        const bool flourish = snapshot.doubleFlourish && event.clickState == 2;
        const double soundPan = pan(snapshot, location.x);
        // The two variation factors multiply: 0.5 in the preferences and 0.4 in the sound set give
        // 0.2.
        outputs_.playSound(flourish ? snapshot.sounds.doubleClick : snapshot.sounds.down, snapshot.pressVolume,
                           soundPan, snapshot.variation * snapshot.sounds.variation);
        scheduleHoldSound(snapshotRef, soundPan);
    }

    if (snapshot.decision.ripple && snapshot.rippleEnabled)
        showRipple(snapshotRef, button, RippleKind::press, location);

    // Quiet apps and calls silence sound and ripple but still count the click.
    outputs_.recordClick(button, snapshot.frontApp);
    outputs_.addClick();
    // The local reference keeps the sink alive during the call, even if another thread clears the
    // slot.
    if (auto sink = callbacks_->recorderSink.read()) (*sink)(location, button);
    // Unlike the shortcut job, this one carries the handler itself, so a click already posted
    // still reaches it after the slot changes.
    if (auto pet = callbacks_->onClickForPet.read())
        main_.post([pet = std::move(pet), button] { (*pet)(button); });
}

void ClickPipeline::release(const SnapshotRef& snapshotRef, const PointerEvent& event) {
    const PipelineSnapshot& snapshot = *snapshotRef;
    // The clean-up comes before the enabled check, so switching off while a button is held still
    // cancels the jobs and ends the loop.
    cancel(holdWork_);
    cancel(hapticHoldWork_);
    if (dragging_) {
        dragging_ = false;
        outputs_.stopLoop();
        loopRunning_ = false;
    }
    // Without a down location, drag ignores further events until the next press.
    downLocation_.reset();
    if (!snapshot.enabled) return;

    const MouseButton button = buttonOf(event.button);
    const DesktopPoint location{event.x, event.y};
    if (snapshot.decision.sound && (button == MouseButton::left || snapshot.rightClickSound))
        outputs_.playSound(snapshot.sounds.up, snapshot.releaseVolume, pan(snapshot, location.x),
                           snapshot.variation * snapshot.sounds.variation);
    if (snapshot.decision.ripple && snapshot.rippleEnabled && snapshot.ripple.releaseEcho)
        showRipple(snapshotRef, button, RippleKind::releaseEcho, location);
}

void ClickPipeline::drag(const PipelineSnapshot& snapshot, const PointerEvent& event) {
    if (!snapshot.enabled || !downLocation_ || dragging_) return;
    const double distance = std::hypot(event.x - downLocation_->x, event.y - downLocation_->y);
    // Distance is measured straight from the press: 5 across and 6 down is about 7.8 and no drag,
    // 6 and 6 is about 8.5 and is one. The negated test also rejects NaN.
    if (!(distance > kDragDistance)) return;

    dragging_ = true;
    cancel(holdWork_); // the long-press pulse is left to fire
    if (buttonOf(event.button) == MouseButton::left && snapshot.decision.sound && snapshot.sounds.dragLoop) {
        outputs_.startLoop(snapshot.sounds.dragLoop, snapshot.pressVolume * kDragVolumeFactor);
        // Kept apart from dragging_, which is also set for drags without a loop and which a new
        // press clears.
        loopRunning_ = true;
    }
}

void ClickPipeline::scrollWheel(const PipelineSnapshot& snapshot, const PointerEvent& event, double now) {
    if (!snapshot.enabled) return;
    if (!snapshot.scrollMomentum && event.momentum) return;

    const double vertical =
        event.continuous ? event.pointDeltaAxis1 : static_cast<double>(event.lineDeltaAxis1);
    const double horizontal =
        event.continuous ? event.pointDeltaAxis2 : static_cast<double>(event.lineDeltaAxis2);
    // The axis with the larger movement wins and keeps its sign: vertical -3 and horizontal 2 give
    // -3. A tie goes to vertical.
    const double delta = std::abs(vertical) >= std::abs(horizontal) ? vertical : horizontal;

    // Set anew for each event, so a changed preference takes effect without replacing the
    // accumulator.
    scroll_.pointsPerTick = ScrollTickAccumulator::clampPointsPerTick(snapshot.scrollPointsPerTick);
    const int ticks = scroll_.ticks(event.continuous, delta, now);
    if (ticks < 1) return;

    // Statistics, haptics and the pet get the tick count, while the sound below plays once per
    // event, even for two ticks.
    outputs_.recordScrollTicks(ticks);
    outputs_.handleHaptic(HapticEvent::scroll(ticks), !snapshot.decision.sound);
    if (auto pet = callbacks_->onScrollForPet.read())
        main_.post([pet = std::move(pet), ticks] { (*pet)(ticks); });
    if (snapshot.decision.sound)
        outputs_.playSound(snapshot.sounds.scroll, snapshot.scrollVolume, pan(snapshot, event.x),
                           snapshot.variation * snapshot.sounds.variation);
}

void ClickPipeline::scheduleLongPressPulse(bool quiet) {
    cancel(hapticHoldWork_);
    // The job captures the outputs and not the pipeline, since it runs on the hold queue and must
    // not touch press state. The quiet flag stays as it was at the press.
    const auto ticket = holdQueue_.schedule(
        kHoldDelay, [outputs = &outputs_, quiet] { outputs->handleHaptic(HapticEvent::longPress(), quiet); });
    if (ticket != 0) hapticHoldWork_ = ticket;
}

void ClickPipeline::scheduleHoldSound(const SnapshotRef& snapshot, double soundPan) {
    // Cancelled before the checks, so an earlier job is dropped even when the current snapshot
    // wants no hold sound.
    cancel(holdWork_);
    if (!snapshot->longPressFlourish || !snapshot->sounds.hold) return;
    // The file stays in the captured snapshot; capturing it costs a reference count.
    const auto ticket = holdQueue_.schedule(
        kHoldDelay, [outputs = &outputs_, snapshot, volume = snapshot->pressVolume * kHoldVolumeFactor, soundPan] {
            outputs->playSound(snapshot->sounds.hold, volume, soundPan, 0);
        });
    // A ticket of 0 is not stored, so cancel has nothing to do for it.
    if (ticket != 0) holdWork_ = ticket;
}

// Does nothing when empty. A job that has run doesn't clear its ticket, so the queue may be asked
// to cancel a finished one.
void ClickPipeline::cancel(std::optional<DelayedJobs::Ticket>& work) {
    if (work) holdQueue_.cancel(*work);
    work.reset();
}

// The captured snapshot keeps the ripple settings alive and as they were at the event, however
// late the main thread draws.
void ClickPipeline::showRipple(const SnapshotRef& snapshot, MouseButton button, RippleKind kind, DesktopPoint point) {
    main_.post([outputs = &outputs_, snapshot, button, kind, point] {
        outputs->showRipple(button, snapshot->ripple, kind, point);
    });
}

} // namespace tocka
