/*
 * Wraps one xcb connection: it opens the display, finds out which extensions the server has,
 * interns atoms and reads window properties. A property name first becomes an atom through the
 * cache, then a chunked read collects the raw bytes with their type and format, and the typed
 * readers check those two before they decode. Requests that belong together are sent first and
 * awaited afterwards, so a batch costs one wait instead of one per request. The XInput version is
 * settled once per connection, and the first caller decides which one.
 */
#include "platform/linux/x11_connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/xinput.h>
#include <xcb/xtest.h>

namespace tocka {

namespace {

// Properties are read in pieces of this many 32-bit units (256 KiB), up to kMaxPropertyUnits.
constexpr uint32_t kPropertyChunkUnits = 1u << 16;
constexpr uint32_t kMaxPropertyUnits = 1u << 22; // 16 MiB; nothing we read is near that

} // namespace

namespace x11 {

// Empty input gives an empty list, while a single NUL gives one empty text. "a\0b\0" loses its
// last NUL and splits into "a" and "b"; "a\0\0" loses one NUL too and gives "a" and an empty text.
QStringList splitTextList(std::string_view bytes, bool latin1) {
    QStringList out;
    if (bytes.empty()) return out;
    if (bytes.back() == '\0') bytes.remove_suffix(1);
    size_t start = 0;
    while (true) {
        const size_t end = bytes.find('\0', start);
        const std::string_view piece = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        out.append(latin1 ? QString::fromLatin1(piece.data(), static_cast<qsizetype>(piece.size()))
                          : QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
        if (end == std::string_view::npos) break;
        // After a NUL at the very end, start equals the size; substr accepts that and gives the
        // empty last entry.
        start = end + 1;
    }
    return out;
}

QString connectionErrorText(int code, const QString& displayName) {
    // An empty name means that neither the caller nor the environment named a display, since
    // open() has already put $DISPLAY in its place.
    const QString display = displayName.isEmpty() ? QStringLiteral("(DISPLAY is not set)")
                                                  : QStringLiteral("\"%1\"").arg(displayName);
    switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("No usable X display %1").arg(display);
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("The X display %1 has no such screen").arg(display);
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return QStringLiteral("Out of memory while connecting to the X display %1").arg(display);
    default:
        return QStringLiteral("Cannot connect to the X display %1").arg(display);
    }
}

} // namespace x11

X11Connection::OpenResult X11Connection::open(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    // Only for the error text: xcb resolves an empty name itself, but the message should show
    // which display was tried.
    const QString shownName = displayName.isEmpty() ? QString::fromLocal8Bit(qgetenv("DISPLAY")) : displayName;
    int screenNumber = 0;
    // A null name makes xcb read $DISPLAY. The screen number comes from the end of the name:
    // ":0.1" gives 1, and ":0" gives 0.
    xcb_connection_t* conn = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error code is the test and not a
    // null pointer.
    if (const int code = xcb_connection_has_error(conn)) {
        xcb_disconnect(conn); // also required for a failed connection
        return {nullptr, x11::connectionErrorText(code, shownName)};
    }
    // From here the object owns the connection, so the return below for a missing screen
    // disconnects through the destructor. The constructor is private, which rules out make_unique.
    std::unique_ptr<X11Connection> c(new X11Connection(conn, screenNumber));
    if (!c->screen_) return {nullptr, x11::connectionErrorText(XCB_CONN_CLOSED_INVALID_SCREEN, shownName)};
    return {std::move(c), {}};
}

X11Connection::X11Connection(xcb_connection_t* conn, int screenNumber) : conn_(conn) {
    // Walks the server's screens up to the requested number. If there are fewer, screen_ stays
    // null and open() reports it. The screen data belongs to the connection and is valid only as
    // long as that is open.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            screen_ = it.data;
            root_ = it.data->root;
            break;
        }
    }
}

X11Connection::~X11Connection() { xcb_disconnect(conn_); }

