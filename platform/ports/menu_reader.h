#pragma once
// Reads the menus of another app's window, for the shortcuts sheet. Linux apps publish their
// menus in one of three ways, tried in this order, the first that gives shortcuts winning:
// a D-Bus menu (com.canonical.dbusmenu, named by the window or by a running AppMenu registrar),
// a GTK menu model (org.gtk.Menus, named by the window), and the accessibility tree (AT-SPI).
//
// A read runs on a worker thread and is bounded as a whole: it ends when `limits.seconds` have
// passed, when `limits.maxItems` menu entries were read, or as soon as `stop` answers true (a
// newer showing of the sheet, or its hiding); what was read by then is the answer, marked
// incomplete. Apps that hang, answer with replies of the wrong type or quit mid-read cost at
// most the time left.

#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "core/shortcuts/menu_walk.h"

namespace tocka {

struct MenuReadTarget {
    quint32 window = 0; // X window id of the app's window; 0 when unknown
    qint64 pid = 0;     // the app's process; 0 when unknown
};

struct MenuReadLimits {
    double seconds = 2.0;
    int maxItems = 2000;
};

struct MenuRead {
    // The top-level menus in menu-bar order.
    std::vector<MenuNode> menuBar;
    // Time, the item budget or a stop cut the read short.
    bool incomplete = false;
    // Why nothing could be read, in plain words, when nothing was ("... publishes no menus over
    // D-Bus and is not accessible"); empty otherwise.
    QString failure;
    // Which source answered ("dbusmenu", "gtk", "atspi"); empty when none did.
    QString source;
};

class MenuReader {
public:
    virtual ~MenuReader() = default;
    // Any thread; reads may run concurrently with each other.
    virtual MenuRead read(const MenuReadTarget& target, const MenuReadLimits& limits,
                          const std::function<bool()>& stop) = 0;
};

} // namespace tocka
