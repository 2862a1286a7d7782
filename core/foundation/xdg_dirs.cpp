/*
 * Resolves folders by trying sources in order until one gives an absolute path: the environment,
 * then for the videos, pictures and download folders the user-dirs.dirs file, and last a default.
 * Nothing is cached, so a changed environment or file shows at the next call. createDirectory
 * stands apart as the one operation here that changes the file system.
 */
#include "core/foundation/xdg_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tocka {
namespace {

// A relative or empty value is treated like an unset one, so callers move on to their next source
// instead of getting a path that depends on the working directory.
std::optional<std::filesystem::path> absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || v[0] != '/') return std::nullopt;
    return std::filesystem::path(v);
}

// One entry of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/..." or XDG_<NAME>_DIR="/absolute".
std::optional<std::filesystem::path> userDirFromFile(const std::string& variable) {
    std::ifstream in(XdgDirs::configHome() / "user-dirs.dirs");
    if (!in) return std::nullopt;
    std::optional<std::filesystem::path> found;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#') continue;
        if (line.compare(i, variable.size(), variable) != 0) continue;
        i += variable.size();
        // The comparison above also matches longer names, so '=' must follow directly:
        // XDG_VIDEOS_DIR_OLD is not taken for XDG_VIDEOS_DIR.
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        if (i >= line.size() || line[i] != '"') continue;
        std::size_t end = line.find('"', i + 1);
        if (end == std::string::npos) continue;
        std::string value = line.substr(i + 1, end - i - 1);
        std::filesystem::path p;
        // $HOME is expanded only at the start and only as a whole name: with home /home/user,
        // "$HOME/Clips" gives /home/user/Clips, while "$HOMES/Clips" is skipped.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            p = XdgDirs::home().string() + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            p = value;
        else
            continue;
        found = p; // the last assignment wins, as when the file is sourced by a shell
    }
    return found;
}

std::filesystem::path userDir(const char* variable, const char* fallback) {
    if (auto p = absoluteEnv(variable)) return *p;
    if (auto p = userDirFromFile(variable)) return *p;
    return XdgDirs::home() / fallback;
}

} // namespace

std::filesystem::path XdgDirs::home() {
    if (auto p = absoluteEnv("HOME")) return *p;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    // pw_dir points into buf, so it has to be copied into the returned path before buf is
    // destroyed. A failed lookup falls through to "/".
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        return result->pw_dir;
    return "/";
}

std::filesystem::path XdgDirs::configHome() {
    if (auto p = absoluteEnv("XDG_CONFIG_HOME")) return *p;
    return home() / ".config";
}

std::filesystem::path XdgDirs::dataHome() {
    if (auto p = absoluteEnv("XDG_DATA_HOME")) return *p;
    return home() / ".local" / "share";
}

std::filesystem::path XdgDirs::cacheHome() {
    if (auto p = absoluteEnv("XDG_CACHE_HOME")) return *p;
    return home() / ".cache";
}

std::filesystem::path XdgDirs::stateHome() {
    if (auto p = absoluteEnv("XDG_STATE_HOME")) return *p;
    return home() / ".local" / "state";
}

std::optional<std::filesystem::path> XdgDirs::runtimeDir() { return absoluteEnv("XDG_RUNTIME_DIR"); }

std::filesystem::path XdgDirs::videosDir() { return userDir("XDG_VIDEOS_DIR", "Videos"); }

std::filesystem::path XdgDirs::picturesDir() { return userDir("XDG_PICTURES_DIR", "Pictures"); }

std::filesystem::path XdgDirs::downloadDir() { return userDir("XDG_DOWNLOAD_DIR", "Downloads"); }

std::string XdgDirs::createDirectory(const std::filesystem::path& folder, mode_t mode) {
    if (folder.empty()) return "Could not create a folder: no path given.";
    std::filesystem::path partial;
    // For /a/b/c this handles /, /a, /a/b and /a/b/c in turn, so a parent exists before its child
    // is made. A trailing slash yields an empty part, which is skipped. Folders made before a
    // failure stay in place.
    for (const auto& part : folder.lexically_normal()) {
        if (part.empty()) continue;
        partial /= part;
        struct stat st {};
        // stat follows symbolic links, so a link to a folder counts as a folder.
        if (::stat(partial.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            return "Could not create the folder \"" + folder.string() + "\": \"" + partial.string() +
                   "\" is not a folder.";
        }
        if (::mkdir(partial.c_str(), mode) != 0) {
            if (errno == EEXIST) continue; // created by someone else meanwhile
            return "Could not create the folder \"" + folder.string() + "\" (" + std::strerror(errno) + ").";
        }
        ::chmod(partial.c_str(), mode); // exact mode, whatever the umask
    }
    return {};
}

} // namespace tocka
