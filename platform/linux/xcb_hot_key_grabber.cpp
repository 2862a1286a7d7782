/*
 * Grabs key combinations on the X root window and turns their key events into activated() signals.
 * registerHotKey() sends one request per lock state, waits for the answers and keeps the grab in
 * grabs_ under its number; readEvents() later drains the connection and handleKey() looks the key
 * up there. Waiting for an answer can move events off the socket into xcb's own queue, where the
 * notifier doesn't see them, so a wait has to be followed by scheduleRead(). Losing the connection
 * is final: grabs_ is emptied and later registrations are refused.
 */
#include "platform/linux/xcb_hot_key_grabber.h"

#include <cstdlib>
#include <optional>
#include <set>

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;    // XK_Num_Lock
constexpr xcb_keysym_t kScrollLockKeysym = 0xff14; // XK_Scroll_Lock
constexpr std::uint8_t kBadValue = 2;
constexpr std::uint8_t kBadAccess = 10;
// The modifiers that tell one hot key from another. handleKey() cuts an event's state down to
// these, so lock keys and held mouse buttons don't spoil a match.
constexpr std::uint16_t kRoleMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Alt and Super are taken as Mod1 and Mod4 without asking the keymap. Ctrl+Alt gives 0x04 | 0x08 =
// 0x0c.
std::uint16_t maskOf(const KeyModifiers& m) {
    std::uint16_t mask = 0;
    if (m.shift) mask |= XCB_MOD_MASK_SHIFT;
    if (m.ctrl) mask |= XCB_MOD_MASK_CONTROL;
    if (m.alt) mask |= XCB_MOD_MASK_1;
    if (m.super) mask |= XCB_MOD_MASK_4;
    return mask;
}

QString textOf(const KeyCombination& c) {
    return QString::fromStdString(KeyCodes::displayTextForEvdev(c.modifiers, c.evdevCode));
}

} // namespace

XcbHotKeyGrabber::XcbHotKeyGrabber(const QString& displayName, QObject* parent) : HotKeyGrabber(parent) {
    auto opened = X11Connection::open(displayName);
    if (!opened.connection) {
        // connection_ stays null from here on; the other methods test for that, and
        // registerHotKey() answers with this reason.
        availability_ = Availability::no(opened.error);
        return;
    }
    connection_ = std::move(opened.connection);
    notifier_ = new QSocketNotifier(static_cast<qintptr>(connection_->fileDescriptor()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &XcbHotKeyGrabber::readEvents);
}

XcbHotKeyGrabber::~XcbHotKeyGrabber() {
    if (!connection_ || connection_->broken()) return;
    for (const auto& [number, grab] : grabs_) ungrab(grab);
    // xcb only buffers the ungrabs, so they have to be pushed out before the connection goes. No
    // answer is awaited here, unlike in releaseNow().
    connection_->flush();
}

// Needs a non-null connection_. If the modifier mapping or the symbol table can't be had, both
// looked-up masks stay 0 and just the Caps Lock variant remains.
std::vector<std::uint16_t> XcbHotKeyGrabber::lockVariants() const {
    xcb_connection_t* conn = connection_->raw();
    std::uint16_t numMask = 0;
    std::uint16_t scrollMask = 0;

    XcbPtr<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn);
    if (mapping && symbols) {
        const xcb_keycode_t* modifierKeys = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        // The mask of the modifier that holds a key producing `keysym`; 0 when none does.
        auto maskFor = [&](xcb_keysym_t keysym) -> std::uint16_t {
            XcbPtr<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
            if (!codes) return 0;
            for (int mod = 0; mod < 8; ++mod)
                for (int i = 0; i < perModifier; ++i) {
                    // The mapping is eight rows of perModifier key codes, in the order Shift,
                    // Lock, Control, Mod1 to Mod5, so the row number is also the mask bit: row 4
                    // is Mod2, 1 << 4 = 0x10. Unused slots hold 0.
                    const xcb_keycode_t held = modifierKeys[mod * perModifier + i];
                    if (held == XCB_NO_SYMBOL) continue;
                    for (const xcb_keycode_t* c = codes.get(); *c != XCB_NO_SYMBOL; ++c)
                        if (*c == held) return static_cast<std::uint16_t>(1u << mod);
                }
            return 0;
        };
        numMask = maskFor(kNumLockKeysym);
        scrollMask = maskFor(kScrollLockKeysym);
    }
    if (symbols) xcb_key_symbols_free(symbols);

    // A lock on one of the role modifiers (an odd keymap) would change the combination itself.
    const std::uint16_t locks[] = {XCB_MOD_MASK_LOCK, numMask, scrollMask};
    // A set, because a lock without a modifier has mask 0 and makes subsets coincide. With Num
    // Lock on Mod2 and no Scroll Lock, the seven subsets shrink to 0x02, 0x10 and 0x12; the subset
    // of Scroll Lock alone gives 0 and is dropped.
    std::set<std::uint16_t> variants;
    for (unsigned subset = 1; subset < 8; ++subset) {
        std::uint16_t mask = 0;
        for (unsigned i = 0; i < 3; ++i)
            if (subset & (1u << i)) mask |= locks[i];
        if (mask != 0 && (mask & kRoleMask) == 0) variants.insert(mask);
    }
    return {variants.begin(), variants.end()};
}

