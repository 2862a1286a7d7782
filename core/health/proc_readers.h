#pragma once
// The kernel's figures as the health monitor reads them: the texts of /proc/stat, /proc/meminfo,
// /proc/pressure/memory and /proc/<pid>/stat turned into plain values. Texts only; SystemStats
// reads the files. Anything that does not parse gives none, never zeros as data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/health/health_samples.h"

namespace tocka::ProcReaders {

// The "cpu" line: user; nice; system + irq + softirq + steal; idle + iowait.
std::optional<CPUTicks> cpuTicks(std::string_view procStat);

// used = MemTotal − MemAvailable (as free counts it), app = AnonPages, compressed = Zswap,
// cached = Buffers + Cached + SReclaimable, wired = the rest of used (at least 0). Needs
// MemTotal and MemAvailable.
std::optional<MemoryUsage> memory(std::string_view meminfo);

// Critical when "full avg10" >= 10, warning when "some avg10" >= 10, else normal; none when the
// text holds neither line.
std::optional<MemoryPressure> pressure(std::string_view text);

// One process's /proc/<pid>/stat.
struct ProcessStat {
    std::int32_t pid = 0;
    std::string comm;             // between the first "(" and the last ")"
    char state = '?';
    std::uint64_t cpuTicks = 0;   // utime + stime, in clock ticks
    std::uint64_t startTime = 0;  // clock ticks after boot
    std::uint64_t rssPages = 0;
    bool operator==(const ProcessStat&) const = default;
};
std::optional<ProcessStat> processStat(std::string_view text);

// A process name for one line: control characters (newlines among them) become spaces and
// invalid UTF-8 becomes U+FFFD.
std::string oneLine(std::string_view text);

} // namespace tocka::ProcReaders
