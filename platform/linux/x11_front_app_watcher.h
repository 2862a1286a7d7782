#pragma once
// The front app and the running apps of an X11 desktop, from the window manager's EWMH
// properties on the root window: _NET_ACTIVE_WINDOW names the active window, _NET_CLIENT_LIST
// the managed windows. Both are watched through PropertyNotify on a private connection served
// by the main thread's event loop; each window is resolved to its app through AppIdentity, once.
// A running app is one with a managed window that is not a dock or panel (a tray host, a
// taskbar) nor the desktop; a window that tells nothing about its app is asked again at the
// next change of the list.

#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "platform/ports/front_app_watcher.h"

class QSocketNotifier;

namespace tocka {

class AppIdentity;
class X11Connection;

class X11FrontAppWatcher final : public FrontAppWatcher {
    Q_OBJECT
public:
    // `identity` must outlive the watcher. `displayName` empty: $DISPLAY.
    explicit X11FrontAppWatcher(AppIdentity& identity, QString displayName = {}, QObject* parent = nullptr);
    ~X11FrontAppWatcher() override;

    void start() override;
    std::optional<AppInfo> frontApp() const override { return front_; }
    QList<AppInfo> runningApps() const override { return running_; }

private:
    void onReadable();
    bool readFront();   // true when the front app changed
    bool readClients(); // true when the running apps changed
    bool isPanel(quint32 window); // a dock, panel or desktop window: no app

    AppIdentity& identity_;
    const QString displayName_;
    std::unique_ptr<X11Connection> x_;
    QSocketNotifier* notifier_ = nullptr;
    bool started_ = false;
    std::optional<AppInfo> front_;
    QList<AppInfo> running_;
    QHash<quint32, AppInfo> clientApps_; // managed window -> its app, for the windows resolved
    QSet<quint32> notApps_;              // managed windows that are docks, panels or the desktop
};

} // namespace tocka