HotKeyResult XcbHotKeyGrabber::registerHotKey(quint32 number, const KeyCombination& combination) {
    // Comes before any check, so a number whose new combination is refused has lost its old one
    // too. It also keeps the duplicate search below from finding the number's own earlier grab.
    unregisterHotKey(number);
    if (!connection_) return HotKeyResult::refused(availability_.reason);
    if (connection_->broken()) connectionLost();
    if (!availability_) return HotKeyResult::refused(availability_.reason);

    const QString text = textOf(combination);
    // X key codes on Linux are evdev codes plus 8, and must fit in 8 bits: evdev 30 becomes 38,
    // and 247 is the last that fits.
    const int keycode = combination.evdevCode + 8;
    if (combination.evdevCode <= 0 || keycode > 255)
        return HotKeyResult::refused(QStringLiteral("%1 is not a key of this keyboard.").arg(text));
    // The server refuses only what another client holds, so a clash between two of our own numbers
    // has to be found here.
    for (const auto& [other, grab] : grabs_)
        if (grab.combination == combination)
            return HotKeyResult::refused(QStringLiteral("%1 is already used by another tocka hot key.").arg(text));

    Grab grab{combination, static_cast<std::uint8_t>(keycode), maskOf(combination.modifiers), {}};
    grab.masks.push_back(grab.modifiers);
    for (std::uint16_t lock : lockVariants()) grab.masks.push_back(grab.modifiers | lock);

    xcb_connection_t* conn = connection_->raw();
    std::vector<xcb_void_cookie_t> cookies;
    // The requests go out together and the answers are read afterwards, so the variants don't cost
    // a round trip apiece.
    for (std::uint16_t mask : grab.masks)
        cookies.push_back(xcb_grab_key_checked(conn, 0, connection_->root(), mask, grab.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::optional<std::uint8_t> failure;
    // errorOf() runs for every cookie, even after a failure, so no answer is left unclaimed; the
    // first error decides the message.
    for (const xcb_void_cookie_t& cookie : cookies)
        if (auto error = connection_->errorOf(cookie); error && !failure) failure = error;
    scheduleRead(); // waiting for the answers may have queued events the socket no longer shows

    if (failure) {
        ungrab(grab); // the variants that did succeed, released before we answer
        releaseNow();
        if (*failure == kBadAccess)
            return HotKeyResult::refused(QStringLiteral("%1 is already used by another program.").arg(text));
        if (*failure == kBadValue)
            return HotKeyResult::refused(QStringLiteral("%1 is not a key of this keyboard.").arg(text));
        return HotKeyResult::refused(QStringLiteral("The X server refused %1.").arg(text));
    }
    grabs_[number] = std::move(grab);
    return HotKeyResult::accepted();
}

void XcbHotKeyGrabber::unregisterHotKey(quint32 number) {
    const auto it = grabs_.find(number);
    if (it == grabs_.end()) return;
    if (connection_ && !connection_->broken()) {
        ungrab(it->second);
        releaseNow();
        scheduleRead(); // the round trip may have queued events the socket no longer shows
    }
    grabs_.erase(it);
}

// A round trip, so the server has handled our ungrabs before the caller goes on: another
// program may grab the same keys the moment we answer.
void XcbHotKeyGrabber::releaseNow() const { connection_->roundTrip(); }

void XcbHotKeyGrabber::ungrab(const Grab& grab) const {
    // Ungrabbing a mask this client doesn't hold has no effect, so registerHotKey() can pass in a
    // grab that only partly succeeded.
    for (std::uint16_t mask : grab.masks) xcb_ungrab_key(connection_->raw(), grab.keycode, connection_->root(), mask);
}

void XcbHotKeyGrabber::scheduleRead() {
    // Several calls before the event loop runs again share one queued read.
    if (readScheduled_) return;
    readScheduled_ = true;
    QMetaObject::invokeMethod(this, &XcbHotKeyGrabber::readEvents, Qt::QueuedConnection);
}

void XcbHotKeyGrabber::readEvents() {
    // Cleared before draining, so a request made by a slot of activated() queues a new read.
    readScheduled_ = false;
    if (!connection_) return;
    xcb_connection_t* conn = connection_->raw();
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
        XcbPtr<xcb_generic_event_t> owned(event);
        // The top bit marks events sent by another client with SendEvent; without it the type
        // compares equal.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            handleKey(true, key->detail, key->state, key->time);
            break;
        }
        case XCB_KEY_RELEASE: {
            const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
            handleKey(false, key->detail, key->state, key->time);
            break;
        }
        default: // errors of unchecked requests (an ungrab of a vanished grab) and the rest
            break;
        }
    }
    if (connection_->broken()) connectionLost();
}

void XcbHotKeyGrabber::handleKey(bool press, std::uint8_t keycode, std::uint16_t state, std::uint32_t time) {
    if (!press) {
        lastRelease_[keycode] = time;
        return;
    }
    // Auto-repeat: the server releases and presses again at the same instant.
    if (const auto it = lastRelease_.find(keycode); it != lastRelease_.end() && it->second == time) return;
    // With Ctrl held and Num Lock on Mod2 the state is 0x14, which the mask cuts to 0x04, the
    // value stored in grab.modifiers.
    const std::uint16_t roles = state & kRoleMask;
    for (const auto& [number, grab] : grabs_) {
        if (grab.keycode == keycode && grab.modifiers == roles) {
            emit activated(number);
            return;
        }
    }
}

void XcbHotKeyGrabber::connectionLost() {
    // A closed socket stays readable, so an enabled notifier would keep firing. The grabs need no
    // ungrab, since the server drops them with the connection.
    if (notifier_) notifier_->setEnabled(false);
    availability_ = Availability::no(QStringLiteral("The connection to the X server was lost."));
    grabs_.clear();
}

} // namespace tocka
