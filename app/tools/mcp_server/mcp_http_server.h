#pragma once
// The network side of the local MCP endpoint: a TCP listener on 127.0.0.1 at a chosen port, on a
// thread of its own, that reads one HTTP/1.1 request per connection, hands each complete request
// to its owner's handler, writes the handler's one response and closes the connection. It knows
// nothing of MCP, tokens or hosts; the owner checks and answers every request.
//
// Limits, so that no client can hold the server:
// - at most kMaxConnections connections at once; one more is closed at once, without a response;
// - a connection gets kRequestDeadlineMs from connecting to have its response handed over (a
//   client that sends half a request, or a handler that never answers, is closed then, without a
//   response); once the response is handed over, the client has kRequestDeadlineMs more to take
//   it, so a client that stops reading cannot keep its place either;
// - a place is free once the response's last byte has reached the kernel.
// A malformed or over-long request gets the parser's refusal and the connection closes.
//
// The listener binds 127.0.0.1 with SO_REUSEADDR (never SO_REUSEPORT), so a second server on the
// same port fails with "Port N is already in use. Pick another port." instead of sharing it.
//
// start() and stop() are called on the main thread; status changes arrive there in order through
// onStatus. The handler runs on the server's thread and must return promptly: it answers through
// the MCPPendingReply it is given, once, from any thread, whenever it is ready.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/mcp/http_parser.h"

class QThread;

namespace tocka {

namespace mcpserver {
class Worker;
struct WorkerLink;
} // namespace mcpserver

// The answer channel of one complete request. Thread-safe.
class MCPPendingReply {
public:
    // Sends `response` and closes the connection; only the first call counts. Nothing is sent
    // when the connection has already ended (the client went away or the deadline passed).
    void send(mcp::HTTPResponse response);

    // When the connection will be closed unless a response has been handed over by then.
    QDeadlineTimer deadline() const { return deadline_; }

    // Whether the connection ended before a response was handed over.
    bool isGone() const;
    // `callback` runs once, on the thread of `context` (queued), when the connection ends before a
    // response was handed over; at once (queued) when it already has. A newer callback replaces
    // an older one.
    void onGone(QObject* context, std::function<void()> callback);

    // Used by the server.
    MCPPendingReply(std::shared_ptr<mcpserver::WorkerLink> link, quint64 connection, QDeadlineTimer deadline);
    void markGone();

private:
    void fireGone(); // with lock_ held

    const std::shared_ptr<mcpserver::WorkerLink> link_;
    const quint64 connection_;
    const QDeadlineTimer deadline_;
    mutable std::mutex lock_;
    bool sent_ = false;
    bool gone_ = false;
    QPointer<QObject> goneContext_;
    std::function<void()> goneCallback_;
};

class MCPHTTPServer final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kRequestDeadlineMs = 15000;
    static constexpr int kReadChunkBytes = 65536;

    struct Listening {
        std::uint16_t port = 0;
        bool operator==(const Listening&) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    struct Starting {
        bool operator==(const Starting&) const = default;
    };
    using Status = std::variant<Listening, Failed, Stopped, Starting>;

    using Handler = std::function<void(mcp::HTTPRequest request, std::shared_ptr<MCPPendingReply> reply)>;

    struct Options {
        int maxConnections = kMaxConnections;
        int requestDeadlineMs = kRequestDeadlineMs;
    };

    // The thread starts at once; nothing listens until start().
    MCPHTTPServer(Handler handler, Options options, QObject* parent = nullptr);
    explicit MCPHTTPServer(Handler handler, QObject* parent = nullptr);
    // Closes every connection and ends the thread.
    ~MCPHTTPServer() override;

    // Main thread. Every new status, in the order they happened.
    std::function<void(const Status&)> onStatus;

    // Replaces any listener by a new one on 127.0.0.1 at `port`: reports stopped for the old one,
    // then starting, then listening or failed. Port 0 is refused ("Invalid port").
    void start(std::uint16_t port);
    // Closes the listener (reported as stopped); connections already accepted run to their end.
    void stop();

    // Connections accepted and not yet freed (any thread; for tests and diagnostics).
    int openConnections() const;

    // "Port N is already in use. Pick another port."
    static QString portInUseMessage(std::uint16_t port);

private:
    friend class mcpserver::Worker;
    void publish(Status status); // any thread; delivered on the main thread

    QThread* thread_ = nullptr;
    mcpserver::Worker* worker_ = nullptr;
    std::shared_ptr<mcpserver::WorkerLink> link_;
};

} // namespace tocka
