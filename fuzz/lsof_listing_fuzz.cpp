// lsof's listing of TCP listeners, of any bytes: the parser never fails, every entry has a port
// in 1...65535, at least one address, a unique pid and port, and the list comes sorted.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "core/health/listening_ports.h"

using namespace tocka;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ports = ListeningPortParser::parse(text);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const ListeningPort& p = ports[i];
        if (p.port < 1 || p.port > 65535 || p.addresses.empty() || !ids.insert(p.id()).second) std::abort();
        if (i > 0 && (ports[i - 1].port > p.port || (ports[i - 1].port == p.port && ports[i - 1].pid >= p.pid))) std::abort();
        (void)p.isLocalOnly();
        (void)p.isSystemService();
    }
    (void)ListeningPortParser::unescape(text);
    return 0;
}
