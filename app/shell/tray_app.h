#pragma once
// tocka in the panel: a tray icon drawn in code, tool tip "tocka", and a menu built afresh each
// time it opens. A left click opens the menu as a right click does.

#include <memory>

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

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

    // The "on" icon at every size of kIconSizes, drawn with `ink`.
    static QIcon makeIcon(const QColor& ink);
    // The panel's text colour as far as the application can tell.
    static QColor panelInk();

signals:
    void quitRequested();

private:
    void rebuildMenu();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon tray_;
};

} // namespace tocka
