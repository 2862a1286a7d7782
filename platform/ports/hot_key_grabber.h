#pragma once
// System-wide hot keys. Each registration carries a number chosen by the caller; a press of
// the combination anywhere reports that number. Auto-repeat of a held combination is
// suppressed: one report per press.

#include <QObject>
#include <utility>

#include <QString>

#include "platform/ports/key_modifiers.h"

namespace tocka {

struct KeyCombination {
    int evdevCode = 0; // evdev key code (X key code minus 8)
    KeyModifiers modifiers;

    bool operator==(const KeyCombination&) const = default;
};

struct HotKeyResult {
    bool ok = true;
    QString reason; // why the desktop refused, when !ok

    static HotKeyResult accepted() { return {}; }
    static HotKeyResult refused(QString why) { return {false, std::move(why)}; }
    bool operator==(const HotKeyResult&) const = default;
};

class HotKeyGrabber : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HotKeyGrabber() override = default;

    // Grabs the combination under `number`, replacing what that number held before. Refused
    // when another client already holds the combination or the key does not exist. Main thread.
    virtual HotKeyResult registerHotKey(quint32 number, const KeyCombination& combination) = 0;
    // Releases the number's combination; nothing when it holds none. Main thread.
    virtual void unregisterHotKey(quint32 number) = 0;

signals:
    // A registered combination was pressed. Emitted on the main thread.
    void activated(quint32 number);
};

} // namespace tocka
