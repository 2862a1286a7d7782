#include "platform/linux/qt_screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace tocka {

QtScreens::QtScreens(QObject* parent) : Screens(parent) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    for (QScreen* screen : QGuiApplication::screens()) follow(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        follow(screen);
        emit changed();
    });
    // A removed screen's own signals end with it; the list no longer holds it when this runs.
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { emit changed(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { emit changed(); });
}

void QtScreens::follow(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { emit changed(); });
}

QList<ScreenInfo> QtScreens::screens() const {
    QList<ScreenInfo> result;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return result;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> all = QGuiApplication::screens();
    auto info = [](QScreen* screen) {
        return ScreenInfo{screen->name(), screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()};
    };
    if (primary) result.append(info(primary));
    for (QScreen* screen : all)
        if (screen != primary) result.append(info(screen));
    return result;
}

} // namespace tocka
