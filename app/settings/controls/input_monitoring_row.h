#pragma once
// InputMonitoringRow: the settings row of the keyboard tools for what lets tocka hear key
// presses. X11 asks for no permission: the row is the shared PermissionRow titled "Input
// Monitoring", green while the X server offers XInput (which tocka already uses for clicks),
// else naming what is missing. Nothing can be allowed from here, so it has no "Allow…" button.
//
// Under it, while key presses can be heard, one line tells whether password fields can be
// recognised: that takes the desktop's accessibility bus; without it key sounds play while the
// user types a password too. Both are checked when the row is shown and every 2 s while shown.

#include <functional>
#include <memory>

#include "app/settings/controls/permission_row.h"

namespace tocka {

class NoteText;

class InputMonitoringRow : public PermissionRow {
    Q_OBJECT
public:
    struct Checks {
        std::function<Availability()> keyPresses;       // XInput is there
        std::function<Availability()> accessibilityBus; // password fields can be recognised
    };
    // The running desktop's: the pointer tap's XInput, the session bus's accessibility bus.
    static Checks desktopChecks();

    explicit InputMonitoringRow(QWidget* parent = nullptr);
    explicit InputMonitoringRow(Checks checks, QWidget* parent = nullptr);

    // The line about password fields; hidden while key presses cannot be heard.
    NoteText* passwordNote() const;

private:
    struct Shared;
    InputMonitoringRow(std::shared_ptr<Shared> shared, Checks checks, QWidget* parent);

    std::shared_ptr<Shared> shared_;
};

} // namespace tocka
