#pragma once
// The click count of a press (1 single, 2 double, 3 triple, ...), worked out from the presses
// themselves: a press of the same button as the one before it, within the desktop's
// double-click interval and distance of that press, continues the series; anything else
// starts a new one.
//
// Times are the X server's millisecond timestamps, which wrap after about 49.7 days; the
// difference of two is taken modulo 2^32. Pure: no X calls, no allocation.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tocka {

class DoubleClickTracker {
public:
    // The interval when the desktop names none, as most toolkits use.
    static constexpr std::uint32_t kDefaultIntervalMs = 400;
    // How far apart, in pixels along each axis, two presses of a series may be.
    static constexpr double kDistance = 5;

    explicit DoubleClickTracker(std::uint32_t intervalMs = kDefaultIntervalMs) : intervalMs_(intervalMs) {}

    std::uint32_t intervalMs() const { return intervalMs_; }
    void setIntervalMs(std::uint32_t intervalMs) { intervalMs_ = intervalMs; }

    // Registers a press of `button` (0 left, 1 right, 2 middle, 3 and up further buttons) at
    // (x, y) and returns its click count. A press at most the interval after the previous one
    // counts as the next in the series.
    int press(int button, double x, double y, std::uint32_t timeMs);
    // The click count of the last press of `button`: what its release carries. 1 when the
    // button was not pressed since the tracker started.
    int release(int button) const;
    // Forgets the series (after the connection to the server was lost: times start afresh).
    void reset();

private:
    static constexpr int kTrackedButtons = 32; // higher buttons share the last slot

    std::uint32_t intervalMs_;
    bool havePrevious_ = false;
    int previousButton_ = 0;
    double previousX_ = 0;
    double previousY_ = 0;
    std::uint32_t previousTime_ = 0;
    int count_ = 0;
    std::array<int, kTrackedButtons> pressCounts_{};
};

// Reading the XSETTINGS blob (the _XSETTINGS_SETTINGS property of the settings manager's
// window), in which desktops publish "Net/DoubleClickTime" among others.
namespace xsettings {
// The integer setting `name`; none when the blob is malformed, has no such setting or the
// setting is not an integer.
std::optional<std::int32_t> integer(std::string_view blob, std::string_view name);
} // namespace xsettings

} // namespace tocka
