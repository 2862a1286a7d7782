#include "app/tools/mcp_server/mcp_http_server.h"

#include <atomic>
#include <map>

#include <sys/socket.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include "core/mcp/http_request_reader.h"

namespace tocka {

namespace mcpserver {

// What outlives the worker: replies sent late find out through it that the worker is gone.
struct WorkerLink {
    std::mutex lock;
    Worker* worker = nullptr; // null once the server is shutting down
    std::atomic<int> open{0};
};

// Lives on the server's thread; everything it does runs there.
class Worker final : public QObject {
public:
    Worker(MCPHTTPServer& owner, MCPHTTPServer::Handler handler, MCPHTTPServer::Options options,
           std::shared_ptr<WorkerLink> link)
        : owner_(owner), handler_(std::move(handler)), options_(options), link_(std::move(link)) {}

    void listen(std::uint16_t port);
    void closeListener();
    void respond(quint64 id, const mcp::HTTPResponse& response);
    void shutdown();

private:
    struct Connection {
        quint64 id = 0;
        QTcpSocket* socket = nullptr;
        mcp::HTTPRequestReader reader;
        QTimer* timer = nullptr;
        QDeadlineTimer deadline;
        std::shared_ptr<MCPPendingReply> reply;
        bool answered = false; // a complete request or a refusal was seen: stop parsing
        bool responding = false; // the response was handed to the socket
        bool freed = false;      // its place was given back
        bool draining = false;   // answered; reading what the client still sends until it closes
    };

    void accept();
    void read(quint64 id);
    void send(Connection& connection, const mcp::HTTPResponse& response);
    void checkFlushed(quint64 id);
    void free(Connection& connection);
    // Ends the connection: closes the socket (aborting when `abort`), frees its place, tells a
    // waiting handler that nobody is there any more.
    void finish(quint64 id, bool abort);
    Connection* find(quint64 id) {
        auto it = connections_.find(id);
        return it == connections_.end() ? nullptr : it->second.get();
    }

