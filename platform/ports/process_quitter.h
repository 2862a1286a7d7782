#pragma once
// Asks a process to quit, safely against recycled pids: the caller names the process by its pid
// and the start time it saw, and nothing is sent when a process of that pid started at another
// time (the one seen has ended and the pid was given to another).

#include <cstdint>

namespace tocka {

class ProcessQuitter {
public:
    enum class Outcome {
        sent,         // the request went out
        gone,         // no process of that pid and start time
        notPermitted, // it belongs to another user
        failed,       // anything else
    };
    virtual ~ProcessQuitter() = default;
    virtual Outcome quit(std::int32_t pid, std::uint64_t startTime) = 0;
};

} // namespace tocka
