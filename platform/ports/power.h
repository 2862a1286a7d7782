#pragma once
// Keeping the machine awake.

#include <optional>

#include <QString>

namespace tocka {

enum class PowerInhibition {
    displaySleep, // the screen stays on (and the machine with it)
    systemSleep,  // the machine does not idle-sleep; the screen may blank
};

using PowerInhibitId = quint32;

class Power {
public:
    virtual ~Power() = default;

    // Takes an inhibition; none when the desktop refused. `why` is shown by the desktop's tools.
    virtual std::optional<PowerInhibitId> inhibit(PowerInhibition kind, const QString& why) = 0;
    // Releases what inhibit() returned; unknown ids are ignored.
    virtual void release(PowerInhibitId id) = 0;
};

} // namespace tocka
