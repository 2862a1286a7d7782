/*
 * Sends small JSON messages to the web API and reduces each outcome to a response body or one
 * `APIError`. The two telemetry calls build a body and hand it to `postJSON`, which checks the
 * base URL, makes the request, runs the transport and sorts its result. The default transport does
 * one blocking libcurl transfer with a handle of its own, so calls share no connection. It reports
 * any HTTP status as a response; telling success from failure is left to `postJSON`.
 */
#include "core/net/api_client.h"

#include <curl/curl.h>
#include <mutex>

#include "core/foundation/app_config.h"

namespace tocka {
namespace {

using nlohmann::json;

constexpr std::int64_t kMinClicks = 1;
constexpr std::int64_t kMaxClicks = 200'000;
// A reply of the web API is small; anything beyond this is no answer of ours.
constexpr std::size_t kMaxResponseBytes = 1 << 20;

// Reads a body such as {"error": {"code": "rate_limited"}}, filling in the sentence from
// `messageFor` when the message is missing or null. An empty message text is kept as it is. None
// means the body has another form, and `postJSON` then makes a general error from the status.
std::optional<APIError> errorFromEnvelope(std::int64_t status, const std::string& body) {
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto error = doc.find("error");
    if (error == doc.end() || !error->is_object()) return std::nullopt;
    auto code = error->find("code");
    if (code == error->end() || !code->is_string()) return std::nullopt;
    APIError e;
    e.status = status;
    e.code = code->get<std::string>();
    auto message = error->find("message");
    if (message != error->end() && !message->is_null()) {
        if (!message->is_string()) return std::nullopt; // present but not a string: no envelope
        e.message = message->get<std::string>();
    } else {
        e.message = APIError::messageFor(e.code);
    }
    return e;
}

std::optional<APIError> asOptionalError(const std::variant<std::string, APIError>& result) {
    if (const auto* e = std::get_if<APIError>(&result)) return *e;
    return std::nullopt;
}

// ---- libcurl ----

void curlGlobalInit() {
    // Transports may run on several threads at once, while libcurl's global setup should happen
    // once, before the first handle is made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer collects. `tooLarge` remembers that the size limit ended it, which libcurl
// itself reports only as a write error.
struct Sink {
    std::string body;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Checked before appending, so the body never grows past the limit; a body of exactly 1048576
    // bytes still passes.
    if (sink->body.size() + n > kMaxResponseBytes) {
        sink->tooLarge = true;
        return 0; // aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

} // namespace

std::string APIError::messageFor(const std::string& code) {
    if (code == "rate_limited") return "Too many attempts. Wait a minute and try again.";
    if (code == "invalid_request") return "The server did not accept that request.";
    return "Something went wrong on the server.";
}

// `isNetwork` compares with this code, so the two texts must change together.
APIError APIClient::networkError() {
    return {0, "network", "Could not reach the tocka server. Check your connection and try again."};
}

APIError APIClient::insecureBaseURLError() {
    return {0, "insecure_base_url", "The tocka server address is not secure, so nothing was sent."};
}

APIClient::APIClient(URL baseURL, Transport transport)
    : baseURL_(std::move(baseURL)), transport_(std::move(transport)) {
    // Calling an empty std::function throws, so from here on `transport_` holds something to call.
    if (!transport_) transport_ = &APIClient::defaultTransport;
}

std::variant<std::string, APIError> APIClient::postJSON(const std::string& path, const json& body) const {
    if (!AppConfig::isSendableBaseURL(baseURL_)) return insecureBaseURLError();

    HTTPRequest request;
    request.method = "POST";
    request.url = baseURL_.appendingPathComponents(path).toString();
    request.timeout = 60;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    try {
        request.body = body.dump();
    } catch (const json::exception&) {
        // Only text that is not UTF-8 fails to serialize; nothing is sent.
        return APIError{0, "invalid_request", APIError::messageFor("invalid_request")};
    }

    TransportResult result = transport_(request);
    if (const auto* e = std::get_if<APIError>(&result)) return *e;
    // The transport's own message is dropped, and the user gets the same sentence for a failed
    // lookup, a timeout or an answer that is too large.
    if (std::holds_alternative<TransportError>(result)) return networkError();
    auto& response = std::get<HTTPResponse>(result);
    if (response.status >= 200 && response.status <= 299) return std::move(response.body);
    // Redirects also end up here, since they are not 2xx: a 302 without an error object becomes
    // "server_error" with 302 in its message.
    if (auto e = errorFromEnvelope(response.status, response.body)) return *e;
    return APIError{response.status, "server_error",
                    "The server returned an error (" + std::to_string(response.status) + ")."};
}

std::optional<APIError> APIClient::sendTelemetry(TelemetryEvent event) const {
    return asOptionalError(postJSON("api/telemetry", json{{"event", std::string(toRaw(event))}}));
}

std::optional<APIError> APIClient::reportClicks(std::int64_t count) const {
    // Both limits are allowed values. A count outside them, such as 0 or 200001, gets status 0
    // because no request is made.
    if (count < kMinClicks || count > kMaxClicks)
        return APIError{0, "invalid_request", APIError::messageFor("invalid_request")};
    return asOptionalError(postJSON("api/telemetry/clicks", json{{"clicks", count}}));
}

TransportResult APIClient::defaultTransport(const HTTPRequest& request) {
    curlGlobalInit();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return TransportError{"could not start a connection"};

    Sink sink;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // A header name with nothing after the colon makes libcurl leave that header out, so a larger
    // POST does not wait for the server's go-ahead before sending its body.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run on
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // Idle timeout: give up when fewer than 1 byte per second moves for 15 s.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 15L);
    // Seconds become milliseconds, so 60 gives 60000. libcurl takes 0 as no overall limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.timeout * 1000));
    if (request.method == "POST" || !request.body.empty()) {
        // libcurl keeps this pointer without copying the body, so `request` has to stay unchanged
        // until the transfer ends. The size is passed separately, which lets a body be empty or
        // contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    if (request.method != "POST" && request.method != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status must be read before the handle is cleaned up, and the header list may be freed
    // only after the transfer, because libcurl does not copy it.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (rc != CURLE_OK) {
        if (sink.tooLarge) return TransportError{"the answer was too large"};
        return TransportError{curl_easy_strerror(rc)};
    }
    if (status <= 0) return TransportError{"the answer was not HTTP"};
    return HTTPResponse{status, std::move(sink.body)};
}

} // namespace tocka
