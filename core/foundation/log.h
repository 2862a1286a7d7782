#pragma once
// Failures that are not the user's concern: one line to stderr and the system journal,
// starting with "tocka: ". No levels.

#include <functional>
#include <string_view>

namespace tocka {

// Writes "tocka: " + message. Thread-safe.
void logLine(std::string_view message);

// Tests capture lines instead of writing them; pass an empty function to restore.
void setLogSinkForTesting(std::function<void(std::string_view line)> sink);

} // namespace tocka
