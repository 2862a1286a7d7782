/*
 * Turns raw counters and page counts into bounded figures for display. Two tick readings become
 * load shares, page counts become byte sums, and process times become percentages that the top
 * lists filter, sort and cut. The chart function scales fractions to drawing coordinates.
 * Everything works on its arguments alone, so a caller that needs a rate has to keep the previous
 * reading and pass it in again.
 */
#include "core/health/health_samples.h"

#include <algorithm>
#include <cmath>

namespace tocka {

std::optional<CPULoad> CPULoad::between(const CPUTicks& previous, const CPUTicks& current) {
    // An equal total is refused too, since it would be the divisor below.
    if (current.busy() < previous.busy() || current.total() <= previous.total()) return std::nullopt;
    const double dUser = double(current.user - previous.user);
    const double dNice = double(current.nice - previous.nice);
    const double dSystem = double(current.system - previous.system);
    const double dTotal = double(current.total() - previous.total());
    // With user 100 to 130, system 50 to 60, idle 850 to 910 and nice unchanged, the total grows
    // by 100 and the shares are 0.4, 0.3 and 0.1. The cap matters when one counter falls while the
    // sums still rise: its unsigned difference wraps to a huge number.
    return CPULoad{std::min(1.0, (dUser + dNice + dSystem) / dTotal), std::min(1.0, (dUser + dNice) / dTotal),
                   std::min(1.0, dSystem / dTotal)};
}

std::string_view MemoryPressures::raw(MemoryPressure p) {
    switch (p) {
    case MemoryPressure::normal: return "normal";
    case MemoryPressure::warning: return "warning";
    case MemoryPressure::critical: return "critical";
    }
    return "normal";
}

// Compares with the output of raw(), so the two stay inverse; case counts, and "Normal" is not
// found.
std::optional<MemoryPressure> MemoryPressures::fromRaw(std::string_view raw) {
    for (MemoryPressure p : {MemoryPressure::normal, MemoryPressure::warning, MemoryPressure::critical})
        if (MemoryPressures::raw(p) == raw) return p;
    return std::nullopt;
}

std::string_view MemoryPressures::label(MemoryPressure p) {
    switch (p) {
    case MemoryPressure::normal: return "Normal";
    case MemoryPressure::warning: return "Elevated";
    case MemoryPressure::critical: return "High";
    }
    return "Normal";
}

MemoryPressure MemoryPressures::fromLevel(std::int32_t level) {
    if (level == 2) return MemoryPressure::warning;
    if (level == 4) return MemoryPressure::critical;
    return MemoryPressure::normal;
}

MemoryUsage MemoryUsage::fromPages(std::uint64_t total, std::uint64_t pageSize, std::uint64_t internal,
                                   std::uint64_t purgeable, std::uint64_t wired, std::uint64_t compressed,
                                   std::uint64_t external) {
    MemoryUsage m;
    m.total = total;
    // More purgeable than internal pages would wrap the unsigned subtraction, so that case counts
    // as 0.
    m.app = internal > purgeable ? (internal - purgeable) * pageSize : 0;
    m.wired = wired * pageSize;
    m.compressed = compressed * pageSize;
    m.cached = (external + purgeable) * pageSize;
    // Cached pages stay out of the used figure, and the cap keeps usedFraction() from passing 1.
    m.used = std::min(m.app + m.wired + m.compressed, total);
    return m;
}

// The total is clamped first because the available figure is then limited by it: (100, 150)
// becomes (100, 100) and (-5, 10) becomes (0, 0).
StorageUsage::StorageUsage(std::int64_t t, std::int64_t a) : total(std::max<std::int64_t>(t, 0)) {
    available = std::min(std::max<std::int64_t>(a, 0), total);
}

bool StorageUsage::isLow() const {
    // The two limits meet at 150 GB: a 100 GB volume is low below 10 GB, a 500 GB one below 15 GB.
    // An empty total is never low.
    return total > 0 && available < std::min<std::int64_t>(total / 10, 15'000'000'000LL);
}

std::uint64_t ProcessCPU::nanos(std::uint64_t ticks, std::uint32_t numer, std::uint32_t denom) {
    if (denom == 0 || numer == denom) return ticks;
    // The product is taken in floating point because it may exceed 64 bits; beyond 2^53 the result
    // is approximate. With 125/3, 24 ticks are 1000 ns.
    const double v = std::round(double(numer) * double(ticks) / double(denom));
    // The bound is 2^64; converting a double that large to an unsigned 64-bit integer is
    // undefined.
    if (v >= 1.8446744073709552e19) return UINT64_MAX;
    return std::uint64_t(v);
}

double ProcessCPU::percent(std::uint64_t previousNanos, std::uint64_t currentNanos, double elapsedSeconds) {
    // Written as a negation so that a NaN interval also gives 0.
    if (!(elapsedSeconds > 0) || currentNanos < previousNanos) return 0;
    // One fully used processor is 100, so 3e9 ns within 2 s gives 150.
    return double(currentNanos - previousNanos) / (elapsedSeconds * 1e9) * 100.0;
}

// The threshold also drops NaN rows, which would break the strict ordering std::sort requires. A
// negative limit gives an empty list.
std::vector<ProcessUsage> ProcessUsage::topCPU(const std::vector<ProcessUsage>& rows, int limit) {
    std::vector<ProcessUsage> kept;
    for (const ProcessUsage& r : rows)
        if (r.cpuPercent >= 0.1) kept.push_back(r);
    std::sort(kept.begin(), kept.end(), [](const ProcessUsage& a, const ProcessUsage& b) {
        if (a.cpuPercent != b.cpuPercent) return a.cpuPercent > b.cpuPercent;
        return a.pid < b.pid;
    });
    if (int(kept.size()) > std::max(limit, 0)) kept.resize(std::size_t(std::max(limit, 0)));
    return kept;
}

// Unlike topCPU, rows with a zero figure stay in.
std::vector<ProcessUsage> ProcessUsage::topMemory(const std::vector<ProcessUsage>& rows, int limit) {
    std::vector<ProcessUsage> kept = rows;
    std::sort(kept.begin(), kept.end(), [](const ProcessUsage& a, const ProcessUsage& b) {
        if (a.memory != b.memory) return a.memory > b.memory;
        return a.pid < b.pid;
    });
    if (int(kept.size()) > std::max(limit, 0)) kept.resize(std::size_t(std::max(limit, 0)));
    return kept;
}

std::vector<Sparkline::Point> Sparkline::points(const std::vector<double>& values, std::optional<int> slots,
                                                double width, double height) {
    if (values.empty() || !(width > 0) || !(height > 0)) return {};
    const int count = int(values.size());
    int n = slots.value_or(count);
    if (n < count) n = count;
    // A single slot has no gap to divide by, so its point sits at x 0.
    const double step = n >= 2 ? width / double(n - 1) : 0.0;
    std::vector<Point> out;
    out.reserve(values.size());
    for (int i = 0; i < count; ++i) {
        double v = values[std::size_t(i)];
        if (!std::isfinite(v)) v = 0;
        v = std::clamp(v, 0.0, 1.0);
        // Three values in five slots across width 100 have a step of 25 and land at x 50, 75 and
        // 100, leaving the left empty. With height 20, a value of 0.25 lies at y 15.
        out.push_back({double(i + n - count) * step, height - v * height});
    }
    return out;
}

} // namespace tocka
