#include "app/shell/hot_key_center.h"

#include <QPointer>
#include <QTimer>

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
        HotKeyGrabber* grabber = sharedGrabberOverride();
        if (!grabber) grabber = new XcbHotKeyGrabber();
        return new HotKeyCenter(*grabber);
    }();
    return *center;
}

void HotKeyCenter::setGrabberForShared(HotKeyGrabber* grabber) { sharedGrabberOverride() = grabber; }

std::optional<KeyCombination> HotKeyCenter::combinationFor(const HotKeySpec& spec) {
    if (spec.keyCode > 0xFFFF) return std::nullopt;
    const auto evdev = KeyCodes::evdevFromMac(static_cast<std::uint16_t>(spec.keyCode));
    if (!evdev) return std::nullopt;
    return KeyCombination{*evdev, KeyCodes::modifiersFromCarbon(spec.modifiers)};
}

HotKeyResult HotKeyCenter::registerHotKey(const std::string& id, const std::optional<HotKeySpec>& spec,
                                          Action action) {
    if (const auto it = registrations_.find(id); it != registrations_.end()) {
        const quint32 old = it->second.number;
        registrations_.erase(it);
        grabber_.unregisterHotKey(old);
    }
    if (!spec) return HotKeyResult::accepted();

    const quint32 n = number(id);
    const auto combination = combinationFor(*spec);
    if (!combination) {
        const QString name = spec->display.empty() ? QStringLiteral("This key") : QString::fromStdString(spec->display);
        return HotKeyResult::refused(QStringLiteral("%1 has no key on this keyboard.").arg(name));
    }
    HotKeyResult result = grabber_.registerHotKey(n, *combination);
    if (result.ok) registrations_[id] = Registration{n, std::move(action)};
    return result;
}

HotKeyCenter::Action HotKeyCenter::masterAction() {
    return [center = QPointer<HotKeyCenter>(this)] {
        if (center && center->onFire) center->onFire();
    };
}

quint32 HotKeyCenter::number(const std::string& id) {
    if (const auto it = numbers_.find(id); it != numbers_.end()) return it->second;
    const auto n = static_cast<quint32>(numbers_.size() + 1);
    numbers_[id] = n;
    return n;
}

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
