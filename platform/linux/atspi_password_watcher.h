#pragma once
// Whether a password field has the keyboard focus somewhere on the desktop, the key tap's
// "secure input": the accessibility bus (AT-SPI2) tells which object gained the focus, and the
// answer is yes while that object has the password-text role.
//
// The watcher listens on a thread of its own, driving private D-Bus connections from a GLib main
// context of its own, never the process's default context (Qt's main loop may run that one).
// It asks the applications for focus changes, window activations and defunct objects through the
// accessibility registry, and asks a newly focused object for its role; it never reads names or
// text, and logs nothing about the applications. It never switches the desktop's accessibility
// on (org.a11y.Status is left alone); applications that do not take part send nothing.
//
// The flag is set when an object with the password-text role gains the focus, and cleared when
// that object loses the focus or becomes defunct, when another object gains the focus, when its
// application leaves the accessibility bus, when a window of another application becomes active,
// and whenever the bus connection is lost. Focus that was already in place when the watcher
// connected is not known until it moves.
//
// Without an accessibility bus (no session bus, no AT-SPI on the machine, a bus that went away)
// the flag stays false and the watcher tries again every kRetryMs while started. Nothing here
// blocks the caller: start() returns at once, stop() ends the thread promptly.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace tocka {

class AtspiPasswordWatcher {
public:
    // Between attempts to reach the accessibility bus.
    static constexpr int kRetryMs = 3000;
    // For the session bus to name the accessibility bus (it may start the bus for that).
    static constexpr int kAddressTimeoutMs = 10000;
    // For a focused object to tell its role; an application that does not answer in time counts
    // as not showing a password field.
    static constexpr int kRoleTimeoutMs = 2000;

    AtspiPasswordWatcher();
    ~AtspiPasswordWatcher(); // stops
    AtspiPasswordWatcher(const AtspiPasswordWatcher&) = delete;
    AtspiPasswordWatcher& operator=(const AtspiPasswordWatcher&) = delete;

    // Starts watching on the watcher's thread and returns at once. Nothing when started.
    void start();
    // Ends the thread before returning and clears the flag. Nothing when stopped.
    void stop();
    // A password-text object has the keyboard focus. Any thread; one atomic load.
    bool passwordFocused() const { return passwordFocused_.load(std::memory_order_acquire); }

private:
    struct Run;

    std::mutex lock_; // start() and stop()
    std::unique_ptr<Run> run_;
    std::thread thread_;
    std::atomic<bool> passwordFocused_{false};
};

} // namespace tocka
