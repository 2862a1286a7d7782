/*
 * Finds, measures and moves other programs' windows by reading EWMH properties and sending client
 * messages to the root window. The methods that talk to the server get their connection from x(),
 * which opens it when needed and replaces a broken one, so callers have no set-up step and get an
 * empty or neutral answer when the server is out of reach. windowAt() builds on frame(),
 * isHidden() and isDockOrDesktop(), while setFrame() clamps its input, drops states and then asks
 * for the move. The functions in x11 are plain rectangle arithmetic, to which monitors() feeds the
 * struts it reads.
 */
#include "platform/linux/x11_window_mover.h"

#include <algorithm>
#include <array>

#include <xcb/randr.h>
#include <xcb/xcb_icccm.h>

#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

// The largest signed 16-bit number, the form in which X carries window positions. sizeRules() also
// uses it as the width from which a stated maximum counts as no maximum.
constexpr int kMoverLimit = 32767;
// _NET_MOVERESIZE_WINDOW: NorthWest gravity, x, y, width and height given, from a pager-like tool.
constexpr quint32 kMoveResizeFlags = 1u | (0xFu << 8) | (2u << 12);
// First word of a _NET_WM_STATE message: the states named after it are taken away.
constexpr quint32 kStateRemove = 0;
// The source word of a _NET_WM_STATE message, the same 2 that kMoveResizeFlags carries from bit
// 12.
constexpr quint32 kSourcePager = 2;

} // namespace

namespace x11 {

// The values come as left, right, top, bottom, then a start and end for each side in that order.
// They are measured from the root's edges, not a monitor's. Fewer than 4 values give no bands, and
// 4 to 11 are read as the short form. On a 1920x1080 root, a top of 30 with ends 0 and 1919 gives
// the rectangle from (0, 0) to (1919, 29).
QList<StrutBand> strutBands(const std::vector<uint32_t>& v, QSize root) {
    QList<StrutBand> bands;
    if (v.size() < 4) return bands;
    const int w = root.width();
    const int h = root.height();
    const bool partial = v.size() >= 12;
    // Both ends are inclusive, so the short form spans 0 to 1079 on a root 1080 high. The early
    // return also keeps a 4-value list from being read past its end.
    auto span = [&](std::size_t start, std::size_t end, int whole) {
        if (!partial) return std::pair<int, int>{0, whole - 1};
        return std::pair<int, int>{int(v[start]), int(v[end])};
    };
    // A zero means nothing is reserved on that side, here and in the three tests below, so no band
    // of zero thickness is made.
    if (v[0] > 0) {
        const auto [y0, y1] = span(4, 5, h);
        bands.push_back({StrutBand::Side::left, QRect(QPoint(0, y0), QPoint(int(v[0]) - 1, y1))});
    }
    if (v[1] > 0) {
        const auto [y0, y1] = span(6, 7, h);
        // With a root 1920 wide and 40 reserved, the band covers columns 1880 to 1919.
        bands.push_back({StrutBand::Side::right, QRect(QPoint(w - int(v[1]), y0), QPoint(w - 1, y1))});
    }
    if (v[2] > 0) {
        const auto [x0, x1] = span(8, 9, w);
        bands.push_back({StrutBand::Side::top, QRect(QPoint(x0, 0), QPoint(x1, int(v[2]) - 1))});
    }
    if (v[3] > 0) {
        const auto [x0, x1] = span(10, 11, w);
        bands.push_back({StrutBand::Side::bottom, QRect(QPoint(x0, h - int(v[3])), QPoint(x1, h - 1))});
    }
    return bands;
}

// `right` and `bottom` are kept one past the last pixel, so sizes are plain differences. Bands on
// the same side do not add up: the deepest one wins through max or min. A 1920x1080 monitor at 0,
// 0 with a top band of 30 leaves y 30 and height 1050.
QRect visibleFrameOf(const QRect& monitor, const QList<StrutBand>& bands) {
    int left = monitor.left();
    int right = monitor.right() + 1;
    int top = monitor.top();
    int bottom = monitor.bottom() + 1;
    for (const StrutBand& band : bands) {
        // A bar along the top of one monitor must not shorten its neighbour: a band over columns 0
        // to 1919 leaves a monitor starting at 1920 whole.
        if (!band.rect.intersects(monitor)) continue;
        switch (band.side) {
        // QRect::right() is the last column inside the band, so one is added to reach the first
        // free column: a band over 0 to 49 gives 50. The right and bottom cases need no such step,
        // as the band's own first pixel is already the exclusive edge.
        case StrutBand::Side::left: left = std::max(left, band.rect.right() + 1); break;
        case StrutBand::Side::right: right = std::min(right, band.rect.left()); break;
        case StrutBand::Side::top: top = std::max(top, band.rect.bottom() + 1); break;
        case StrutBand::Side::bottom: bottom = std::min(bottom, band.rect.top()); break;
        }
    }
    if (right <= left || bottom <= top) return monitor;
    return QRect(left, top, right - left, bottom - top);
}

// Position and size are clamped independently, so a position out of range does not change the
// size. For example, 40000, -5 with size 0x600 becomes 32767, -5 with size 1x600.
QRect boundedFrame(const QRect& frame) {
    const int x = std::clamp(frame.x(), -kMoverLimit, kMoverLimit);
    const int y = std::clamp(frame.y(), -kMoverLimit, kMoverLimit);
    const int w = std::clamp(frame.width(), 1, kMoverLimit);
    const int h = std::clamp(frame.height(), 1, kMoverLimit);
    return QRect(x, y, w, h);
}

} // namespace x11

