// Storage cleanup's file-system work against its command-line peers, in one run, on generated
// trees, with a warm cache. Each measured run is a process of its own (this program, called
// back with --walk / --scan / --trash, or the peer), so wall time, CPU time and peak memory are
// measured the same way for both (wait4 of the child). Rounds are interleaved: each round runs
// every contender once, the order turning by one each round; medians and the spread are printed.
//
//   1. Large-file walk: `StorageScan::findLargeFiles` (the one walker, threshold 100 MB) over
//      1,000,000 non-folder names (980,000 files, 10,000 hard links, 10,000 symlinks) in 10,000
//      folders, against `du -sx`; `gdu -n -p -s -x` and `ncdu -x -0 -o /dev/null` beside.
//      Also the walker's resident growth (peak resident minus resident before the walk).
//   2. Cleanup scan: `StorageScan::scan` of a home whose ~/.cache holds 20 app caches of 10,000
//      files each (200,000 files, hard links inside each cache), against `du -sx ~/.cache`; then
//      every listed size is compared with `du -sxB1` of its folder.
//   3. 1,000 files to the Trash: `StorageScan::moveToTrash` (the strict move,
//      `Trash::ScannedMover`, after identifying each file as a scan does) against
//      `gio trash` given the 1,000 paths; both into the same home Trash, emptied between rounds.
//
//   storage_cleanup_bench [--rounds N] [--dir FOLDER] [--only walk|scan|trash]
//                                  (default 5 rounds, a new folder in /var/tmp, all three)
//   storage_cleanup_bench --walk TREE                    (internal: one large-file walk)
//   storage_cleanup_bench --scan HOME                    (internal: one cleanup scan)
//   storage_cleanup_bench --trash HOME FOLDER            (internal: FOLDER's files to the Trash)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/child_cost.h"
#include "core/cleanup/storage_scan.h"
#include "core/foundation/clock.h"
#include "core/foundation/file_walk.h"

using namespace tocka;
namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "VmRSS"/"VmHWM" of this process in KiB.
long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

using bench::ChildCost;

// Runs argv to its end and measures it; standard output is collected, standard error kept.
ChildCost measureRun(const std::vector<std::string>& argv) { return bench::measureRun(argv, false); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Contender {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> wall, cpu, peak;
};

void die(const std::string& why) {
    std::fprintf(stderr, "storage_cleanup_bench: %s\n", why.c_str());
    std::exit(1);
}

void writeFile(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) die("cannot create " + path + ": " + std::strerror(errno));
    static const std::string filler(8192, 'x');
    if (bytes > 0 && ::write(fd, filler.data(), std::min(bytes, filler.size())) < 0) die("cannot write " + path);
    ::close(fd);
}

// Runs `prepare` (untimed) then every contender once per round, the order turning each round;
// a first untimed run of each warms the cache. `check` looks at each tocka/peer output.
void runRounds(std::vector<Contender>& cs, int rounds, const std::function<void()>& prepare,
               const std::function<void(const Contender&, const ChildCost&)>& check) {
    for (int r = -1; r < rounds; ++r) {
        for (std::size_t k = 0; k < cs.size(); ++k) {
            Contender& c = cs[(k + std::size_t(std::max(r, 0))) % cs.size()];
            if (prepare) prepare();
            const ChildCost cost = measureRun(c.argv);
            if (cost.status != 0) die(c.name + " failed with status " + std::to_string(cost.status));
            if (check) check(c, cost);
            if (r < 0) continue; // the warm-up run
            c.wall.push_back(cost.wall);
            c.cpu.push_back(cost.cpu);
            c.peak.push_back(cost.peakMB);
        }
    }
}

void report(const std::vector<Contender>& cs, const std::string& target) {
    const double ref = median(cs.front().wall);
    for (const Contender& c : cs) {
        const double m = median(c.wall);
        std::printf("  %-32s wall %8.1f ms (%.1f–%.1f)  cpu %8.1f ms  peak %6.1f MB  %s\n", c.name.c_str(), m * 1e3,
                    *std::min_element(c.wall.begin(), c.wall.end()) * 1e3,
                    *std::max_element(c.wall.begin(), c.wall.end()) * 1e3, median(c.cpu) * 1e3, median(c.peak),
                    &c == &cs.front() ? "" : ("tocka ÷ this " + std::to_string(ref / m)).c_str());
    }
    std::printf("  target: %s\n", target.c_str());
}

// --- The generated trees -------------------------------------------------------------------

