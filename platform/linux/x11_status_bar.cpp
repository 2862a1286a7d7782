/*
 * Finds out which program hosts the tray icons and builds from its name the sentence explaining
 * why the status bar is unavailable. The X system tray selections are tried first and the
 * StatusNotifierWatcher on the session bus second, and whichever name is found is cleaned before
 * display. Nothing is kept between calls, so each query sees the current host at the cost of a new
 * X connection.
 */
#include "platform/linux/x11_status_bar.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>

#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

// The short name of a process from /proc; empty when it cannot be read.
QString trayHostProcessName(quint32 pid) {
    if (pid == 0) return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.read(64)).trimmed();
}

// One line of at most 60 characters, so a window's odd name cannot break the sentence.
QString trayHostPlainName(QString name) {
    // Control and format characters become spaces first, which simplified() then collapses: "a",
    // newline, tab, "b" ends as "a b".
    for (QChar& c : name)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char(' ');
    name = name.simplified();
    // 59 characters plus the ellipsis make exactly 60.
    if (name.size() > 60) name = name.left(59) + QChar(0x2026);
    return name;
}

// Each screen has its own tray selection, and the first one with an owner decides. The owner's
// name is sought from the most readable source to the least: window title, class, then process
// name.
QString systemTrayOwnerName() {
    X11Connection::OpenResult opened = X11Connection::open();
    if (!opened.connection) return {};
    X11Connection& x = *opened.connection;
    const int screens = xcb_setup_roots_length(xcb_get_setup(x.raw()));
    for (int n = 0; n < screens; ++n) {
        const xcb_atom_t selection = x.atom("_NET_SYSTEM_TRAY_S" + std::to_string(n));
        if (selection == XCB_ATOM_NONE) continue;
        XcbPtr<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(x.raw(), xcb_get_selection_owner(x.raw(), selection), nullptr));
        if (!reply || reply->owner == XCB_WINDOW_NONE) continue;
        const xcb_window_t owner = reply->owner;
        for (const char* property : {"_NET_WM_NAME", "WM_NAME"})
            if (std::optional<QString> name = x.string(owner, property); name && !name->trimmed().isEmpty()) return *name;
        // WM_CLASS holds the instance name and then the class name; the second is taken.
        if (std::optional<QStringList> wmClass = x.stringList(owner, "WM_CLASS"); wmClass && wmClass->size() >= 2)
            return wmClass->at(1);
        if (std::optional<uint32_t> pid = x.cardinal(owner, "_NET_WM_PID"))
            if (QString name = trayHostProcessName(*pid); !name.isEmpty()) return name;
        // A tray without any name must still give a non-empty answer, since trayHost() takes empty
        // to mean no tray and goes on to the watcher.
        return QStringLiteral("A system tray");
    }
    return {};
}

// Empty only without a session bus or a registered watcher. When its process cannot be named, a
// generic name still reports that it exists.
QString statusNotifierWatcherName() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return {};
    const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus->isServiceRegistered(service)) return {};
    const QDBusReply<uint> pid = bus->servicePid(service);
    if (pid.isValid())
        if (QString name = trayHostProcessName(pid.value()); !name.isEmpty()) return name;
    return QStringLiteral("The StatusNotifierWatcher");
}

} // namespace

QString X11StatusBar::trayHost() {
    QString host = systemTrayOwnerName();
    if (host.isEmpty()) host = statusNotifierWatcherName();
    return trayHostPlainName(host);
}

QString X11StatusBar::unavailableReason(const QString& host) {
    const QString name = host.isEmpty() ? QStringLiteral("The desktop's panel") : host;
    return QStringLiteral("Not available on this desktop: ") + name +
           QStringLiteral(" places the tray icons; tocka cannot hide other programs' icons.");
}

// Probes the host anew on every call and waits for the X server, and for the session bus when no
// tray owner is found.
Availability X11StatusBar::available() const { return Availability::no(unavailableReason(trayHost())); }

void X11StatusBar::beep() {
    X11Connection::OpenResult opened = X11Connection::open();
    if (!opened.connection) return;
    // 0 percent is the bell's configured base volume, not silence.
    xcb_bell(opened.connection->raw(), 0);
    // Makes sure the server has received the bell before the connection goes out of scope.
    opened.connection->roundTrip();
}

} // namespace tocka
