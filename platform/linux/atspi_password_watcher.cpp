#include "platform/linux/atspi_password_watcher.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <dbus/dbus.h>
#include <glib.h>

#include <atspi/atspi-constants.h>
#include <atspi/atspi-gmain.h>

// libatspi's own client side (atspi_init and its object cache) is not used: it hooks its bus
// connections, and the direct connections it opens to applications, to GLib's default main
// context, which Qt's main thread runs. Only its main-loop glue, which takes the context to use,
// and its constants are; the few messages the watcher needs are plain libdbus.

namespace tocka {

namespace {

// Where the session bus names the accessibility bus.
constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kBusInterface = "org.a11y.Bus";
// The registry on the accessibility bus, through which listeners ask applications for events.
constexpr const char* kRegistryName = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr const char* kRegistryInterface = "org.a11y.atspi.Registry";
constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* kObjectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* kWindowEvents = "org.a11y.atspi.Event.Window";
constexpr const char* kFocusEvents = "org.a11y.atspi.Event.Focus";

// Applications only send the events some listener registered for.
constexpr const char* kEvents[] = {
    "object:state-changed:focused",
    "object:state-changed:defunct",
    "window:activate",
    "focus:",
};
// And the bus only passes on the signals a connection asked for.
constexpr const char* kMatchRules[] = {
    "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'",
    "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='defunct'",
    "type='signal',interface='org.a11y.atspi.Event.Window',member='Activate'",
    "type='signal',interface='org.a11y.atspi.Event.Focus',member='Focus'",
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged'",
};

// A bus connection starts with Hello; the daemon answers at once unless it is stuck.
constexpr int kHelloTimeoutMs = 10000;

std::string envValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The session bus, as libdbus would find it: $DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus when there is one (no autolaunching). Empty when there is none.
std::string sessionBusAddress() {
    std::string address = envValue("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) return address;
    const std::string runtime = envValue("XDG_RUNTIME_DIR");
    if (runtime.empty()) return {};
    const std::string socket = runtime + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (!escaped) return {};
    address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

bool isReturn(DBusMessage* reply) {
    return reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

// One started watcher's work, on its thread: the bus connections, the calls in flight and what
// has the focus. Everything here runs on that thread.
class Session {
public:
    Session(GMainContext* context, std::atomic<bool>& passwordFocused)
        : context_(context), passwordFocused_(passwordFocused) {}
    ~Session() {
        cancelTimer();
        dropAccessibilityBus();
        dropSessionBus();
        passwordFocused_.store(false, std::memory_order_release);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void connect();

private:
    using ReplyHandler = std::function<void(DBusMessage* reply)>;
    struct Call {
        Session* session;
        ReplyHandler onReply;
    };

    DBusConnection* openBus(const std::string& address);
    void closeBus(DBusConnection*& connection);
    void dropSessionBus() { closeBus(sessionBus_); }
    void dropAccessibilityBus();
    void askForAccessibilityBus();
    void openAccessibilityBus(const std::string& address);
    void registerEvents();
    void failed(bool sessionBusToo = false);
    void schedule(int ms, std::function<void()> work);
    void cancelTimer();

    // Sends `message` (taken) and hands the reply, or the error standing for it, to `onReply`,
    // unless the connection is dropped first. False when it could not be sent.
    bool call(DBusConnection* connection, DBusMessage* message, int timeoutMs, ReplyHandler onReply);
    static void callDone(DBusPendingCall* pending, void* data);

    static DBusHandlerResult filter(DBusConnection* connection, DBusMessage* message, void* data);
    void handleSignal(DBusMessage* message);
    void focusGained(const std::string& app, const std::string& path);
    void focusLost(const std::string& app, const std::string& path);
    void clear();

    GMainContext* const context_;
    std::atomic<bool>& passwordFocused_;
    DBusConnection* sessionBus_ = nullptr;
    DBusConnection* accessibilityBus_ = nullptr;
    bool listening_ = false; // the accessibility bus is up and its events count
    bool registryLost_ = false;
    bool dropSessionBusToo_ = false;
    GSource* timer_ = nullptr;
    std::map<DBusPendingCall*, DBusConnection*> calls_;

    // The focused password object (bus name of its application, object path); empty when none.
    std::string focusApp_;
    std::string focusPath_;
    // The object whose role is being asked: the latest one that gained the focus. A role answer
    // counts only while `asked_` is still the number it was asked under.
    uint64_t asked_ = 0;
    std::string askedApp_;
    std::string askedPath_;
};

void Session::schedule(int ms, std::function<void()> work) {
    cancelTimer();
    timer_ = ms > 0 ? g_timeout_source_new(static_cast<guint>(ms)) : g_idle_source_new();
    struct Work {
        Session* session;
        std::function<void()> run;
    };
    g_source_set_callback(
        timer_,
        [](gpointer data) -> gboolean {
            auto* work = static_cast<Work*>(data);
            Session* session = work->session;
            std::function<void()> run = std::move(work->run);
            // The source ends with this call; `work` goes with it.
            g_source_unref(session->timer_);
            session->timer_ = nullptr;
            run();
            return G_SOURCE_REMOVE;
        },
        new Work{this, std::move(work)}, [](gpointer data) { delete static_cast<Work*>(data); });
    g_source_attach(timer_, context_);
}

void Session::cancelTimer() {
    if (!timer_) return;
    g_source_destroy(timer_);
    g_source_unref(timer_);
    timer_ = nullptr;
}

DBusConnection* Session::openBus(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!connection) return nullptr;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    atspi_dbus_connection_setup_with_g_main(connection, context_);
    dbus_connection_add_filter(connection, &Session::filter, this, nullptr);
    // Registering with the bus is the first message; what follows may be sent without waiting.
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    auto onReply = [this, connection](DBusMessage* reply) {
        const char* name = nullptr;
        if (isReturn(reply) && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
            dbus_bus_set_unique_name(connection, name);
        else
            failed(connection == sessionBus_);
    };
    if (!hello || !call(connection, hello, kHelloTimeoutMs, std::move(onReply))) closeBus(connection);
    return connection;
}

void Session::closeBus(DBusConnection*& connection) {
    if (!connection) return;
    for (auto it = calls_.begin(); it != calls_.end();) {
        if (it->second != connection) {
            ++it;
            continue;
        }
        dbus_pending_call_cancel(it->first);
        dbus_pending_call_unref(it->first);
        it = calls_.erase(it);
    }
    dbus_connection_remove_filter(connection, &Session::filter, this);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
}

void Session::dropAccessibilityBus() {
    listening_ = false;
    clear();
    ++asked_;
    closeBus(accessibilityBus_);
}

void Session::connect() {
    if (const std::string direct = envValue("AT_SPI_BUS_ADDRESS"); !direct.empty()) {
        openAccessibilityBus(direct);
        return;
    }
    if (sessionBus_ && !dbus_connection_get_is_connected(sessionBus_)) dropSessionBus();
    if (!sessionBus_) {
        const std::string address = sessionBusAddress();
        if (!address.empty()) sessionBus_ = openBus(address);
        if (!sessionBus_) {
            failed();
            return;
        }
    }
    askForAccessibilityBus();
}

void Session::askForAccessibilityBus() {
    auto onReply = [this](DBusMessage* reply) {
        const char* address = nullptr;
        if (isReturn(reply) && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) &&
            *address)
            openAccessibilityBus(address);
        else
            failed();
    };
    DBusMessage* message = dbus_message_new_method_call(kBusName, kBusPath, kBusInterface, "GetAddress");
    if (!message || !call(sessionBus_, message, AtspiPasswordWatcher::kAddressTimeoutMs, std::move(onReply))) failed();
}

void Session::openAccessibilityBus(const std::string& address) {
    dropAccessibilityBus();
    accessibilityBus_ = openBus(address);
    if (!accessibilityBus_) {
        failed();
        return;
    }
    // Without an error to fill in, these are sent without waiting for the bus to confirm.
    for (const char* rule : kMatchRules) dbus_bus_add_match(accessibilityBus_, rule, nullptr);
    registerEvents();
    registryLost_ = false;
    listening_ = true;
}

void Session::registerEvents() {
    for (const char* event : kEvents) {
        DBusMessage* message =
            dbus_message_new_method_call(kRegistryName, kRegistryPath, kRegistryInterface, "RegisterEvent");
        if (!message) continue;
        dbus_message_append_args(message, DBUS_TYPE_STRING, &event, DBUS_TYPE_INVALID);
        dbus_message_set_no_reply(message, TRUE);
        dbus_connection_send(accessibilityBus_, message, nullptr);
        dbus_message_unref(message);
    }
}

// Something on the way to the accessibility bus failed, or a bus went away: nothing counts any
// more, the connections go (outside the D-Bus callback this may run in) and a new attempt
// follows after kRetryMs. The session bus connection is kept for that attempt unless it is the
// one that failed.
void Session::failed(bool sessionBusToo) {
    listening_ = false;
    dropSessionBusToo_ = dropSessionBusToo_ || sessionBusToo;
    schedule(0, [this] {
        dropAccessibilityBus();
        if (dropSessionBusToo_ || (sessionBus_ && !dbus_connection_get_is_connected(sessionBus_))) dropSessionBus();
        dropSessionBusToo_ = false;
        schedule(AtspiPasswordWatcher::kRetryMs, [this] { connect(); });
    });
}

bool Session::call(DBusConnection* connection, DBusMessage* message, int timeoutMs, ReplyHandler onReply) {
    DBusPendingCall* pending = nullptr;
    const bool sent = dbus_connection_send_with_reply(connection, message, &pending, timeoutMs);
    dbus_message_unref(message);
    if (!sent || !pending) return false; // a connection that is already closed gives no pending call
    // Replies are only handled on this thread, so none can arrive before the handler is set.
    auto* call = new Call{this, std::move(onReply)};
    auto freeCall = [](void* data) { delete static_cast<Call*>(data); };
    if (!dbus_pending_call_set_notify(pending, &Session::callDone, call, freeCall)) {
        delete call;
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        return false;
    }
    calls_.emplace(pending, connection);
    return true;
}

void Session::callDone(DBusPendingCall* pending, void* data) {
    auto* call = static_cast<Call*>(data);
    Session* session = call->session;
    ReplyHandler onReply = std::move(call->onReply);
    session->calls_.erase(pending);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending); // may end `call`
    onReply(reply);
    if (reply) dbus_message_unref(reply);
}

DBusHandlerResult Session::filter(DBusConnection* connection, DBusMessage* message, void* data) {
    auto* session = static_cast<Session*>(data);
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        session->failed(connection == session->sessionBus_);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (connection == session->accessibilityBus_ && session->listening_ &&
        dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL)
        session->handleSignal(message);
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void Session::handleSignal(DBusMessage* message) {
    const char* senderName = dbus_message_get_sender(message);
    const char* pathName = dbus_message_get_path(message);
    if (!senderName || !pathName) return;
    const std::string sender = senderName;
    const std::string path = pathName;

    if (dbus_message_is_signal(message, kObjectEvents, "StateChanged")) {
        const char* state = nullptr;
        dbus_int32_t on = 0;
        dbus_int32_t detail2 = 0;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &state, DBUS_TYPE_INT32, &on, DBUS_TYPE_INT32,
                                   &detail2, DBUS_TYPE_INVALID))
            return;
        if (std::strcmp(state, "focused") == 0) {
            if (on) focusGained(sender, path);
            else focusLost(sender, path);
        } else if (std::strcmp(state, "defunct") == 0 && on) {
            focusLost(sender, path);
        }
    } else if (dbus_message_is_signal(message, kFocusEvents, "Focus")) {
        focusGained(sender, path);
    } else if (dbus_message_is_signal(message, kWindowEvents, "Activate")) {
        // The keyboard went to another application's window.
        if (!focusApp_.empty() && focusApp_ != sender) clear();
        if (!askedApp_.empty() && askedApp_ != sender) ++asked_;
    } else if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                   DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
            return;
        if (std::strcmp(name, kRegistryName) == 0) {
            // A registry that starts over knows nothing of the events registered with the one
            // before. (The first one may only start because of that registration.)
            if (*newOwner == '\0') registryLost_ = true;
            else if (registryLost_) {
                registryLost_ = false;
                registerEvents();
            }
        } else if (*newOwner == '\0') {
            // An application left the bus (its connection's unique name lost its owner).
            if (name == focusApp_) clear();
            if (name == askedApp_) ++asked_;
        }
    }
}

void Session::focusGained(const std::string& app, const std::string& path) {
    const uint64_t asked = ++asked_;
    askedApp_ = app;
    askedPath_ = path;
    auto onReply = [this, asked, app, path](DBusMessage* reply) {
        if (asked != asked_) return; // overtaken by later events
        askedApp_.clear();
        askedPath_.clear();
        dbus_uint32_t role = ATSPI_ROLE_INVALID;
        if (isReturn(reply) && dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID) &&
            role == ATSPI_ROLE_PASSWORD_TEXT) {
            focusApp_ = app;
            focusPath_ = path;
            passwordFocused_.store(true, std::memory_order_release);
        } else {
            clear();
        }
    };
    DBusMessage* message = dbus_message_new_method_call(app.c_str(), path.c_str(), kAccessibleInterface, "GetRole");
    const bool asking =
        message && call(accessibilityBus_, message, AtspiPasswordWatcher::kRoleTimeoutMs, std::move(onReply));
    // The focus moved to an object that cannot be asked: whatever had it before lost it.
    if (!asking) clear();
}

void Session::focusLost(const std::string& app, const std::string& path) {
    if (app == focusApp_ && path == focusPath_) clear();
    if (app == askedApp_ && path == askedPath_) ++asked_;
}

void Session::clear() {
    focusApp_.clear();
    focusPath_.clear();
    passwordFocused_.store(false, std::memory_order_release);
}

} // namespace

