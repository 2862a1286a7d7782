#pragma once
// Whether "tocka://" links reach tocka: the desktop opens them (xdg-open, as the agents' hooks
// do) with the default handler of "x-scheme-handler/tocka", which must be tocka's desktop file
// "com.tocka.app.desktop". register() writes that file under $XDG_DATA_HOME/applications,
// pointing at this executable with the links as its arguments (Exec quoted after the desktop
// entry rules, no shell), and makes it the default with xdg-mime. xdg-mime runs with argument
// lists and a deadline; its output is only compared, never shown as markup. Main thread.

#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

namespace tocka::LinkSchemeRegistration {

inline constexpr const char* kDesktopFileName = "com.tocka.app.desktop";
inline constexpr const char* kMimeType = "x-scheme-handler/tocka";
inline constexpr int kCommandDeadlineMs = 10000;

// The desktop file the desktop opens tocka links with now; none when there is none or xdg-mime
// could not be asked.
std::optional<QString> currentHandler();
// Whether that is tocka's desktop file.
bool registered();

// $XDG_DATA_HOME/applications/com.tocka.app.desktop.
std::filesystem::path desktopFilePath();
// The entry that opens links with `executable`.
std::string entryText(const QString& executable);

// Writes the entry for `executable` (default: this program) and makes it the handler; none on
// success, else what failed.
std::optional<QString> registerScheme(const QString& executable = {});

// The two operations the agent alerts use, as values, so that tests can hand in others.
struct Handler {
    // Whether tocka links reach tocka now.
    std::function<bool()> registered;
    // Makes tocka their handler; none on success, else what failed.
    std::function<std::optional<QString>()> registerScheme;
};
// The desktop's: registered() and registerScheme() for this program.
Handler desktopHandler();

} // namespace tocka::LinkSchemeRegistration