// 100 folders of 99 folders each (10,000 folders); in each, 98 files (every tenth with 100
// bytes, one allocated block), 1 hard link to a sibling and 1 symlink to a sibling, so
// 1,000,000 names that are not folders; three 120 MB files (fallocate) for the search to find.
void makeWalkTree(const std::string& root) {
    fs::create_directories(root);
    int made = 0;
    for (int a = 0; a < 100; ++a) {
        char top[32];
        std::snprintf(top, sizeof top, "/d%03d", a);
        for (int b = -1; b < 99; ++b) {
            char sub[32] = "";
            if (b >= 0) std::snprintf(sub, sizeof sub, "/s%03d", b);
            const std::string dir = root + top + sub;
            fs::create_directory(dir);
            for (int f = 0; f < 98; ++f) writeFile(dir + "/f" + std::to_string(f) + ".dat", f % 10 == 0 ? 100 : 0);
            if (::link((dir + "/f0.dat").c_str(), (dir + "/hard.dat").c_str()) != 0) die("link failed");
            if (::symlink("f1.dat", (dir + "/soft.dat").c_str()) != 0) die("symlink failed");
            made += 100;
        }
    }
    for (const char* big : {"/d010/s010/big.mkv", "/d050/s020/big.iso", "/d090/s090/big.img"}) {
        const int fd = ::open((root + big).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::posix_fallocate(fd, 0, 120'000'000) != 0) die("fallocate failed");
        ::close(fd);
    }
    std::printf("walk tree: %d names that are not folders, 10,000 folders, 3 files of 120 MB\n", made);
}

// HOME/.cache/app00 … app19, each 100 folders of 100 files (every fourth 100 bytes), the
// first file of each folder hard-linked once as "link.dat" in place of its 100th file.
void makeCacheHome(const std::string& home) {
    for (int a = 0; a < 20; ++a) {
        char app[32];
        std::snprintf(app, sizeof app, "/.cache/app%02d", a);
        for (int d = 0; d < 100; ++d) {
            const std::string dir = home + app + "/dir" + std::to_string(d);
            fs::create_directories(dir);
            for (int f = 0; f < 99; ++f) writeFile(dir + "/c" + std::to_string(f), f % 4 == 0 ? 100 : 0);
            if (::link((dir + "/c0").c_str(), (dir + "/link.dat").c_str()) != 0) die("link failed");
        }
    }
    fs::create_directories(home + "/Downloads");
    std::printf("cache home: 20 caches of 10,000 files (200,000)\n");
}

// --- The measured children -----------------------------------------------------------------

int childWalk(const std::string& tree) {
    const long before = statusKiB("VmRSS");
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    const LargeFilesResult r = StorageScan::findLargeFiles(tree, 100, stop, nullptr);
    const double took = secondsSince(start);
    std::printf("found %zu looked %llu growth_kib %ld in_process_ms %.1f\n", r.items.size(),
                static_cast<unsigned long long>(r.lookedAt), statusKiB("VmHWM") - before, took * 1e3);
    return 0;
}

int childScan(const std::string& home) {
    CleanupPlaces places;
    places.home = home;
    places.cacheHome = home + "/.cache";
    places.downloadDir = home + "/Downloads";
    places.trash = home + "/.local/share/Trash";
    std::atomic<bool> stop{false};
    const CleanupScanResult r = StorageScan::scan(
        places, [](const std::string& n) { return n; }, Clock::system().now(), stop, nullptr);
    for (const CleanupItem& item : r.items) std::printf("item %lld %s\n", static_cast<long long>(item.bytes), item.path.c_str());
    return 0;
}

