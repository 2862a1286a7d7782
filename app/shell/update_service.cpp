/*
 * Runs one check for updates at a time, begun by a timer or by the user. Each run hands copies of
 * its inputs to a detached thread, which fetches and evaluates the feed and posts the result to
 * the application object's thread. There finishCheck() stores it, sets the timer again and emits
 * the signals. Until start() has succeeded, a request for a check returns without effect.
 */
#include "app/shell/update_service.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include "core/foundation/app_config.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "platform/linux/xdg_desktop_opener.h"

namespace tocka {

Updater::Updater(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : Updater(UpdateConfig::resolve(AppConfig::builtInInfo()), std::move(defaults), &APIClient::defaultTransport,
              AppConfig::version(), Clock::system(), Schedule{}, parent) {}

Updater::Updater(std::variant<UpdateConfig, std::string> config, std::shared_ptr<DefaultsStore> defaults,
                 Transport transport, std::string currentVersion, const Clock& clock, Schedule schedule,
                 QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      defaults_(std::move(defaults)),
      transport_(std::move(transport)),
      currentVersion_(std::move(currentVersion)),
      clock_(clock),
      schedule_(schedule) {
    // An empty transport is replaced here, so the check's thread can call its copy without testing
    // it.
    if (!transport_) transport_ = &APIClient::defaultTransport;
    // Single shot, because scheduleNextCheck() works out a new delay after each check.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer); // a background check: some slack is fine
    connect(&timer_, &QTimer::timeout, this, [this] { runCheck(false); });
}

// A check still running keeps only copies of what it needs; its result is dropped.
Updater::~Updater() = default;

void Updater::start() {
    if (started_) return;
    // Set before the configuration is looked at, so a failed start counts as well and is not
    // retried.
    started_ = true;
    if (const auto* reason = std::get_if<std::string>(&config_)) {
        startError_ = *reason;
        logLine("updater did not start: " + *reason);
    } else {
        startError_.reset();
        scheduleNextCheck();
    }
    emit changed();
}

// runCheck() relies on this test: started without a start error means config_ holds an
// UpdateConfig, so its std::get cannot throw.
bool Updater::canCheckForUpdates() const { return started_ && !startError_ && !checking_; }

void Updater::checkForUpdates() { runCheck(true); }

bool Updater::automaticallyChecksForUpdates() const {
    return defaults_->getBool(kAutomaticChecksKey).value_or(true);
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
    defaults_->setBool(kAutomaticChecksKey, on);
    // Turning checks off stops the pending timer but does not cancel a running check. Turning them
    // on during a check sets no timer here; finishCheck() does that.
    scheduleNextCheck();
    emit changed();
}

std::optional<Date> Updater::lastUpdateCheckDate() const { return defaults_->getDate(kLastCheckDateKey); }

bool Updater::openDownloadPage() const {
    if (!availableUpdate_) return false;
    // The desktop opener refuses anything but an https page.
    XdgDesktopOpener desktop;
    return desktop.openWebPage(QUrl(QString::fromStdString(availableUpdate_->downloadURL.toString()), QUrl::StrictMode));
}

void Updater::runCheck(bool userInitiated) {
    if (!canCheckForUpdates()) return;
    const auto& config = std::get<UpdateConfig>(config_);
    // Set before changed() is emitted, so a slot that asks for another check from that signal is
    // turned away.
    checking_ = true;
    lastAttempt_ = clock_.now();
    timer_.stop();
    emit changed();

    try {
        // The thread does not touch the updater's members. It carries `self` along, and the posted
        // function tests it on the application's thread, where it reads null once the updater is
        // destroyed.
        std::thread([transport = transport_, request = UpdateCheck::request(config), key = config.publicKey,
                     version = currentVersion_, self = QPointer<Updater>(this), userInitiated] {
            auto result = UpdateCheck::evaluate(transport(request), key, version);
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) return;
            // Posted to the application object because the updater may be gone by the time the
            // fetch ends.
            QMetaObject::invokeMethod(
                app,
                [self, userInitiated, result = std::move(result)]() mutable {
                    if (self) self->finishCheck(userInitiated, std::move(result));
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread was started, so the failure is reported directly; otherwise checking_ would
        // stay set and block later checks. Here checkFinished() is emitted before runCheck()
        // returns.
        finishCheck(userInitiated, std::string("Could not start the check for updates."));
    }
}

void Updater::finishCheck(bool userInitiated, std::variant<UpdateCheckOutcome, std::string> result) {
    // Cleared first, since scheduleNextCheck() sets no timer while a check is running.
    checking_ = false;
    if (auto* outcome = std::get_if<UpdateCheckOutcome>(&result)) {
        if (outcome->isNewer) availableUpdate_ = std::move(outcome->latest);
        else availableUpdate_.reset();
        lastCheckError_.reset();
        // A failed check leaves the stored date alone, so after a restart the schedule counts from
        // the last verified answer.
        defaults_->setDate(kLastCheckDateKey, clock_.now());
    } else {
        // A failed check keeps what an earlier verified feed said.
        lastCheckError_ = std::move(std::get<std::string>(result));
    }
    scheduleNextCheck();
    emit changed();
    emit checkFinished(userInitiated);
}

void Updater::scheduleNextCheck() {
    // Stopped before the tests below, so an early return leaves no old timeout pending.
    timer_.stop();
    if (!started_ || startError_ || checking_ || !automaticallyChecksForUpdates()) return;

    // Due one interval after the later of the last verified check and this process's last
    // attempt, so a failing server is not asked again before the interval either.
    std::optional<Date> previous = lastUpdateCheckDate();
    if (lastAttempt_ && (!previous || *lastAttempt_ > *previous)) previous = lastAttempt_;
    const double interval = schedule_.checkIntervalMs;
    // Dates differ in seconds, the timer wants milliseconds. With the 24 h interval, a check 20 h
    // ago gives -72,000,000 + 86,400,000 = 14,400,000 ms, or 4 h. One 30 h ago gives a negative
    // delay, which the lower bound below raises to 0, or to the first-check delay when this
    // process has not tried yet.
    double delay = previous ? (*previous - clock_.now()) * 1000.0 + interval : 0.0;
    // A stored date 5 h ahead would give 29 h; the cap makes it 24 h. It also keeps the value
    // within the int the timer takes.
    delay = std::min(delay, interval); // a last check "in the future" (clock set back)
    delay = std::max(delay, lastAttempt_ ? 0.0 : double(schedule_.firstCheckDelayMs));
    timer_.start(int(delay));
}

} // namespace tocka
