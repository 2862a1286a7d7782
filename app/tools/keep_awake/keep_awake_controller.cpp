/*
 * Decides whether the computer should be kept awake and keeps at most one power hold to match.
 * Settings changes, running apps, power changes, timers and resumes all lead to evaluate(), which
 * drops an ended session, asks the policy for a reason and passes the outcome to updateHold(). The
 * port's answer comes back through holdChanged(), which settles the hold or records a refusal and
 * starts the retry timer. Lid-closed mode runs beside this with its own lock and flags. start()
 * has to be called to connect the triggers, and after shutdown() evaluate() does nothing.
 */
#include "app/tools/keep_awake/keep_awake_controller.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QCoreApplication>
#include <QPointer>

#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "core/foundation/log.h"
#include "platform/linux/app_identity.h"
#include "platform/linux/freedesktop_power.h"
#include "platform/linux/upower_power_sources.h"
#include "platform/ports/front_app_watcher.h"

namespace tocka {

namespace {

PowerSources& keepAwakePowerSources() { return UPowerPowerSources::desktop(); }

// Hears power-source changes while the power rule is on: a listening token and the link to the
// controller, both dropped when it goes off.
void keepAwakeWatchPower(KeepAwakeController& controller, bool watch) {
    // Being static, these serve one controller at a time: a call for a second one drops the first
    // one's link. Clearing both up front also means a repeated call with true replaces the link
    // instead of doubling it.
    static std::shared_ptr<void> token;
    static QMetaObject::Connection link;
    QObject::disconnect(link);
    token.reset();
    if (!watch) return;
    PowerSources& sources = keepAwakePowerSources();
    token = sources.listen();
    // The controller is the context object, so Qt drops the link when it is destroyed and the
    // captured reference is not used after that.
    link = QObject::connect(&sources, &PowerSources::changed, &controller, [&controller] { controller.powerSourceChanged(); });
}

} // namespace

KeepAwakeController& KeepAwakeController::shared() {
    static KeepAwakeController* controller = new KeepAwakeController(Services{
        []() -> Power& {
            // Never deleted, so the port is still there when shutdown() releases the holds at
            // quit.
            static FreedesktopPower* power = new FreedesktopPower;
            return *power;
        },
        []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
        []() -> FrontAppWatcher* { return AppServices::shared().frontApps(); },
        [](const QString& id) -> QString {
            AppIdentity* identity = AppServices::shared().appIdentity();
            if (!identity) return {};
            const std::optional<DesktopEntry> entry = identity->entry(id);
            return entry ? entry->name : QString();
        },
        []() -> std::optional<bool> { return keepAwakePowerSources().onBattery(); },
        keepAwakeWatchPower,
        &Clock::system(),
        qint64(QCoreApplication::applicationPid()),
    });
    return *controller;
}

KeepAwakeController::KeepAwakeController(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent), settings(kToolID, KeepAwakeSettings{}, std::move(store)), services_(std::move(services)) {
    expiryTimer_.setSingleShot(true);
    // A firing is a look at the clock, not always the end. With 90 s left the timer fires after 60
    // s, evaluate() finds the session still running, and scheduleExpiry() sets the remaining 30 s.
    connect(&expiryTimer_, &QTimer::timeout, this, [this] {
        evaluate();
        scheduleExpiry();
    });
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kRetryMs);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        // updateHold() asks for nothing while this is false, so it has to be raised before
        // evaluate().
        retryDue_ = true;
        evaluate();
    });
}

// Covers a controller destroyed without the application quitting; after aboutToQuit the second
// call returns at once.
KeepAwakeController::~KeepAwakeController() { shutdown(); }

void KeepAwakeController::start() {
    if (started_) return;
    started_ = true;
    settings.subscribeCoalesced(this, [this] { applySettings(settings.value()); });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &KeepAwakeController::shutdown);
    Power& power = services_.power();
    connect(&power, &Power::holdChanged, this, &KeepAwakeController::holdChanged);
    connect(&power, &Power::holderServiceAppeared, this, [this] {
        // Without a standing refusal there is nothing to ask again. With one, raising retryDue_
        // cuts the 30 s wait short.
        if (!holdRefusal_) return;
        retryDue_ = true;
        evaluate();
    });
    connect(&power, &Power::resumed, this, [this] {
        evaluate();
        scheduleExpiry();
    });
}

void KeepAwakeController::watchApps() {
    // The desktop's app list is reached only once an app is watched.
    if (appsWatched_) return;
    FrontAppWatcher* apps = services_.apps ? services_.apps() : nullptr;
    // appsWatched_ stays false here, so the next settings change that lists an app tries again.
    if (!apps) return;
    appsWatched_ = true;
    connect(apps, &FrontAppWatcher::runningAppsChanged, this, [this] {
        // The connection stays after the list is emptied, so the signal is ignored while no app is
        // listed.
        if (!settings.value().whileAppsRun.empty()) evaluate();
    });
}

