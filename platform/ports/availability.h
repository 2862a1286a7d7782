#pragma once
// The honest answer of a port about a capability: there, or not there with a reason in plain
// words that the UI can show as it stands ("The X server does not offer XInput 2.2").

#include <utility>

#include <QString>

namespace tocka {

struct Availability {
    bool available = true;
    QString reason; // empty when available

    static Availability yes() { return {}; }
    static Availability no(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return available; }
    bool operator==(const Availability&) const = default;
};

} // namespace tocka
