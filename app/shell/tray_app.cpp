/*
 * Keeps a status icon in the system tray and ties it to one menu object, which is emptied and
 * refilled rather than replaced. Choosing the quit entry just emits a signal, so ending the
 * program is up to whoever is connected to it.
 */
#include "app/shell/tray_app.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QPixmap>

#include "core/foundation/log.h"
#include "render/icons/status_icon.h"

namespace tocka {

TrayApp::TrayApp(QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayApp::rebuildMenu);
    tray_.setIcon(makeIcon(panelInk()));
    tray_.setToolTip(QStringLiteral("tocka"));
    tray_.setContextMenu(menu_.get());
    connect(&tray_, &QSystemTrayIcon::activated, this, &TrayApp::onActivated);
    // Fills the menu before its first opening, so menu() already holds the entry.
    rebuildMenu();
}

TrayApp::~TrayApp() {
    tray_.hide();
    // The tray icon does not own the menu, so the link is cut while both still exist.
    tray_.setContextMenu(nullptr);
}

void TrayApp::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logLine("no system tray yet; the icon appears when one starts");
    }
    tray_.show();
}

void TrayApp::setIconState(StatusIconState state) {
    if (state == iconState_) return;
    iconState_ = state;
    tray_.setIcon(makeIcon(panelInk(), state));
}

QIcon TrayApp::makeIcon(const QColor& ink, StatusIconState state) {
    QIcon icon;
    for (int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(drawStatusIcon(state, size, ink)));
    return icon;
}

QColor TrayApp::panelInk() {
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

void TrayApp::rebuildMenu() {
    // clear() deletes the actions the menu owns unless another widget also shows them, so don't
    // keep a QAction pointer from menu() across openings.
    menu_->clear();
    QAction* quit = menu_->addAction(QStringLiteral("Quit tocka"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &TrayApp::quitRequested);
}

void TrayApp::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // The right button opens the context menu by itself; the left one opens the same menu.
    if (reason == QSystemTrayIcon::Trigger && !menu_->isVisible()) menu_->popup(QCursor::pos());
}

} // namespace tocka