void KeepAwakeController::applySettings(const KeepAwakeSettings& value) {
    if (!value.whileAppsRun.empty()) watchApps();
    QPointer<KeepAwakeController> self(this);
    services_.hotKeys().registerHotKey(kHotKeyID, value.hotkey, [self] {
        if (self) self->toggleFromHotKey();
    });
    watchPower(value.whileOnPower);
    evaluate();
}

void KeepAwakeController::toggleFromHotKey() {
    // The choice goes by the manual session, not by the reason: while only an app or power rule
    // keeps the computer awake, the key starts a session.
    if (!session_) startSession(settings.value().hotkeyDuration);
    else endSession();
}

void KeepAwakeController::startSession(KeepAwakeDuration duration) {
    // Replaces a running session; the time left of the old one is not added.
    session_ = KeepAwakeSession::start(duration, services_.clock->now());
    scheduleExpiry();
    evaluate();
    // evaluate() signals only for a changed reason or an ended session, so a session that replaces
    // another is announced here.
    emit changed();
}

void KeepAwakeController::endSession() {
    const bool had = session_.has_value();
    session_.reset();
    scheduleExpiry();
    evaluate();
    if (had) emit changed();
}

void KeepAwakeController::scheduleExpiry() {
    expiryTimer_.stop();
    if (!session_ || !session_->endsAt) return;
    const double left = std::max(0.0, *session_->endsAt - services_.clock->now());
    // Rounded up so the timer does not fire short of the end: 1.2345 s left gives 1235 ms. Two
    // hours give 7200000, cut to 60000. The cut is made on the double, so a very long session
    // cannot overflow the int.
    expiryTimer_.start(int(std::min<double>(kEndCheckMs, std::ceil(left * 1000))));
}

bool KeepAwakeController::onACPower() {
    const std::optional<bool> battery = services_.onBattery ? services_.onBattery() : std::nullopt;
    return !battery.value_or(false);
}

void KeepAwakeController::evaluate() {
    // A late timer, signal or settings change must not take a new hold after the quit.
    if (shutDown_) return;
    const KeepAwakeSettings value = settings.value();
    const Date now = services_.clock->now();
    bool sessionChanged = false;
    if (session_ && session_->hasEnded(now)) {
        session_.reset();
        expiryTimer_.stop();
        // Noted apart from the reason, so the views hear of the ended session even if the reason
        // comes out the same.
        sessionChanged = true;
    }
    KeepAwakePolicy policy;
    policy.session = session_;
    policy.whileAppsRun = std::set<std::string>(value.whileAppsRun.begin(), value.whileAppsRun.end());
    policy.whileOnPower = value.whileOnPower;
    std::set<std::string> running;
    // The app list and the power source are queried only while their rule is on; otherwise the
    // policy gets an empty set and false.
    if (!value.whileAppsRun.empty()) {
        if (FrontAppWatcher* apps = services_.apps ? services_.apps() : nullptr)
            for (const QString& id : apps->runningAppIds()) running.insert(id.toStdString());
    }
    const bool onPower = value.whileOnPower && onACPower();
    const std::optional<KeepAwakeReason> next = policy.reason(now, running, onPower);
    const bool reasonChanged = next != reason_;
    // Stored before updateHold(), which can emit changed() and so make views read reason().
    if (reasonChanged) reason_ = next;
    updateHold(next.has_value(), value.keepDisplayOn);
    if (reasonChanged || sessionChanged) emit changed();
}

void KeepAwakeController::updateHold(bool on, bool display) {
    Power& power = services_.power();
    if (holdID_ != 0) {
        // A hold of the wanted kind is kept. If only the display setting changed, the old hold is
        // released and a new one is asked for below.
        if (on && holdKeepsDisplay_ == display) return;
        power.release(holdID_);
        holdID_ = 0;
    }
    if (!on) {
        // Nothing is wanted any more, so the refusal is forgotten and the next reason is asked for
        // at once instead of waiting for the retry.
        if (holdRefusal_) {
            holdRefusal_.reset();
            retryTimer_.stop();
            retryDue_ = true;
            emit changed();
        }
        return;
    }
    if (!retryDue_) return; // a refusal stands; the retry asks again
    holdKeepsDisplay_ = display;
    holdID_ = power.inhibit(display ? PowerInhibition::displaySleep : PowerInhibition::systemSleep,
                            LidClosedCommand::keepAwakeRequest());
    // A port that decided at once has told holdChanged already.
    holdChanged(holdID_);
}

