/*
 * Converts the server settings to and from their stored JSON record. Decoding fills a local record
 * member by member and returns it only when all three are present and well typed, so a failure
 * never yields a half-read one. The round trip is deliberately uneven: a token that is read in is
 * not written out again.
 */
#include "core/mcp/mcp_server_settings.h"

#include <cmath>
#include <limits>

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json MCPServerSettings::toJson() const {
    return nlohmann::json{{"enabled", enabled}, {"port", port}, {"token", ""}};
}

std::optional<MCPServerSettings> MCPServerSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    MCPServerSettings out;
    const auto enabled = json.find("enabled");
    if (enabled == json.end()) return decodeFailed(error, "member \"enabled\" is missing");
    if (!enabled->is_boolean()) return decodeFailed(error, "member \"enabled\" is not a boolean");
    out.enabled = enabled->get<bool>();

    const auto port = json.find("port");
    if (port == json.end()) return decodeFailed(error, "member \"port\" is missing");
    if (port->is_number_integer()) {
        // nlohmann counts unsigned values as integers too, and get would wrap a large one:
        // 9223372036854775808 would turn into a negative port.
        if (port->is_number_unsigned() &&
            port->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return decodeFailed(error, "member \"port\" is out of range");
        out.port = port->get<std::int64_t>();
    } else if (port->is_number_float()) {
        // 47821.0 is the same whole number; 47821.5 is not a port at all.
        const double value = port->get<double>();
        // The 9.0e15 bound lies just under 2^53, where doubles still hold every whole number, so
        // the cast below is exact and cannot overflow.
        if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 9.0e15)
            return decodeFailed(error, "member \"port\" is not a whole number");
        out.port = std::int64_t(value);
    } else {
        return decodeFailed(error, "member \"port\" is not a number");
    }

    const auto token = json.find("token");
    if (token == json.end()) return decodeFailed(error, "member \"token\" is missing");
    if (!token->is_string()) return decodeFailed(error, "member \"token\" is not a text");
    out.token = token->get<std::string>();
    return out;
}

} // namespace tocka
