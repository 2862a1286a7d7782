#pragma once
// The one object that keeps the computer awake. It holds keep awake's settings ("tool.keep-
// awake"), the manual session, and the reason the computer is kept awake now, decided by
// KeepAwakePolicy from the session, the watched apps that have a window and whether the computer
// is on mains power; it turns the reason into a hold of the Power port (display sleep too while
// keepDisplayOn is set) and ends timed sessions when their time is up, by the wall clock: the
// end is checked at least once a minute, at resume from suspend and at each evaluation, so a
// suspend or a clock change cannot stretch a session.
//
// A hold the desktop refuses is said, never hidden: holdError() reads "Not held: <reason>" for
// the menu and the pane, one log line is written, and the hold is asked for again every 30 s
// and whenever a holder service appears.
//
// Lid-closed mode: a logind lock on the lid switch and sleep, asked for without waiting (the
// switch shows on only once the lock is held), released when switched off and at quit; it ends
// with tocka's process even after a crash. Nothing of a session or the mode is stored.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QTimer>

#include "app/tools/tool_settings.h"
#include "core/foundation/clock.h"
#include "core/keep_awake/keep_awake_settings.h"
#include "core/keep_awake/lid_closed_command.h"
#include "platform/ports/availability.h"
#include "platform/ports/power.h"

namespace tocka {

class FrontAppWatcher;
class HotKeyCenter;

class KeepAwakeController final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kToolID = "keep-awake";
    static constexpr const char* kHotKeyID = "keep-awake.toggle";
    static constexpr int kRetryMs = 30000;
    // The longest the end of a timed session waits for a look at the wall clock.
    static constexpr int kEndCheckMs = 60000;

    struct Services {
        std::function<Power&()> power;
        std::function<HotKeyCenter&()> hotKeys;
        // The running apps; none when nobody can tell (tests, no X).
        std::function<FrontAppWatcher*()> apps;
        // The name of an app by its desktop id; empty when unknown.
        std::function<QString(const QString& id)> appName;
        // Whether the computer runs on battery; none when nothing says (then it counts as on power).
        std::function<std::optional<bool>()> onBattery;
        // Starts (true) or stops (false) telling the controller about power-source changes
        // through powerSourceChanged(); may be empty.
        std::function<void(KeepAwakeController& controller, bool watch)> watchPower;
        const Clock* clock = &Clock::system();
        qint64 ownPid = 0;
    };

    static KeepAwakeController& shared();

    explicit KeepAwakeController(Services services,
                                 std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                                 QObject* parent = nullptr);
    ~KeepAwakeController() override;

    ToolSettings<KeepAwakeSettings> settings;

    // Follows the settings (hot key, power watch, evaluation), the running apps, the holds'
    // outcomes, resumes and the quit. Once.
    void start();
    void startSession(KeepAwakeDuration duration);
    void endSession();
    void evaluate();
    // "Off", "On while on power", "On while XTerm runs", "Until turned off", "1 h left".
    QString statusText() const;
    // "Not held: <reason>" while a reason stands but the desktop refused the hold; else none.
    std::optional<QString> holdError() const;

    const std::optional<KeepAwakeSession>& session() const { return session_; }
    const std::optional<KeepAwakeReason>& reason() const { return reason_; }
    // A hold is taken (or asked for) now, of the display kind or not.
    bool holding() const { return holdID_ != 0; }
    bool holdingDisplay() const { return holdID_ != 0 && holdKeepsDisplay_; }

    // Lid-closed mode.
    bool lidClosedOn() const { return lidClosedOn_; }
    bool lidClosedPending() const { return lidClosedPending_; }
    const std::optional<QString>& lidClosedError() const { return lidClosedError_; }
    Availability lidClosedAvailable();
    void enableLidClosed();
    void disableLidClosed();
    // logind's locks: whether sleep is blocked and by whom else; `error` when the list could not
    // be read (then nothing is blocked as far as anyone can tell).
    void readSleepDisabled(std::function<void(SleepBlockReading reading, QString error)> done);

    // Tells the controller the power source changed.
    void powerSourceChanged();
    // What the hot key does: starts a session of the settings' length, or ends the one running.
    void toggleFromHotKey();
    // Releases every hold and the lid lock (the app quits).
    void shutdown();

    // The desktop's refusal of the stored hot key, when it refused it.
    std::optional<QString> hotKeyRefusal() const;
    HotKeyCenter& hotKeys() { return services_.hotKeys(); }
    // The name shown for a watched app.
    QString appName(const QString& id) const;

signals:
    // Something the views show changed: session, reason, hold error, lid-closed state.
    void changed();

private:
    void applySettings(const KeepAwakeSettings& value);
    void scheduleExpiry();
    void updateHold(bool on, bool display);
    void holdChanged(PowerInhibitId id);
    void watchPower(bool on);
    void watchApps();
    bool onACPower();

    Services services_;
    std::optional<KeepAwakeSession> session_;
    std::optional<KeepAwakeReason> reason_;
    PowerInhibitId holdID_ = 0;
    bool holdKeepsDisplay_ = false;
    std::optional<QString> holdRefusal_;
    bool retryDue_ = true; // a refused hold waits for the retry before it is asked again
    QString lastLoggedRefusal_;
    QTimer expiryTimer_;
    QTimer retryTimer_;
    bool powerWatched_ = false;
    bool appsWatched_ = false;
    bool lidClosedOn_ = false;
    bool lidClosedPending_ = false;
    std::optional<QString> lidClosedError_;
    bool started_ = false;
    bool shutDown_ = false;
};

} // namespace tocka