    MCPHTTPServer& owner_;
    const MCPHTTPServer::Handler handler_;
    const MCPHTTPServer::Options options_;
    const std::shared_ptr<WorkerLink> link_;
    QTcpServer* listener_ = nullptr;
    bool hasListener_ = false; // a listener was made (even one that failed) and not closed
    std::map<quint64, std::unique_ptr<Connection>> connections_;
    quint64 nextID_ = 1;
};

void Worker::closeListener() {
    if (listener_) {
        listener_->close();
        listener_->deleteLater();
        listener_ = nullptr;
    }
    if (hasListener_) {
        hasListener_ = false;
        owner_.publish(MCPHTTPServer::Stopped{});
    }
}

void Worker::listen(std::uint16_t port) {
    closeListener();
    if (port == 0) {
        owner_.publish(MCPHTTPServer::Failed{QStringLiteral("Invalid port")});
        return;
    }
    listener_ = new QTcpServer(this);
    hasListener_ = true;
    // Everything waiting is taken at once: the count of places decides, not the backlog.
    listener_->setMaxPendingConnections(options_.maxConnections * 4);
    connect(listener_, &QTcpServer::newConnection, this, &Worker::accept);
    owner_.publish(MCPHTTPServer::Starting{});
    // QTcpServer sets SO_REUSEADDR on Unix and never SO_REUSEPORT.
    if (listener_->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        owner_.publish(MCPHTTPServer::Listening{port});
        return;
    }
    const QString message = listener_->serverError() == QAbstractSocket::AddressInUseError
                                ? MCPHTTPServer::portInUseMessage(port)
                                : listener_->errorString();
    listener_->deleteLater();
    listener_ = nullptr;
    owner_.publish(MCPHTTPServer::Failed{message});
}

void Worker::accept() {
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        if (!socket) break;
        // Accepted connections run to their end even when the listener is closed.
        socket->setParent(this);
        if (link_->open.load() >= options_.maxConnections || !socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        link_->open.fetch_add(1);
        auto connection = std::make_unique<Connection>();
        const quint64 id = nextID_++;
        connection->id = id;
        connection->socket = socket;
        connection->deadline = QDeadlineTimer(options_.requestDeadlineMs);
        connection->timer = new QTimer(socket);
        connection->timer->setSingleShot(true);
        connect(connection->timer, &QTimer::timeout, this, [this, id] { finish(id, true); });
        connection->timer->start(options_.requestDeadlineMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { read(id); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, id] { checkFlushed(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { finish(id, false); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError) {
            finish(id, true);
        });
        connections_.emplace(id, std::move(connection));
        if (socket->bytesAvailable() > 0) read(id);
    }
}

void Worker::read(quint64 id) {
    Connection* connection = find(id);
    if (!connection) return;
    while (connection->socket->bytesAvailable() > 0) {
        const QByteArray chunk = connection->socket->read(MCPHTTPServer::kReadChunkBytes);
        if (chunk.isEmpty()) break;
        // Bytes after the answer are read (so closing does not reset the connection) and dropped.
        if (connection->answered) continue;
        mcp::HTTPParseResult result = connection->reader.append(std::string_view(chunk.constData(), chunk.size()));
        if (auto* complete = std::get_if<mcp::HTTPParseComplete>(&result)) {
            connection->answered = true;
            connection->reply = std::make_shared<MCPPendingReply>(link_, id, connection->deadline);
            handler_(std::move(complete->request), connection->reply);
            // The handler may not answer synchronously through the worker, but be safe anyway.
            connection = find(id);
            if (!connection) return;
        } else if (auto* invalid = std::get_if<mcp::HTTPParseInvalid>(&result)) {
            connection->answered = true;
            send(*connection, invalid->response);
            connection = find(id);
            if (!connection) return;
        }
    }
}

void Worker::respond(quint64 id, const mcp::HTTPResponse& response) {
    if (Connection* connection = find(id); connection && !connection->responding) send(*connection, response);
}

void Worker::send(Connection& connection, const mcp::HTTPResponse& response) {
    connection.responding = true;
    const std::string bytes = response.serialized();
    connection.socket->write(bytes.data(), qint64(bytes.size()));
    connection.socket->flush();
    // From here the client has a fresh deadline to take the response.
    connection.timer->start(options_.requestDeadlineMs);
    checkFlushed(connection.id);
}

void Worker::checkFlushed(quint64 id) {
    Connection* connection = find(id);
    if (!connection || !connection->responding || connection->draining || connection->socket->bytesToWrite() > 0)
        return;
    // Every byte is with the kernel: the place is free. Closing now could reset the connection
    // while the client still sends (a refused body), and a reset loses the answer: end our side
    // only and read on until the client closes or the deadline ends it.
    free(*connection);
    connection->draining = true;
    if (::shutdown(int(connection->socket->socketDescriptor()), SHUT_WR) != 0) finish(id, false);
}

void Worker::free(Connection& connection) {
    if (connection.freed) return;
    connection.freed = true;
    link_->open.fetch_sub(1);
}

void Worker::finish(quint64 id, bool abort) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    std::unique_ptr<Connection> connection = std::move(it->second);
    connections_.erase(it);
    free(*connection);
    connection->timer->stop();
    QTcpSocket* socket = connection->socket;
    socket->disconnect(this);
    if (abort)
        socket->abort();
    else
        socket->disconnectFromHost();
    socket->deleteLater();
    if (connection->reply && !connection->responding) connection->reply->markGone();
}

void Worker::shutdown() {
    if (listener_) {
        listener_->close();
        delete listener_;
        listener_ = nullptr;
    }
    hasListener_ = false;
    std::vector<quint64> ids;
    for (const auto& [id, connection] : connections_) ids.push_back(id);
    for (quint64 id : ids) finish(id, true);
}

} // namespace mcpserver

// MARK: - MCPPendingReply

MCPPendingReply::MCPPendingReply(std::shared_ptr<mcpserver::WorkerLink> link, quint64 connection,
                                 QDeadlineTimer deadline)
    : link_(std::move(link)), connection_(connection), deadline_(deadline) {}

void MCPPendingReply::send(mcp::HTTPResponse response) {
    {
        std::lock_guard guard(lock_);
        if (sent_ || gone_) return;
        sent_ = true;
    }
    std::lock_guard guard(link_->lock);
    if (mcpserver::Worker* worker = link_->worker) {
        const quint64 id = connection_;
        QMetaObject::invokeMethod(
            worker, [worker, id, response = std::move(response)] { worker->respond(id, response); },
            Qt::QueuedConnection);
    }
}

bool MCPPendingReply::isGone() const {
    std::lock_guard guard(lock_);
    return gone_;
}

void MCPPendingReply::onGone(QObject* context, std::function<void()> callback) {
    std::lock_guard guard(lock_);
    goneContext_ = context;
    goneCallback_ = std::move(callback);
    if (gone_) fireGone();
}

void MCPPendingReply::markGone() {
    std::lock_guard guard(lock_);
    if (gone_) return;
    gone_ = true;
    fireGone();
}

void MCPPendingReply::fireGone() {
    if (sent_ || !goneCallback_ || goneContext_.isNull()) return;
    std::function<void()> callback = std::move(goneCallback_);
    goneCallback_ = nullptr;
    QMetaObject::invokeMethod(goneContext_.data(), std::move(callback), Qt::QueuedConnection);
}

// MARK: - MCPHTTPServer

MCPHTTPServer::MCPHTTPServer(Handler handler, Options options, QObject* parent)
    : QObject(parent), thread_(new QThread), link_(std::make_shared<mcpserver::WorkerLink>()) {
    thread_->setObjectName(QStringLiteral("com.tocka.mcp"));
    worker_ = new mcpserver::Worker(*this, std::move(handler), options, link_);
    worker_->moveToThread(thread_);
    link_->worker = worker_;
    thread_->start();
}

MCPHTTPServer::MCPHTTPServer(Handler handler, QObject* parent) : MCPHTTPServer(std::move(handler), Options{}, parent) {}

MCPHTTPServer::~MCPHTTPServer() {
    {
        std::lock_guard guard(link_->lock);
        link_->worker = nullptr;
    }
    mcpserver::Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;
    delete thread_;
}

void MCPHTTPServer::start(std::uint16_t port) {
    mcpserver::Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, port] { worker->listen(port); }, Qt::QueuedConnection);
}

void MCPHTTPServer::stop() {
    mcpserver::Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->closeListener(); }, Qt::QueuedConnection);
}

int MCPHTTPServer::openConnections() const { return link_->open.load(); }

QString MCPHTTPServer::portInUseMessage(std::uint16_t port) {
    return QStringLiteral("Port %1 is already in use. Pick another port.").arg(port);
}

void MCPHTTPServer::publish(Status status) {
    QMetaObject::invokeMethod(
        this,
        [this, status = std::move(status)] {
            if (onStatus) onStatus(status);
        },
        Qt::QueuedConnection);
}

} // namespace tocka
