/*
 * Keeps the front app and the list of running apps in step with two root window properties. A
 * socket notifier wakes it when the server sends something; it drains the queued events, notes
 * which property changed, reads that one again and emits a signal only if the result differs. What
 * each window resolved to is remembered, so a change of the client list costs requests only for
 * windows not yet placed.
 */
#include "platform/linux/x11_front_app_watcher.h"

#include <cstdlib>

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include "core/foundation/log.h"
#include "platform/linux/app_identity.h"
#include "platform/linux/x11_connection.h"

namespace tocka {

X11FrontAppWatcher::X11FrontAppWatcher(AppIdentity& identity, QString displayName, QObject* parent)
    : FrontAppWatcher(parent), identity_(identity), displayName_(std::move(displayName)) {}

X11FrontAppWatcher::~X11FrontAppWatcher() = default;

void X11FrontAppWatcher::start() {
    if (started_) return;
    // Set before the connection is tried, so a failed start is not repeated by a later call.
    started_ = true;
    auto opened = X11Connection::open(displayName_);
    if (!opened.connection) {
        logLine("cannot watch the front app: " + opened.error.toStdString());
        return;
    }
    x_ = std::move(opened.connection);
    x_->internAtoms({"_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST", "UTF8_STRING", "WM_CLASS", "_NET_WM_PID",
                     "_GTK_APPLICATION_ID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
                     "_NET_WM_WINDOW_TYPE_DESKTOP"});
    // Property changes of the root window; selecting them affects no other client.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the first reads: a change between a read and a later selection would go
    // unnoticed.
    xcb_change_window_attributes(x_->raw(), x_->root(), XCB_CW_EVENT_MASK, &mask);
    x_->flush();
    notifier_ = new QSocketNotifier(x_->fileDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11FrontAppWatcher::onReadable);
    // The results of these two first reads are not signalled; callers get them from frontApp() and
    // runningApps().
    readFront();
    readClients();
    onReadable(); // events that arrived with the replies above
}

// Waiting for a reply can move events from the socket into xcb's queue, where the notifier no
// longer sees them. The loop therefore ends only after a pass that found neither property changed.
void X11FrontAppWatcher::onReadable() {
    if (!x_) return;
    const xcb_atom_t active = x_->atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t clients = x_->atom("_NET_CLIENT_LIST");
    while (true) {
        bool frontDirty = false;
        bool clientsDirty = false;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(x_->raw())) {
            // The top bit marks events sent by another client with SendEvent; it is masked off to
            // get the plain type.
            if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
                if (p->window == x_->root()) {
                    frontDirty = frontDirty || p->atom == active;
                    clientsDirty = clientsDirty || p->atom == clients;
                }
            }
            std::free(ev);
        }
        if (!frontDirty && !clientsDirty) break;
        // Reading makes round trips, during which further events may queue up: go round again.
        if (clientsDirty && readClients()) emit runningAppsChanged();
        if (frontDirty && readFront()) emit frontAppChanged();
    }
    if (x_->broken()) {
        logLine("lost the X connection that watches the front app");
        // The notifier is stopped before the connection closes its descriptor. The last known apps
        // stay in place, and with x_ null later calls return at once.
        notifier_->setEnabled(false);
        x_.reset();
    }
}

bool X11FrontAppWatcher::readFront() {
    std::optional<AppInfo> app;
    if (const auto window = x_->windowProperty(x_->root(), "_NET_ACTIVE_WINDOW")) {
        app = identity_.forWindow(*x_, *window);
        if (app) app->window = *window;
    }
    // No active window, or one whose app cannot be told, leaves app empty; that is a change too if
    // there was a front app before.
    if (app == front_) return false;
    front_ = std::move(app);
    return true;
}

bool X11FrontAppWatcher::isPanel(quint32 window) {
    // A panel, dock or tray host (trayer, a taskbar) and the desktop itself are managed windows
    // but no app a user works in.
    const auto types = x_->atomList(window, "_NET_WM_WINDOW_TYPE");
    // A window without a type is treated as an ordinary one.
    if (!types) return false;
    const xcb_atom_t dock = x_->atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t desktop = x_->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    for (const xcb_atom_t type : *types)
        if (type == dock || type == desktop) return true;
    return false;
}

// Sorts each managed window into known app, known panel, new panel, new app or still unknown. The
// map is rebuilt from the current list, so closed windows drop out of it.
bool X11FrontAppWatcher::readClients() {
    const std::vector<xcb_window_t> windows = x_->windowList(x_->root(), "_NET_CLIENT_LIST").value_or(std::vector<xcb_window_t>{});
    QHash<quint32, AppInfo> apps;
    QList<AppInfo> running;
    QSet<QString> listed;
    for (const xcb_window_t w : windows) {
        AppInfo app;
        if (auto known = clientApps_.constFind(w); known != clientApps_.constEnd()) {
            app = *known;
        } else if (notApps_.contains(w)) {
            continue;
        } else if (isPanel(w)) {
            notApps_.insert(w);
            continue;
        } else if (auto resolved = identity_.forWindow(*x_, w)) {
            app = std::move(*resolved);
        } else {
            continue; // told nothing: asked again at the next change of the list
        }
        apps.insert(w, app);
        // Several windows of one app give one entry, at the place of its first window in the list.
        if (!listed.contains(app.id)) {
            listed.insert(app.id);
            running.append(std::move(app));
        }
    }
    clientApps_ = std::move(apps);
    // Windows that left the list are forgotten; their numbers may come back for other windows.
    const QSet<quint32> stillListed(windows.begin(), windows.end());
    notApps_.intersect(stillListed);
    // The comparison includes the order, so the same apps in another order count as a change.
    if (running == running_) return false;
    running_ = std::move(running);
    return true;
}

} // namespace tocka
