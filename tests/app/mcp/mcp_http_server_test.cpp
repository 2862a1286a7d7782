/*
 * Runs a real MCPHTTPServer on a free loopback port and checks its answers, limits, deadlines and
 * status reports through RawClient sockets. The handler installed by startServer() either answers
 * at once with a fixed body or, with holdReplies set, stores the reply for the test to answer or
 * abandon. It runs on the server's thread while the test runs its own event loop, so the stored
 * replies are locked and the request counter is atomic. Waits go through processEventsUntil(),
 * since the client sockets deliver their signals only while that loop runs.
 */
#include "app/tools/mcp_server/mcp_http_server.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "tests/app/mcp/mcp_rig.h"

namespace tocka::testing {
namespace {

// A server answering every request with `body` (200), on a free port, listening.
class ServerRig : public ::testing::Test {
protected:
    void startServer(MCPHTTPServer::Options options = {}, std::string body = "ok") {
        port = freePort();
        server = std::make_unique<MCPHTTPServer>(
            [this, body](mcp::HTTPRequest request, std::shared_ptr<MCPPendingReply> reply) {
                // Counted and stored before the reply is sent, so a client that has its answer
                // finds both already up to date.
                ++requests;
                lastRequest = request;
                if (holdReplies) {
                    // Returning without send() leaves the connection waiting; the stored pointer
                    // keeps the reply usable after the handler is gone.
                    std::lock_guard guard(heldLock);
                    held.push_back(reply);
                    return;
                }
                reply->send(mcp::HTTPResponse::text(200, body));
            },
            options);
        // Set before start(), so that the first report cannot be missed.
        server->onStatus = [this](const MCPHTTPServer::Status& status) { statuses.push_back(status); };
        server->start(port);
        ASSERT_TRUE(processEventsUntil([this] { return !statuses.empty() && statuses.back() == MCPHTTPServer::Status(MCPHTTPServer::Listening{port}); }, kDeadlineMs));
    }

    std::uint16_t port = 0;
    std::unique_ptr<MCPHTTPServer> server;
    std::vector<MCPHTTPServer::Status> statuses;
    std::atomic<int> requests{0};
    // Has no lock of its own: read it only after the reply to that request has arrived.
    mcp::HTTPRequest lastRequest;
    // Set it before startServer(): the handler reads it on the server's thread without a lock.
    bool holdReplies = false;
    // The handler runs on the server's thread: the held replies are shared with the test's.
    std::size_t heldCount() {
        std::lock_guard guard(heldLock);
        return held.size();
    }
    // Needs at least one held reply, so wait for heldCount() first; front() on an empty vector is
    // undefined.
    std::shared_ptr<MCPPendingReply> firstHeld() {
        std::lock_guard guard(heldLock);
        return held.front();
    }
    std::mutex heldLock;
    std::vector<std::shared_ptr<MCPPendingReply>> held;
};

TEST_F(ServerRig, AnswersARequestSplitOverSeveralWritesThenCloses) {
    startServer();
    RawClient client(port);
    ASSERT_TRUE(client.connected);
    const QByteArray request = "POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello";
    // The cuts fall at awkward places: the first 10 bytes end after "POST /mcp ", and byte 40 lies
    // inside the name Content-Length, so neither piece ends at a line break.
    client.send(request.left(10));
    // The condition is never true, so this just runs the loop for 50 ms and lets the piece travel
    // on its own before the next is written.
    processEventsUntil([] { return false; }, 50);
    client.send(request.mid(10, 30));
    processEventsUntil([] { return false; }, 50);
    client.send(request.mid(40));
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.exchange.status(), 200);
    // The handler sent "ok"; the line feed is added on the way out, which is also why the large
    // answer below is one byte longer than its body.
    EXPECT_EQ(client.exchange.body(), "ok\n");
    EXPECT_EQ(lastRequest.body, "hello");
    EXPECT_TRUE(client.exchange.raw.contains("Connection: close\r\n"));
    EXPECT_TRUE(processEventsUntil([this] { return server->openConnections() == 0; }, kDeadlineMs));
}

TEST_F(ServerRig, RefusesMalformedAndOversizedRequestsWithTheParsersAnswer) {
    startServer();
    // The first two requests are never completed. The 2,000,000-byte body is only announced, and
    // the long header never reaches its blank line, so the server has to refuse from what it has
    // seen so far instead of waiting for the rest.
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"body over the limit", "POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n", 413},
        {"head over the limit", "POST /mcp HTTP/1.1\r\nX-Long: " + QByteArray(20000, 'a'), 431},
        {"chunked body", "POST /mcp HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"bad request line", "POST  /mcp HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        ASSERT_TRUE(client.connected);
        client.send(c.request);
        ASSERT_TRUE(client.waitClosed());
        EXPECT_EQ(client.exchange.status(), c.status);
    }
    // The refusals came from the server itself; none of these requests reached the handler.
    EXPECT_EQ(requests.load(), 0);
}

