#pragma once
// The MCP server tool's stored settings: whether the server runs, its TCP port on 127.0.0.1 and
// the bearer token clients send. Stored as one JSON object under "tool.mcp-server":
// {"enabled": false, "port": 47821, "token": ""}.
//
// The token is a credential: it lives in the desktop's secret store (or a private file), never in
// the user defaults. `toJson` therefore always writes "token" as the empty text; the record in
// memory holds the current token. A stored object that still carries a non-empty "token" (written
// by an older build or by hand) decodes with it, so the tool can move it to the secret store.
//
// The decoder is strict: "enabled" a boolean, "port" a whole number (any value; the tool replaces
// one outside 1024...65535 when it starts the server), "token" a text. A stored "port" of another
// type makes the whole record fall back to the defaults (the settings box keeps it aside).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

struct MCPServerSettings {
    static constexpr std::int64_t kDefaultPort = 47821;

    bool enabled = false;
    std::int64_t port = kDefaultPort;
    std::string token;

    bool operator==(const MCPServerSettings&) const = default;

    // "token" is always "".
    nlohmann::json toJson() const;
    static std::optional<MCPServerSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
