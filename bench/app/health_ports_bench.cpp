// System Health's port scan beside its peers, with 20 extra TCP listeners held by four child
// processes (each: IPv4 loopback, IPv4 wildcard, IPv6 loopback, IPv6 wildcard only, dual-stack
// wildcard). Before timing, tocka's scan must find the same (port, pid) pairs as `ss -Hltnp`
// (retried a few times, as other programs on the machine may open or close listeners meanwhile).
//
//   tocka_refresh  the sampler's whole scan (HealthSampler::scanServers over ProcSystemStats):
//                  lsof run and read, parsed, each process named, its folder and start read
//   bare_lsof      `/usr/bin/lsof -nP -iTCP -sTCP:LISTEN` run and read to the end, nothing else
//   ss             `ss -Hltnp` run and read to the end
//   tocka_parsing the scan without running lsof: its captured output parsed, then the lookups
// Wall time (the children's CPU is not the benchmark thread's); child_cpu_ms counts the CPU of
// the programs run. Targets: tocka_refresh at most 1.2x bare_lsof, tocka_parsing at most 5 ms.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/health/health_sampler.h"
#include "core/health/listening_ports.h"
#include "platform/linux/proc_system_stats.h"

extern char** environ;

namespace tocka {
namespace {

using PortPairs = std::set<std::pair<int, int>>; // (port, pid)

// One socket of the given family listening on an address of its choosing, any free port.
int portsBenchListen(int family, const char* address, int v6only) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &in->sin_addr);
        length = sizeof *in;
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address, &in6->sin6_addr);
        length = sizeof *in6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Four children holding five listeners each for the length of the run.
struct PortsBenchListeners {
    std::vector<pid_t> pids;
    bool ok = true;
    PortsBenchListeners() {
        for (int child = 0; child < 4; ++child) {
            int ready[2];
            if (::pipe(ready) != 0) {
                ok = false;
                return;
            }
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ready[0]);
                const bool all = portsBenchListen(AF_INET, "127.0.0.1", 0) >= 0 &&
                                 portsBenchListen(AF_INET, "0.0.0.0", 0) >= 0 &&
                                 portsBenchListen(AF_INET6, "::1", 1) >= 0 &&
                                 portsBenchListen(AF_INET6, "::", 1) >= 0 && portsBenchListen(AF_INET6, "::", 0) >= 0;
                const char answer = all ? 'y' : 'n';
                (void)!::write(ready[1], &answer, 1);
                ::close(ready[1]);
                for (;;) ::pause();
            }
            ::close(ready[1]);
            char answer = 'n';
            if (pid < 0 || ::read(ready[0], &answer, 1) != 1 || answer != 'y') ok = false;
            ::close(ready[0]);
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~PortsBenchListeners() {
        for (pid_t p : pids) ::kill(p, SIGKILL);
        for (pid_t p : pids) ::waitpid(p, nullptr, 0);
    }
};

PortsBenchListeners& portsBenchListeners() {
    static PortsBenchListeners listeners;
    return listeners;
}

// Runs ARGV without a shell in the C locale and returns what it printed.
std::string portsBenchRun(std::vector<std::string> argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env{"LC_ALL=C", "LANG=C", "PATH=/usr/bin:/bin:/usr/sbin:/sbin"};
    std::vector<char*> envp, args;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        char chunk[65536];
        for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(chunk, std::size_t(n));
        }
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    return text;
}

const std::vector<std::string> kPortsBenchLsof{"/usr/bin/lsof", "-nP", "-iTCP", "-sTCP:LISTEN"};
const std::vector<std::string> kPortsBenchSs{"ss", "-Hltnp"};

PortPairs portsBenchSsPairs() {
    PortPairs pairs;
    static const std::regex pidPattern("pid=([0-9]+)");
    const std::string text = portsBenchRun(kPortsBenchSs);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // State Recv-Q Send-Q Local:Port Peer:Port Process
        char local[256] = "";
        if (std::sscanf(line.c_str(), "%*s %*s %*s %255s", local) != 1) continue;
        const char* colon = std::strrchr(local, ':');
        if (!colon) continue;
        const int port = std::atoi(colon + 1);
        for (std::sregex_iterator it(line.begin(), line.end(), pidPattern), stop; it != stop; ++it)
            pairs.insert({port, std::stoi((*it)[1].str())});
    }
    return pairs;
}

