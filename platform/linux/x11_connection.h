#pragma once
// A private connection to the X server, shared by the Linux implementations of the ports.
// Each thread that talks to the server (a tap thread, the main thread's watchers) opens its
// own. A connection is used by one thread at a time; the atom cache is guarded anyway.
//
// Every reply is checked: a request that fails (a window that vanished, a broken connection)
// gives no value rather than a wrong one.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include "platform/ports/availability.h"

namespace tocka {

// Owns what xcb hands out with malloc (replies, events) and frees it.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, XcbFree>;

class X11Connection {
public:
    struct OpenResult {
        std::unique_ptr<X11Connection> connection; // set on success
        QString error;                             // ready message otherwise
    };
    // Opens a connection to `displayName`, or to $DISPLAY when empty.
    static OpenResult open(const QString& displayName = {});

    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* raw() const { return conn_; }
    xcb_window_t root() const { return root_; }
    xcb_screen_t* screen() const { return screen_; }
    // The connection's file descriptor, for a thread that polls it.
    int fileDescriptor() const;
    // The server closed the connection or a protocol error broke it; nothing works any more.
    bool broken() const;
    void flush() const;
    // Waits until the server has handled every request sent so far; every event it queued for
    // this connection before then is read into the connection's event queue.
    void roundTrip() const;

    // XInput 2.2, needed by the mouse tap. This announces version 2.2 to the server for this
    // connection (once; the answer is kept), so ask here rather than querying the version
    // yourself: the server rejects a second, different announcement.
    Availability xinput22() const;
    // XInput 2.0, announced as such: the server then sends this connection no raw events of a
    // device another client has grabbed (the key tap relies on that). A connection announces
    // one version only; asking for the other one afterwards answers no.
    Availability xinput20() const;
    // The major opcode of XInput, for telling its generic events apart; 0 when absent. Announces
    // 2.2 when the connection has announced nothing yet.
    uint8_t xinputOpcode() const;
    // XTEST, needed to post key events.
    Availability xtest() const;

    // The atom of `name`, interned once and cached. XCB_ATOM_NONE when the server failed.
    xcb_atom_t atom(std::string_view name);
    // Interns several atoms with one round trip, filling the cache.
    void internAtoms(const std::vector<std::string_view>& names);

    // Properties of a window, by property name. None when the window or property is missing,
    // the property has another type or format, or the request failed.
    std::optional<std::vector<uint32_t>> cardinals(xcb_window_t window, std::string_view property);
    std::optional<uint32_t> cardinal(xcb_window_t window, std::string_view property);
    std::optional<xcb_window_t> windowProperty(xcb_window_t window, std::string_view property);
    std::optional<std::vector<xcb_window_t>> windowList(xcb_window_t window, std::string_view property);
    std::optional<std::vector<xcb_atom_t>> atomList(xcb_window_t window, std::string_view property);
    // CARDINAL properties of several windows, (window, property name) each, asked for together
    // and answered in one round trip; the answers in the same order, each as `cardinals` gives it.
    std::vector<std::optional<std::vector<uint32_t>>> cardinalsOfEach(
        const std::vector<std::pair<xcb_window_t, std::string_view>>& requests);
    // A list of texts (WM_CLASS: instance, then class) of type UTF8_STRING or STRING (Latin-1).
    std::optional<QStringList> stringList(xcb_window_t window, std::string_view property);
    // The first text of such a list.
    std::optional<QString> string(xcb_window_t window, std::string_view property);

    // Waits for a checked request's outcome: none when it succeeded, else the X error code
    // (for example 10, BadAccess, for a key another client already grabbed).
    std::optional<uint8_t> errorOf(xcb_void_cookie_t cookie) const;

private:
    X11Connection(xcb_connection_t* conn, int screenNumber);

    struct RawProperty {
        xcb_atom_t type = XCB_ATOM_NONE;
        uint8_t format = 0;
        std::string bytes;
    };
    std::optional<RawProperty> readProperty(xcb_window_t window, std::string_view property);
    std::optional<std::vector<uint32_t>> read32(xcb_window_t window, std::string_view property,
                                                xcb_atom_t expectedType);

    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    Availability xinput(uint16_t minor) const;

    mutable std::once_flag xinputOnce_;
    mutable Availability xinput_;
    mutable uint16_t xinputMinor_ = 0; // the minor version announced
    mutable uint8_t xinputOpcode_ = 0;
    std::mutex atomLock_;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
};

// Pure helpers of the property decoding, exposed for tests.
namespace x11 {
// Splits a NUL-separated list of texts; one trailing NUL ends the list rather than adding an
// empty last entry. Latin-1 when `latin1`, else UTF-8.
QStringList splitTextList(std::string_view bytes, bool latin1);
// The message for a failed connection, from xcb_connection_has_error's code.
QString connectionErrorText(int code, const QString& displayName);
} // namespace x11

} // namespace tocka