X11WindowMover::X11WindowMover(QString displayName) : displayName_(std::move(displayName)) {}

// Defined here because the header only declares X11Connection, and the unique_ptr needs the whole
// type to delete it.
X11WindowMover::~X11WindowMover() = default;

// Gives the live connection, or null with the reason left in openError_; a failed open is tried
// again at the next call. The pointer belongs to x_ and is good until a later call replaces a
// broken connection.
X11Connection* X11WindowMover::x() {
    if (x_ && !x_->broken()) return x_.get();
    if (x_ && x_->broken()) x_.reset();
    X11Connection::OpenResult opened = X11Connection::open(displayName_);
    if (!opened.connection) {
        openError_ = opened.error;
        return nullptr;
    }
    x_ = std::move(opened.connection);
    // The property names used by the methods below are interned together, and again for each
    // connection that replaces a broken one. A name newly used in this class belongs here too.
    x_->internAtoms({"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST",
                     "_NET_CLIENT_LIST_STACKING", "_NET_FRAME_EXTENTS", "_NET_MOVERESIZE_WINDOW", "_NET_WM_STATE",
                     "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN",
                     "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
                     "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT", "_NET_WM_PID"});
    return x_.get();
}

Availability X11WindowMover::available() {
    X11Connection* c = x();
    if (!c) return Availability::no(QStringLiteral("tocka cannot reach the X server: ") + openError_);
    const std::optional<xcb_window_t> check = c->windowProperty(c->root(), "_NET_SUPPORTING_WM_CHECK");
    // The root names a check window, which must name itself in the same property. A value left on
    // the root by a window manager that has exited fails this, since its window is gone.
    const bool wmRuns = check && *check && c->windowProperty(*check, "_NET_SUPPORTING_WM_CHECK") == check;
    // A missing list becomes an empty one, so the search below ends in "not supported".
    const std::vector<xcb_atom_t> supported = c->atomList(c->root(), "_NET_SUPPORTED").value_or(std::vector<xcb_atom_t>{});
    const bool moves = std::find(supported.begin(), supported.end(), c->atom("_NET_MOVERESIZE_WINDOW")) != supported.end();
    if (wmRuns && moves) return Availability::yes();
    return Availability::no(QStringLiteral(
        "No window manager here moves windows for other programs. Window snapping needs one that follows the "
        "EWMH standard, such as Openbox, Xfwm, KWin or Mutter."));
}

// Without a connection the answer is true, so that callers pass the window over rather than act on
// it.
bool X11WindowMover::isDockOrDesktop(MovableWindow window) {
    X11Connection* c = x();
    if (!c) return true;
    const auto types = c->atomList(window, "_NET_WM_WINDOW_TYPE");
    // A window that states no type counts as an ordinary one.
    if (!types) return false;
    for (const xcb_atom_t type : *types)
        if (type == c->atom("_NET_WM_WINDOW_TYPE_DOCK") || type == c->atom("_NET_WM_WINDOW_TYPE_DESKTOP")) return true;
    return false;
}

// A minimised window can still report a geometry, so without this test windowAt() could return one
// that is not on the screen. As above, no connection means true and a missing property means
// false.
bool X11WindowMover::isHidden(MovableWindow window) {
    X11Connection* c = x();
    if (!c) return true;
    const auto states = c->atomList(window, "_NET_WM_STATE");
    if (!states) return false;
    return std::find(states->begin(), states->end(), c->atom("_NET_WM_STATE_HIDDEN")) != states->end();
}

std::optional<MovableWindow> X11WindowMover::focusedWindow() {
    X11Connection* c = x();
    if (!c) return std::nullopt;
    const std::optional<xcb_window_t> active = c->windowProperty(c->root(), "_NET_ACTIVE_WINDOW");
    // No window, or the root itself, stands for nothing being focused.
    if (!active || *active == XCB_WINDOW_NONE || *active == c->root()) return std::nullopt;
    if (isDockOrDesktop(*active)) return std::nullopt;
    return MovableWindow(*active);
}

