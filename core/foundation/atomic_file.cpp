/*
 * Reads, replaces, creates, renames and cleans up files with POSIX calls, reporting errors as
 * values. Both writers follow one order: create a temp file in the destination folder, set its
 * mode, write, sync, close, rename, then sync the folder. The names of those temp files are also
 * what the cleanup searches for, so the two must stay in step. Operations inside an opened folder
 * go through its descriptor, which keeps them in the same folder even if its path is changed
 * meanwhile.
 */
#include "core/foundation/atomic_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tocka {
namespace {

// Builds both texts of a failed result. Callers pass errno by value, so it must be read before any
// other call can change it. An err of 0 leaves out the system's description.
AtomicFile::Result failure(const std::filesystem::path& path, int err, std::string_view what) {
    AtomicFile::Result r;
    r.ok = false;
    r.errorNumber = err;
    r.reason = std::string(what);
    if (err != 0) r.reason += std::string(" (") + std::strerror(err) + ")";
    r.message = "Could not save \"" + path.string() + "\": " + r.reason + ".";
    return r;
}

std::string randomSuffix() {
    unsigned char bytes[8] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // May return fewer bytes than asked or be interrupted by a signal, so the loop continues
        // from what it already has.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break; // the O_EXCL retry loop still keeps names unique
        }
        got += std::size_t(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        // Two hex digits per byte, high half first, so the suffix has 16 characters.
        s.push_back(hex[b >> 4]);
        s.push_back(hex[b & 15]);
    }
    return s;
}

// One write call may accept only part of the data, so this advances by the count taken until
// nothing is left. On false, errno still describes the failed write.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

// Closes its descriptor on every return path. Code that closes it by hand must set fd to -1
// afterwards, or the destructor would close that number again, perhaps after it was reused for
// another file.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string utcStamp(Date now) {
    // Floor rounds toward the past for times before 1970 as well: -0.5 becomes -1, where a plain
    // cast would give 0.
    std::time_t t = std::time_t(std::floor(now));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

} // namespace

AtomicFile::ReadResult AtomicFile::read(const std::filesystem::path& path, std::size_t maxBytes) {
    ReadResult result;
    // A symbolic link as the last part of the path makes open fail with ELOOP, which is reported
    // as failed, not missing.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.errorNumber = errno;
        result.outcome = (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Outcome::missing
                                                               : ReadResult::Outcome::failed;
        return result;
    }
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file examined is the one that is
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.errorNumber = EINVAL;
        result.outcome = ReadResult::Outcome::failed;
        ::close(fd);
        return result;
    }
    // Refusing by size here avoids reserving memory for a file that is over the limit.
    if (std::uintmax_t(st.st_size) > maxBytes) {
        result.errorNumber = EFBIG;
        result.outcome = ReadResult::Outcome::failed;
        ::close(fd);
        return result;
    }
    result.text.reserve(std::size_t(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.errorNumber = errno;
            result.outcome = ReadResult::Outcome::failed;
            result.text.clear();
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        // Tested before appending, so the text never exceeds maxBytes. A partial text is cleared,
        // leaving nothing that could pass for the whole file.
        if (result.text.size() + std::size_t(n) > maxBytes) { // grew while being read
            result.errorNumber = EFBIG;
            result.outcome = ReadResult::Outcome::failed;
            result.text.clear();
            ::close(fd);
            return result;
        }
        result.text.append(buf, std::size_t(n));
    }
    ::close(fd);
    result.outcome = ReadResult::Outcome::read;
    return result;
}

