/*
 * Lists the desktop's screens for the rest of the program and tells which are built-in panels. Qt
 * supplies the names, frames and scales, while a separate RandR query supplies the connector types
 * and fills a list of built-in output names. Qt's screen signals are folded into one changed()
 * signal, which also refreshes that list. screens() builds a new result on each call from Qt's
 * current state and the stored names, joining the two by output name.
 */
#include "platform/linux/qt_screens.h"

#include <cstring>

#include <QGuiApplication>
#include <QScreen>

#include <xcb/randr.h>

#include "platform/linux/x11_connection.h"

namespace tocka {

QtScreens::QtScreens(QObject* parent) : Screens(parent) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application nothing is connected and changed() never fires from here;
    // screens() makes the same check and returns an empty list.
    if (!app) return;
    readBuiltIn();
    // Connected before any outside listener can be: Qt runs direct connections in the order they
    // were made, so a listener that calls screens() from changed() finds the built-in list already
    // refreshed.
    connect(this, &Screens::changed, this, &QtScreens::readBuiltIn);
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

bool QtScreens::isBuiltInOutput(const QString& name, const QString& connectorType) {
    if (connectorType.compare(QLatin1String("Panel"), Qt::CaseInsensitive) == 0) return true;
    // Prefixes suffice because outputs carry a suffix: "eDP-1" matches, "HDMI-1" does not.
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    return false;
}

// Asks RandR for every output's name and ConnectorType. Without X (offscreen) nothing is built in.
void QtScreens::readBuiltIn() {
    // Cleared before the early returns, so a failed query leaves an empty list rather than names
    // from an earlier layout.
    builtIn_.clear();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    X11Connection::OpenResult opened = X11Connection::open();
    if (!opened.connection) return;
    X11Connection& c = *opened.connection;
    xcb_connection_t* conn = c.raw();
    XcbPtr<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        conn, xcb_randr_get_screen_resources_current(conn, c.root()), nullptr));
    if (!resources) return;
    const xcb_atom_t connectorAtom = c.atom("ConnectorType");
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        XcbPtr<xcb_randr_get_output_info_reply_t> info(
            xcb_randr_get_output_info_reply(conn, xcb_randr_get_output_info(conn, outputs[i], XCB_CURRENT_TIME), nullptr));
        if (!info) continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                               xcb_randr_get_output_info_name_length(info.get()));
        QString connector;
        // Without this atom the connector stays empty and the output's name alone decides.
        if (connectorAtom != XCB_ATOM_NONE) {
            XcbPtr<xcb_randr_get_output_property_reply_t> property(xcb_randr_get_output_property_reply(
                conn, xcb_randr_get_output_property(conn, outputs[i], connectorAtom, XCB_ATOM_ATOM, 0, 1, 0, 0), nullptr));
            // The property must hold one whole 32-bit atom, at least 4 bytes, before it is copied
            // out.
            if (property && property->format == 32 && xcb_randr_get_output_property_data_length(property.get()) >= 4) {
                xcb_atom_t value = 0;
                std::memcpy(&value, xcb_randr_get_output_property_data(property.get()), sizeof value);
                XcbPtr<xcb_get_atom_name_reply_t> atomName(
                    xcb_get_atom_name_reply(conn, xcb_get_atom_name(conn, value), nullptr));
                if (atomName)
                    connector = QString::fromUtf8(xcb_get_atom_name_name(atomName.get()),
                                                  xcb_get_atom_name_name_length(atomName.get()));
            }
        }
        if (isBuiltInOutput(name, connector)) builtIn_.append(name);
    }
}

QList<ScreenInfo> QtScreens::screens() const {
    QList<ScreenInfo> result;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return result;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> all = QGuiApplication::screens();
    auto info = [this](QScreen* screen) {
        // The name is tested again here, so an "eDP-1" panel is recognised even when the RandR
        // query failed; the stored list adds panels known only by their connector type.
        return ScreenInfo{screen->name(), screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio(),
                          isBuiltInOutput(screen->name(), {}) || builtIn_.contains(screen->name())};
    };
    // Qt may have no primary screen; then the loop below appends every screen in Qt's order.
    if (primary) result.append(info(primary));
    for (QScreen* screen : all)
        if (screen != primary) result.append(info(screen));
    return result;
}

} // namespace tocka
