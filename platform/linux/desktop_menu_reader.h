#pragma once
// MenuReader of a Linux desktop. Sources, in order, the first giving shortcuts winning:
//   1. com.canonical.dbusmenu: the window's _KDE_NET_WM_APPMENU_SERVICE_NAME and
//      _KDE_NET_WM_APPMENU_OBJECT_PATH, else a running com.canonical.AppMenu.Registrar's
//      GetMenuForWindow. The registrar is only asked while it runs: tocka never starts or claims
//      it (apps would move their menus out of their windows).
//   2. org.gtk.Menus: the window's _GTK_UNIQUE_BUS_NAME and _GTK_MENUBAR_OBJECT_PATH.
//   3. The accessibility tree: the app of the window's process on the AT-SPI bus, its menu bar.
// Every D-Bus call waits at most what is left of the read's time; replies of the wrong type
// count as no answer. Safe to call from any thread.

#include <QString>

#include "platform/ports/menu_reader.h"

namespace tocka {

class DesktopMenuReader final : public MenuReader {
public:
    // `displayName` empty: $DISPLAY.
    explicit DesktopMenuReader(QString displayName = {});

    MenuRead read(const MenuReadTarget& target, const MenuReadLimits& limits,
                  const std::function<bool()>& stop) override;

private:
    const QString displayName_;
};

} // namespace tocka
