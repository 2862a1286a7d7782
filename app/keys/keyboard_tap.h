#pragma once
// The one shared listener for key presses. Keyboard sounds and the text expander each register a
// named handler (their tool id) instead of each watching the keyboard; the key port runs, with
// its connection and thread, only while at least one handler is registered. Besides key presses
// it reports left and right button presses as `click`, so that a consumer can notice the user
// clicked away. The tap only listens: it never changes, delays or swallows a key.
//
// Two rules protect the user: while a password field has the keyboard focus or another client
// holds the keyboard (secure input) the tap reports nothing at all, clicks included; and the
// keys tocka posts itself never reach a handler (the key port drops them).
//
// Privacy: an event lives only for the handler calls; the tap keeps no text, key code or time
// of a key, and logs none.
//
// Threads. addHandler/removeHandler may be called from any thread (handlers call them from the
// tap's thread); starting and stopping the port happens on the thread the tap lives on (the main
// thread), queued there when asked from another one. Handlers are called on the port's thread,
// one after another, and must return quickly without waiting for the main thread. Each event
// reads the current handler set under a short lock as an immutable shared snapshot (no copy, no
// allocation); handlers added or removed meanwhile take effect from the next event.
//
// While the port cannot start (no X server, no XInput), the tap retries every 3 s as long as a
// handler is registered, and gives up when none is left.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/foundation/locked.h"
#include "platform/ports/key_events.h"

namespace tocka {

class KeyboardTap : public QObject {
    Q_OBJECT
public:
    // Modifier bits of `Event::flags`, in the stored event-flag layout: Shift bit 17, Control
    // bit 18, Option bit 19, Command bit 20. On Linux: Shift, Ctrl, Alt, Super.
    static constexpr std::uint64_t kFlagShift = std::uint64_t{1} << 17;
    static constexpr std::uint64_t kFlagControl = std::uint64_t{1} << 18;
    static constexpr std::uint64_t kFlagOption = std::uint64_t{1} << 19;
    static constexpr std::uint64_t kFlagCommand = std::uint64_t{1} << 20;

    // The spacing of the retries while the port cannot start.
    static constexpr int kRetryIntervalMs = 3000;

    struct Event {
        enum class Kind { key, click };

        Kind kind = Kind::key;
        // key only: the Mac key code of the key in the same place (kVK_ANSI_A = 0, Return = 36);
        // -1 for a key the table does not know.
        std::int64_t code = -1;
        // key only: the text the key typed under the current layout and modifiers, at most 8
        // UTF-16 units, possibly empty.
        QString characters;
        // key only: the modifiers held, as kFlag* bits.
        std::uint64_t flags = 0;
        // key only: an auto-repeat of a held key (X never reports one: always false there).
        bool isRepeat = false;

        static Event key(std::int64_t code, QString characters, std::uint64_t flags, bool isRepeat = false) {
            return {Kind::key, code, std::move(characters), flags, isRepeat};
        }
        static Event click() { return {Kind::click, -1, {}, 0, false}; }
        bool operator==(const Event&) const = default;
    };
    using Handler = std::function<void(const Event&)>;

    // The modifiers as kFlag* bits.
    static std::uint64_t flagsFrom(const KeyModifiers& modifiers);
    // The tap's event for a press of the port.
    static Event eventFrom(const KeyEvent& press);

    // `events` must outlive the tap. `retryIntervalMs` is for tests; the program retries every 3 s.
    explicit KeyboardTap(KeyEvents& events, int retryIntervalMs = kRetryIntervalMs, QObject* parent = nullptr);
    // Stops the port.
    ~KeyboardTap() override;
    KeyboardTap(const KeyboardTap&) = delete;
    KeyboardTap& operator=(const KeyboardTap&) = delete;

    // The one tap of the process over the desktop's key port (or the port handed to
    // useEventsForShared before), created on first use on the main thread and never destroyed.
    static KeyboardTap& shared();
    // For headless runs: the port the shared tap will use. Only before the first shared().
    static void useEventsForShared(std::unique_ptr<KeyEvents> events);

    // Stores `handler` under `name`, replacing one stored under the same name, then starts the
    // tap (nothing when it listens already).
    void addHandler(const std::string& name, Handler handler);
    // Removes the handler stored under `name` (nothing when there is none); stops the tap when no
    // handler is left.
    void removeHandler(const std::string& name);
    bool hasHandlers() const;

    // Starts the port when it does not run; when it cannot start, retries every interval while a
    // handler is registered.
    void start();
    // Stops the retries and the port (its thread ends before this returns).
    void stop();

    // The port runs.
    bool listening() const { return events_.running(); }
    // A password field has the keyboard focus (known while the port runs). Any thread.
    bool secureInputActive() const { return events_.secureInputActive(); }
    // Waiting for the port to become startable.
    bool retrying() const { return retryTimer_ != nullptr; }

private:
    using HandlerMap = std::map<std::string, Handler>;

    void retry();
    void dropRetryTimer();
    // On the port's thread, for every press it reports.
    void handle(const KeyEvent& press);
    bool onOwnThread() const;

    KeyEvents& events_;
    const int retryIntervalMs_;
    Locked<std::shared_ptr<const HandlerMap>> handlers_{std::make_shared<const HandlerMap>()};
    std::unique_ptr<QTimer> retryTimer_;
};

} // namespace tocka
