#pragma once
// The MCP server tool ("mcp-server"): AI tools on this computer use tocka through the Model
// Context Protocol over local HTTP. They read the click statistics and the current mode, switch
// modes, start and stop screen recordings and, with the user's consent every time, take a
// screenshot of the main display.
//
// The tool owns the settings record (enabled, port, token), starts and stops the loopback server,
// answers every complete request on the main thread (switch, endpoint gate, JSON-RPC router, the
// six tool calls) and publishes the server's status and the last tool call for its pane.
//
// The bearer token is made by the first switch-on and changes only through newToken(); it lives
// in the Secret Service or the private token file (MCPTokenStore), never in the user defaults. A
// token that is stored but cannot be read is never replaced silently: the server stays off with
// the reason as its status until the user makes a new token.
//
// Every tool-call outcome, errors included, is a tool result inside an HTTP 200 JSON-RPC result.
// take_screenshot asks first (ScreenshotConsentPrompt); one prompt at a time, and the prompt ends
// one second before the request's own deadline. Main thread, except the server's thread, which
// only hands requests over.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include "app/tools/mcp_server/mcp_http_server.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/foundation/clock.h"
#include "core/mcp/json_value.h"
#include "core/mcp/mcp_server_settings.h"

namespace tocka {

class Clipboard;
class MCPTokenStore;
class NotificationBus;
class PrefsStore;
class ScreenCapture;
class Screens;
class ScreenshotConsentPrompt;
class StatsStore;

class MCPServerTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "mcp-server";
    // "Take Screenshot" waits this long for the prompt to leave the screen before capturing.
    static constexpr int kCaptureDelayMs = 350;
    // The longer side of a screenshot is brought down to this many pixels.
    static constexpr int kMaxImageSide = 1920;
    // The prompt closes this long before the request's deadline, so the answer still arrives.
    static constexpr int kPromptMarginMs = 1000;

    // What the screen recorder is doing, as start_recording and stop_recording see it.
    enum class RecorderStatus { idle, recording, busy };

    struct Services {
        std::function<StatsStore&()> stats;
        std::function<PrefsStore&()> prefs;
        std::function<NotificationBus&()> bus;
        // The id of the mode on, as the agent alerts' mode tracker holds it; none when no mode is on.
        std::function<std::optional<std::string>()> currentMode;
        // The screen recorder's state; empty: this build has no recorder.
        std::function<RecorderStatus()> recorder;
        // Starts following mode announcements (the AI tools' mode tracker); may be empty.
        std::function<void()> startModeTracker;
        std::function<ScreenCapture*()> capture;
        std::function<Screens*()> screens;
        // Where the pane's "Copy" buttons copy to; null: the desktop clipboard.
        Clipboard* clipboard = nullptr;
        // The app's short version, for "serverInfo".
        std::string version;
        const Clock* clock = &Clock::system();
        MCPHTTPServer::Options serverOptions;
        int captureDelayMs = kCaptureDelayMs;
        // The recorder's start/stop (a recording of the screen under the pointer, after its
        // countdown when that is on); empty: no recorder.
        std::function<void()> toggleRecorder;
        // A fresh token; none when the random source fails.
        std::function<std::optional<std::string>()> makeToken;
    };

    // The tool of the app over its services; created on first use and kept for the process.
    static MCPServerTool& shared();

    MCPServerTool(Services services, std::shared_ptr<MCPTokenStore> tokens,
                  std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(), QObject* parent = nullptr);
    ~MCPServerTool() override;

    // Starts the mode tracker, then the server when it is switched on.
    void start() override;
    QWidget* makeSettingsPane() override;
    // "MCP Server", checked while the server is switched on; choosing it switches.
    QList<QAction*> menuItems() override;

    ToolSettings<MCPServerSettings> settings;

