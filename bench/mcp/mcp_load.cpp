// Load generator for a local MCP endpoint over HTTP/1.1: every request on a fresh TCP
// connection, as MCP clients that do not keep connections alive send them.
//
//   mcp_load --port P --token T --clients C (--requests N | --seconds S) [--label L]
//
// C threads share N requests (or send for S seconds): each connects to 127.0.0.1:P, sends one
// tools/call of get_stats with the bearer token and "Connection: close", reads until the server
// closes and times the whole exchange in microseconds. A request counts as failed when the
// connection is refused or reset, the answer is not "HTTP/1.1 200" or its body has no
// "clicksToday". Prints one line:
//   LABEL CLIENTS REQUESTS FAILED SECONDS REQ_PER_S P50_US P99_US MAX_US
// and, on standard error, the first failure of each kind.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tocka::mcp_load {

using Clock = std::chrono::steady_clock;

// Turns the command line into one Options value, builds the request text once and lets the client
// threads send that text again and again, each exchange on its own socket. The threads share the
// options, address and request read-only, plus two atomic counters and a mutex-guarded text slot
// per failure kind. Latencies go to one vector per thread, so recording them takes no lock; they
// are merged and sorted after the join. A positive request count takes precedence over a duration.
struct Options {
    int port = 0;
    std::string token;
    int clients = 1;
    long requests = 0;
    double seconds = 0;
    std::string label = "server";
};

// Content-Length is computed from the body, so the body can be edited without touching the head.
std::string requestBytes(const Options& options) {
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_stats","arguments":{}}})";
    std::string head = "POST /mcp HTTP/1.1\r\n";
    head += "Host: 127.0.0.1:" + std::to_string(options.port) + "\r\n";
    head += "Authorization: Bearer " + options.token + "\r\n";
    head += "Content-Type: application/json\r\n";
    head += "Accept: application/json, text/event-stream\r\n";
    head += "MCP-Protocol-Version: 2025-06-18\r\n";
    head += "Connection: close\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return head + body;
}

// The values index firstFailures in run(), and its report loop skips 0, so ok must stay first and
// a new kind needs a larger vector there.
enum class Outcome { ok, refused, broken, badStatus, badBody };

// One exchange on a fresh connection; `answer` receives what the server sent.
Outcome exchange(const sockaddr_in& address, const std::string& request, std::string& answer) {
    // Cleared before anything can fail, so a refused connection does not report the previous
    // exchange's answer.
    answer.clear();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Outcome::refused;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return Outcome::refused;
    }
    // send() may take only part of the request, so the loop continues from the first unsent byte.
    std::size_t sent = 0;
    while (sent < request.size()) {
        // Without MSG_NOSIGNAL, a server that closes early would raise SIGPIPE and end the whole
        // process instead of failing this one exchange.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return Outcome::broken;
        }
        sent += std::size_t(n);
    }
    char buffer[16384];
    // The end of the answer is the server's close, not a parsed length, so this depends on the
    // "Connection: close" header.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return Outcome::broken;
        }
        if (n == 0) break;
        answer.append(buffer, std::size_t(n));
    }
    ::close(fd);
    if (answer.empty()) return Outcome::broken;
    // The 13 characters include the space after 200. An answer shorter than that compares unequal
    // and lands here too.
    if (answer.compare(0, 13, "HTTP/1.1 200 ") != 0) return Outcome::badStatus;
    // The quotes must be unescaped: the same key inside a JSON string carries backslashes and does
    // not match.
    if (answer.find("\"clicksToday\"") == std::string::npos) return Outcome::badBody;
    return Outcome::ok;
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::ok: return "ok";
    case Outcome::refused: return "refused";
    case Outcome::broken: return "closed without an answer";
    case Outcome::badStatus: return "not 200";
    case Outcome::badBody: return "no get_stats result";
    }
    return "?";
}

