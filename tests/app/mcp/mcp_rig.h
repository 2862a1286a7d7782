#pragma once
// The MCP server tool over a scratch user-defaults file, its own preference store, notification
// bus (logging every "tocka.modeChanged"), statistics, fake secret store, fake screens and fake
// screen capture, on a free port; and a raw HTTP client that talks to it as an MCP client would,
// over a real loopback socket. Log lines are captured.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/prefs/prefs_store.h"
#include "app/shell/notification_bus.h"
#include "app/stats/stats_store.h"
#include "app/tools/mcp_server/mcp_server_tool.h"
#include "app/tools/mcp_server/mcp_token_store.h"
#include "core/foundation/calendar.h"
#include "core/foundation/clock.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "core/mcp/json_value.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_screens.h"
#include "platform/fake/fake_secret_store.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {

inline constexpr int kDeadlineMs = 30'000;

// A port nobody listens on right now.
inline std::uint16_t freePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    return probe.serverPort();
}

// One HTTP exchange as the server answered it.
struct HTTPExchange {
    bool closed = false; // the server closed the connection
    QByteArray raw;      // everything received
    int status() const {
        const qsizetype space = raw.indexOf(' ');
        return space < 0 ? 0 : raw.mid(space + 1, 3).toInt();
    }
    QByteArray body() const {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : raw.mid(end + 4);
    }
    JSONValue json() const { return JSONValue::decode(body().toStdString()).value_or(JSONValue()); }
};

// A client connection driven from the test's event loop.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { exchange.raw += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] {
            exchange.raw += socket.readAll();
            exchange.closed = true;
        });
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        // A connection the server refuses at once may never be seen connected: it is closed.
        processEventsUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState; }, kDeadlineMs);
        connected = socket.state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // Waits until the server closed the connection.
    bool waitClosed(int ms = kDeadlineMs) {
        return processEventsUntil([this] { return exchange.closed || socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }

    QTcpSocket socket;
    HTTPExchange exchange;
    bool connected = false;
};

// A complete request to the endpoint.
inline QByteArray mcpRequest(std::uint16_t port, const std::string& token, const std::string& body,
                             const QByteArray& method = "POST", const QByteArray& host = {}) {
    QByteArray out = method + " /mcp HTTP/1.1\r\n";
    out += "Host: " + (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) + "\r\n";
    if (!token.empty()) out += "Authorization: Bearer " + QByteArray::fromStdString(token) + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(qsizetype(body.size())) + "\r\n\r\n";
    out += QByteArray::fromStdString(body);
    return out;
}

inline std::string toolCall(const std::string& name, const std::string& arguments = "{}", int id = 1) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + name +
           R"(","arguments":)" + arguments + "}}";
}

// The first text content of a tool result inside a JSON-RPC reply.
inline std::string resultText(const JSONValue& reply) {
    const JSONValue* result = reply.member("result");
    const JSONValue* content = result ? result->member("content") : nullptr;
    if (!content || !content->arrayValue() || content->arrayValue()->empty()) return {};
    for (const JSONValue& item : *content->arrayValue())
        if (const JSONValue* text = item.member("text"); text && text->stringValue()) return *text->stringValue();
    return {};
}
inline bool resultIsError(const JSONValue& reply) {
    const JSONValue* result = reply.member("result");
    const JSONValue* flag = result ? result->member("isError") : nullptr;
    return flag && flag->boolValue().value_or(false);
}

class MCPRig : public ::testing::Test {
protected:
    MCPRig() {
        setLogSinkForTesting([this](std::string_view line) { logged.emplace_back(line); });
        defaults = std::make_shared<DefaultsStore>(folder() / "defaults.json", 3600);
        prefs = std::make_unique<PrefsStore>(defaults, 3'600'000);
        stats = std::make_unique<StatsStore>(folder() / "stats.json", clock, CalendarHelper("UTC"), 3'600'000);
        bus.observe(QString::fromLatin1(NotificationBus::modeChanged), &observer,
                    [this](const BusNotification& n) { posts.push_back(n); });
        capture.setDesktop(QImage(1440, 900, QImage::Format_RGB32));
        port = freePort();
    }
    ~MCPRig() override {
        tool.reset();
        setLogSinkForTesting({});
    }

    std::filesystem::path folder() const { return std::filesystem::path(dir.path().toStdString()); }

    // The tool (not started); `stored`: the raw JSON under "tool.mcp-server" first.
    MCPServerTool& makeTool(const std::optional<std::string>& stored = std::nullopt,
                            MCPHTTPServer::Options options = {}) {
        if (stored) defaults->setData("tool.mcp-server", *stored);
        MCPServerTool::Services services{
            [this]() -> StatsStore& { return *stats; },
            [this]() -> PrefsStore& { return *prefs; },
            [this]() -> NotificationBus& { return bus; },
            [this] { return mode; },
            [this] { return recorder; },
            {},
            [this]() -> ScreenCapture* { return &capture; },
            [this]() -> Screens* { return &screens; },
        };
        services.clipboard = &clipboard;
        services.version = "1.2.3";
        services.clock = &clock;
        services.serverOptions = options;
        services.captureDelayMs = 10;
        if (makeToken) services.makeToken = makeToken;
        services.toggleRecorder = [this] { ++recorderToggles; };
        tokens = std::make_shared<MCPTokenStore>(secretsAvailable ? &secrets : nullptr, folder() / "Tocka");
        tool = std::make_unique<MCPServerTool>(std::move(services), tokens, defaults);
        return *tool;
    }

    // Switches the server on at `port` and waits until it listens.
    void switchOn() {
        tool->settings.update([this](MCPServerSettings& r) { r.port = port; });
        tool->setEnabled(true);
        ASSERT_TRUE(processEventsUntil(
            [this] { return std::holds_alternative<MCPHTTPServer::Listening>(tool->status()); }, kDeadlineMs))
            << MCPServerTool::statusText(tool->status()).toStdString();
    }

    std::string token() const { return tool->settings.value().token; }

    // One request, answered and closed.
    HTTPExchange exchange(const QByteArray& request) {
        RawClient client(port);
        EXPECT_TRUE(client.connected);
        client.send(request);
        EXPECT_TRUE(client.waitClosed());
        return client.exchange;
    }
    HTTPExchange post(const std::string& body) { return exchange(mcpRequest(port, token(), body)); }

    QTemporaryDir dir;
    ManualClock clock{1000.0, 1'750'000'000.0};
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<StatsStore> stats;
    NotificationBus bus;
    QObject observer;
    std::vector<BusNotification> posts;
    FakeSecretStore secrets;
    bool secretsAvailable = false;
    FakeScreenCapture capture;
    FakeScreens screens;
    FakeClipboard clipboard;
    std::optional<std::string> mode;
    // The recorder stand-in: its state, and how often start/stop was pressed.
    MCPServerTool::RecorderStatus recorder = MCPServerTool::RecorderStatus::idle;
    int recorderToggles = 0;
    std::function<std::optional<std::string>()> makeToken;
    std::shared_ptr<MCPTokenStore> tokens;
    std::unique_ptr<MCPServerTool> tool;
    std::uint16_t port = 0;
    std::vector<std::string> logged;
};

} // namespace tocka::testing
