// The battery capacity history file, of any bytes: a file that loads writes out and reads back
// equal, holds a limit of at least 1, and its change and span never fail.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/health/capacity_history.h"

using namespace tocka;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto history = CapacityHistory::decode(text);
    if (!history) return 0;
    if (history->limit < 1) std::abort();
    auto again = CapacityHistory::decode(history->toJson().dump());
    if (!again || !(*again == *history)) std::abort();
    (void)history->change();
    (void)history->daysSpanned();
    return 0;
}
