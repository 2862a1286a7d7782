#pragma once
// The health monitor's figures on Linux: /proc (read through one directory descriptor and a
// reused buffer), statvfs of the home folder (read on a thread of its own, so a dead network
// mount stalls nothing: the last figures stand in), and the TCP listeners from lsof
// ("/usr/bin/lsof", or the path TOCKA_LSOF names, for tests) run without a shell in the C locale
// with a 3 s deadline and at most 4 MiB of output.

#include <memory>
#include <mutex>
#include <string>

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
    std::optional<std::string> processName(std::int32_t pid) override;
    std::optional<std::string> processFolder(std::int32_t pid) override;
    std::optional<std::uint64_t> processStartTime(std::int32_t pid) override;
    PortScan listeningPorts() override;

    // The lsof program run: TOCKA_LSOF when set, else "/usr/bin/lsof".
    static std::string lsofPath();

private:
    // Reads a file under /proc into `out` (at most `limit` bytes); false when it can't.
    bool readProc(const char* relative, std::string& out, std::size_t limit = 1 << 20);

    int procFd_ = -1;
    std::mutex bufferLock_;
    std::string buffer_;
    struct VolumeState;
    std::shared_ptr<VolumeState> volume_;
};

} // namespace tocka