std::optional<std::filesystem::path> AtomicFile::moveAside(const std::filesystem::path& path, Date now) {
    const std::string base = path.string() + ".unreadable-" + utcStamp(now);
    // The first try is the bare stamped name, then "-2" up to "-99"; when all are taken the result
    // is none and the file stays where it was.
    for (int n = 1; n < 100; ++n) {
        std::filesystem::path target = n == 1 ? base : base + "-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno == EEXIST) continue;
        if (errno == EINVAL) { // the file system cannot refuse to replace: link, then unlink
            // link also fails with EEXIST when the target is taken, so the fallback keeps the
            // promise not to replace. The old name is removed only once the new one exists.
            if (::link(path.c_str(), target.c_str()) == 0) {
                ::unlink(path.c_str());
                return target;
            }
            if (errno == EEXIST) continue;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

AtomicFile::Result AtomicFile::write(const std::filesystem::path& path, std::string_view bytes,
                                     mode_t newFileMode,
                                     const std::function<std::optional<std::string>()>& beforeRename) {
    const std::string name = path.filename().string();
    // A path ending in a slash has an empty file name and is refused here.
    if (name.empty() || name == "." || name == "..") return failure(path, EINVAL, "not a file name");
    std::filesystem::path folder = path.parent_path();
    // A bare file name has no parent path, so it is taken relative to the current folder.
    if (folder.empty()) folder = ".";

    Fd dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) return failure(path, errno, "cannot open its folder");

    // The target as it stands: never follow a link, keep a regular file's mode.
    mode_t mode = newFileMode & 07777;
    struct stat st {};
    if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return failure(path, ELOOP, "the path is a symbolic link");
        if (!S_ISREG(st.st_mode)) return failure(path, EINVAL, "the path is not a regular file");
        // Replaces newFileMode, since the rename puts a new file in place that would otherwise
        // lose the old permissions.
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failure(path, errno, "cannot inspect the existing file");
    }

    std::string tempName;
    Fd file;
    // Only a name collision leads to another try. The file starts as 0600, so nobody else can open
    // it before its final mode is set.
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        tempName = temporaryName(name);
        file.fd = ::openat(dir.fd, tempName.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd < 0 && errno != EEXIST) return failure(path, errno, "cannot create a temporary file");
    }
    if (file.fd < 0) return failure(path, EEXIST, "cannot create a temporary file");

    // Saves errno first, because close and unlinkat may overwrite it. Use this only while the temp
    // file is open; later steps clean up by themselves.
    auto fail = [&](std::string_view what) {
        int err = errno;
        ::close(file.fd);
        file.fd = -1;
        ::unlinkat(dir.fd, tempName.c_str(), 0);
        return failure(path, err, what);
    };

    // fchmod is not subject to the umask, unlike the mode given to openat.
    if (::fchmod(file.fd, mode) != 0) return fail("cannot set the file mode");
    if (!writeAll(file.fd, bytes)) return fail("cannot write the data");
    // Must precede the rename; otherwise a crash could leave the target name pointing at a file
    // whose data never reached the disk.
    if (::fsync(file.fd) != 0) return fail("cannot flush the data to disk");
    // Some file systems report a delayed write error only at close, so its result counts as part
    // of the write.
    int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) {
        int err = errno;
        ::unlinkat(dir.fd, tempName.c_str(), 0);
        return failure(path, err, "cannot write the data");
    }
    if (beforeRename) {
        if (const std::optional<std::string> refusal = beforeRename()) {
            ::unlinkat(dir.fd, tempName.c_str(), 0);
            // failure() would wrap the text in its own sentence and add the errno description, so
            // both texts are set back to the caller's words.
            Result result = failure(path, ECANCELED, *refusal);
            result.reason = *refusal;
            result.message = *refusal;
            return result;
        }
    }
    // Once this succeeds the new content is visible; a folder sync error after it is still
    // returned as a failure, but the old file is already gone.
    if (::renameat(dir.fd, tempName.c_str(), dir.fd, name.c_str()) != 0) {
        int err = errno;
        ::unlinkat(dir.fd, tempName.c_str(), 0);
        return failure(path, err, "cannot replace the file");
    }
    // Make the rename itself durable. Some file systems cannot sync a folder; that is no failure.
    if (::fsync(dir.fd) != 0 && errno != EINVAL && errno != EROFS)
        return failure(path, errno, "cannot flush the folder to disk");
    return {};
}

