#pragma once
// The small HTTPS client for the maker's web API: JSON POSTs under a base URL through a
// transport function. A 2xx answer is a success; every failure is one APIError with a status,
// a machine-readable code and a sentence for the user. It logs nothing and retries nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/clock.h"
#include "core/foundation/enum_strings.h"
#include "core/net/url.h"

namespace tocka {

struct APIError {
    std::int64_t status = 0; // HTTP status; 0 when no HTTP answer was involved
    std::string code;        // the server's code or one of the client's own
    std::string message;     // a sentence for the user

    bool operator==(const APIError&) const = default;
    bool isNetwork() const { return code == "network"; }

    // The message for a server code whose envelope carries none.
    static std::string messageFor(const std::string& code);
};

enum class TelemetryEvent { firstOpen, permissionGranted };
template <>
inline constexpr EnumStrings<TelemetryEvent, 2> kEnumStrings<TelemetryEvent>{{{
    {TelemetryEvent::firstOpen, "first_open"},
    {TelemetryEvent::permissionGranted, "permission_granted"},
}}};

struct HTTPRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    TimeInterval timeout = 60; // whole request, seconds
    bool operator==(const HTTPRequest&) const = default;
};

struct HTTPResponse {
    std::int64_t status = 0;
    std::string body;
    bool operator==(const HTTPResponse&) const = default;
};

// A load that produced no HTTP answer (no connection, DNS, timeout, TLS, ...).
struct TransportError {
    std::string message;
    bool operator==(const TransportError&) const = default;
};

// A transport answers with a response, fails, or hands back an APIError of its own (which
// reaches the caller unchanged). It is synchronous and may be called on any thread.
using TransportResult = std::variant<HTTPResponse, TransportError, APIError>;
using Transport = std::function<TransportResult(const HTTPRequest&)>;

class APIClient {
public:
    // Without a transport the client uses defaultTransport.
    explicit APIClient(URL baseURL, Transport transport = {});

    const URL& baseURL() const { return baseURL_; }

    // POSTs `body` (a JSON object) to `path` under the base URL: the response bytes of a 2xx
    // answer, else the error. Nothing is sent when the base URL is not sendable (see
    // AppConfig::isSendableBaseURL): that gives insecureBaseURLError().
    std::variant<std::string, APIError> postJSON(const std::string& path, const nlohmann::json& body) const;
    // None on success.
    std::optional<APIError> sendTelemetry(TelemetryEvent event) const;
    std::optional<APIError> reportClicks(std::int64_t count) const;

    // libcurl: HTTPS with certificate checks, no redirects, no cookies, 15 s connect and idle
    // timeouts, the request's own overall timeout.
    static TransportResult defaultTransport(const HTTPRequest& request);

    static APIError networkError();
    static APIError insecureBaseURLError();

private:
    URL baseURL_;
    Transport transport_;
};

} // namespace tocka
