/*
 * Models plugged-in devices and opened ones as two lists under one mutex. scan() copies the first
 * into the second, and pulseAll() plays only on opened devices that are still attached, so a newly
 * plugged device stays silent until the next scan.
 */
#include "platform/fake/fake_haptic_device.h"

namespace tocka {

Availability FakeHapticDevice::available() const {
    std::lock_guard guard(lock_);
    return attached_.isEmpty() ? Availability::no(QStringLiteral("no haptic device")) : Availability::yes();
}

QStringList FakeHapticDevice::scan() {
    std::lock_guard guard(lock_);
    ++scanCount_;
    open_ = attached_;
    return open_;
}

bool FakeHapticDevice::pulseAll() {
    std::lock_guard guard(lock_);
    ++pulseAllCalls_;
    // With two devices open and one since unplugged, pulseCount_ grows by 1 and the answer is
    // false. With none open the loop is skipped and the answer is true.
    bool allPlayed = true;
    for (const QString& name : std::as_const(open_)) {
        if (pulsesFail_ || !attached_.contains(name)) {
            allPlayed = false; // unplugged since the scan, or scripted to fail
            continue;
        }
        ++pulseCount_;
    }
    return allPlayed;
}

void FakeHapticDevice::setArrivalHandler(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    arrival_ = std::move(handler);
}

void FakeHapticDevice::setAttached(const QStringList& names) {
    std::lock_guard guard(lock_);
    attached_ = names;
}

void FakeHapticDevice::plugIn(const QString& name) {
    std::function<void()> arrival;
    {
        std::lock_guard guard(lock_);
        attached_.append(name);
        // Copied out so the handler runs without the lock: it may call scan() or pulseAll(), which
        // would deadlock on this non-recursive mutex.
        arrival = arrival_;
    }
    if (arrival) arrival();
}

void FakeHapticDevice::setPulsesFail(bool fail) {
    std::lock_guard guard(lock_);
    pulsesFail_ = fail;
}

QStringList FakeHapticDevice::openDevices() const {
    std::lock_guard guard(lock_);
    return open_;
}

int FakeHapticDevice::scanCount() const {
    std::lock_guard guard(lock_);
    return scanCount_;
}

int FakeHapticDevice::pulseCount() const {
    std::lock_guard guard(lock_);
    return pulseCount_;
}

int FakeHapticDevice::pulseAllCalls() const {
    std::lock_guard guard(lock_);
    return pulseAllCalls_;
}

} // namespace tocka
