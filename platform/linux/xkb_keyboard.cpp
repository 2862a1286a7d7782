#include "platform/linux/xkb_keyboard.h"

#include <array>
#include <cstring>

#define explicit explicit_ // xkb.h names a struct member "explicit"
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

bool isModifierSym(xkb_keysym_t sym) {
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R)   // Shift, Control, Caps, Meta, Alt, Super, Hyper
           || sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock //
           || (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock); // AltGr, group and level keys
}

} // namespace

XkbKeyboard::XkbKeyboard() = default;

XkbKeyboard::~XkbKeyboard() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

bool XkbKeyboard::attach(X11Connection& connection) {
    x_ = &connection;
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    state_ = nullptr;
    keymap_ = nullptr;
    if (!context_)
        context_ = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context_) return false;
    uint8_t baseError = 0;
    if (!xkb_x11_setup_xkb_extension(connection.raw(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &baseEvent_, &baseError))
        return false;
    deviceID_ = xkb_x11_get_core_keyboard_device_id(connection.raw());
    if (deviceID_ < 0) return false;
    // Selected before the keymap is read: a change in between is then announced, not missed.
    return selectEvents() && loadKeymap();
}

bool XkbKeyboard::selectEvents() {
    constexpr uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                  XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                  XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                  XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    constexpr uint16_t stateParts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                                    XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                                    XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    const xcb_void_cookie_t cookie = xcb_xkb_select_events_aux_checked(
        x_->raw(), static_cast<xcb_xkb_device_spec_t>(deviceID_), events, 0, 0, mapParts, mapParts, &details);
    return !x_->errorOf(cookie).has_value();
}

bool XkbKeyboard::loadKeymap() {
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, x_->raw(), deviceID_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return false;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, x_->raw(), deviceID_);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    shiftIndex_ = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    ctrlIndex_ = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CTRL);
    altIndex_ = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_ALT);
    superIndex_ = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_LOGO);
    return true;
}

bool XkbKeyboard::handleEvent(const xcb_generic_event_t* event) {
    if (!x_ || baseEvent_ == 0 || (event->response_type & 0x7f) != baseEvent_) return false;
    // Every XKB event has its kind in the second byte and the device in the eighth.
    const uint8_t kind = event->pad0;
    const auto* any = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
    if (any->deviceID != deviceID_) return true;
    switch (kind) {
    case XCB_XKB_STATE_NOTIFY: {
        if (!state_) return true;
        const auto* s = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        xkb_state_update_mask(state_, s->baseMods, s->latchedMods, s->lockedMods, static_cast<xkb_layout_index_t>(s->baseGroup),
                              static_cast<xkb_layout_index_t>(s->latchedGroup), s->lockedGroup);
        break;
    }
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        // A keymap that cannot be read now leaves the last one in use until the next change.
        loadKeymap();
        break;
    default:
        break;
    }
    return true;
}

QString XkbKeyboard::text(uint32_t xKeycode, int maxUnits) const {
    if (!state_) return {};
    // Eight UTF-16 units take at most 32 bytes of UTF-8: the buffer always holds them whole.
    std::array<char, 64> buffer{};
    const int needed = xkb_state_key_get_utf8(state_, xKeycode, buffer.data(), buffer.size());
    if (needed <= 0) return {};
    QString text = QString::fromUtf8(buffer.data(), static_cast<qsizetype>(std::strlen(buffer.data())));
    if (text.size() > maxUnits) text.truncate(maxUnits);
    return text;
}

bool XkbKeyboard::isModifierKey(uint32_t xKeycode) const {
    if (!state_) return false;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, xKeycode);
    if (layout == XKB_LAYOUT_INVALID) return false;
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, xKeycode, layout, 0, &syms);
    for (int i = 0; i < count; ++i)
        if (isModifierSym(syms[i])) return true;
    return false;
}

KeyModifiers XkbKeyboard::modifiers() const {
    KeyModifiers m;
    if (!state_) return m;
    auto active = [this](uint32_t index) {
        return index != XKB_MOD_INVALID && xkb_state_mod_index_is_active(state_, index, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    m.shift = active(shiftIndex_);
    m.ctrl = active(ctrlIndex_);
    m.alt = active(altIndex_);
    m.super = active(superIndex_);
    return m;
}

} // namespace tocka
