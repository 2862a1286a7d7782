#pragma once
// Starting tocka with the desktop session ("Launch at login").

#include <optional>

#include <QString>

namespace tocka {

class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Whether tocka starts with the session: its own login entry is there, was written by tocka
    // and is not switched off. Reads the disk on every call; main thread.
    virtual bool enabled() const = 0;
    // Adds (true) or removes (false) tocka's login entry. None on success (also when it already
    // was so), else the reason in a sentence; the caller puts its own context before it
    // ("tocka could not change the login item: " + reason). Main thread.
    virtual std::optional<QString> setEnabled(bool on) = 0;
};

} // namespace tocka