std::optional<MovableWindow> X11WindowMover::windowAt(QPoint point) {
    X11Connection* c = x();
    if (!c) return std::nullopt;
    const std::vector<xcb_window_t> stack =
        c->windowList(c->root(), "_NET_CLIENT_LIST_STACKING").value_or(std::vector<xcb_window_t>{});
    // The stacking list runs from bottom to top, so walking it backwards meets the topmost window
    // first.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        // Docks and hidden windows are skipped, not treated as a hit, so a window lying under a
        // dock can still be found at that point.
        if (isHidden(*it) || isDockOrDesktop(*it)) continue;
        const std::optional<QRect> f = frame(*it);
        if (f && f->contains(point)) return MovableWindow(*it);
    }
    return std::nullopt;
}

std::optional<QRect> X11WindowMover::frame(MovableWindow window) {
    X11Connection* c = x();
    if (!c) return std::nullopt;
    xcb_connection_t* conn = c->raw();
    // The three requests go out together: one round trip (a snap is a hot key's whole wait).
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(conn, window);
    // The geometry's own x and y are relative to the parent, which is often the window manager's
    // frame. Translating the client's 0, 0 to the root gives its real place on the screen.
    const xcb_translate_coordinates_cookie_t atAsked = xcb_translate_coordinates(conn, window, c->root(), 0, 0);
    const std::vector<uint32_t> extents = c->cardinals(window, "_NET_FRAME_EXTENTS").value_or(std::vector<uint32_t>{});
    XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn, geometryAsked, nullptr));
    XcbPtr<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(conn, atAsked, nullptr));
    // A null reply usually means the window closed in the meantime.
    if (!geometry || !at) return std::nullopt;
    // The extents come as left, right, top, bottom; a list of another length counts as no border.
    const int left = extents.size() == 4 ? int(extents[0]) : 0;
    const int right = extents.size() == 4 ? int(extents[1]) : 0;
    const int top = extents.size() == 4 ? int(extents[2]) : 0;
    const int bottom = extents.size() == 4 ? int(extents[3]) : 0;
    // A client of 800x600 at 105, 230 with extents 5, 5, 30, 5 has its frame at 100, 200 with size
    // 810x635.
    return QRect(at->dst_x - left, at->dst_y - top, geometry->width + left + right, geometry->height + top + bottom);
}

// Limits are given for the whole frame, so the borders are added to the client's hints, while the
// steps stay as the client gave them. Rules left at their defaults mean the window stated none or
// could not be asked.
WindowSizeRules X11WindowMover::sizeRules(MovableWindow window) {
    WindowSizeRules rules;
    X11Connection* c = x();
    if (!c) return rules;
    xcb_size_hints_t hints{};
    const xcb_get_property_cookie_t hintsAsked = xcb_icccm_get_wm_normal_hints(c->raw(), window);
    // Read between the hints' request and their reply, so the two waits overlap.
    const std::vector<uint32_t> extents = c->cardinals(window, "_NET_FRAME_EXTENTS").value_or(std::vector<uint32_t>{});
    if (!xcb_icccm_get_wm_normal_hints_reply(c->raw(), hintsAsked, &hints, nullptr)) return rules;
    const int dw = extents.size() == 4 ? int(extents[0] + extents[1]) : 0;
    const int dh = extents.size() == 4 ? int(extents[2] + extents[3]) : 0;
    if (hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) {
        // A negative increment is turned into 0.
        rules.widthStep = std::max(0, hints.width_inc);
        rules.heightStep = std::max(0, hints.height_inc);
    }
    if ((hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) && hints.min_width > 0) {
        // With borders of 5 on both sides, a client minimum of 200 becomes a frame minimum of 210.
        rules.minWidth = hints.min_width + dw;
        rules.minHeight = hints.min_height + dh;
    }
    if ((hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) && hints.max_width > 0 && hints.max_width < kMoverLimit) {
        rules.maxWidth = hints.max_width + dw;
        rules.maxHeight = hints.max_height + dh;
    }
    return rules;
}

// 0 stands for unknown: no connection, or a window that does not state its process.
qint64 X11WindowMover::pid(MovableWindow window) {
    X11Connection* c = x();
    if (!c) return 0;
    return qint64(c->cardinal(window, "_NET_WM_PID").value_or(0));
}

