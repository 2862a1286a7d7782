#pragma once
// How text reaches the app in front when tocka pastes for the user. Most apps paste the
// clipboard with Ctrl+V. Terminal emulators keep Ctrl+V for the program running inside them:
// most of them (GNOME Terminal, Konsole, xfce4-terminal, Tilix, Terminator, kitty, Alacritty
// and alike) paste with Ctrl+Shift+V instead, while xterm and urxvt paste no clipboard by key
// at all, so text meant for them is typed key by key.
//
// Apps are named by their identity as the front-app watcher reports it: the desktop-file id
// ("org.gnome.Terminal", "debian-xterm"), or the window class when no desktop entry matched
// ("XTerm", "URxvt"). Case does not matter.

#include <string_view>

namespace tocka {

enum class PasteMethod {
    ctrlV,      // Ctrl+V
    ctrlShiftV, // Ctrl+Shift+V
    typed,      // no paste key: the text is typed
};

// The paste method of the app with this identity; Ctrl+V for every app not known to differ,
// and for an empty identity (no app in front).
PasteMethod pasteMethodForApp(std::string_view appID);

} // namespace tocka