Options parse(int argc, char** argv) {
    Options options;
    // Names and values come in pairs: "--port 8080 --clients 4" gives argc 5, so i takes 1 and 3.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--port") options.port = std::atoi(value);
        else if (name == "--token") options.token = value;
        else if (name == "--clients") options.clients = std::max(1, std::atoi(value));
        else if (name == "--requests") options.requests = std::atol(value);
        else if (name == "--seconds") options.seconds = std::atof(value);
        else if (name == "--label") options.label = value;
        else {
            std::fprintf(stderr, "mcp_load: unknown option %s\n", name.c_str());
            std::exit(2);
        }
    }
    // atoi, atol and atof return 0 for text that is no number, so such a port ends here as well.
    if (options.port <= 0 || (options.requests <= 0 && options.seconds <= 0)) {
        std::fprintf(stderr, "usage: mcp_load --port P --token T --clients C (--requests N | --seconds S) [--label L]\n");
        std::exit(2);
    }
    return options;
}

int run(int argc, char** argv) {
    const Options options = parse(argc, argv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(options.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = requestBytes(options);

    std::atomic<long> next{0};
    std::atomic<long> failed{0};
    std::mutex lock;
    std::vector<std::string> firstFailures(5);
    // Sized before the threads start and not resized afterwards, since each thread holds a
    // reference to its element.
    std::vector<std::vector<std::uint32_t>> latencies(std::size_t(options.clients));
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));

    std::vector<std::thread> threads;
    for (int c = 0; c < options.clients; ++c) {
        // c is copied because the loop goes on changing it; the captured references stay valid
        // because run() joins before returning.
        threads.emplace_back([&, c] {
            std::string answer;
            auto& mine = latencies[std::size_t(c)];
            // An even share plus one, such as 1000 / 8 + 1 = 126; a faster thread may take more
            // and its vector grows.
            mine.reserve(options.requests > 0 ? std::size_t(options.requests / options.clients + 1) : 1 << 16);
            for (;;) {
                if (options.requests > 0) {
                    // fetch_add returns the old value, so tickets 0 to N-1 send. Each thread draws
                    // one ticket too many before stopping: 10 requests with 4 clients leave next
                    // at 14.
                    if (next.fetch_add(1) >= options.requests) break;
                } else if (Clock::now() >= end) {
                    break;
                }
                const Clock::time_point t0 = Clock::now();
                const Outcome outcome = exchange(address, request, answer);
                const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
                // Recorded before the outcome is checked, so failed exchanges count in the
                // percentiles and the rate. The cap is about 71 minutes.
                mine.push_back(std::uint32_t(std::min<long long>(us, UINT32_MAX)));
                if (outcome != Outcome::ok) {
                    failed.fetch_add(1);
                    std::lock_guard guard(lock);
                    std::string& first = firstFailures[std::size_t(outcome)];
                    // An empty slot means no failure of this kind yet, hence the placeholder for
                    // an empty answer.
                    if (first.empty()) first = answer.substr(0, 200).empty() ? "(nothing)" : answer.substr(0, 200);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Taken after the join, because an exchange begun just before the deadline still runs to its
    // end.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<std::uint32_t> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    auto percentile = [&](double p) -> std::uint32_t {
        if (all.empty()) return 0;
        // Nearest rank in the sorted list: with 100 samples, 0.99 * 99 + 0.5 = 98.51 picks index
        // 98.
        return all[std::min(all.size() - 1, std::size_t(p * double(all.size() - 1) + 0.5))];
    };
    for (std::size_t kind = 1; kind < firstFailures.size(); ++kind)
        if (!firstFailures[kind].empty())
            std::fprintf(stderr, "mcp_load %s: %s, first: %s\n", options.label.c_str(), outcomeName(Outcome(kind)),
                         firstFailures[kind].c_str());
    std::printf("%s %d %zu %ld %.2f %.0f %u %u %u\n", options.label.c_str(), options.clients, all.size(),
                failed.load(), seconds, double(all.size()) / seconds, percentile(0.50), percentile(0.99),
                all.empty() ? 0u : all.back());
    return 0;
}

} // namespace tocka::mcp_load

int main(int argc, char** argv) { return tocka::mcp_load::run(argc, argv); }
