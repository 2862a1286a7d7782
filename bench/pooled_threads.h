#pragma once
// How many of Qt's pooled worker threads this process runs: a frame drawn on the main thread
// alone leaves the count where it was.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tocka::bench {

inline int pooledThreads() {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "Thread (pooled)";
    }
    return count;
}

} // namespace tocka::bench
