/*
 * Each line goes to the installed sink or, without one, to stderr and syslog. One mutex covers
 * choice and write, so a sink is never swapped mid-call.
 */
#include "core/foundation/log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <syslog.h>

namespace tocka {
namespace {
std::mutex& sinkLock() {
    static std::mutex m;
    return m;
}
std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> s;
    return s;
}
} // namespace

void logLine(std::string_view message) {
    std::string line = "tocka: ";
    line.append(message);
    std::lock_guard guard(sinkLock());
    if (sink()) {
        // Runs under the lock, so a sink must not log: std::mutex is not recursive.
        sink()(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str());
}

void setLogSinkForTesting(std::function<void(std::string_view line)> s) {
    std::lock_guard guard(sinkLock());
    sink() = std::move(s);
}

} // namespace tocka