PortPairs portsBenchTockaPairs(const HealthSampler::ServerScan& scan) {
    PortPairs pairs;
    for (const DevServer& s : scan.servers) pairs.insert({s.port.port, s.port.pid});
    return pairs;
}

// Whether tocka's scan and ss agree, trying a few times; fills the state's counters.
bool portsBenchAgree(benchmark::State& state, ProcSystemStats& stats) {
    PortsBenchListeners& listeners = portsBenchListeners();
    if (!listeners.ok) {
        state.SkipWithError("the 20 listeners could not be opened");
        return false;
    }
    PortPairs tocka, ss;
    for (int attempt = 0; attempt < 5; ++attempt) {
        tocka = portsBenchTockaPairs(HealthSampler::scanServers(stats));
        ss = portsBenchSsPairs();
        if (tocka == ss && !tocka.empty()) break;
    }
    std::size_t ours = 0;
    for (const auto& [port, pid] : tocka)
        for (pid_t child : listeners.pids)
            if (pid == child) ++ours;
    state.counters["pairs"] = double(tocka.size());
    state.counters["pairs_ss"] = double(ss.size());
    state.counters["own_listener_pairs"] = double(ours);
    if (tocka != ss) {
        state.SkipWithError("tocka's (port, pid) pairs differ from ss -Hltnp's");
        return false;
    }
    // Each listener has a port of its own: four children, five pairs each.
    if (ours != 20) {
        state.SkipWithError("tocka's scan did not list the 20 listeners");
        return false;
    }
    return true;
}

double portsBenchChildCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void portsBenchChildCounter(benchmark::State& state, double before) {
    state.counters["child_cpu_ms"] =
        benchmark::Counter((portsBenchChildCpuSeconds() - before) * 1000.0 / double(state.iterations()));
}

void BM_PortsTockaRefresh(benchmark::State& state) {
    ProcSystemStats stats;
    if (!portsBenchAgree(state, stats)) return;
    const double before = portsBenchChildCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(HealthSampler::scanServers(stats));
    portsBenchChildCounter(state, before);
}
BENCHMARK(BM_PortsTockaRefresh)->Name("tocka_refresh")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PortsBareLsof(benchmark::State& state) {
    portsBenchListeners();
    const double before = portsBenchChildCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(portsBenchRun(kPortsBenchLsof));
    portsBenchChildCounter(state, before);
}
BENCHMARK(BM_PortsBareLsof)->Name("bare_lsof")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PortsSs(benchmark::State& state) {
    portsBenchListeners();
    const double before = portsBenchChildCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(portsBenchRun(kPortsBenchSs));
    portsBenchChildCounter(state, before);
}
BENCHMARK(BM_PortsSs)->Name("ss")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// ProcSystemStats with lsof's output captured once: the scan then costs only tocka's own work.
class PortsBenchCapturedLsof final : public SystemStats {
public:
    explicit PortsBenchCapturedLsof(ProcSystemStats& real) : real_(real), text_(portsBenchRun(kPortsBenchLsof)) {}
    std::optional<CPUTicks> cpuTicks() override { return real_.cpuTicks(); }
    std::optional<MemoryUsage> memory() override { return real_.memory(); }
    std::optional<MemoryPressure> memoryPressure() override { return real_.memoryPressure(); }
    std::optional<HomeVolume> homeVolume() override { return real_.homeVolume(); }
    std::vector<ProcessTimes> processTimes() override { return real_.processTimes(); }
    std::optional<std::string> processName(std::int32_t pid) override { return real_.processName(pid); }
    std::optional<std::string> processFolder(std::int32_t pid) override { return real_.processFolder(pid); }
    std::optional<std::uint64_t> processStartTime(std::int32_t pid) override { return real_.processStartTime(pid); }
    PortScan listeningPorts() override { return {ListeningPortParser::parse(text_), std::nullopt}; }

private:
    ProcSystemStats& real_;
    std::string text_;
};

void BM_PortsTockaParsing(benchmark::State& state) {
    portsBenchListeners();
    ProcSystemStats real;
    PortsBenchCapturedLsof stats(real);
    std::size_t servers = 0;
    for (auto _ : state) servers = HealthSampler::scanServers(stats).servers.size();
    state.counters["servers"] = double(servers);
}
BENCHMARK(BM_PortsTockaParsing)->Name("tocka_parsing")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tocka

BENCHMARK_MAIN();
