/*
 * Turns 16-bit mono samples into WAV bytes and replaces a file on disk through a temporary one, so
 * that a reader of the target path finds either the old content or the complete new content.
 */
#include "wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/sound/pcm_wav.h"

namespace soundgen {

std::vector<char> wavBytes(const std::vector<std::int16_t>& samples, int sampleRate) {
    const std::string bytes = tocka::PcmWav::mono16(samples, static_cast<std::uint32_t>(sampleRate));
    return std::vector<char>(bytes.begin(), bytes.end());
}

bool writeFileAtomically(const std::string& path, const std::vector<char>& bytes, std::string& error) {
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = temp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the next call resumes at done. An EINTR
        // failure wrote nothing and is retried at the same offset.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = temp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the final name isn't given to data still waiting to reach the
    // disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = temp + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace soundgen
