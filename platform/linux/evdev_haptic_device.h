#pragma once
// HapticDevice over evdev force feedback: every /dev/input/event* node that offers EV_FF with
// FF_RUMBLE or FF_PERIODIC and that we may open for writing. Each open device gets one short
// uploaded effect, played once per pulse. New nodes (and nodes whose permissions change, as
// udev sets them after creating the node) are noticed through inotify on the input folder.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ports/haptic_device.h"

namespace tocka {

class EvdevHapticDevice final : public HapticDevice {
public:
    // `inputDir` is where the event nodes live; tests may point it elsewhere.
    explicit EvdevHapticDevice(std::string inputDir = "/dev/input");
    ~EvdevHapticDevice() override;
    EvdevHapticDevice(const EvdevHapticDevice&) = delete;
    EvdevHapticDevice& operator=(const EvdevHapticDevice&) = delete;

    // Available once a scan opened at least one device; "no haptic device" otherwise.
    Availability available() const override;
    QStringList scan() override;
    bool pulseAll() override;
    // Starts the watch of the input folder (once, with the first handler); the handler runs on
    // the watch thread. An empty handler stops the calls; when this returns, no call of the old
    // handler is still running.
    void setArrivalHandler(std::function<void()> handler) override;

private:
    struct Open {
        int fd = -1;
        int effect = -1;
        QString name;
    };
    void closeAll();
    void watch();

    const std::string inputDir_;
    std::vector<Open> open_;
    std::atomic<bool> anyOpen_{false};

    std::mutex handlerLock_;
    std::function<void()> arrival_;
    std::thread watcher_;
    int inotifyFd_ = -1;
    int stopFd_ = -1; // eventfd that ends the watch
};

} // namespace tocka