void KeepAwakeController::holdChanged(PowerInhibitId id) {
    if (id == 0 || id != holdID_) return;
    const PowerHoldState state = services_.power().holdState(id);
    switch (state.kind) {
    case PowerHoldState::Kind::pending: return;
    case PowerHoldState::Kind::held:
        retryTimer_.stop();
        retryDue_ = true;
        if (holdRefusal_) {
            holdRefusal_.reset();
            // Once a hold succeeds, the same refusal coming later is logged again.
            lastLoggedRefusal_.clear();
            emit changed();
        }
        return;
    case PowerHoldState::Kind::refused: {
        // The refused id is given back and zeroed, so updateHold() sees no hold and requests a
        // fresh one at the retry.
        services_.power().release(id);
        holdID_ = 0;
        const QString reasonText = state.reason.isEmpty() ? QStringLiteral("the desktop refused") : state.reason;
        if (reasonText != lastLoggedRefusal_) {
            logLine("keep awake not held: " + reasonText.toStdString());
            lastLoggedRefusal_ = reasonText;
        }
        const bool changedText = holdRefusal_ != reasonText;
        holdRefusal_ = reasonText;
        // Keeps evaluations in between from asking again. The timer, a new holder service or the
        // end of the reason raises it.
        retryDue_ = false;
        retryTimer_.start();
        if (changedText) emit changed();
        return;
    }
    }
}

std::optional<QString> KeepAwakeController::holdError() const {
    if (!reason_ || !holdRefusal_) return std::nullopt;
    return QStringLiteral("Not held: ") + *holdRefusal_;
}

void KeepAwakeController::watchPower(bool on) {
    if (on == powerWatched_) return;
    powerWatched_ = on;
    if (services_.watchPower) services_.watchPower(*this, on);
}

void KeepAwakeController::powerSourceChanged() {
    if (settings.value().whileOnPower) evaluate();
}

QString KeepAwakeController::appName(const QString& id) const {
    const QString name = services_.appName ? services_.appName(id) : QString();
    return name.isEmpty() ? id : name;
}

QString KeepAwakeController::statusText() const {
    if (!reason_) return QStringLiteral("Off");
    if (reason_->isPower()) return QStringLiteral("On while on power");
    if (const std::string* id = reason_->appID())
        return QStringLiteral("On while ") + appName(QString::fromStdString(*id)) + QStringLiteral(" runs");
    if (!session_) return QStringLiteral("On");
    // Worked out at each call, and no signal marks the passing of time, so a view that shows it
    // has to ask again on its own.
    return QString::fromStdString(session_->remainingText(services_.clock->now()));
}

std::optional<QString> KeepAwakeController::hotKeyRefusal() const {
    if (!settings.value().hotkey) return std::nullopt;
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(kHotKeyID);
    // None means no complaint: no key is set, no result has come yet, or the registration worked.
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

Availability KeepAwakeController::lidClosedAvailable() { return services_.power().lidLockAvailable(); }

void KeepAwakeController::enableLidClosed() {
    if (lidClosedOn_ || lidClosedPending_) return;
    const Availability available = lidClosedAvailable();
    lidClosedError_.reset();
    if (!available) {
        lidClosedError_ = available.reason;
        emit changed();
        return;
    }
    // Raised before takeLidLock(), so a callback that ran at once would still clear it last.
    lidClosedPending_ = true;
    emit changed();
    QPointer<KeepAwakeController> self(this);
    services_.power().takeLidLock(LidClosedCommand::request(), [self](std::optional<QString> failure) {
        if (!self) return;
        self->lidClosedPending_ = false;
        // The lock can arrive after shutdown(), which saw lidClosedOn_ still false and released
        // nothing, so it is given back here.
        if (self->shutDown_) {
            self->services_.power().releaseLidLock();
            return;
        }
        if (failure) self->lidClosedError_ = *failure;
        else self->lidClosedOn_ = true;
        emit self->changed();
    });
}

void KeepAwakeController::disableLidClosed() {
    services_.power().releaseLidLock();
    const bool was = lidClosedOn_;
    lidClosedOn_ = false;
    if (was) emit changed();
}

void KeepAwakeController::readSleepDisabled(std::function<void(SleepBlockReading, QString)> done) {
    const std::uint32_t ownPid = std::uint32_t(services_.ownPid);
    QPointer<KeepAwakeController> self(this);
    services_.power().listInhibitors([self, ownPid, done = std::move(done)](std::vector<InhibitorRow> rows, QString error) {
        // Read when the list arrives, not when it was asked for. A destroyed controller counts as
        // holding nothing, but done still runs, so the caller has to guard its own captures.
        const bool ownHeld = self && self->lidClosedOn_;
        done(LidClosedCommand::isSleepDisabled(rows, ownPid, ownHeld), error);
    });
}

void KeepAwakeController::shutdown() {
    if (shutDown_) return;
    // Set first, so an evaluate() set off by the releases below cannot take a new hold.
    shutDown_ = true;
    expiryTimer_.stop();
    retryTimer_.stop();
    if (holdID_ != 0) {
        services_.power().release(holdID_);
        holdID_ = 0;
    }
    if (lidClosedOn_) disableLidClosed();
}

} // namespace tocka
