#pragma once
// Keys posted as if the user pressed them, for pasting and typing into the app in front.
//
// A posted key carries exactly the modifiers asked for: modifier keys the user holds at that
// moment are lifted first and are never pressed again by tocka afterwards (a modifier left
// down is worse than one the user presses again), and the modifiers asked for are pressed
// around the key and released after it. Lock keys (Caps Lock, Num Lock) are left as they are.
//
// Keys are named by their evdev code (KEY_A = 30, KEY_V = 47), as in KeyEvent. Main thread;
// every call has done its posting when it returns.

#include <QList>
#include <QString>

#include "platform/ports/availability.h"
#include "platform/ports/key_modifiers.h"

namespace tocka {

// What typeText() could not type.
struct TypingResult {
    qsizetype typed = 0; // characters typed
    QString notTyped;    // the characters left out, in order; empty when all were typed

    bool operator==(const TypingResult&) const = default;
};

class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;

    virtual Availability available() const = 0;

    // `count` taps (press, then release) of the key, with `modifiers` held around them. Nothing
    // for a count of 0 or less. False when nothing was posted: no server or no XTEST, a key code
    // the server cannot post, or a modifier asked for that no key of the keymap gives (the key
    // alone would type something else).
    virtual bool postKey(int evdevCode, const KeyModifiers& modifiers, int count) = 0;

    // Types `text` key by key in the current layout: each character by the key and level that
    // types it, with the modifiers that level needs ("\n" by Return, "\t" by Tab). Characters the
    // keymap lacks are typed through a spare key that is given the character for the moment and
    // put back shortly after. What still cannot be typed is left out and reported.
    virtual TypingResult typeText(const QString& text) = 0;

    // The keys that type `character` (one character) without any modifier in the current layout,
    // or in the first Latin layout when the current one is not Latin (a layout is Latin when its
    // keys type every letter a-z without modifiers). Ascending key codes; empty when no key does
    // or the keymap cannot be read.
    virtual QList<int> keysTyping(const QString& character) = 0;

    // True while a key other than a modifier is held down. A hot key's grab keeps the keyboard
    // until its key is released: keys posted meanwhile go to the grab, not to the app in front.
    virtual bool keyHeld() { return false; }
};

} // namespace tocka