TEST_F(ServerRig, HoldsSixteenIdleConnectionsClosesTheSeventeenthAndFreesAPlaceWhenOneEnds) {
    startServer();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < MCPHTTPServer::kMaxConnections; ++i) {
        idle.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(idle.back()->connected);
    }
    // A client can see itself connected before the server has counted it, so the extra one waits
    // until all the places are taken.
    ASSERT_TRUE(processEventsUntil([this] { return server->openConnections() == 16; }, kDeadlineMs));

    RawClient extra(port);
    // Its connected flag is not checked, because the system may complete the connection before the
    // server closes it. It gets no bytes at all, not even an error status.
    EXPECT_TRUE(extra.waitClosed(kDeadlineMs)) << "the 17th connection stays open";
    EXPECT_TRUE(extra.exchange.raw.isEmpty());
    for (const auto& client : idle) EXPECT_FALSE(client->exchange.closed);

    // One of the sixteen gets its answer; its place goes to the next client.
    idle.front()->send("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(idle.front()->waitClosed());
    EXPECT_EQ(idle.front()->exchange.status(), 200);
    // The client may see the close before the server has given up the place; connecting earlier
    // could get the next client turned away.
    ASSERT_TRUE(processEventsUntil([this] { return server->openConnections() == 15; }, kDeadlineMs));
    RawClient next(port);
    next.send("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(next.waitClosed());
    EXPECT_EQ(next.exchange.status(), 200);
}

TEST_F(ServerRig, ClosesAnUnfinishedRequestAtTheDeadlineWithoutAnswer) {
    startServer(MCPHTTPServer::Options{16, 1500});
    QElapsedTimer elapsed;
    elapsed.start();
    RawClient client(port);
    // Ten bytes are announced and three sent, so the request stays incomplete and the handler is
    // not called.
    client.send("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
    ASSERT_TRUE(client.waitClosed());
    // A lower bound shows that the connection was kept for a while and not dropped on arrival.
    EXPECT_GE(elapsed.elapsed(), 1000);
    EXPECT_TRUE(client.exchange.raw.isEmpty());
    EXPECT_EQ(requests.load(), 0);
    EXPECT_TRUE(processEventsUntil([this] { return server->openConnections() == 0; }, kDeadlineMs));
}

TEST_F(ServerRig, AHandlerThatNeverAnswersIsToldTheConnectionIsGone) {
    holdReplies = true;
    startServer(MCPHTTPServer::Options{16, 1500});
    RawClient client(port);
    client.send("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(processEventsUntil([this] { return heldCount() == 1; }, kDeadlineMs));
    QObject context;
    bool told = false;
    // Registered while the connection is still open; the wait for the held reply above makes sure
    // there is one to register on.
    firstHeld()->onGone(&context, [&] { told = true; });
    ASSERT_TRUE(client.waitClosed());
    EXPECT_TRUE(client.exchange.raw.isEmpty());
    EXPECT_TRUE(processEventsUntil([&] { return told; }, kDeadlineMs));
    // A late answer goes nowhere and breaks nothing.
    firstHeld()->send(mcp::HTTPResponse::text(200, "late"));
    EXPECT_TRUE(processEventsUntil([this] { return server->openConnections() == 0; }, kDeadlineMs));
}

TEST_F(ServerRig, ALargeAnswerFromAnotherThreadArrivesWholeAndFreesThePlace) {
    // Answered from this thread, and far more than the socket takes at once: it leaves as the
    // client reads it, and only then is the place free.
    holdReplies = true;
    startServer();
    RawClient client(port);
    client.send("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(processEventsUntil([this] { return heldCount() == 1; }, kDeadlineMs));
    const std::string body(8 * 1024 * 1024, 'y');
    // Sent from the test's thread, not from inside the handler, so the answer has to cross over to
    // the server's thread.
    firstHeld()->send(mcp::HTTPResponse::text(200, body));
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.exchange.status(), 200);
    // 8 MiB is 8,388,608 bytes, and the added line feed makes 8,388,609; a cut-off answer would
    // show here.
    EXPECT_EQ(client.exchange.body().size(), qsizetype(body.size() + 1));
    EXPECT_TRUE(client.exchange.body().startsWith("yyyy"));
    EXPECT_TRUE(processEventsUntil([this] { return server->openConnections() == 0; }, kDeadlineMs));
}

TEST_F(ServerRig, AClientThatStopsReadingLosesItsPlaceAtTheDeadline) {
    // A response far larger than the socket buffers: it can only leave if the client reads.
    startServer(MCPHTTPServer::Options{16, 1500}, std::string(64 * 1024 * 1024, 'x'));
    RawClient client(port);
    // Both steps are needed. RawClient's own readyRead slot would drain the socket, and without a
    // limit Qt would go on buffering in memory. With 1024 bytes buffered and nobody reading, the
    // system's buffers fill up and the server can write no further.
    client.socket.setReadBufferSize(1024);
    QObject::disconnect(&client.socket, &QTcpSocket::readyRead, nullptr, nullptr);
    client.send("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(processEventsUntil([this] { return requests.load() == 1; }, kDeadlineMs));
    // Asked of the server, because a client that does not read may not notice the close.
    EXPECT_TRUE(processEventsUntil([this] { return server->openConnections() == 0; }, kDeadlineMs));
}

TEST_F(ServerRig, ReportsAPortInUseAndRestartsOnAnotherPort) {
    startServer();
    std::vector<MCPHTTPServer::Status> second;
    MCPHTTPServer other([](mcp::HTTPRequest, std::shared_ptr<MCPPendingReply>) {});
    other.onStatus = [&](const MCPHTTPServer::Status& status) { second.push_back(status); };
    other.start(port);
    // The port is still held by the first server, so the second goes from Starting to Failed.
    ASSERT_TRUE(processEventsUntil([&] { return second.size() >= 2; }, kDeadlineMs));
    EXPECT_EQ(second[0], MCPHTTPServer::Status(MCPHTTPServer::Starting{}));
    EXPECT_EQ(second[1], MCPHTTPServer::Status(MCPHTTPServer::Failed{
                             QStringLiteral("Port %1 is already in use. Pick another port.").arg(port)}));

    const std::uint16_t newPort = freePort();
    // Cleared so that the indexes below count from the restart.
    statuses.clear();
    // Called on a running server, start() first gives up the old port: Stopped, Starting and
    // Listening are reported in that order.
    server->start(newPort);
    ASSERT_TRUE(processEventsUntil([&] { return statuses.size() >= 3; }, kDeadlineMs));
    EXPECT_EQ(statuses[0], MCPHTTPServer::Status(MCPHTTPServer::Stopped{}));
    EXPECT_EQ(statuses[1], MCPHTTPServer::Status(MCPHTTPServer::Starting{}));
    EXPECT_EQ(statuses[2], MCPHTTPServer::Status(MCPHTTPServer::Listening{newPort}));

    // The old port is free again.
    other.start(port);
    // The earlier reports are still in the list, so only the last one is looked at. The same
    // object that failed before can be started again.
    EXPECT_TRUE(processEventsUntil(
        [&] { return second.back() == MCPHTTPServer::Status(MCPHTTPServer::Listening{port}); }, kDeadlineMs));
}

} // namespace
} // namespace tocka::testing
