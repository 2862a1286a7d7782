/*
 * Changes the file system or the environment for one scope and takes the change back in the
 * destructor, so a test that returns early still cleans up. Objects in one scope are undone in
 * reverse order of declaration, which matters when one depends on another. Neither class can be
 * copied, as two copies would both undo the same change.
 */
#pragma once
// Test helpers: a private temporary folder removed at the end, and an environment variable
// set for the length of a scope.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace tocka::testing {

class TempDir {
public:
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::string tmpl = (parent / "tocka-test-XXXXXX").string();
        // mkdtemp fills in the X's in tmpl's own buffer and creates the folder for the owner
        // alone. On failure it returns null and path_ stays empty.
        char* made = ::mkdtemp(tmpl.data());
        if (made != nullptr) path_ = made;
    }
    ~TempDir() {
        // Errors go into ec because an exception leaving a destructor would end the program.
        std::error_code ec;
        // The walk opens a folder on the increment after visiting it, so the added rights are in
        // place by then. Symlinks are left out because permissions() would change their target.
        if (!path_.empty()) {
            // Folders we made read-only must be writable again to be removed.
            for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->is_directory(ec) && !it->is_symlink(ec))
                    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                 std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // Copied before the change, since setenv or unsetenv may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // An empty old_ means the variable did not exist, so it is removed again rather than set to
    // "".
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream closes on return, so the text can be read back straight after the call.
inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

inline unsigned modeOf(const std::filesystem::path& p) {
    // Keeps the permission bits with setuid, setgid and sticky. status() follows symlinks, so a
    // link reports its target's mode.
    return unsigned(std::filesystem::status(p).permissions()) & 07777;
}

} // namespace tocka::testing
