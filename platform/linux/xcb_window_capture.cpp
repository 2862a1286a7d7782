// The window half of XcbScreenCapture: the desktop's windows front to back, and one window's
// own pixels through the Composite extension.

#include <algorithm>
#include <cstring>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include "platform/linux/app_identity.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/xcb_screen_capture.h"

namespace tocka {

namespace {

const QString kWindowGone = QStringLiteral("That window closed before it could be captured.");

struct WindowBox {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// Four cardinals (left, right, top, bottom), zeros when missing or malformed.
WindowBox extentsOf(X11Connection& x, xcb_window_t window, std::string_view property) {
    const auto values = x.cardinals(window, property);
    if (!values || values->size() != 4) return {};
    auto fit = [](std::uint32_t v) { return int(std::min<std::uint32_t>(v, 4096)); };
    return {fit((*values)[0]), fit((*values)[1]), fit((*values)[2]), fit((*values)[3])};
}

// The client's rectangle on the desktop: its size, and its origin translated to the root.
std::optional<QRect> clientRect(X11Connection& x, xcb_window_t window) {
    xcb_connection_t* c = x.raw();
    XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) return std::nullopt;
    XcbPtr<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x.root(), 0, 0), nullptr));
    if (!at) return std::nullopt;
    return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
}

// The window's ancestor that is a child of the root: the window manager's frame, or the client
// itself where there is no frame.
xcb_window_t topLevelOf(X11Connection& x, xcb_window_t window) {
    xcb_connection_t* c = x.raw();
    xcb_window_t current = window;
    for (int depth = 0; depth < 16; ++depth) {
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        if (tree->parent == x.root() || tree->parent == XCB_WINDOW_NONE) return current;
        current = tree->parent;
    }
    return current;
}

// The frame the picker shows and the capture takes: the client grown by the window manager's
// decorations, a client-side shadow cut away.
QRect pickedFrame(X11Connection& x, xcb_window_t window, const QRect& client) {
    const WindowBox decorations = extentsOf(x, window, "_NET_FRAME_EXTENTS");
    const WindowBox shadow = extentsOf(x, window, "_GTK_FRAME_EXTENTS");
    return client.adjusted(-decorations.left + shadow.left, -decorations.top + shadow.top,
                           decorations.right - shadow.right, decorations.bottom - shadow.bottom);
}

bool hasAtom(const std::optional<std::vector<xcb_atom_t>>& list, xcb_atom_t atom) {
    return list && atom != XCB_ATOM_NONE && std::find(list->begin(), list->end(), atom) != list->end();
}

} // namespace

std::vector<DesktopWindow> XcbScreenCapture::windows() {
    X11Connection::OpenResult opened = X11Connection::open(displayName_);
    if (!opened.connection) return {};
    X11Connection& x = *opened.connection;
    xcb_connection_t* c = x.raw();
    x.internAtoms({"_NET_CLIENT_LIST_STACKING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                   "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_DESKTOP", "_NET_CURRENT_DESKTOP", "_NET_WM_STATE",
                   "_NET_WM_STATE_HIDDEN", "_NET_WM_NAME", "UTF8_STRING"});
    const auto stacking = x.windowList(x.root(), "_NET_CLIENT_LIST_STACKING");
    if (!stacking) return {};
    const std::optional<std::uint32_t> currentDesktop = x.cardinal(x.root(), "_NET_CURRENT_DESKTOP");
    const xcb_atom_t normal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialog = x.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const xcb_atom_t hidden = x.atom("_NET_WM_STATE_HIDDEN");
    if (!identity_) identity_ = std::make_shared<AppIdentity>();

    std::vector<DesktopWindow> out;
    // The stacking list runs bottom to top; the picker wants the frontmost first.
    for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
        const xcb_window_t window = *it;
        XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes) continue; // gone meanwhile
        const std::optional<QRect> client = clientRect(x, window);
        if (!client) continue;
        DesktopWindow entry;
        entry.id = window;
        const QRect frame = pickedFrame(x, window, *client);
        entry.frame = {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
        entry.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const auto types = x.atomList(window, "_NET_WM_WINDOW_TYPE");
        entry.normalOrDialog = !types || types->empty() || hasAtom(types, normal) || hasAtom(types, dialog);
        const std::optional<std::uint32_t> desktop = x.cardinal(window, "_NET_WM_DESKTOP");
        entry.onCurrentDesktop = !desktop || !currentDesktop || *desktop == 0xFFFFFFFFu || *desktop == *currentDesktop;
        entry.minimised = hasAtom(x.atomList(window, "_NET_WM_STATE"), hidden);
        std::optional<QString> title = x.string(window, "_NET_WM_NAME");
        if (!title) title = x.string(window, "WM_NAME");
        entry.title = title ? title->toStdString() : std::string();
        if (std::optional<AppInfo> app = identity_->forWindow(x, window)) entry.appName = app->name.toStdString();
        out.push_back(std::move(entry));
    }
    return out;
}

std::variant<QImage, QString> XcbScreenCapture::grabWindow(const DesktopWindow& window) {
    X11Connection::OpenResult opened = X11Connection::open(displayName_);
    if (!opened.connection) return opened.error;
    X11Connection& x = *opened.connection;
    xcb_connection_t* c = x.raw();
    const std::optional<QRect> client = clientRect(x, window.id);
    if (!client) return kWindowGone;
    XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window.id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return kWindowGone;
    const QRect wanted = pickedFrame(x, window.id, *client);
    if (wanted.isEmpty()) return kWindowGone;

    // The frame's own pixmap, kept off screen by the compositor; without one, the screen there.
    const xcb_window_t top = topLevelOf(x, window.id);
    const std::optional<QRect> topRect = top == XCB_WINDOW_NONE ? std::nullopt : clientRect(x, top);
    std::optional<QImage> fromPixmap;
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (topRect && composite && composite->present) {
        XcbPtr<xcb_composite_query_version_reply_t> version(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (version && !x.errorOf(xcb_composite_name_window_pixmap_checked(c, top, pixmap))) {
            const QRect inTop = wanted.translated(-topRect->topLeft()).intersected(QRect(QPoint(0, 0), topRect->size()));
            if (!inTop.isEmpty()) {
                XcbPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(
                    c,
                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(inTop.x()), std::int16_t(inTop.y()),
                                  std::uint16_t(inTop.width()), std::uint16_t(inTop.height()), ~0u),
                    nullptr));
                if (reply && reply->depth >= 24 &&
                    xcb_get_image_data_length(reply.get()) >= inTop.width() * inTop.height() * 4) {
                    QImage image(inTop.size(), QImage::Format_RGB32);
                    const std::uint8_t* data = xcb_get_image_data(reply.get());
                    for (int y = 0; y < inTop.height(); ++y)
                        std::memcpy(image.scanLine(y), data + std::size_t(y) * std::size_t(inTop.width()) * 4,
                                    std::size_t(inTop.width()) * 4);
                    fromPixmap = std::move(image);
                }
            }
            xcb_free_pixmap(c, pixmap);
        }
    }
    if (fromPixmap) return *fromPixmap;
    // Not redirected (no compositor): what the screen shows there, cut to the screen.
    XcbPtr<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, xcb_get_geometry(c, x.root()), nullptr));
    const QRect onScreen = root ? wanted.intersected(QRect(0, 0, root->width, root->height)) : QRect();
    if (onScreen.isEmpty()) return kWindowGone;
    opened.connection.reset();
    return grab(onScreen, false);
}

} // namespace tocka
