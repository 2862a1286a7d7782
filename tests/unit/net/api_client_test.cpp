/*
 * Checks which requests an API client builds and how it turns answers into results, first against
 * a fake transport and then over real sockets. In the fake tests a client gets
 * FakeTransport::function(), makes a call, and the test reads the recorded requests; std::nullopt
 * means success, an APIError failure. The last test passes no transport, so the default one talks
 * HTTP to a LoopbackServer. That server answers one connection on its own thread, so its received
 * text is read only after the client call has returned.
 */
#include "core/net/api_client.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tocka {
namespace {

using nlohmann::json;

} // namespace

// Stands in tocka itself because googletest finds it by argument-dependent lookup, which does not
// look into an unnamed namespace nested there. Without it a failed comparison would print raw
// bytes instead of the three fields.
void PrintTo(const APIError& e, std::ostream* os) {
    *os << "APIError{" << e.status << ", \"" << e.code << "\", \"" << e.message << "\"}";
}

namespace {

// A transport that records what it was asked and answers with a fixed result.
struct FakeTransport {
    // Shared with each function handed out, so the test still sees the requests after the client
    // has taken its transport.
    std::shared_ptr<std::vector<HTTPRequest>> requests = std::make_shared<std::vector<HTTPRequest>>();
    // The default is a success. function() copies this value into the lambda, so a test that wants
    // another answer must assign it before calling function().
    TransportResult answer = HTTPResponse{200, "{}"};
    Transport function() {
        return [requests = requests, answer = answer](const HTTPRequest& r) {
            requests->push_back(r);
            return answer;
        };
    }
};

const URL kBase = *URL::parse("https://api.tocka.app/v1");

TEST(APIClientTest, BuildsTheJSONPosts) {
    // A base with or without a final slash must give the same URLs: joining neither doubles nor
    // loses the slash after v1.
    for (const char* base : {"https://api.tocka.app/v1", "https://api.tocka.app/v1/"}) {
        FakeTransport fake;
        APIClient client(*URL::parse(base), fake.function());
        EXPECT_EQ(client.reportClicks(1234), std::nullopt);
        EXPECT_EQ(client.sendTelemetry(TelemetryEvent::permissionGranted), std::nullopt);
        // ASSERT rather than EXPECT, since the code below indexes elements 0 and 1 and must not
        // run on a shorter list.
        ASSERT_EQ(fake.requests->size(), 2u);
        const HTTPRequest& clicks = (*fake.requests)[0];
        EXPECT_EQ(clicks.method, "POST");
        EXPECT_EQ(clicks.url, "https://api.tocka.app/v1/api/telemetry/clicks");
        EXPECT_EQ(clicks.body, R"({"clicks":1234})");
        EXPECT_EQ(clicks.timeout, 60);
        // Compared as a vector of pairs, so the order of the headers counts as well as their
        // values.
        EXPECT_EQ(clicks.headers, (std::vector<std::pair<std::string, std::string>>{
                                      {"Content-Type", "application/json"}, {"Accept", "application/json"}}));
        EXPECT_EQ((*fake.requests)[1].url, "https://api.tocka.app/v1/api/telemetry");
        EXPECT_EQ((*fake.requests)[1].body, R"({"event":"permission_granted"})");
    }
    EXPECT_EQ(fromRaw<TelemetryEvent>("first_open"), TelemetryEvent::firstOpen);
    // Raw names match by exact case.
    EXPECT_EQ(fromRaw<TelemetryEvent>("First_Open"), std::nullopt);
}

TEST(APIClientTest, ClickCountsOutsideTheRangeSendNothing) {
    // The accepted range is 1 to 200'000. These values lie just outside it or below zero, and are
    // refused before the transport runs, which is why the error carries status 0 and not an HTTP
    // status.
    for (std::int64_t n : {std::int64_t(0), std::int64_t(-1), std::int64_t(200'001)}) {
        FakeTransport fake;
        auto error = APIClient(kBase, fake.function()).reportClicks(n);
        EXPECT_EQ(error, (APIError{0, "invalid_request", "The server did not accept that request."})) << n;
        EXPECT_TRUE(fake.requests->empty());
    }
    // Both ends of the range are inclusive and each sends exactly one request.
    for (std::int64_t n : {std::int64_t(1), std::int64_t(200'000)}) {
        FakeTransport fake;
        EXPECT_EQ(APIClient(kBase, fake.function()).reportClicks(n), std::nullopt);
        EXPECT_EQ(fake.requests->size(), 1u);
    }
}

TEST(APIClientTest, MapsAnswersToResults) {
    const APIError network{0, "network", "Could not reach the tocka server. Check your connection and try again."};
    struct Case {
        const char* name;
        TransportResult answer;
        std::optional<APIError> expected;
    };
    // A status of 204 or 299 succeeds whatever the body holds. For a failure, a string code in the
    // error envelope is kept, and a missing or null message is filled in from the code, with a
    // general text for an unknown one. Without a usable code the result is "server_error" with the
    // status in the text: 400 with the numeric code 5 gives "The server returned an error (400)."
    const Case cases[] = {
        {"204 without body", HTTPResponse{204, ""}, std::nullopt},
        {"299 is success", HTTPResponse{299, "<html>"}, std::nullopt},
        {"rate limited without message", HTTPResponse{429, R"({"error":{"code":"rate_limited"}})"},
         APIError{429, "rate_limited", "Too many attempts. Wait a minute and try again."}},
        {"server's own code and message",
         HTTPResponse{400, R"({"error":{"code":"too_many","message":"Slow down, friend."},"extra":1})"},
         APIError{400, "too_many", "Slow down, friend."}},
        {"invalid_request without message", HTTPResponse{422, R"({"error":{"code":"invalid_request"}})"},
         APIError{422, "invalid_request", "The server did not accept that request."}},
        {"unknown code without message", HTTPResponse{503, R"({"error":{"code":"maintenance","message":null}})"},
         APIError{503, "maintenance", "Something went wrong on the server."}},
        {"HTML body", HTTPResponse{500, "<html>oops</html>"},
         APIError{500, "server_error", "The server returned an error (500)."}},
        {"no body", HTTPResponse{502, ""}, APIError{502, "server_error", "The server returned an error (502)."}},
        {"envelope without code", HTTPResponse{400, R"({"error":{"message":"x"}})"},
         APIError{400, "server_error", "The server returned an error (400)."}},
        {"code of the wrong type", HTTPResponse{400, R"({"error":{"code":5}})"},
         APIError{400, "server_error", "The server returned an error (400)."}},
        {"redirect is not followed", HTTPResponse{302, ""},
         APIError{302, "server_error", "The server returned an error (302)."}},
        {"transport failure", TransportError{"Couldn't connect to server"}, network},
        {"transport's own APIError passes unchanged", APIError{7, "custom", "Custom."}, APIError{7, "custom", "Custom."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTransport fake;
        fake.answer = c.answer;
        std::optional<APIError> error = APIClient(kBase, fake.function()).reportClicks(5);
        EXPECT_EQ(error, c.expected);
        if (error) {
            // isNetwork() must be true for the transport failure and false for the other errors,
            // including the one the transport made itself.
            EXPECT_EQ(error->isNetwork(), error == network);
        }
    }
}

TEST(APIClientTest, InsecureBaseURLSendsNothing) {
    // Plain http is refused for a private network address just as for a public name, and so is a
    // scheme other than http or https. The addresses parse, so the refusal comes from the client
    // when it is about to send.
    for (const char* base : {"http://api.tocka.app/", "http://192.168.1.10:8787/", "ftp://api.tocka.app/"}) {
        SCOPED_TRACE(base);
        FakeTransport fake;
        APIClient client(*URL::parse(base), fake.function());
        const APIError expected{0, "insecure_base_url", "The tocka server address is not secure, so nothing was sent."};
        EXPECT_EQ(client.reportClicks(10), expected);
        EXPECT_EQ(client.sendTelemetry(TelemetryEvent::firstOpen), expected);
        EXPECT_TRUE(fake.requests->empty());
    }
    FakeTransport local;
    EXPECT_EQ(APIClient(*URL::parse("http://127.0.0.1:8787/"), local.function()).reportClicks(10), std::nullopt);
    EXPECT_EQ(local.requests->size(), 1u);
}

// A one-connection HTTP server on 127.0.0.1 that answers with a canned response and keeps
// what it received. Every wait is bounded.
class LoopbackServer {
public:
    // The port stays 0 in the zeroed address, so the kernel picks a free one and parallel test
    // runs do not collide. Listening starts before the thread does, so a client may connect as
    // soon as the constructor returns; its connection waits in the backlog until serve() accepts
    // it.
    explicit LoopbackServer(std::string response) : response_(std::move(response)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 1);
        // Reads back the port the kernel chose; len goes in as the buffer size and comes out as
        // the size used.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Joins first because serve() still polls and accepts on fd_; closing it earlier could pull
    // the descriptor from under that thread. If no client ever connects, the join waits for the 5
    // s poll to run out.
    ~LoopbackServer() {
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    // Valid once the client call returned.
    const std::string& received() const { return received_; }

private:
    // Collects the whole request before answering, since TCP may deliver headers and body in
    // separate pieces. The loop ends when the text holds the headers, the 4 bytes of the blank
    // line and the announced body: for {"clicks":42} that is headerEnd + 4 + 13. A timeout or
    // closed connection also ends it, and the canned response is then sent anyway.
    void serve() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return;
        int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) return;
        char buf[4096];
        for (;;) {
            std::size_t headerEnd = received_.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::size_t at = received_.find("Content-Length: ");
                // "Content-Length: " is 16 characters long, and std::stoul stops at the carriage
                // return after the digits. A request without the header counts as having no body.
                std::size_t length = at == std::string::npos ? 0 : std::stoul(received_.substr(at + 16));
                if (received_.size() >= headerEnd + 4 + length) break;
            }
            pollfd c{conn, POLLIN, 0};
            if (::poll(&c, 1, 5000) != 1) break;
            ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            // 0 means the peer closed its side and a negative value is an error; neither adds
            // bytes.
            if (n <= 0) break;
            received_.append(buf, std::size_t(n));
        }
        ::send(conn, response_.data(), response_.size(), MSG_NOSIGNAL);
        ::close(conn);
    }

    std::string response_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

TEST(APIClientDefaultTransportTest, PostsOverRealHTTPToLoopback) {
    {
        const std::string body = R"({"error":{"code":"rate_limited"}})";
        LoopbackServer server("HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        APIClient client(*URL::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/"));
        auto error = client.reportClicks(42);
        EXPECT_EQ(error, (APIError{429, "rate_limited", "Too many attempts. Wait a minute and try again."}));
        // A reference into the server object, so it is good only inside this block.
        const std::string& r = server.received();
        // rfind with position 0 can match only at the start, so this tests the prefix: method,
        // path and version.
        EXPECT_EQ(r.rfind("POST /api/telemetry/clicks HTTP/1.1\r\n", 0), 0u) << r;
        EXPECT_NE(r.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << r;
        EXPECT_NE(r.find("\r\nAccept: application/json\r\n"), std::string::npos) << r;
        EXPECT_EQ(r.find("Cookie"), std::string::npos) << r;
        // Guards the subtraction below, which would wrap round on a shorter string. 13 is the
        // length of {"clicks":42}.
        ASSERT_GE(r.size(), 13u);
        EXPECT_EQ(r.substr(r.size() - 13), R"({"clicks":42})") << r;
    }
    {
        // The redirect names another address, yet the client must report the 301 itself instead of
        // following Location.
        LoopbackServer server("HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n"
                              "Set-Cookie: a=b\r\nConnection: close\r\n\r\n");
        APIClient client(*URL::parse("http://127.0.0.1:" + std::to_string(server.port())));
        EXPECT_EQ(client.sendTelemetry(TelemetryEvent::firstOpen),
                  (APIError{301, "server_error", "The server returned an error (301)."}));
    }
    // Nobody listening: a network error.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 again lets the kernel choose. Closing the probe leaves a port number with no
    // listener, so the connection attempt below is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(probe);
    auto error = APIClient(*URL::parse("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/")).reportClicks(1);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isNetwork());
}

} // namespace
} // namespace tocka
