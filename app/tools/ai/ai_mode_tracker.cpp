/*
 * Keeps the id of the mode that is on and combines it with the click sounds' decision to say
 * whether an alert may sound. start() takes the stored mode and then subscribes to the bus, whose
 * announcements replace it. Preferences and context are fetched again for each sound decision, so
 * only the mode is state held here.
 */
#include "app/tools/ai/ai_mode_tracker.h"

#include <QMetaType>
#include <QPointer>

#include "app/click/context_monitor.h"
#include "app/prefs/prefs_store.h"
#include "app/shell/app_services.h"
#include "app/tools/modes/modes_tool.h"
#include "core/click/quiet_rules.h"
#include "core/prefs/prefs.h"

namespace tocka {

AIModeTracker& AIModeTracker::shared() {
    static AIModeTracker* tracker = new AIModeTracker(Services{
        []() -> NotificationBus& { return NotificationBus::shared(); },
        []() -> PrefsStore& { return AppServices::shared().prefsStore(); },
        []() -> const ContextMonitor* { return &AppServices::shared().contextMonitor(); },
        [] { return ModesTool::shared().activeID(); },
    });
    return *tracker;
}

AIModeTracker::AIModeTracker(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

void AIModeTracker::start() {
    // The subscription doubles as the mark of having started, so a second call can't subscribe
    // twice.
    if (observer_) return;
    mode_ = services_.activeMode ? services_.activeMode() : std::nullopt;
    QPointer<AIModeTracker> self(this);
    observer_ = services_.bus().observe(QString::fromLatin1(NotificationBus::modeChanged), this,
                                        [self](const BusNotification& notification) {
                                            if (self) self->handleModeChanged(notification);
                                        });
}

void AIModeTracker::handleModeChanged(const BusNotification& notification) {
    // The type is compared exactly because toString() would also turn a number into text: 5 would
    // become the mode "5".
    if (notification.object.metaType() == QMetaType::fromType<QString>())
        mode_ = notification.object.toString().toStdString();
    else
        mode_.reset();
    emit modeChanged();
}

bool AIModeTracker::shouldSound() const {
    const Prefs prefs = services_.prefs().prefs();
    const ContextMonitor* context = services_.context ? services_.context() : nullptr;
    // A view into the monitor's state, not a copy, so it is good only for this call.
    std::optional<std::string_view> front;
    bool inCall = false;
    if (context) {
        const ContextMonitor::State& state = context->state();
        if (state.frontmostBundleID) front = *state.frontmostBundleID;
        inCall = OutputDecision::callInProgress(state.microphoneInUse, context->ownMicrophoneActive(),
                                                state.callAppRunning);
    }
    const OutputDecision decision =
        OutputDecision::decide(prefs.enabled, front, prefs.quietRules, prefs.quietOnCalls, inCall);
    if (!decision.sound) return false;
    // With no mode on, the empty optional differs from "quiet" and the sound is allowed.
    return mode_ != std::optional<std::string>(kQuietModeID);
}

} // namespace tocka
