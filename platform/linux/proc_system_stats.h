#pragma once
// The health monitor's figures on Linux: /proc (read through one directory descriptor and a
// reused buffer), statvfs of the home folder (read on a thread of its own, so a dead network
// mount stalls nothing: the last figures stand in), and the TCP listeners from lsof
// ("/usr/bin/lsof", or the path TOCKA_LSOF names, for tests) run without a shell in the C locale
// with a 3 s deadline and at most 4 MiB of output.
//
// Process times: each process's /proc/<pid>/stat stays open between snapshots and is read again
// at offset 0, which spares the kernel the path lookup and file set-up per process. A kept
// descriptor belongs to the process it was opened for: once that process is gone a read fails
// (ESRCH), even when a new process has the pid, and the start time in the line is checked
// besides. At most half the soft descriptor limit is kept (the limit itself is left alone:
// programs tocka starts inherit it); processes beyond are read with open, read and close.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/health/proc_readers.h"
#include "platform/ports/system_stats.h"

namespace tocka {

class ProcSystemStats final : public SystemStats {
public:
    static constexpr int kLsofDeadlineMs = 3000;
    static constexpr std::size_t kLsofMaxOutput = 4 * 1024 * 1024;
    static constexpr int kVolumeWaitMs = 500;

    ProcSystemStats();
    ~ProcSystemStats() override;

    std::optional<CPUTicks> cpuTicks() override;
    std::optional<MemoryUsage> memory() override;
    std::optional<MemoryPressure> memoryPressure() override;
    std::optional<HomeVolume> homeVolume() override;
    std::vector<ProcessTimes> processTimes() override;
    void releaseProcessFiles() override;
    std::optional<std::string> processName(std::int32_t pid) override;
    std::optional<std::string> processFolder(std::int32_t pid) override;
    std::optional<std::uint64_t> processStartTime(std::int32_t pid) override;
    PortScan listeningPorts() override;

    // The lsof program run: TOCKA_LSOF when set, else "/usr/bin/lsof".
    static std::string lsofPath();

    // How many process files are kept open now, and how many may be (tests lower the cap).
    std::size_t keptProcessFiles();
    void setKeptProcessFilesLimit(std::size_t limit);

private:
    // Reads a file under /proc into `out` (at most `limit` bytes); false when it can't.
    bool readProc(const char* relative, std::string& out, std::size_t limit = 1 << 20);

    struct KeptStat {
        std::int32_t pid = 0;
        int fd = -1;
        std::uint64_t startTime = 0;
    };
    // Reads one process's stat line into `line`, through its kept descriptor when there is one;
    // keeps the descriptor for the next snapshot when there is room. None when it can't be read.
    std::optional<ProcReaders::ProcessStat> readProcessStat(std::int32_t pid, const char* name, char* line, std::size_t size);

    int procFd_ = -1;
    std::mutex keptLock_;
    int listFd_ = -1;               // /proc, rewound for each listing
    std::vector<char> listBuffer_;  // getdents64 records
    std::vector<KeptStat> kept_;    // by pid, ascending: the last snapshot's descriptors
    std::vector<KeptStat> keptNext_;
    std::size_t keptLimit_ = 0;
    bool keptLimitSet_ = false;
    std::mutex bufferLock_;
    std::string buffer_;
    struct VolumeState;
    std::shared_ptr<VolumeState> volume_;
};

} // namespace tocka
