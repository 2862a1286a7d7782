#pragma once
// A status-menu item that runs a stored action each time it is chosen, with a check mark for
// the state it was made with (on: checked; mixed: checked as well, Qt menus have no dash; off:
// no mark). Created in code only.

#include <functional>

#include <QAction>

namespace tocka {

class RecorderToolMenuItem : public QAction {
    Q_OBJECT
public:
    RecorderToolMenuItem(const QString& title, Qt::CheckState state, std::function<void()> handler,
                         QObject* parent = nullptr);

    // Runs the handler.
    void fire();

private:
    std::function<void()> handler_;
};

} // namespace tocka