struct AtspiPasswordWatcher::Run {
    GMainContext* context = g_main_context_new();
    std::atomic<bool> stopping{false};
    ~Run() { g_main_context_unref(context); }
};

AtspiPasswordWatcher::AtspiPasswordWatcher() = default;

AtspiPasswordWatcher::~AtspiPasswordWatcher() { stop(); }

void AtspiPasswordWatcher::start() {
    std::lock_guard guard(lock_);
    if (run_) return;
    run_ = std::make_unique<Run>();
    thread_ = std::thread([run = run_.get(), &focused = passwordFocused_] {
        g_main_context_push_thread_default(run->context);
        {
            Session session(run->context, focused);
            session.connect();
            while (!run->stopping.load(std::memory_order_acquire)) g_main_context_iteration(run->context, TRUE);
        }
        g_main_context_pop_thread_default(run->context);
    });
    pthread_setname_np(thread_.native_handle(), "tocka-atspi");
}

void AtspiPasswordWatcher::stop() {
    std::lock_guard guard(lock_);
    if (!run_) return;
    run_->stopping.store(true, std::memory_order_release);
    g_main_context_wakeup(run_->context);
    thread_.join();
    run_.reset();
    passwordFocused_.store(false, std::memory_order_release);
}

} // namespace tocka