int childTrash(const std::string& home, const std::string& folder) {
    std::vector<CleanupItem> items;
    FileWalk::walk(AT_FDCWD, folder, [&](const WalkEntry& e) {
        if (e.depth == 0) return WalkStep::descend;
        CleanupItem item;
        item.path = std::string(e.path);
        item.name = std::string(e.name);
        item.bytes = e.allocated;
        item.identity = e.id;
        items.push_back(std::move(item));
        return WalkStep::skip;
    });
    const TrashOutcome out = StorageScan::moveToTrash(home, items, Clock::system());
    std::printf("moved %zu failed %zu\n", out.moved.size(), out.failedNames.size());
    return out.failedNames.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--walk") return childWalk(args[1]);
    if (args.size() == 2 && args[0] == "--scan") return childScan(args[1]);
    if (args.size() == 3 && args[0] == "--trash") return childTrash(args[1], args[2]);

    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each section shows as it ends
    int rounds = 5;
    std::string dir, only;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds") rounds = std::max(1, std::atoi(args[i + 1].c_str()));
        else if (args[i] == "--dir") dir = args[i + 1];
        else if (args[i] == "--only") only = args[i + 1];
    }
    if (dir.empty()) {
        char tmpl[] = "/var/tmp/storage-cleanup-bench-XXXXXX";
        if (!mkdtemp(tmpl)) die("no temporary folder");
        dir = tmpl;
    }
    fs::create_directories(dir);
    dir = fs::canonical(dir).string();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("storage_cleanup_bench in %s, %d rounds, load %s\n", dir.c_str(), rounds, loadAverage().c_str());

    // 1. The large-file walk.
    if (only.empty() || only == "walk") {
    const std::string tree = dir + "/walk";
    if (!fs::exists(tree + "/d099/s098/soft.dat")) makeWalkTree(tree);
    std::vector<Contender> walkers{{"tocka findLargeFiles", {self, "--walk", tree}, {}, {}, {}},
                                   {"du -sx", {"du", "-sx", tree}, {}, {}, {}},
                                   {"gdu -n -p -s -x", {"gdu", "-n", "-p", "-s", "-x", tree}, {}, {}, {}},
                                   {"ncdu -x -0 -o /dev/null", {"ncdu", "-x", "-0", "-o", "/dev/null", tree}, {}, {}, {}}};
    std::vector<double> growth;
    std::string walkOut;
    runRounds(walkers, rounds, nullptr, [&](const Contender& c, const ChildCost& cost) {
        if (&c != &walkers.front()) return;
        long kib = 0;
        char found[16] = "";
        std::sscanf(cost.out.c_str(), "found %15s looked %*s growth_kib %ld", found, &kib);
        if (std::string(found) != "3") die("the walk did not find the three large files: " + cost.out);
        growth.push_back(kib / 1024.0);
        walkOut = cost.out;
    });
    std::printf("\n1. large-file walk (load %s)\n  last tocka run: %s", loadAverage().c_str(), walkOut.c_str());
    report(walkers, "tocka ≤ 1.0× du -sx");
    std::printf("  tocka resident growth: median %.1f MB (max %.1f MB); target ≤ 64 MB\n", median(growth),
                *std::max_element(growth.begin(), growth.end()));

    }

    // 2. The cleanup scan.
    if (only.empty() || only == "scan") {
    const std::string cacheHome = dir + "/scan-home";
    if (!fs::exists(cacheHome + "/.cache/app19/dir99/link.dat")) makeCacheHome(cacheHome);
    std::vector<Contender> scanners{{"tocka cleanup scan", {self, "--scan", cacheHome}, {}, {}, {}},
                                    {"du -sx ~/.cache", {"du", "-sx", cacheHome + "/.cache"}, {}, {}, {}}};
    std::string scanOut;
    runRounds(scanners, rounds, nullptr, [&](const Contender& c, const ChildCost& cost) {
        if (&c == &scanners.front()) scanOut = cost.out;
    });
    std::printf("\n2. cleanup scan (load %s)\n", loadAverage().c_str());
    report(scanners, "tocka ≤ 1.0× du -sx");
    int listed = 0, equal = 0;
    std::istringstream lines(scanOut);
    std::string word, path;
    long long bytes = 0;
    while (lines >> word >> bytes >> path) {
        ++listed;
        const ChildCost du = measureRun({"du", "-sxB1", path});
        if (std::atoll(du.out.c_str()) == bytes) ++equal;
        else std::printf("  size differs: %s tocka %lld, du %s", path.c_str(), bytes, du.out.c_str());
    }
    std::printf("  sizes equal to du -sxB1: %d of %d listed items\n", equal, listed);
    if (listed != 20 || equal != listed) die("the scan's items are not the 20 caches at du's sizes");

    }

    // 3. 1,000 files to the Trash.
    if (only.empty() || only == "trash") {
    const std::string trashHome = dir + "/trash-home";
    fs::remove_all(trashHome);
    fs::create_directories(trashHome + "/.local/share");
    ::setenv("HOME", trashHome.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (trashHome + "/.local/share").c_str(), 1);
    const std::string batch = trashHome + "/batch";
    std::vector<std::string> gioArgs{"gio", "trash"};
    for (int i = 0; i < 1000; ++i) gioArgs.push_back(batch + "/file-" + std::to_string(i) + ".txt");
    std::vector<Contender> movers{{"tocka moveToTrash", {self, "--trash", trashHome, batch}, {}, {}, {}},
                                  {"gio trash", gioArgs, {}, {}, {}}};
    auto prepareBatch = [&] {
        fs::remove_all(trashHome + "/.local/share/Trash");
        fs::create_directories(batch);
        for (int i = 0; i < 1000; ++i) writeFile(batch + "/file-" + std::to_string(i) + ".txt", 100);
        ::sync();
    };
    runRounds(movers, rounds, prepareBatch, [&](const Contender& c, const ChildCost&) {
        std::size_t left = 0, trashed = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(batch)) ++left;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(trashHome + "/.local/share/Trash/info")) ++trashed;
        if (left != 0 || trashed != 1000) die(c.name + " left " + std::to_string(left) + " files, " +
                                              std::to_string(trashed) + " in the Trash");
    });
    std::printf("\n3. 1,000 files to the Trash (load %s)\n", loadAverage().c_str());
    report(movers, "tocka ≤ 1.0× gio trash");
    }

    if (!std::getenv("KEEP")) fs::remove_all(dir);
    return 0;
}
