// The detail half of a System Health snapshot: every process's time and footprint read from
// /proc, then both top lists, with 500 extra processes running. Target: at most 5 ms a snapshot
// and no allocation per process (the counter reports allocations per snapshot).
// BM_DetailSnapshot is the steady state while the window is open (the stat files stay open
// between snapshots); BM_DetailSnapshotFirst lets them go after each snapshot, so every one opens
// them all again, as the first snapshot after opening the window does.

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "bench/alloc_counter.h"
#include "core/health/health_samples.h"
#include "platform/linux/proc_system_stats.h"

extern char** environ;

namespace {

// 500 sleeping children for the length of the run.
struct ExtraProcesses {
    std::vector<pid_t> pids;
    ExtraProcesses() {
        char sleep[] = "sleep", seconds[] = "600";
        char* argv[] = {sleep, seconds, nullptr};
        for (int i = 0; i < 500; ++i) {
            pid_t pid = 0;
            if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0) pids.push_back(pid);
        }
    }
    ~ExtraProcesses() {
        for (pid_t p : pids) kill(p, SIGKILL);
        for (pid_t p : pids) waitpid(p, nullptr, 0);
    }
};

void extraProcesses() { static ExtraProcesses extra; }

void detailSnapshot(benchmark::State& state, bool first) {
    extraProcesses();
    tocka::ProcSystemStats stats;
    std::vector<tocka::ProcessUsage> rows;
    rows.reserve(4096);
    std::size_t processes = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = tocka::bench::allocations();
        const auto times = stats.processTimes();
        rows.clear();
        for (const auto& t : times) rows.push_back({t.pid, {}, double(t.cpuNanos % 1000) / 10.0, t.footprint, std::nullopt});
        auto cpu = tocka::ProcessUsage::topCPU(rows, 6);
        auto memory = tocka::ProcessUsage::topMemory(rows, 6);
        benchmark::DoNotOptimize(cpu);
        benchmark::DoNotOptimize(memory);
        allocations += tocka::bench::allocations() - before;
        processes = times.size();
        if (first) stats.releaseProcessFiles();
    }
    state.counters["processes"] = double(processes);
    state.counters["allocs/snapshot"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

void BM_DetailSnapshot(benchmark::State& state) { detailSnapshot(state, false); }
BENCHMARK(BM_DetailSnapshot)->Unit(benchmark::kMillisecond);

void BM_DetailSnapshotFirst(benchmark::State& state) { detailSnapshot(state, true); }
BENCHMARK(BM_DetailSnapshotFirst)->Unit(benchmark::kMillisecond);

// The floor any process monitor pays on this kernel for the same figures: every
// /proc/<pid>/stat opened, read once into a fixed buffer and closed, nothing parsed.
void BM_ProcStatFloor(benchmark::State& state) {
    extraProcesses();
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t processes = 0;
    char path[64], text[4096];
    for (auto _ : state) {
        processes = 0;
        DIR* dir = ::fdopendir(::openat(proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (dirent* e = dir ? ::readdir(dir) : nullptr) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            std::snprintf(path, sizeof path, "%s/stat", e->d_name);
            const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            if (::read(fd, text, sizeof text) > 0) ++processes;
            ::close(fd);
        }
        if (dir) ::closedir(dir);
        benchmark::DoNotOptimize(text);
    }
    ::close(proc);
    state.counters["processes"] = double(processes);
}
BENCHMARK(BM_ProcStatFloor)->Unit(benchmark::kMillisecond);

// The floor with every stat file held open: /proc listed, then each file read again at offset 0
// (the files are opened before timing; nothing parsed).
void BM_ProcStatPreadFloor(benchmark::State& state) {
    extraProcesses();
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<int> files;
    char path[300], text[4096];
    DIR* dir = ::fdopendir(::openat(proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (dirent* e = dir ? ::readdir(dir) : nullptr) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::snprintf(path, sizeof path, "%s/stat", e->d_name);
        const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) files.push_back(fd);
    }
    std::size_t processes = 0, listed = 0;
    for (auto _ : state) {
        listed = 0;
        ::rewinddir(dir);
        while (dirent* e = dir ? ::readdir(dir) : nullptr)
            if (e->d_name[0] >= '1' && e->d_name[0] <= '9') ++listed;
        processes = 0;
        for (int fd : files)
            if (::pread(fd, text, sizeof text, 0) > 0) ++processes;
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(listed);
    }
    for (int fd : files) ::close(fd);
    if (dir) ::closedir(dir);
    ::close(proc);
    state.counters["processes"] = double(processes);
}
BENCHMARK(BM_ProcStatPreadFloor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
