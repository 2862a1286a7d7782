/*
 * Keeps at most one grabbed combination per id and turns the number the grabber reports for a
 * press back into that id's action. registerHotKey() drops the old grab, checks the new
 * combination with refusalFor(), asks the grabber and then records the outcome. Presses enter at
 * fire(), which searches registrations_ for the number. numbers_ and results_ can outlast a
 * registration: an id keeps its number when removed, and a refused id keeps its reason.
 */
#include "app/shell/hot_key_center.h"

#include <QPointer>
#include <QTimer>

#include "core/keys/key_codes.h"
#include "platform/linux/xcb_hot_key_grabber.h"

namespace tocka {

namespace {
HotKeyGrabber*& sharedGrabberOverride() {
    static HotKeyGrabber* grabber = nullptr;
    return grabber;
}
} // namespace

HotKeyCenter::HotKeyCenter(HotKeyGrabber& grabber, QObject* parent) : QObject(parent), grabber_(grabber) {
    connect(&grabber_, &HotKeyGrabber::activated, this, &HotKeyCenter::fire);
}

HotKeyCenter& HotKeyCenter::shared() {
    static HotKeyCenter* center = [] {
        // The initializer runs once, so a grabber set after the first shared() call has no effect.
        HotKeyGrabber* grabber = sharedGrabberOverride();
        if (!grabber) grabber = new XcbHotKeyGrabber();
        return new HotKeyCenter(*grabber);
    }();
    return *center;
}

void HotKeyCenter::setGrabberForShared(HotKeyGrabber* grabber) { sharedGrabberOverride() = grabber; }

std::optional<KeyCombination> HotKeyCenter::combinationFor(const HotKeySpec& spec) {
    // The cast below keeps only 16 bits: without this check 0x10024 would pass as 0x24 and grab a
    // different key.
    if (spec.keyCode > 0xFFFF) return std::nullopt;
    const auto evdev = KeyCodes::evdevFromMac(static_cast<std::uint16_t>(spec.keyCode));
    if (!evdev) return std::nullopt;
    return KeyCombination{*evdev, KeyCodes::modifiersFromCarbon(spec.modifiers)};
}

HotKeyResult HotKeyCenter::registerHotKey(const std::string& id, const std::optional<HotKeySpec>& spec,
                                          Action action) {
    const std::optional<KeyCombination> combination = spec ? combinationFor(*spec) : std::nullopt;
    const auto held = registrations_.find(id);
    // Converted combinations are compared, not specs, so a spec that differs only in its display
    // text keeps the grab.
    if (held != registrations_.end() && combination && held->second.combination == *combination) {
        held->second.action = std::move(action); // the grab stays as it is
        setResult(id, HotKeyResult::accepted());
        return HotKeyResult::accepted();
    }
    // The old grab goes even when the new spec is refused further down. Its number is copied first
    // because erase() invalidates held.
    if (held != registrations_.end()) {
        const quint32 old = held->second.number;
        registrations_.erase(held);
        grabber_.unregisterHotKey(old);
    }
    if (!spec) {
        setResult(id, std::nullopt);
        return HotKeyResult::accepted();
    }

    const quint32 n = number(id);
    // A missing combination is refused here, so the dereference on the next line happens only when
    // there is one.
    HotKeyResult result = refusalFor(id, *spec, combination);
    if (result.ok) result = grabber_.registerHotKey(n, *combination);
    if (result.ok) registrations_[id] = Registration{n, *combination, std::move(action)};
    setResult(id, result);
    return result;
}

// Refusals settled without the desktop; accepted when the grabber must be asked.
HotKeyResult HotKeyCenter::refusalFor(const std::string& id, const HotKeySpec& spec,
                                      const std::optional<KeyCombination>& combination) const {
    if (!combination) {
        const QString name = spec.display.empty() ? QStringLiteral("This key") : QString::fromStdString(spec.display);
        return HotKeyResult::refused(QStringLiteral("%1 has no key on this keyboard.").arg(name));
    }
    for (const auto& [other, registration] : registrations_) {
        if (other != id && registration.combination == *combination) {
            const QString text =
                QString::fromStdString(KeyCodes::displayTextForEvdev(combination->modifiers, combination->evdevCode));
            return HotKeyResult::refused(QStringLiteral("%1 is already used by another tocka hot key.").arg(text));
        }
    }
    return HotKeyResult::accepted();
}

std::optional<HotKeyResult> HotKeyCenter::lastResult(const std::string& id) const {
    const auto it = results_.find(id);
    if (it == results_.end()) return std::nullopt;
    return it->second;
}

void HotKeyCenter::setResult(const std::string& id, std::optional<HotKeyResult> result) {
    // An equal outcome ends here, so registering again with the same result emits no signal.
    if (lastResult(id) == result) return;
    if (result) results_[id] = std::move(*result);
    else results_.erase(id);
    // Emitted after results_ is updated, so a slot that calls lastResult() sees the new outcome.
    emit resultChanged(QString::fromStdString(id));
}

HotKeyCenter::Action HotKeyCenter::masterAction() {
    return [center = QPointer<HotKeyCenter>(this)] {
        if (center && center->onFire) center->onFire();
    };
}

quint32 HotKeyCenter::number(const std::string& id) {
    if (const auto it = numbers_.find(id); it != numbers_.end()) return it->second;
    // Entries are not erased from numbers_, so size() + 1 is still unused: with two ids known, the
    // third gets 3.
    const auto n = static_cast<quint32>(numbers_.size() + 1);
    numbers_[id] = n;
    return n;
}

// A number without a registration does nothing. The timer holds its own copy of the action, so
// removing the hot key before the timer runs does not stop that call.
void HotKeyCenter::fire(quint32 number) {
    for (const auto& [id, registration] : registrations_) {
        if (registration.number == number) {
            // Always later, never inside the grabber's delivery: an action may register or
            // remove hot keys, its own included.
            if (registration.action) QTimer::singleShot(0, this, registration.action);
            return;
        }
    }
}

} // namespace tocka
