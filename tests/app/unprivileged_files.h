#pragma once
// File permissions as an ordinary user sees them. Tests that need a folder they cannot write
// run as root on some machines, where permission bits stop nothing; for the life of the guard the
// calling thread checks file access as "nobody" (setfsuid drops the file capabilities from the
// thread's effective set and puts them back on return). For other users it does nothing.

#include <sys/fsuid.h>
#include <unistd.h>

namespace tocka {

class UnprivilegedFiles {
public:
    static constexpr uid_t kNobody = 65534;

    UnprivilegedFiles() : root_(::geteuid() == 0) {
        if (root_) ::setfsuid(kNobody);
    }
    ~UnprivilegedFiles() {
        if (root_) ::setfsuid(0);
    }
    UnprivilegedFiles(const UnprivilegedFiles&) = delete;
    UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;

private:
    const bool root_;
};

} // namespace tocka
