#pragma once
// What one run of another program costs, for the plain-program benchmarks that measure tocka's
// work and a peer's the same way: each run is a child process waited for with wait4, so its wall
// time, CPU (user + system) and peak resident memory come from the kernel alike for both sides.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tocka::bench {

struct ChildCost {
    int status = -1;     // the exit status; 128 when it did not exit
    double wall = 0;     // seconds
    double cpu = 0;      // user + system seconds
    double peakMB = 0;   // peak resident memory
    std::string out;     // its standard output
    std::string err;     // its standard error, when collected
};

inline double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Runs argv (looked up in PATH) to its end and measures it. Standard output is collected;
// standard error too when `collectErr`, else it goes where this program's goes.
inline ChildCost measureRun(const std::vector<std::string>& argv, bool collectErr = true) {
    ChildCost cost;
    char outName[] = "/tmp/tocka-bench-out-XXXXXX";
    char errName[] = "/tmp/tocka-bench-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = collectErr ? mkstemp(errName) : -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        if (errFd >= 0) dup2(errFd, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    cost.cpu = cpuSeconds(usage);
    cost.peakMB = usage.ru_maxrss / 1024.0;
    auto slurp = [](const char* name) {
        std::ifstream in(name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    cost.out = slurp(outName);
    close(outFd);
    unlink(outName);
    if (errFd >= 0) {
        cost.err = slurp(errName);
        close(errFd);
        unlink(errName);
    }
    return cost;
}

} // namespace tocka::bench