int X11Connection::fileDescriptor() const { return xcb_get_file_descriptor(conn_); }

bool X11Connection::broken() const { return xcb_connection_has_error(conn_) != 0; }

void X11Connection::flush() const { xcb_flush(conn_); }

void X11Connection::roundTrip() const {
    // The server handles a connection's requests in order, so the reply to this small one proves
    // that the earlier ones are done. Its content does not matter, and free accepts the null of a
    // failed request.
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

Availability X11Connection::xinput22() const { return xinput(2); }

Availability X11Connection::xinput20() const { return xinput(0); }

Availability X11Connection::xinput(uint16_t minor) const {
    // Asked once per connection: the server remembers the version a client announced and
    // answers a second, different announcement with an error.
    std::call_once(xinputOnce_, [this, minor] {
        // Noted before anything can fail, so even an unsuccessful first attempt ties the
        // connection to this minor version.
        xinputMinor_ = minor;
        // This data is cached by xcb and belongs to it; it must not be freed.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_input_id);
        if (!ext || !ext->present) {
            xinput_ = Availability::no(QStringLiteral("The X server does not offer the XInput extension."));
            return;
        }
        XcbPtr<xcb_input_xi_query_version_reply_t> reply(
            xcb_input_xi_query_version_reply(conn_, xcb_input_xi_query_version(conn_, 2, minor), nullptr));
        if (!reply) {
            xinput_ = Availability::no(QStringLiteral("The X server does not answer about XInput 2."));
            return;
        }
        // With minor 2, an answer of 2.0 is refused because 0 < 2; with minor 0 the same answer is
        // enough.
        if (reply->major_version < 2 || (reply->major_version == 2 && reply->minor_version < minor)) {
            xinput_ = Availability::no(QStringLiteral("The X server offers XInput %1.%2; XInput 2.%3 is needed.")
                                           .arg(reply->major_version)
                                           .arg(reply->minor_version)
                                           .arg(minor));
            return;
        }
        // Set on the success path only, so the opcode stays 0 after each of the failures above.
        xinputOpcode_ = ext->major_opcode;
        xinput_ = Availability::yes();
    });
    // The first caller's version stands: after xinput20(), xinput22() ends here with a no,
    // whatever the server could do. call_once makes the members written above visible to each
    // thread that gets past it, so no lock is needed to read them.
    if (xinputMinor_ != minor)
        return Availability::no(QStringLiteral("This X connection already uses XInput 2.%1.").arg(xinputMinor_));
    return xinput_;
}

uint8_t X11Connection::xinputOpcode() const {
    xinput(2); // announces 2.2 unless the connection announced a version already
    return xinputOpcode_;
}

// Nothing is kept here, so each call with the extension present costs a round trip. Any version in
// the reply will do.
Availability X11Connection::xtest() const {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_test_id);
    if (!ext || !ext->present) return Availability::no(QStringLiteral("The X server does not offer the XTEST extension."));
    XcbPtr<xcb_test_get_version_reply_t> reply(
        xcb_test_get_version_reply(conn_, xcb_test_get_version(conn_, 2, 2), nullptr));
    if (!reply) return Availability::no(QStringLiteral("The X server does not answer about XTEST."));
    return Availability::yes();
}

xcb_atom_t X11Connection::atom(std::string_view name) {
    {
        // The lock has to end with this block, because internAtoms() takes the same mutex and it
        // is not recursive.
        std::lock_guard guard(atomLock_);
        if (auto it = atoms_.find(std::string(name)); it != atoms_.end()) return it->second;
    }
    internAtoms({name});
    std::lock_guard guard(atomLock_);
    // Still missing after interning means that the request failed, which the caller sees as
    // XCB_ATOM_NONE.
    auto it = atoms_.find(std::string(name));
    return it == atoms_.end() ? xcb_atom_t{XCB_ATOM_NONE} : it->second;
}

