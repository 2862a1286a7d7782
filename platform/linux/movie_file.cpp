/*
 * Creates a movie under a free name, appends to it and works out at the end where it has gone. The
 * open descriptor and the device and inode numbers read at creation identify the file; the stored
 * path is only a claim that is checked against them. Writing comes first, with a cut after a
 * failed write, then either finishing or discarding closes the descriptor. Finishing follows a
 * renamed file through the kernel's link, and copies from the still open descriptor only when that
 * gives no place.
 */
#include "platform/linux/movie_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/foundation/log.h"

namespace tocka {

namespace {

std::string errnoText(int code) { return std::strerror(code); }

bool makeFolder(const std::string& path, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name such as "x.mov" has no folder part, so there is nothing to make.
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        *error = "could not create the folder " + folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Opens a new file at `path` or the first free numbered name; -1 with `error` otherwise.
int createFree(const std::string& path, std::string* chosen, std::string* error) {
    // The first round tries the path as given, the second "x 2.mov", and so on up to kMaxNumber.
    for (int number = 1; number <= MovieFile::kMaxNumber; ++number) {
        const std::string candidate = number == 1 ? path : MovieFile::numberedPath(path, number);
        // O_EXCL makes the test for a taken name and the creation one step, so no other process
        // can slip in between. O_CLOEXEC keeps the descriptor out of programs started later.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            *chosen = candidate;
            return fd;
        }
        if (errno == EINTR) {
            // Cancels the loop's increment, so an interrupted open tries the same name again.
            --number;
            continue;
        }
        // Only a taken name is worth another number; a missing permission or a full disk ends the
        // search at once.
        if (errno != EEXIST) {
            *error = "could not create " + candidate + ": " + errnoText(errno);
            return -1;
        }
    }
    *error = "could not create " + path + ": every numbered name is taken";
    return -1;
}

// One write may take fewer bytes than offered: of 100 bytes it may take 60, and the next round
// offers the remaining 40 from where it stopped. On failure some bytes may already be in the file.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size, int* code) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            *code = errno;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

// Only the last extension moves behind the number: "a/x.y.mov" with 3 becomes "a/x.y 3.mov".
std::string MovieFile::numberedPath(const std::string& path, int number) {
    const std::filesystem::path p(path);
    std::filesystem::path out = p.parent_path() / (p.stem().string() + " " + std::to_string(number));
    out += p.extension();
    return out.string();
}

std::variant<std::unique_ptr<MovieFile>, std::string> MovieFile::create(const std::string& path) {
    std::string error;
    if (!makeFolder(path, &error)) return error;
    std::string chosen;
    const int fd = createFree(path, &chosen, &error);
    if (fd < 0) return error;
    return std::unique_ptr<MovieFile>(new MovieFile(fd, chosen));
}

MovieFile::MovieFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    // Asked of the descriptor, not the path, so the identity is that of the opened file even if
    // its name has changed hands already.
    struct stat st{};
    if (::fstat(fd_, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
}

MovieFile::~MovieFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool MovieFile::write(const std::uint8_t* data, std::size_t size) {
    // A failure is final: bytes appended after a torn write would follow half a fragment.
    if (failed_ || fd_ < 0) return false;
    int code = 0;
    if (writeAll(fd_, data, size, &code)) return true;
    failed_ = true;
    error_ = errnoText(code);
    return false;
}

// Also moves the write position to the new end, since truncating leaves it where it was and a
// later write would leave a gap. It does not lift an earlier write failure.
bool MovieFile::cutBack(std::uint64_t size) {
    if (fd_ < 0) return false;
    while (::ftruncate(fd_, off_t(size)) != 0) {
        if (errno == EINTR) continue;
        logLine("the movie's torn end could not be cut off: " + errnoText(errno));
        return false;
    }
    ::lseek(fd_, off_t(size), SEEK_SET);
    return true;
}

std::optional<std::string> MovieFile::currentPath() const {
    struct stat st{};
    // With no links left the file has no name, and the kernel's link would hold only its old one.
    if (::fstat(fd_, &st) != 0 || st.st_nlink == 0) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd_), ec);
    if (ec || !link.is_absolute()) return std::nullopt;
    // The kernel's name for the file; checked, since a name can be reused meanwhile.
    struct stat there{};
    if (::lstat(link.c_str(), &there) != 0 || there.st_dev != device_ || there.st_ino != inode_) return std::nullopt;
    return link.string();
}

// Uses lstat, so a symbolic link put at the path does not pass for the file, even if it points to
// it.
bool MovieFile::stillAtPath() const {
    struct stat st{};
    if (::lstat(path_.c_str(), &st) != 0) return false;
    return st.st_dev == device_ && st.st_ino == inode_;
}

// Works on a file without any name because its data lives on until the last descriptor closes. The
// path changes only after a complete copy; device and inode keep describing the original.
bool MovieFile::copyToPath() {
    std::string error;
    if (!makeFolder(path_, &error)) {
        logLine("movie could not be put back: " + error);
        return false;
    }
    std::string chosen;
    const int out = createFree(path_, &chosen, &error);
    if (out < 0) {
        logLine("movie could not be put back: " + error);
        return false;
    }
    std::vector<std::uint8_t> buffer(1 << 20);
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        // Reads at an explicit offset from 0, since the descriptor's own position is at the end
        // after writing.
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            error = errnoText(errno);
            break;
        }
        if (n == 0) break;
        int code = 0;
        if (!writeAll(out, buffer.data(), std::size_t(n), &code)) {
            ok = false;
            error = errnoText(code);
            break;
        }
        offset += n;
    }
    if (ok) ::fsync(out);
    ::close(out);
    if (!ok) {
        // A partial copy stays where it is: it is the user's movie as far as it got.
        logLine("movie could not be put back completely: " + error);
        return false;
    }
    path_ = chosen;
    return true;
}

// The descriptor stays open until the place is settled, as both the search and the copy need it.
// If neither succeeds, the old path is returned and the relocation stays none. A second call just
// returns the path.
std::string MovieFile::finish() {
    if (fd_ < 0) return path_;
    ::fsync(fd_);
    if (!stillAtPath()) {
        if (const std::optional<std::string> now = currentPath()) {
            // From "/m/a.mov", "/m/b.mov" counts as a renamed file, while "/n/a.mov" counts as a
            // moved folder, even if only the file went there.
            const bool sameFolder = std::filesystem::path(*now).parent_path() == std::filesystem::path(path_).parent_path();
            relocation_ = sameFolder ? MovieRelocation::fileRenamed : MovieRelocation::folderRenamed;
            path_ = *now;
        } else if (copyToPath()) {
            relocation_ = MovieRelocation::putBack;
        }
    }
    ::close(fd_);
    fd_ = -1;
    return path_;
}

// The check works after closing too, because it compares the path with the saved device and inode.
void MovieFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Only our own file, still where we made it.
    if (stillAtPath()) ::unlink(path_.c_str());
}

} // namespace tocka