    struct LastCall {
        QDateTime date;
        std::string tool;
        bool operator==(const LastCall&) const = default;
    };
    const MCPHTTPServer::Status& status() const { return status_; }
    const std::optional<LastCall>& lastCall() const { return lastCall_; }
    bool screenshotPending() const { return screenshotPending_; }
    const MCPTokenStore& tokenStore() const { return *tokens_; }
    // The screen capture take_screenshot uses; null when there is none.
    ScreenCapture* captureService() const { return services_.capture ? services_.capture() : nullptr; }
    // The consent prompt on screen now, if any.
    ScreenshotConsentPrompt* consentPrompt() const;

    // The switch of the pane and of the status menu.
    void setEnabled(bool enabled);
    // The port field: 1024...65535 and different from the stored port, else nothing.
    void setPort(std::int64_t port);
    // "New Token": the old token is refused from the next request on.
    void newToken();
    // Makes sure a token and a valid port exist and (re)starts the server.
    void apply();

    // Answers one request on the main thread.
    void handleRequest(const mcp::HTTPRequest& request, std::shared_ptr<MCPPendingReply> reply);
    void callTool(const std::string& name, const std::map<std::string, JSONValue>& arguments,
                  std::shared_ptr<MCPPendingReply> reply, const JSONValue& id);

    // The server, created on first use.
    MCPHTTPServer& server();

    // The text of a status as the pane shows it.
    static QString statusText(const MCPHTTPServer::Status& status);
    // The size a screenshot of a w × h display is sent at.
    static QSize screenshotSize(int width, int height);

    // The texts of tool results.
    static constexpr const char* kModeArgumentError =
        "mode must be a mode id like \"focus\" (lower-case letters, digits, dashes) or \"\" to clear.";
    static constexpr const char* kRecordingUnavailable = "Screen recording is not available in this version yet.";
    static constexpr const char* kNoRecording = "No tocka recording is running.";
    static constexpr const char* kAlreadyRecording = "Already recording.";
    static constexpr const char* kRecorderBusy = "The recorder is busy.";
    static constexpr const char* kRecordingStarts = "Recording starts after tocka's countdown (if it is on).";
    static constexpr const char* kRecordingStopped = "Recording stopped; tocka opens the preview.";
    static constexpr const char* kScreenshotWaiting = "Another screenshot request is waiting for the user.";
    static constexpr const char* kScreenshotDeclined = "The user declined the screenshot.";
    static constexpr const char* kScreenshotTimedOut = "The user did not answer in time.";
    static constexpr const char* kNoDisplay = "No display found.";
    static constexpr const char* kEncodeFailed = "Couldn't encode the screenshot.";
    static constexpr const char* kUnknownTool = "Unknown tool";

signals:
    void statusChanged();
    void lastCallChanged();

private:
    void setStatus(MCPHTTPServer::Status status);
    // Reads the stored token once, on first need.
    void loadToken();
    // Stores `token` and shows it; false (with the failure as status) when it cannot be kept.
    bool keepToken(const std::string& token);
    void confirmScreenshot(std::shared_ptr<MCPPendingReply> reply, std::function<void(JSONValue)> completion);
    JSONValue captureMainDisplay();
    void sendResult(const JSONValue& id, const JSONValue& result, const std::shared_ptr<MCPPendingReply>& reply);
    JSONValue statsResult();
    JSONValue modeResult();
    JSONValue setModeResult(const std::map<std::string, JSONValue>& arguments);
    JSONValue startRecordingResult();
    JSONValue stopRecordingResult();
    RecorderStatus recorderStatus() const;

    Services services_;
    std::shared_ptr<MCPTokenStore> tokens_;
    std::unique_ptr<MCPHTTPServer> server_;
    MCPHTTPServer::Status status_ = MCPHTTPServer::Stopped{};
    std::optional<LastCall> lastCall_;
    // What keeps the stored token from being read; empty when nothing does.
    QString tokenError_;
    bool tokenLoaded_ = false;
    bool screenshotPending_ = false;
    QPointer<ScreenshotConsentPrompt> prompt_;
};

} // namespace tocka
