#pragma once
// The update service: a check-only updater. It fetches the signed update feed over https,
// verifies the signature with the key built into the app, and when the feed names a newer
// release publishes it, so the status menu and the settings can point the user to its download
// page. It never downloads or runs anything itself.
//
// A build without a usable feed address and key cannot check: starting fails, the reason stays
// in `startError` and goes to the log once. Automatic checks run on a daily schedule while the
// setting is on. The settings (automatic checks) and the date of the last successful check live
// in the user defaults.
//
// Main thread: creation, start, the settings, the published values and the change signal. The
// feed is fetched and verified on a short-lived background thread that never waits for the main
// thread; its result is handed back to the main thread.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <QObject>
#include <QTimer>

#include "core/foundation/clock.h"
#include "core/net/api_client.h"
#include "core/update/update_check.h"

namespace tocka {

class DefaultsStore;

// When automatic checks run.
struct UpdaterSchedule {
    // An automatic check is due this long after the previous attempt.
    static constexpr int kCheckIntervalMs = 24 * 60 * 60 * 1000;
    // The first automatic check waits at least this long after start, so start-up stays quiet.
    static constexpr int kFirstCheckDelayMs = 60 * 1000;

    int checkIntervalMs = kCheckIntervalMs;
    int firstCheckDelayMs = kFirstCheckDelayMs;
};

class Updater : public QObject {
    Q_OBJECT
public:
    // Keys in the user defaults.
    static constexpr const char* kAutomaticChecksKey = "updates.automaticChecks";
    static constexpr const char* kLastCheckDateKey = "updates.lastCheckDate";
    using Schedule = UpdaterSchedule;

    // The app's service: the build's feed and key, the default (libcurl) transport, the app's
    // version and the system clock.
    explicit Updater(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);
    // `config` is the resolved feed configuration or the reason there is none; `clock` must
    // outlive the service.
    Updater(std::variant<UpdateConfig, std::string> config, std::shared_ptr<DefaultsStore> defaults,
            Transport transport, std::string currentVersion, const Clock& clock = Clock::system(),
            Schedule schedule = {}, QObject* parent = nullptr);
    ~Updater() override;

    // Starts the service once: with a usable configuration it clears `startError` and schedules
    // the automatic checks; otherwise it keeps the reason in `startError` and logs
    // "tocka: updater did not start: " with it. Later calls do nothing.
    void start();

    // The reason the service could not start; none before start and after a good start.
    const std::optional<std::string>& startError() const { return startError_; }

    // Whether a check the user asks for can start now: started, and no check running.
    bool canCheckForUpdates() const;
    // A check the user asked for; nothing when one cannot start now.
    void checkForUpdates();

    // Whether the service checks on its own schedule (on unless the user turned it off).
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    // This updater never downloads: always false, and setting it changes nothing.
    bool automaticallyDownloadsUpdates() const { return false; }
    void setAutomaticallyDownloadsUpdates(bool) {}

    // When a check last got a verified answer; none before the first.
    std::optional<Date> lastUpdateCheckDate() const;
    // Whether a check is running.
    bool isChecking() const { return checking_; }
    // The newer release named by the last verified feed; none when up to date or never checked.
    const std::optional<UpdateFeed>& availableUpdate() const { return availableUpdate_; }
    // Why the last check failed, in a sentence; none after a check that got a verified answer.
    const std::optional<std::string>& lastCheckError() const { return lastCheckError_; }

    // Opens the available update's download page in the browser, only when it is an https
    // address. False when there is nothing to open or the page was not opened.
    bool openDownloadPage() const;

    // Tells observers to read the service again, as a change of any published value does.
    void announceChange() { emit changed(); }

signals:
    // Any published value or setting changed.
    void changed();
    // A check ended (with an answer or an error); `userInitiated` for checks the user asked for.
    void checkFinished(bool userInitiated);

private:
    void runCheck(bool userInitiated);
    void finishCheck(bool userInitiated, std::variant<UpdateCheckOutcome, std::string> result);
    void scheduleNextCheck();

    std::variant<UpdateConfig, std::string> config_;
    std::shared_ptr<DefaultsStore> defaults_;
    Transport transport_;
    std::string currentVersion_;
    const Clock& clock_;
    Schedule schedule_;
    QTimer timer_;

    bool started_ = false;
    bool checking_ = false;
    std::optional<Date> lastAttempt_; // this process only
    std::optional<std::string> startError_;
    std::optional<UpdateFeed> availableUpdate_;
    std::optional<std::string> lastCheckError_;
};

} // namespace tocka
