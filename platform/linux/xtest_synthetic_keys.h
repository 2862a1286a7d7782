#pragma once
// SyntheticKeys over XTEST, on a private X connection of the main thread.
//
// Each key press is noted in PostedKeyLedger right before it is posted, so that the key tap
// knows the press for tocka's own and drops it.
//
// Lifting a held modifier: the server keeps the keys of each input device apart, and a release
// posted through XTEST counts only for a key that is down, so the held key is pressed through
// XTEST first (the keyboard as a whole sees nothing new: the key is down already) and then
// released; from then on the key counts as up for the whole keyboard although the user still
// holds it, and the release the user makes later is ignored.
//
// Characters the keymap lacks are typed through a spare key code (one without any symbol): the
// key is given the character, typed, and given back its empty mapping a while later (on the main
// thread's event loop: kBorrowedKeyHoldMs, plus kBorrowedKeyHoldPerCharacterMs for each character
// typed, at most kBorrowedKeyHoldLimitMs), or at once when this object goes. The app in front
// looks the key up in its copy of the keymap when it handles the key press, which may be a while
// after the press was posted (a long text takes a terminal a moment to work through); taking the
// character away before then would lose it. A key code is given back only when it still holds
// what tocka put there. Characters beyond the spare key codes are not typed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/ports/synthetic_keys.h"

struct xkb_context;

namespace tocka {

class X11Connection;

class XTestSyntheticKeys final : public QObject, public SyntheticKeys {
    Q_OBJECT
public:
    static constexpr int kBorrowedKeyHoldMs = 1000;
    static constexpr int kBorrowedKeyHoldPerCharacterMs = 2;
    static constexpr int kBorrowedKeyHoldLimitMs = 30'000;

    // `displayName` empty: $DISPLAY. The connection is opened on first use.
    explicit XTestSyntheticKeys(QString displayName = {}, QObject* parent = nullptr);
    ~XTestSyntheticKeys() override;
    XTestSyntheticKeys(const XTestSyntheticKeys&) = delete;
    XTestSyntheticKeys& operator=(const XTestSyntheticKeys&) = delete;

    Availability available() const override;
    bool postKey(int evdevCode, const KeyModifiers& modifiers, int count) override;
    TypingResult typeText(const QString& text) override;
    QList<int> keysTyping(const QString& character) override;
    bool keyHeld() override;

    // X key codes that hold a borrowed character now.
    QList<int> borrowedKeys() const;
    // Gives every borrowed key code back now.
    void returnBorrowedKeys();

private:
    struct Reading;
    struct Connected;
    struct Stroke;

    // The connection with XKB set up, opened again when it broke; null when the server cannot be
    // reached or lacks XTEST or XKB (the reason is kept for available()).
    Connected* connected() const;
    std::optional<Reading> readKeyboard(Connected& c) const;
    void fake(Connected& c, uint8_t type, uint8_t xKeycode) const;
    void liftHeldModifiers(Connected& c, const Reading& r) const;
    static std::unordered_map<char32_t, Stroke> strokes(const Reading& r);
    // Gives spare key codes the characters in `missing`; true when any key was given one.
    bool borrowKeys(Connected& c, const Reading& r, const std::vector<char32_t>& missing);

    const QString displayName_;
    mutable std::unique_ptr<Connected> connected_;
    mutable QString unavailableReason_;
    std::map<uint8_t, uint32_t> borrowed_; // X key code -> the keysym it was given
    QTimer returnTimer_;
};

} // namespace tocka
