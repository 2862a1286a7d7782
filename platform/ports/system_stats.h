#pragma once
// The machine's live figures for the health monitor: processor ticks, memory, memory pressure,
// the home volume, every readable process's processor time and footprint, and the TCP ports
// processes listen on. Every reader answers none or an empty list when the system refuses;
// they run on the sampler's worker threads, never on the main thread, and may block briefly.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/health/health_samples.h"
#include "core/health/listening_ports.h"

namespace tocka {

class SystemStats {
public:
    struct ProcessTimes {
        std::int32_t pid = 0;
        std::uint64_t cpuNanos = 0;
        std::uint64_t footprint = 0;  // resident bytes
        std::uint64_t startTime = 0;  // when the process started, in the kernel's ticks after boot
        bool operator==(const ProcessTimes&) const = default;
    };
    struct HomeVolume {
        StorageUsage usage;
        std::string name; // the file system's label, else its mount point
        bool operator==(const HomeVolume&) const = default;
    };
    struct PortScan {
        std::vector<ListeningPort> ports;
        // Why the ports could not be listed ("lsof is not installed at /usr/bin/lsof"); none
        // when the listing ran.
        std::optional<std::string> failure;
    };

    virtual ~SystemStats() = default;

    virtual std::optional<CPUTicks> cpuTicks() = 0;
    virtual std::optional<MemoryUsage> memory() = 0;
    // None when the kernel does not report memory pressure.
    virtual std::optional<MemoryPressure> memoryPressure() = 0;
    // None when the home folder's volume can't be read. A volume that does not answer in time
    // gives the last figures read.
    virtual std::optional<HomeVolume> homeVolume() = 0;
    // Processes that vanish or can't be read meanwhile are left out. A reader may keep files
    // open between calls to make the next one cheaper, until releaseProcessFiles().
    virtual std::vector<ProcessTimes> processTimes() = 0;
    // Lets go of whatever processTimes() kept open; called when no view wants process detail.
    virtual void releaseProcessFiles() {}
    // The process's name on one line; none when it can't be read.
    virtual std::optional<std::string> processName(std::int32_t pid) = 0;
    // The process's working folder; none when it can't be read.
    virtual std::optional<std::string> processFolder(std::int32_t pid) = 0;
    // The process's start time (see ProcessTimes); none when it is gone.
    virtual std::optional<std::uint64_t> processStartTime(std::int32_t pid) = 0;
    virtual PortScan listeningPorts() = 0;
};

} // namespace tocka
