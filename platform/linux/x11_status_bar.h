#pragma once
// The status bar on X11: the panel that hosts the tray (an XEmbed system tray, the owner of
// _NET_SYSTEM_TRAY_S<n>, or a StatusNotifierWatcher on the session bus) places and sizes every
// icon itself, so a program can neither stretch an item of its own nor push other programs'
// icons away. available() says so and names the host; the other calls do nothing.

#include "platform/ports/status_bar.h"

namespace tocka {

class X11StatusBar final : public StatusBar {
    Q_OBJECT
public:
    using StatusBar::StatusBar;

    // "Not available on this desktop: <host> places the tray icons; tocka cannot hide other
    // programs' icons."
    Availability available() const override;
    StatusItemId addItem(const QString&, double, const QString&) override { return 0; }
    void removeItem(StatusItemId) override {}
    void setLength(StatusItemId, double) override {}
    void setImage(StatusItemId, const StatusItemImage&) override {}
    void setToolTip(StatusItemId, const QString&) override {}
    std::optional<double> position(StatusItemId) const override { return std::nullopt; }
    void beep() override;

    // The sentence for a host's name (empty: "The desktop's panel").
    static QString unavailableReason(const QString& host);
    // The name of the program hosting the tray: the system tray selection's owner (its window
    // name, class or process name), else the StatusNotifierWatcher's process; empty when none.
    static QString trayHost();
};

} // namespace tocka
