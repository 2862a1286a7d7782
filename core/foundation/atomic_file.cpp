#include "core/foundation/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tocka {
namespace {

AtomicFile::Result failure(const std::filesystem::path& path, int err, std::string_view what) {
    AtomicFile::Result r;
    r.ok = false;
    r.errorNumber = err;
    r.message = "Could not save \"" + path.string() + "\": " + std::string(what);
    if (err != 0) r.message += std::string(" (") + std::strerror(err) + ")";
    r.message += ".";
    return r;
}

std::string randomSuffix() {
    unsigned char bytes[8] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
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
        s.push_back(hex[b >> 4]);
        s.push_back(hex[b & 15]);
    }
    return s;
}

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

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

AtomicFile::Result AtomicFile::write(const std::filesystem::path& path, std::string_view bytes,
                                     mode_t newFileMode) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return failure(path, EINVAL, "not a file name");
    std::filesystem::path folder = path.parent_path();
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
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failure(path, errno, "cannot inspect the existing file");
    }

    std::string tempName;
    Fd file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        tempName = "." + name + ".tmp-" + randomSuffix();
        file.fd = ::openat(dir.fd, tempName.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd < 0 && errno != EEXIST) return failure(path, errno, "cannot create a temporary file");
    }
    if (file.fd < 0) return failure(path, EEXIST, "cannot create a temporary file");

    auto fail = [&](std::string_view what) {
        int err = errno;
        ::close(file.fd);
        file.fd = -1;
        ::unlinkat(dir.fd, tempName.c_str(), 0);
        return failure(path, err, what);
    };

    if (::fchmod(file.fd, mode) != 0) return fail("cannot set the file mode");
    if (!writeAll(file.fd, bytes)) return fail("cannot write the data");
    if (::fsync(file.fd) != 0) return fail("cannot flush the data to disk");
    int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) {
        int err = errno;
        ::unlinkat(dir.fd, tempName.c_str(), 0);
        return failure(path, err, "cannot write the data");
    }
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

} // namespace tocka