// Sends a request for each name not yet cached, then collects the replies, so the whole list waits
// about as long as one name. A name given twice is asked twice, and the second emplace changes
// nothing.
void X11Connection::internAtoms(const std::vector<std::string_view>& names) {
    std::vector<std::pair<std::string_view, xcb_intern_atom_cookie_t>> pending;
    {
        std::lock_guard guard(atomLock_);
        // The 0 in the request has the server create an unknown atom, so a property that nobody
        // has set yet can still be recognised later.
        for (std::string_view n : names)
            if (!atoms_.count(std::string(n)))
                pending.emplace_back(n, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(n.size()), n.data()));
    }
    for (const auto& [n, cookie] : pending) {
        xcb_generic_error_t* error = nullptr;
        XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookie, &error));
        std::free(error);
        // A failed request is not cached: the next call asks again.
        if (!reply || reply->atom == XCB_ATOM_NONE) continue;
        // Locked for each entry rather than around the loop, so no thread holds the mutex while it
        // waits for the server.
        std::lock_guard guard(atomLock_);
        atoms_.emplace(std::string(n), reply->atom);
    }
}

// Reads a property of any type, chunk by chunk, and leaves the judgement of type and format to the
// callers. 300000 bytes take two requests: the first brings 262144 bytes and reports 37856 left,
// the second starts at unit 65536. A property that exists but is empty gives a value with no
// bytes, not none.
std::optional<X11Connection::RawProperty> X11Connection::readProperty(xcb_window_t window, std::string_view property) {
    const xcb_atom_t prop = atom(property);
    if (prop == XCB_ATOM_NONE || window == XCB_WINDOW_NONE) return std::nullopt;
    RawProperty out;
    uint32_t offset = 0; // in 32-bit units
    while (true) {
        xcb_get_property_cookie_t cookie =
            xcb_get_property(conn_, 0, window, prop, XCB_GET_PROPERTY_TYPE_ANY, offset, kPropertyChunkUnits);
        xcb_generic_error_t* error = nullptr;
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn_, cookie, &error));
        // The error belongs to the caller and has to be freed. Parts read so far are dropped
        // rather than returned as a short value.
        if (error) {
            std::free(error); // BadWindow: the window went away meanwhile
            return std::nullopt;
        }
        if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt; // no such property
        if (offset == 0) {
            out.type = reply->type;
            out.format = reply->format;
        } else if (reply->type != out.type || reply->format != out.format) {
            return std::nullopt; // replaced while we read it
        }
        const int length = xcb_get_property_value_length(reply.get());
        if (length > 0)
            out.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<size_t>(length));
        if (reply->bytes_after == 0) break;
        offset += kPropertyChunkUnits;
        // After 64 chunks the offset reaches the limit. Exactly 16 MiB still passes, since the
        // loop ends above when nothing is left.
        if (offset >= kMaxPropertyUnits) return std::nullopt;
    }
    return out;
}

std::optional<std::vector<uint32_t>> X11Connection::read32(xcb_window_t window, std::string_view property,
                                                           xcb_atom_t expectedType) {
    auto raw = readProperty(window, property);
    // A wrong type or format counts as no answer, so text or atoms are never taken for numbers.
    // Format 32 means four bytes for each value: 12 bytes give three.
    if (!raw || raw->type != expectedType || raw->format != 32 || raw->bytes.size() % 4 != 0) return std::nullopt;
    std::vector<uint32_t> values(raw->bytes.size() / 4);
    // An empty property (a window with no struts) has no bytes: memcpy must not see its null.
    if (!values.empty()) std::memcpy(values.data(), raw->bytes.data(), raw->bytes.size());
    return values;
}

std::optional<std::vector<uint32_t>> X11Connection::cardinals(xcb_window_t window, std::string_view property) {
    return read32(window, property, XCB_ATOM_CARDINAL);
}

