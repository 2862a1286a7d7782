#pragma once
// SystemToolMenuItem: a status-menu item of the system tools (keep awake, window snapping) that
// owns its handler: choosing it runs the handler, every time, for as long as the item lives. Its
// state, icon, tooltip and submenu are the caller's; nothing changes them by itself (the menus
// are built afresh each time they open). The title is shown as plain text ("&" stays "&").

#include <functional>

#include <QAction>

namespace tocka {

class SystemToolMenuItem : public QAction {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    SystemToolMenuItem(const QString& title, Handler handler, QObject* parent = nullptr);

    // Runs the handler (what choosing the item does).
    void run();

private:
    Handler handler_;
};

} // namespace tocka