std::string AtomicFile::temporaryName(std::string_view fileName) {
    return "." + std::string(fileName) + ".tmp-" + randomSuffix();
}

AtomicFile::Result AtomicFile::writeNew(const std::filesystem::path& folder,
                                        const std::function<std::string(int attempt)>& name, std::string_view bytes,
                                        mode_t newFileMode, std::string* takenName) {
    Fd dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) return failure(folder, errno, "cannot open the folder");

    std::string tempName;
    Fd file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        // The final name is not known yet, so a fixed stem is used. It has the form temporaryName
        // gives for "tocka-new", so removeLeftovers finds these files when given that name in this
        // folder.
        tempName = ".tocka-new.tmp-" + randomSuffix();
        file.fd = ::openat(dir.fd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd < 0 && errno != EEXIST) return failure(folder, errno, "cannot create a file there");
    }
    if (file.fd < 0) return failure(folder, EEXIST, "cannot create a file there");
    // Takes the error as an argument because it also serves steps after the close, where the code
    // comes from elsewhere than errno.
    auto fail = [&](int err, std::string_view what) {
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
        ::unlinkat(dir.fd, tempName.c_str(), 0);
        return failure(folder, err, what);
    };
    if (::fchmod(file.fd, newFileMode & 07777) != 0) return fail(errno, "cannot set the file mode");
    if (!writeAll(file.fd, bytes)) return fail(errno, "cannot write the data");
    if (::fsync(file.fd) != 0) return fail(errno, "cannot flush the data to disk");
    const int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) return fail(errno, "cannot write the data");

    const std::variant<std::string, int> placed = placeUnderFreeName(dir.fd, tempName, name, 10000);
    if (const int* err = std::get_if<int>(&placed)) {
        if (*err == EINVAL) return fail(EINVAL, "not a file name");
        return fail(*err, *err == EEXIST ? "every name is taken" : "cannot put the file in place");
    }
    // Set before the folder sync, so the caller learns the name even if that sync fails.
    if (takenName) *takenName = std::get<std::string>(placed);
    if (::fsync(dir.fd) != 0 && errno != EINVAL && errno != EROFS)
        return failure(folder, errno, "cannot flush the folder to disk");
    return {};
}

std::variant<std::string, int> AtomicFile::placeUnderFreeName(int dirFd, const std::string& tempName,
                                                              const std::function<std::string(int attempt)>& name,
                                                              int attempts) {
    // Numbering starts at 1, and each candidate is tried by the rename itself. A separate check
    // for existence would leave a gap in which another program could take the name.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const std::string target = name(attempt);
        // A slash would let the name lead out of the folder. One bad name ends the search instead
        // of moving on to the next.
        if (target.empty() || target == "." || target == ".." || target.find('/') != std::string::npos) return EINVAL;
        int placed = ::renameat2(dirFd, tempName.c_str(), dirFd, target.c_str(), RENAME_NOREPLACE);
        if (placed != 0 && errno == EINVAL) { // cannot refuse to replace: link, then unlink
            placed = ::linkat(dirFd, tempName.c_str(), dirFd, target.c_str(), 0);
            if (placed == 0) ::unlinkat(dirFd, tempName.c_str(), 0);
        }
        if (placed == 0) return target;
        // Only a taken name is worth another attempt; other errors go straight back, with the temp
        // file left for the caller to remove.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int AtomicFile::removeLeftovers(const std::filesystem::path& path, int minAgeSeconds) {
    // Must match temporaryName: for "a.json" the prefix is ".a.json.tmp-".
    const std::string prefix = "." + path.filename().string() + ".tmp-";
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    // On success the stream owns dirFd and closedir closes it, so dirFd is closed by hand only
    // when this fails.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // The name must be longer than the prefix, so at least one suffix character is required.
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Leaves links, folders and files of other users alone, even when the name fits.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // A modification time in the future gives a negative age, so with the default minimum such
        // a file is kept.
        if (now - st.st_mtime < minAgeSeconds) continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace tocka