std::vector<std::optional<std::vector<uint32_t>>> X11Connection::cardinalsOfEach(
    const std::vector<std::pair<xcb_window_t, std::string_view>>& requests) {
    std::vector<std::optional<xcb_get_property_cookie_t>> cookies;
    cookies.reserve(requests.size());
    for (const auto& [window, property] : requests) {
        // A name not yet in the cache costs a round trip of its own here, so intern the names
        // beforehand to keep the batch to one.
        const xcb_atom_t prop = atom(property);
        // An empty slot keeps the cookies in step with the requests; its answer stays none.
        if (prop == XCB_ATOM_NONE || window == XCB_WINDOW_NONE) cookies.emplace_back();
        else cookies.emplace_back(xcb_get_property(conn_, 0, window, prop, XCB_ATOM_CARDINAL, 0, kPropertyChunkUnits));
    }
    std::vector<std::optional<std::vector<uint32_t>>> out(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!cookies[i]) continue;
        xcb_generic_error_t* error = nullptr;
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn_, *cookies[i], &error));
        if (error) {
            std::free(error); // BadWindow: the window went away meanwhile
            continue;
        }
        // When the property has another type, the server sends that type and no data, so the check
        // has to come before the length is used.
        if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) continue;
        if (reply->bytes_after != 0) { // longer than one chunk: read whole, as cardinals() does
            out[i] = cardinals(requests[i].first, requests[i].second);
            continue;
        }
        const int length = xcb_get_property_value_length(reply.get());
        std::vector<uint32_t> values(static_cast<std::size_t>(std::max(0, length)) / 4);
        if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(reply.get()), values.size() * 4);
        out[i] = std::move(values);
    }
    return out;
}

std::optional<uint32_t> X11Connection::cardinal(xcb_window_t window, std::string_view property) {
    auto values = cardinals(window, property);
    // An empty property counts as none here, although cardinals() gives an empty list for it.
    if (!values || values->empty()) return std::nullopt;
    return values->front();
}

std::optional<std::vector<xcb_window_t>> X11Connection::windowList(xcb_window_t window, std::string_view property) {
    // Window and atom numbers are both uint32_t in xcb, so the values need no conversion here or
    // in atomList().
    return read32(window, property, XCB_ATOM_WINDOW);
}

std::optional<std::vector<xcb_atom_t>> X11Connection::atomList(xcb_window_t window, std::string_view property) {
    return read32(window, property, XCB_ATOM_ATOM);
}

std::optional<xcb_window_t> X11Connection::windowProperty(xcb_window_t window, std::string_view property) {
    auto values = windowList(window, property);
    // Window 0 means none, as when _NET_ACTIVE_WINDOW says that no window is active.
    if (!values || values->empty() || values->front() == XCB_WINDOW_NONE) return std::nullopt;
    return values->front();
}

std::optional<QStringList> X11Connection::stringList(xcb_window_t window, std::string_view property) {
    auto raw = readProperty(window, property);
    if (!raw || raw->format != 8) return std::nullopt;
    // STRING is a predefined atom with a fixed number, but UTF8_STRING has to be interned and may
    // come back as none.
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (raw->type == XCB_ATOM_STRING) return x11::splitTextList(raw->bytes, true);
    if (utf8 != XCB_ATOM_NONE && raw->type == utf8) return x11::splitTextList(raw->bytes, false);
    return std::nullopt;
}

std::optional<QString> X11Connection::string(xcb_window_t window, std::string_view property) {
    auto list = stringList(window, property);
    if (!list || list->isEmpty()) return std::nullopt;
    return list->front();
}

std::optional<uint8_t> X11Connection::errorOf(xcb_void_cookie_t cookie) const {
    // The cookie must come from a _checked request; errors of unchecked ones arrive in the event
    // queue instead. The call blocks until the outcome is known.
    XcbPtr<xcb_generic_error_t> error(xcb_request_check(conn_, cookie));
    if (!error) return std::nullopt;
    return error->error_code;
}

} // namespace tocka
