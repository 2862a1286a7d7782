/*
 * Checks which paste method is chosen for an application's desktop id or window class: typing the
 * text, Ctrl+Shift+V or plain Ctrl+V.
 */
#include <gtest/gtest.h>

#include "core/keys/paste_method.h"

namespace tocka {
namespace {

TEST(PasteMethod, TerminalsByDesktopIdOrWindowClassAnyCase) {
    struct Case {
        const char* app;
        PasteMethod method;
    };
    // Ctrl+V is the answer for unknown applications and for an empty name. The last row shows that
    // a name merely beginning with "xterm" is not taken for the terminal, although "debian-xterm"
    // is.
    const Case cases[] = {
        {"org.gnome.Terminal", PasteMethod::ctrlShiftV}, {"Gnome-terminal", PasteMethod::ctrlShiftV},
        {"org.kde.konsole", PasteMethod::ctrlShiftV},    {"xfce4-terminal", PasteMethod::ctrlShiftV},
        {"com.gexperts.Tilix", PasteMethod::ctrlShiftV}, {"Terminator", PasteMethod::ctrlShiftV},
        {"kitty", PasteMethod::ctrlShiftV},              {"Alacritty", PasteMethod::ctrlShiftV},
        {"debian-xterm", PasteMethod::typed},            {"XTerm", PasteMethod::typed},
        {"debian-uxterm", PasteMethod::typed},           {"URxvt", PasteMethod::typed},
        {"rxvt-unicode", PasteMethod::typed},            {"org.mozilla.firefox", PasteMethod::ctrlV},
        {"org.gnome.TextEditor", PasteMethod::ctrlV},    {"", PasteMethod::ctrlV},
        {"xterm-like-editor", PasteMethod::ctrlV},
    };
    for (const Case& c : cases) EXPECT_EQ(pasteMethodForApp(c.app), c.method) << c.app;
}

} // namespace
} // namespace tocka
