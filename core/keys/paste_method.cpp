/*
 * Chooses how to paste by looking up the lower-cased app identity in two fixed tables, first the
 * apps that need typed text, then those that take Ctrl+Shift+V, with Ctrl+V as the answer when
 * neither holds it. Only whole strings match, so each spelling an app may report needs an entry of
 * its own.
 */
#include "core/keys/paste_method.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tocka {

namespace {

// Desktop-file ids and window classes, in lower case.
constexpr std::array<std::string_view, 25> kCtrlShiftV = {
    "org.gnome.terminal", "gnome-terminal", "gnome-terminal-server", // GNOME Terminal
    "org.gnome.console", "kgx",                                       // GNOME Console
    "org.kde.konsole", "konsole",                                     // Konsole
    "xfce4-terminal", "org.xfce.terminal",                            // Xfce Terminal
    "com.gexperts.tilix", "tilix",                                    // Tilix
    "terminator",                                                     // Terminator
    "kitty",                                                          // kitty
    "alacritty", "org.alacritty.alacritty",                           // Alacritty
    "mate-terminal",                                                  // MATE Terminal
    "lxterminal",                                                     // LXTerminal
    "qterminal", "org.lxqt.qterminal",                                // QTerminal
    "org.wezfurlong.wezterm", "wezterm", "wezterm-gui",               // WezTerm
    "terminology",                                                    // Terminology
    "sakura",                                                         // Sakura
    "io.elementary.terminal",                                         // elementary Terminal
};

// The size has to equal the number of entries: a larger one would fill the rest with empty views,
// and an empty identity would then match here instead of falling through to Ctrl+V.
constexpr std::array<std::string_view, 10> kTyped = {
    "debian-xterm", "debian-uxterm", "xterm", "uxterm", "lxterm", // xterm and its wrappers
    "rxvt-unicode", "urxvt", "urxvtc", "urxvt-tabbed", "rxvt",    // urxvt
};

// Compares exactly, so both the entries and `id` must already be in lower case.
bool listed(const auto& list, const std::string& id) {
    return std::find(list.begin(), list.end(), std::string_view(id)) != list.end();
}

} // namespace

PasteMethod pasteMethodForApp(std::string_view appID) {
    std::string id(appID);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 0x7F can be. "org.gnome.Terminal" becomes
    // "org.gnome.terminal" and is found in kCtrlShiftV.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (listed(kTyped, id)) return PasteMethod::typed;
    if (listed(kCtrlShiftV, id)) return PasteMethod::ctrlShiftV;
    return PasteMethod::ctrlV;
}

} // namespace tocka
