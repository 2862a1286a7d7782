#pragma once
// Which mode is on, as the modes tool announces it on the notification bus ("tocka.modeChanged",
// the mode's id as text, no object while no mode is on), for the AI tools: the agent alerts
// decide with shouldSound() whether an alert may make a sound now, and the MCP server reports
// mode() to its clients.
//
// The sound decision is the click sounds' own (the master switch, the front app's quiet rule,
// quiet on calls) plus one rule: nothing sounds while the mode "quiet" is on. A quiet rule that
// only hides ripples does not silence an alert.
//
// The modes tool announces the mode still on from the last run at its own start, before the AI
// tools start and so before anyone listens: start() therefore takes the modes tool's active mode
// as the mode on, then follows the announcements. A Quiet mode left on stays quiet after a
// restart, and the MCP server's get_mode, which reads mode(), says what the alerts obey. A
// posted id that names no mode is echoed as it came (the modes tool ignores it). There is no
// stop. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include <QObject>

#include "app/shell/notification_bus.h"

namespace tocka {

class ContextMonitor;
class PrefsStore;

class AIModeTracker final : public QObject {
    Q_OBJECT
public:
    // The mode during which alerts stay silent (compared exactly).
    static constexpr const char* kQuietModeID = "quiet";

    struct Services {
        std::function<NotificationBus&()> bus;
        std::function<PrefsStore&()> prefs;
        // The app's context monitor; null: no front app is known and no call is in progress.
        std::function<const ContextMonitor*()> context;
        // The id of the mode on now, as the modes tool stores it; read once, by start(). Null:
        // none is on.
        std::function<std::optional<std::string>()> activeMode;
    };

    // The tracker of the app, over the app's bus, preference store and context monitor; created
    // on first use and kept for the life of the process.
    static AIModeTracker& shared();

    explicit AIModeTracker(Services services, QObject* parent = nullptr);

    // Takes the mode on now and starts following the announcements; only the first call does.
    void start();
    bool started() const { return observer_.has_value(); }

    // Whether an agent alert may play its tone now.
    bool shouldSound() const;

    // The id of the mode on: the modes tool's at start(), then as last announced; none when no
    // mode is on or the announcement's object was not text.
    const std::optional<std::string>& mode() const { return mode_; }

    // One announcement: its object becomes mode() when it is text, none otherwise. The user
    // info (requests carry a "source") is not looked at.
    void handleModeChanged(const BusNotification& notification);

signals:
    // mode() was assigned (equal or not).
    void modeChanged();

private:
    Services services_;
    std::optional<std::string> mode_;
    std::optional<NotificationBus::ObserverId> observer_;
};

} // namespace tocka
