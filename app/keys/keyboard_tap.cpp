/*
 * Turns presses from a key port into events and hands them to named handlers. Adding or removing a
 * handler swaps in a changed copy of the handler map, then starts or stops the port on the thread
 * this object lives on. The port's own thread enters at handle, which walks a snapshot of that map
 * and so holds no lock while handlers run. A port that fails to start leaves a timer whose ticks
 * call start again until it succeeds or no handler remains.
 */
#include "app/keys/keyboard_tap.h"

#include <mutex>
#include <utility>

#include <QThread>

#include "core/keys/key_codes.h"
#include "platform/linux/xi2_key_events.h"

namespace tocka {

namespace {

std::mutex& sharedEventsLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<KeyEvents>& sharedEventsOverride() {
    static std::unique_ptr<KeyEvents> events;
    return events;
}

} // namespace

// Shift and Ctrl together give 0x20000 | 0x40000 = 0x60000; no modifier gives 0.
std::uint64_t KeyboardTap::flagsFrom(const KeyModifiers& modifiers) {
    std::uint64_t flags = 0;
    if (modifiers.shift) flags |= kFlagShift;
    if (modifiers.ctrl) flags |= kFlagControl;
    if (modifiers.alt) flags |= kFlagOption;
    if (modifiers.super) flags |= kFlagCommand;
    return flags;
}

KeyboardTap::Event KeyboardTap::eventFrom(const KeyEvent& press) {
    if (press.kind == KeyEvent::Kind::click) return Event::click();
    std::int64_t code = -1;
    // The range is checked before the narrowing cast: 65536 would otherwise wrap to 0 and be
    // looked up as another key. A code out of range or without a Mac counterpart leaves -1, and
    // the event still carries its characters.
    if (press.evdevCode >= 0 && press.evdevCode <= 0xffff) {
        if (const auto mac = KeyCodes::macFromEvdev(static_cast<std::uint16_t>(press.evdevCode))) code = *mac;
    }
    return Event::key(code, press.characters, flagsFrom(press.modifiers), press.isRepeat);
}

KeyboardTap::KeyboardTap(KeyEvents& events, int retryIntervalMs, QObject* parent)
    : QObject(parent), events_(events), retryIntervalMs_(retryIntervalMs) {}

KeyboardTap::~KeyboardTap() {
    retryTimer_.reset();
    // The port's callback captures this, so the port is stopped while the members that handle uses
    // still exist.
    events_.stop();
}

KeyboardTap& KeyboardTap::shared() {
    // Never destroyed: the port's thread may still be handing on a press while the process ends.
    static KeyboardTap* tap = [] {
        std::unique_ptr<KeyEvents> events;
        {
            std::lock_guard guard(sharedEventsLock());
            events = std::move(sharedEventsOverride());
        }
        if (!events) events = std::make_unique<Xi2KeyEvents>();
        // The tap keeps only a reference, so ownership is given up here to let the port live as
        // long as the tap.
        return new KeyboardTap(*events.release());
    }();
    return *tap;
}

void KeyboardTap::useEventsForShared(std::unique_ptr<KeyEvents> events) {
    std::lock_guard guard(sharedEventsLock());
    sharedEventsOverride() = std::move(events);
}

void KeyboardTap::addHandler(const std::string& name, Handler handler) {
    handlers_.modify([&](std::shared_ptr<const HandlerMap>& current) {
        // A changed copy replaces the map, because handle may be iterating the current one on the
        // port's thread.
        auto next = std::make_shared<HandlerMap>(*current);
        (*next)[name] = std::move(handler);
        current = std::move(next);
    });
    start();
}

void KeyboardTap::removeHandler(const std::string& name) {
    const bool empty = handlers_.modify([&](std::shared_ptr<const HandlerMap>& current) {
        // An unknown name costs no copy. The result still tells whether the map is empty, so a
        // removal from an empty map also leads to stop.
        if (current->count(name) == 0) return current->empty();
        auto next = std::make_shared<HandlerMap>(*current);
        next->erase(name);
        current = std::move(next);
        return current->empty();
    });
    if (!empty) return;
    if (onOwnThread()) {
        stop();
        return;
    }
    // From a handler on the port's thread: the port cannot end its own thread. The main thread
    // stops it, unless a handler came back meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!hasHandlers()) stop();
        },
        Qt::QueuedConnection);
}

bool KeyboardTap::hasHandlers() const { return !handlers_.read()->empty(); }

bool KeyboardTap::onOwnThread() const { return QThread::currentThread() == thread(); }

void KeyboardTap::start() {
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
        return;
    }
    if (events_.running()) return;
    if (events_.start([this](const KeyEvent& press) { handle(press); })) {
        dropRetryTimer();
        return;
    }
    // A failed retry arrives here with its timer still ticking; that one is kept.
    if (retryTimer_) return;
    retryTimer_ = std::make_unique<QTimer>();
    retryTimer_->setInterval(retryIntervalMs_);
    connect(retryTimer_.get(), &QTimer::timeout, this, &KeyboardTap::retry);
    retryTimer_->start();
}

void KeyboardTap::retry() {
    if (hasHandlers()) {
        start();
        return;
    }
    dropRetryTimer();
}

void KeyboardTap::dropRetryTimer() {
    if (!retryTimer_) return;
    retryTimer_->stop();
    // Possibly inside its own timeout: it goes once that has returned.
    retryTimer_.release()->deleteLater();
}

void KeyboardTap::stop() {
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this] { stop(); }, Qt::QueuedConnection);
        return;
    }
    dropRetryTimer();
    events_.stop();
}

void KeyboardTap::handle(const KeyEvent& press) {
    // Before anything else, clicks included: nothing of what the user does while typing a
    // secret is reported.
    if (press.secureInput || events_.secureInputActive()) return;
    // The snapshot keeps the map alive through the loop even if a handler removes itself. A
    // handler removed meanwhile can still receive this event.
    const std::shared_ptr<const HandlerMap> current = handlers_.read();
    if (current->empty()) return;
    const Event event = eventFrom(press);
    for (const auto& entry : *current) entry.second(event);
}

} // namespace tocka
