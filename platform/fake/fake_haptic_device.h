#pragma once
// HapticDevice for tests and headless runs: tests plug devices in and out and make pulses
// fail; the fake counts scans and pulses. Thread-safe, since the haptics service calls it from
// its own queue while a test scripts it.

#include <functional>
#include <mutex>

#include "platform/ports/haptic_device.h"

namespace tocka {

class FakeHapticDevice final : public HapticDevice {
public:
    Availability available() const override;
    QStringList scan() override;
    bool pulseAll() override;
    void setArrivalHandler(std::function<void()> handler) override;

    // The devices a scan would find now. Setting them does not open them: the next scan does.
    void setAttached(const QStringList& names);
    // Attaches one more device and calls the arrival handler, like a plug-in.
    void plugIn(const QString& name);
    // While set, every pulse on an open device fails.
    void setPulsesFail(bool fail);

    QStringList openDevices() const;
    int scanCount() const;
    // Pulses played per device, summed over devices (a pulse on two devices counts 2).
    int pulseCount() const;
    int pulseAllCalls() const;

private:
    mutable std::mutex lock_;
    QStringList attached_;
    QStringList open_;
    bool pulsesFail_ = false;
    int scanCount_ = 0;
    int pulseCount_ = 0;
    int pulseAllCalls_ = 0;
    std::function<void()> arrival_;
};

} // namespace tocka
