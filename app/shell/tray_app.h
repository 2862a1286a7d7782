#pragma once
// tocka in the panel: a tray icon drawn in code, tool tip "tocka", and a menu built afresh each
// time it opens. A left click opens the menu as a right click does.

#include <memory>

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include "render/icons/status_icon.h"

class QMenu;

namespace tocka {

class TrayApp : public QObject {
    Q_OBJECT

public:
    static constexpr int kIconSizes[] = {16, 22, 24, 32, 48};

    explicit TrayApp(QObject* parent = nullptr);
    ~TrayApp() override;

    void show();
    QMenu* menu() const { return menu_.get(); }

    // Redraws the icon when the state differs from the one shown (on at first).
    void setIconState(StatusIconState state);
    StatusIconState iconState() const { return iconState_; }

    // The icon of `state` at every size of kIconSizes, drawn with `ink`.
    static QIcon makeIcon(const QColor& ink, StatusIconState state = StatusIconState::on);
    // The panel's text colour as far as the application can tell.
    static QColor panelInk();

signals:
    void quitRequested();

private:
    void rebuildMenu();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon tray_;
    StatusIconState iconState_ = StatusIconState::on;
};

} // namespace tocka
