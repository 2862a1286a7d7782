#pragma once
// The user's folders after the XDG Base Directory and user-dirs conventions. Environment
// variables win when they hold an absolute path; otherwise the documented defaults under $HOME.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tocka {

struct XdgDirs {
    static std::filesystem::path home();       // $HOME, else the password database
    static std::filesystem::path configHome(); // $XDG_CONFIG_HOME or ~/.config
    static std::filesystem::path dataHome();   // $XDG_DATA_HOME or ~/.local/share
    static std::filesystem::path cacheHome();  // $XDG_CACHE_HOME or ~/.cache
    static std::filesystem::path stateHome();  // $XDG_STATE_HOME or ~/.local/state
    // $XDG_RUNTIME_DIR; none when unset (there is no sensible default).
    static std::optional<std::filesystem::path> runtimeDir();
    // XDG_VIDEOS_DIR / XDG_PICTURES_DIR from the environment, then from
    // $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Videos and ~/Pictures.
    static std::filesystem::path videosDir();
    static std::filesystem::path picturesDir();
    // XDG_DOWNLOAD_DIR the same way, else ~/Downloads.
    static std::filesystem::path downloadDir();

    // Creates `folder` and its missing parents with exactly `mode`. An existing folder is left
    // as it is (no error). Returns an empty string on success, else a ready message.
    static std::string createDirectory(const std::filesystem::path& folder, mode_t mode = 0700);
};

} // namespace tocka