// Sends one EWMH request. It goes to the root, where the window manager listens with the two
// substructure masks, while event.window names the window concerned. Nothing is flushed here; the
// caller does that after its last message.
void X11WindowMover::sendToRoot(MovableWindow window, const char* type, const std::array<quint32, 5>& data) {
    X11Connection* c = x();
    if (!c) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = c->atom(type);
    for (std::size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
    xcb_send_event(c->raw(), 0, c->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// The order matters: the states are dropped before the move, because a window manager may hold a
// maximised or full-screen window at its size. One connection's requests are handled in the order
// sent. No reply comes back, so the caller learns of the result only by asking frame() afterwards.
void X11WindowMover::setFrame(MovableWindow window, const QRect& requested) {
    X11Connection* c = x();
    if (!c) return;
    const QRect target = x11::boundedFrame(requested);
    sendToRoot(window, "_NET_WM_STATE",
               {kStateRemove, c->atom("_NET_WM_STATE_MAXIMIZED_VERT"), c->atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                kSourcePager, 0});
    // Sent separately because one _NET_WM_STATE message has room for two states, and the first
    // used both.
    sendToRoot(window, "_NET_WM_STATE", {kStateRemove, c->atom("_NET_WM_STATE_FULLSCREEN"), 0, kSourcePager, 0});
    const std::vector<uint32_t> extents = c->cardinals(window, "_NET_FRAME_EXTENTS").value_or(std::vector<uint32_t>{});
    // The message wants the client's size, so the borders come off: a 960x1050 frame with extents
    // 5, 5, 30, 5 asks for 950x1015. A negative position is sent as its 32-bit two's complement.
    const int dw = extents.size() == 4 ? int(extents[0] + extents[1]) : 0;
    const int dh = extents.size() == 4 ? int(extents[2] + extents[3]) : 0;
    // With NorthWest gravity the position is the frame's top-left corner; the size is the client's.
    sendToRoot(window, "_NET_MOVERESIZE_WINDOW",
               {kMoveResizeFlags, quint32(target.x()), quint32(target.y()), quint32(std::max(1, target.width() - dw)),
                quint32(std::max(1, target.height() - dh))});
    c->flush();
}

QList<MoverMonitor> X11WindowMover::monitors() {
    QList<MoverMonitor> out;
    X11Connection* c = x();
    if (!c) return out;
    xcb_connection_t* conn = c->raw();
    const QSize rootSize(c->screen()->width_in_pixels, c->screen()->height_in_pixels);
    QList<QRect> frames;
    // Two round trips whatever the number of windows: the monitors with the client list, then
    // every client's struts together.
    const xcb_randr_get_monitors_cookie_t monitorsAsked = xcb_randr_get_monitors(conn, c->root(), 1);
    const std::vector<xcb_window_t> clients =
        c->windowList(c->root(), "_NET_CLIENT_LIST").value_or(std::vector<xcb_window_t>{});
    XcbPtr<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(conn, monitorsAsked, nullptr));
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
            const QRect r(it.data->x, it.data->y, it.data->width, it.data->height);
            // A monitor without area could hold no window.
            if (r.isEmpty()) continue;
            if (it.data->primary) frames.prepend(r);
            else frames.append(r);
        }
    }
    // Without RandR, or when it lists nothing usable, the whole root serves as one monitor.
    if (frames.isEmpty()) frames.append(QRect(QPoint(0, 0), rootSize));

    // Two entries per client, the partial strut at the even index and the plain one after it; the
    // loop over the answers relies on this layout.
    std::vector<std::pair<xcb_window_t, std::string_view>> strutsAsked;
    strutsAsked.reserve(clients.size() * 2);
    for (const xcb_window_t w : clients) {
        strutsAsked.emplace_back(w, "_NET_WM_STRUT_PARTIAL");
        strutsAsked.emplace_back(w, "_NET_WM_STRUT");
    }
    const std::vector<std::optional<std::vector<uint32_t>>> struts = c->cardinalsOfEach(strutsAsked);
    QList<x11::StrutBand> bands;
    for (std::size_t i = 0; i + 1 < struts.size(); i += 2) {
        std::optional<std::vector<uint32_t>> strut = struts[i];
        // The partial form wins when it is complete, since it tells which stretch of the edge is
        // taken.
        if (!strut || strut->size() < 12) strut = struts[i + 1];
        if (strut) bands += x11::strutBands(*strut, rootSize);
    }
    // Every band is offered to each monitor; visibleFrameOf() ignores those that do not touch it.
    for (const QRect& frame : frames) out.append({frame, x11::visibleFrameOf(frame, bands)});
    return out;
}

void X11WindowMover::bell() {
    X11Connection* c = x();
    if (!c) return;
    // 0 rings at the keyboard's base volume.
    xcb_bell(c->raw(), 0);
    c->flush();
}

} // namespace tocka
