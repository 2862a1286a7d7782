/*
 * Runs the MCP server on behalf of the app: it keeps the settings and token, starts and stops the
 * listener, and answers requests. Turning the server on, changing the port or launching with it
 * enabled leads to apply(), which makes sure of a token and a port before it starts the listener.
 * Requests arrive on the server's thread and are queued to the main thread, where handleRequest()
 * checks them, lets the router read them and passes tool calls to callTool(). Settings, status and
 * last call are therefore handled on the main thread without locks. Tools answer at once, except
 * for a screenshot, whose answer waits for the user's consent.
 */
#include "app/tools/mcp_server/mcp_server_tool.h"

#include <cmath>
#include <variant>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTimer>

#include "app/prefs/prefs_store.h"
#include "app/recorder/recorder_controller.h"
#include "app/shell/app_services.h"
#include "app/shell/notification_bus.h"
#include "app/stats/stats_store.h"
#include "app/tools/ai/ai_mode_tracker.h"
#include "app/tools/ai/menu_target.h"
#include "app/tools/mcp_server/mcp_server_pane.h"
#include "app/tools/mcp_server/mcp_token_store.h"
#include "app/tools/mcp_server/screenshot_consent_prompt.h"
#include "core/foundation/app_config.h"
#include "core/foundation/log.h"
#include "core/mcp/endpoint_gate.h"
#include "core/mcp/json_rpc.h"
#include "core/mcp/mcp_router.h"
#include "core/mcp/mcp_token.h"
#include "core/mcp/tool_catalogue.h"
#include "core/prefs/prefs.h"
#include "platform/linux/libsecret_store.h"
#include "platform/linux/xcb_screen_capture.h"
#include "platform/ports/screen_capture.h"
#include "platform/ports/screens.h"

namespace tocka {

namespace {

// A failed tool call is still a normal JSON-RPC result, marked as an error inside, so it goes out
// through sendResult() like a success.
JSONValue errorResult(std::string text) { return MCPTools::textResult(std::move(text), true); }

} // namespace

// Builds the tool on first use with the app's real services. The secret store and the screen
// capture are statics because the token store and the capture service keep hold of them after this
// function returns.
MCPServerTool& MCPServerTool::shared() {
    static MCPServerTool* tool = [] {
        static LibsecretStore secrets;
        static XcbScreenCapture capture;
        // These entries are matched by position, so their order must follow the fields of
        // Services.
        Services services{
            []() -> StatsStore& { return StatsStore::shared(); },
            []() -> PrefsStore& { return AppServices::shared().prefsStore(); },
            []() -> NotificationBus& { return NotificationBus::shared(); },
            // What the agent alerts obey: the mode tracker's mode.
            [] { return AIModeTracker::shared().mode(); },
            [] {
                // Any state other than idle or recording counts as busy, so both starting and
                // stopping are refused in it, including in a state added later.
                switch (RecorderController::shared().state()) {
                case RecorderController::State::idle: return RecorderStatus::idle;
                case RecorderController::State::recording: return RecorderStatus::recording;
                default: return RecorderStatus::busy;
                }
            },
            [] { AIModeTracker::shared().start(); },
            []() -> ScreenCapture* { return &capture; },
            []() -> Screens* { return &AppServices::shared().screens(); },
        };
        services.version = AppConfig::version();
        services.toggleRecorder = [] { RecorderController::shared().toggle(); };
        auto* created = new MCPServerTool(std::move(services),
                                          std::make_shared<MCPTokenStore>(&secrets, AppConfig::appSupportFolder()));
        // The menu action can outlive the tool, so it holds a weak pointer. It reads the setting
        // at the moment of the click, not when the action was registered.
        QPointer<MCPServerTool> weak(created);
        MenuTarget::shared().setAction(MenuTarget::Action::toggleMCP, [weak] {
            if (weak) weak->setEnabled(!weak->settings.value().enabled);
        });
        return created;
    }();
    return *tool;
}

MCPServerTool::MCPServerTool(Services services, std::shared_ptr<MCPTokenStore> tokens,
                             std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "MCP Server", "point.3.connected.trianglepath.dotted",
                 "Let AI tools on this computer read tocka's stats and mode, and control it.", ToolCategory::ai}),
      settings(kID, MCPServerSettings{}, std::move(store)), services_(std::move(services)),
      tokens_(std::move(tokens)) {
    // These two get defaults because later code calls them without a test. Other optional
    // services, such as the recorder and the capture, are tested where they are used.
    if (!services_.makeToken) services_.makeToken = [] { return MCPHTTPGate::newToken(); };
    if (!services_.clock) services_.clock = &Clock::system();

    // A token still in the user defaults moves to the token store; the defaults keep "".
    const std::string stored = settings.value().token;
    // Leaves tokenLoaded_ false, so the token store is read when the token is first needed.
    if (stored.empty()) return;
    // The token is already in hand, so loadToken() must not go to the store for it, whether or not
    // the move below succeeds.
    tokenLoaded_ = true;
    if (std::optional<QString> error = tokens_->save(stored)) {
        // Kept where it is until it can be moved; the server uses it meanwhile.
        logLine("MCP token could not move out of the settings: " + error->toStdString());
        return;
    }
    // Comes after the token store has accepted the token; in the other order a failed move could
    // lose it.
    settings.save();
}

// Has three outcomes that apply() tells apart: a token, which goes into the settings; an error,
// kept in tokenError_; or neither, which means none was ever stored and a new one may be made.
void MCPServerTool::loadToken() {
    // Read on first need, not at launch: a locked keyring may ask the user to unlock it.
    if (tokenLoaded_) return;
    // Set before the read, so a failed read is not repeated and the user is not asked to unlock
    // the keyring again and again.
    tokenLoaded_ = true;
    MCPTokenStore::Load load = tokens_->load();
    if (!load.error.isEmpty()) {
        tokenError_ = load.error;
        return;
    }
    if (load.token) settings.update([&](MCPServerSettings& record) { record.token = *load.token; });
}

MCPServerTool::~MCPServerTool() {
    // The server's thread calls into this object: end it first.
    server_.reset();
    // The prompt is created without a parent, so nothing else deletes it along with the tool.
    if (prompt_) delete prompt_.data();
}

ScreenshotConsentPrompt* MCPServerTool::consentPrompt() const { return prompt_.data(); }

// The mode tracker starts even when the server is off. The token is read only if the server is
// enabled, through apply().
void MCPServerTool::start() {
    if (services_.startModeTracker) services_.startModeTracker();
    if (settings.value().enabled) apply();
}

QWidget* MCPServerTool::makeSettingsPane() {
    // Done before the pane is built, so that it opens with the stored token and not with the hint
    // that there is none.
    loadToken();
    return new MCPServerPane(*this, services_.clipboard);
}

QList<QAction*> MCPServerTool::menuItems() {
    return {MenuTarget::shared().makeItem(QStringLiteral("MCP Server"), settings.value().enabled,
                                          MenuTarget::Action::toggleMCP)};
}

// Creates the server on first use, because its constructor starts a thread at once; someone who
// never turns the server on does not pay for one.
MCPHTTPServer& MCPServerTool::server() {
    if (!server_) {
        QPointer<MCPServerTool> weak(this);
        // Runs on the server's thread: hand the request to the main thread, nothing more.
        auto handler = [weak](mcp::HTTPRequest request, std::shared_ptr<MCPPendingReply> reply) {
            MCPServerTool* tool = weak.data();
            if (!tool) {
                // Answers instead of just dropping the reply, which would leave the client waiting
                // until its deadline.
                reply->send(mcp::HTTPResponse::text(503, "Stopped"));
                return;
            }
            // Queued so that the handler returns promptly, as the server requires. The request is
            // moved into the event and the shared reply keeps the answer channel alive until the
            // event runs; the tool is tested again then, because it may have gone in between.
            QMetaObject::invokeMethod(
                tool,
                [weak, request = std::move(request), reply]() {
                    if (weak) weak->handleRequest(request, reply);
                },
                Qt::QueuedConnection);
        };
        server_ = std::make_unique<MCPHTTPServer>(std::move(handler), services_.serverOptions);
        server_->onStatus = [weak](const MCPHTTPServer::Status& status) {
            if (weak) weak->setStatus(status);
        };
    }
    return *server_;
}

void MCPServerTool::setStatus(MCPHTTPServer::Status status) {
    // Stored before the signal goes out, because the pane reads status() from inside its slot.
    status_ = std::move(status);
    emit statusChanged();
}

void MCPServerTool::setEnabled(bool enabled) {
    // The wish is stored before anything is tried, so a server that fails to start stays enabled
    // and is tried again at the next launch.
    settings.update([&](MCPServerSettings& record) { record.enabled = enabled; });
    if (enabled) {
        apply();
        return;
    }
    // The resulting Stopped status comes back through onStatus. Requests already accepted may
    // still arrive, and handleRequest() turns them away because the setting is off by now.
    if (server_) server_->stop();
    // A start that never reached the server (no token) has no listener to report its end.
    if (std::holds_alternative<MCPHTTPServer::Failed>(status_)) setStatus(MCPHTTPServer::Stopped{});
}

void MCPServerTool::setPort(std::int64_t port) {
    if (!MCPHTTPGate::isValidPort(port)) return;
    // Choosing the same port again would otherwise close the listener and open it anew for
    // nothing.
    if (port == settings.value().port) return;
    settings.update([&](MCPServerSettings& record) { record.port = port; });
    if (settings.value().enabled) apply();
}

// Saves to the token store first and updates the settings only if that worked, so clients are not
// given a token that would be gone after a restart. On failure the status is already set, and a
// caller only has to return.
bool MCPServerTool::keepToken(const std::string& token) {
    if (std::optional<QString> error = tokens_->save(token)) {
        setStatus(MCPHTTPServer::Failed{*error});
        return false;
    }
    // A successful save replaces whatever could not be read before, so the old error no longer
    // applies.
    tokenError_.clear();
    settings.update([&](MCPServerSettings& record) { record.token = token; });
    return true;
}

void MCPServerTool::newToken() {
    // Comes first so that an unreadable stored token is known about before it is replaced;
    // otherwise wasBlocked below could be wrong.
    loadToken();
    std::optional<std::string> token = services_.makeToken();
    if (!token) {
        setStatus(MCPHTTPServer::Failed{QStringLiteral("Couldn't make a token: the system's random source failed.")});
        return;
    }
    // Has to be read before keepToken(), which clears the error. A server that is already
    // listening needs no restart: handleRequest() takes the token from the settings for each
    // request, so the old one stops working at once.
    const bool wasBlocked = !tokenError_.isEmpty();
    if (!keepToken(*token)) return;
    // A server held back by an unreadable token can start now.
    if (wasBlocked && settings.value().enabled) apply();
}

// Gets a token, then a port, then starts the listener. Each failure on the way sets the Failed
// status and returns before start(). Calling it while the server is listening replaces the
// listener, which is how a new port takes effect.
void MCPServerTool::apply() {
    loadToken();
    if (settings.value().token.empty()) {
        if (!tokenError_.isEmpty()) {
            // Something is stored but unreadable: never replace it behind the user's back.
            setStatus(MCPHTTPServer::Failed{tokenError_});
            return;
        }
        // Reached when no token was ever stored, normally the first time the server is turned on.
        std::optional<std::string> token = services_.makeToken();
        if (!token) {
            setStatus(
                MCPHTTPServer::Failed{QStringLiteral("Couldn't make a token: the system's random source failed.")});
            return;
        }
        if (!keepToken(*token)) return;
    }
    // Has to precede the cast below, which keeps only the low 16 bits: a stored 70000 would turn
    // into port 4464.
    if (!MCPHTTPGate::isValidPort(settings.value().port))
        settings.update([](MCPServerSettings& record) { record.port = MCPServerSettings::kDefaultPort; });
    server().start(std::uint16_t(settings.value().port));
}

// MARK: - Requests

void MCPServerTool::handleRequest(const mcp::HTTPRequest& request, std::shared_ptr<MCPPendingReply> reply) {
    // One copy serves the whole check, so the switch, the port and the token all come from the
    // same record.
    const MCPServerSettings current = settings.value();
    // Possible because stop() lets accepted connections run to their end, and a request may have
    // been waiting in the event queue.
    if (!current.enabled) {
        reply->send(mcp::HTTPResponse::text(503, "tocka's MCP server is off"));
        return;
    }
    const std::uint16_t port = MCPHTTPGate::isValidPort(current.port) ? std::uint16_t(current.port) : 0;
    // Comes before the router, so the body of a refused request is not interpreted.
    if (std::optional<mcp::HTTPResponse> refusal = MCPHTTPGate::check(request, port, current.token)) {
        reply->send(std::move(*refusal));
        return;
    }
    // Gives one of three outcomes: a finished answer to send as it is, a tool call to carry out,
    // or a message that wants no answer.
    MCPDispatch dispatch = MCPRouter::handle(request.body, services_.version);
    if (auto* answer = std::get_if<MCPReply>(&dispatch)) {
        reply->send(mcp::HTTPResponse::json(std::move(answer->bytes), 200));
    } else if (auto* call = std::get_if<MCPCallTool>(&dispatch)) {
        // Turning a time into local time reads the time zone each time: calls within one second
        // share it.
        const qint64 second = qint64(std::floor(services_.clock->now()));
        // Calls at 1000.2 and 1000.9 both round down to second 1000, so the later one reuses the
        // date already worked out.
        QDateTime date = lastCall_ && lastCall_->date.toSecsSinceEpoch() == second ? lastCall_->date
                                                                                   : QDateTime::fromSecsSinceEpoch(second);
        // Recorded before the tool runs, so the pane also shows calls that fail, name an unknown
        // tool or still wait for consent.
        lastCall_ = LastCall{std::move(date), call->name};
        emit lastCallChanged();
        callTool(call->name, call->arguments, std::move(reply), call->id);
    } else {
        // There is nothing to return, so the client gets 202 with an empty body.
        reply->send(mcp::HTTPResponse{202, {}, {}});
    }
}

void MCPServerTool::sendResult(const JSONValue& id, const JSONValue& result,
                               const std::shared_ptr<MCPPendingReply>& reply) {
    reply->send(mcp::HTTPResponse::json(JSONRPC::result(id, result), 200));
}

void MCPServerTool::callTool(const std::string& name, const std::map<std::string, JSONValue>& arguments,
                             std::shared_ptr<MCPPendingReply> reply, const JSONValue& id) {
    // Five of the tools finish inside this call and are answered on the spot.
    if (name == "get_stats") return sendResult(id, statsResult(), reply);
    if (name == "get_mode") return sendResult(id, modeResult(), reply);
    if (name == "set_mode") return sendResult(id, setModeResult(arguments), reply);
    if (name == "start_recording") return sendResult(id, startRecordingResult(), reply);
    if (name == "stop_recording") return sendResult(id, stopRecordingResult(), reply);
    if (name == "take_screenshot") {
        // The user's answer comes long after this call has returned and the dispatch that held the
        // id is gone, so the lambda keeps its own copy of the id and a share in the reply.
        QPointer<MCPServerTool> weak(this);
        confirmScreenshot(reply, [weak, id, reply](JSONValue result) {
            if (weak) weak->sendResult(id, result, reply);
        });
        return;
    }
    sendResult(id, errorResult(kUnknownTool), reply);
}

JSONValue MCPServerTool::statsResult() {
    StatsStore& store = services_.stats();
    // The data and the time are each taken once, so all figures describe the same moment; with
    // separate readings, a call around midnight could mix two days.
    const StatsData data = store.data();
    const std::shared_ptr<const CalendarHelper> calendar = store.calendar();
    const Date now = services_.clock->now();
    return MCPTools::structuredResult(JSONValue::object({
        {"clicksToday", JSONValue::integer(data.clicksOnDay(now, *calendar))},
        {"clicksLast7Days", JSONValue::integer(data.clicksInLastDays(7, now, *calendar))},
        {"streakDays", JSONValue::integer(data.streak(now, *calendar))},
        {"clicksAllTime", JSONValue::integer(data.totalClicks())},
        {"recordingMinutes", JSONValue::integer(data.recordingMinutes())},
    }));
}

JSONValue MCPServerTool::modeResult() {
    // A missing service and a tracker without a mode look the same to the client: "mode" is null.
    const std::optional<std::string> mode = services_.currentMode ? services_.currentMode() : std::nullopt;
    return MCPTools::structuredResult(JSONValue::object({
        {"mode", mode ? JSONValue::string(*mode) : JSONValue::null()},
        {"tockaOn", JSONValue::boolean(services_.prefs().prefs().enabled)},
        {"recording", JSONValue::boolean(recorderStatus() == RecorderStatus::recording)},
    }));
}

// A missing argument, one that is not a string and an invalid id all give the same error. An empty
// id that passes the check is posted as a null QVariant and reported back as null.
JSONValue MCPServerTool::setModeResult(const std::map<std::string, JSONValue>& arguments) {
    const auto it = arguments.find("mode");
    const std::string* mode = it == arguments.end() ? nullptr : it->second.stringValue();
    if (!mode || !MCPTools::isValidModeID(*mode)) return errorResult(kModeArgumentError);
    const QVariant object = mode->empty() ? QVariant() : QVariant(QString::fromStdString(*mode));
    // The change is announced on the bus, with its source, and not applied here. The result
    // therefore repeats the mode that was asked for and is not read back.
    services_.bus().post(QString::fromLatin1(NotificationBus::modeChanged), object,
                         QVariantMap{{QStringLiteral("source"), QStringLiteral("mcp")}});
    return MCPTools::structuredResult(
        JSONValue::object({{"mode", mode->empty() ? JSONValue::null() : JSONValue::string(*mode)}}));
}

// Without a recorder service this says idle, which is why startRecordingResult() tests for the
// service itself first.
MCPServerTool::RecorderStatus MCPServerTool::recorderStatus() const {
    return services_.recorder ? services_.recorder() : RecorderStatus::idle;
}

JSONValue MCPServerTool::startRecordingResult() {
    if (!services_.recorder || !services_.toggleRecorder) return errorResult(kRecordingUnavailable);
    // The recorder offers only a toggle, so its state has to be checked first: toggling during a
    // recording would stop it.
    switch (recorderStatus()) {
    case RecorderStatus::recording: return errorResult(kAlreadyRecording);
    case RecorderStatus::busy: return errorResult(kRecorderBusy);
    case RecorderStatus::idle: break;
    }
    // Answered at once; the recording begins after the recorder's countdown.
    services_.toggleRecorder();
    return MCPTools::textResult(kRecordingStarts, false);
}

JSONValue MCPServerTool::stopRecordingResult() {
    // Busy is refused here as well, because only a running recording may be toggled off.
    if (recorderStatus() != RecorderStatus::recording || !services_.toggleRecorder) return errorResult(kNoRecording);
    services_.toggleRecorder();
    return MCPTools::textResult(kRecordingStopped, false);
}

// MARK: - Screenshots

void MCPServerTool::confirmScreenshot(std::shared_ptr<MCPPendingReply> reply,
                                      std::function<void(JSONValue)> completion) {
    // Refusals that need no question to the user are completed at once, before a prompt exists and
    // without touching screenshotPending_.
    ScreenCapture* capture = services_.capture ? services_.capture() : nullptr;
    if (!capture) return completion(errorResult("Screenshot failed: there is no screen to capture."));
    if (const Availability availability = capture->available(); !availability)
        return completion(errorResult("Screenshot failed: " + availability.reason.toStdString()));
    // One request at a time: a second one is refused immediately instead of queuing another
    // prompt. The flag stays set through the delay after consent too, when the prompt has already
    // been answered.
    if (screenshotPending_) return completion(errorResult(kScreenshotWaiting));

    screenshotPending_ = true;
    // The prompt closes kPromptMarginMs before the connection does, which leaves time to send the
    // timed-out answer. If less than that margin is left, the difference is negative and becomes
    // 0.
    QDeadlineTimer closesAt(std::max<qint64>(0, reply->deadline().remainingTime() - kPromptMarginMs));
    auto* prompt = new ScreenshotConsentPrompt(closesAt);
    prompt_ = prompt;
    QPointer<MCPServerTool> weak(this);
    QPointer<ScreenshotConsentPrompt> weakPrompt(prompt);
    // Takes the question off the screen when the client leaves. The callback is always queued, so
    // even for a client already gone it runs after the connection to answered below has been made.
    reply->onGone(prompt, [weakPrompt] {
        if (weakPrompt) weakPrompt->finishWith(ScreenshotConsentPrompt::Answer::clientGone);
    });
    connect(prompt, &ScreenshotConsentPrompt::answered, this,
            [weak, reply, completion](ScreenshotConsentPrompt::Answer answer) {
                if (!weak) return;
                MCPServerTool& tool = *weak;
                // Each answer ends here, which clears the flag before completing, so that the next
                // screenshot can be asked for. An empty result means that nothing is sent.
                auto finish = [weak, completion](std::optional<JSONValue> result) {
                    if (!weak) return;
                    weak->screenshotPending_ = false;
                    // Nothing goes to a client that is gone.
                    if (result) completion(std::move(*result));
                };
                switch (answer) {
                case ScreenshotConsentPrompt::Answer::clientGone:
                    return finish(std::nullopt);
                case ScreenshotConsentPrompt::Answer::declined:
                    return finish(errorResult(kScreenshotDeclined));
                case ScreenshotConsentPrompt::Answer::timedOut:
                    return finish(errorResult(kScreenshotTimedOut));
                case ScreenshotConsentPrompt::Answer::allowed:
                    break;
                }
                // Give the prompt time to leave the screen, then capture, unless the client left.
                QTimer::singleShot(tool.services_.captureDelayMs, &tool, [weak, reply, finish] {
                    if (!weak) return;
                    // Asked again because the prompt is already finished at this point and can no
                    // longer report that the client left during the delay.
                    if (reply->isGone()) return finish(std::nullopt);
                    finish(weak->captureMainDisplay());
                });
            });
    // Comes last, so that both ways to an answer are connected before the user can give one.
    prompt->present();
}

// Uses one scale for both sides to keep the proportions, and never enlarges. If the longer side is
// twice kMaxImageSide, the scale is 0.5 and both sides are halved, with fractions cut off. The
// test for 2 also keeps an empty image from dividing by zero.
QSize MCPServerTool::screenshotSize(int width, int height) {
    const int longer = std::max(width, height);
    const double scale = longer >= 2 ? std::min(double(kMaxImageSide) / longer, 1.0) : 1.0;
    return QSize(int(width * scale), int(height * scale));
}

// Runs after confirmScreenshot() has found a capture service, so it uses the service without
// testing for null again.
JSONValue MCPServerTool::captureMainDisplay() {
    Screens* screens = services_.screens ? services_.screens() : nullptr;
    const QList<ScreenInfo> all = screens ? screens->screens() : QList<ScreenInfo>{};
    // The list is tested first, because front() on an empty list is undefined.
    if (all.isEmpty() || all.front().frame.isEmpty()) return errorResult(kNoDisplay);
    // The primary output comes first; its pixels are read in device pixels.
    std::variant<QImage, QString> grabbed = services_.capture()->grab(all.front().pixelFrame(), true);
    if (auto* error = std::get_if<QString>(&grabbed)) return errorResult("Screenshot failed: " + error->toStdString());
    QImage image = std::get<QImage>(std::move(grabbed));
    const QSize size = screenshotSize(image.width(), image.height());
    // The aspect ratio is ignored because the size already carries it; keeping it here could round
    // one side a second time.
    if (size != image.size()) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer buffer;
    // The PNG is written to memory, so no screenshot file is left on disk.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Also catches a failed scaling, which leaves a null image.
    if (image.isNull() || !writer.write(image) || buffer.data().isEmpty()) return errorResult(kEncodeFailed);
    const QByteArray base64 = buffer.data().toBase64();
    // Gives the size after scaling, so the numbers match the picture the client receives and not
    // the screen.
    const std::string caption = "Main display, " + std::to_string(image.width()) + "\u00D7" +
                                std::to_string(image.height()) + " px.";
    return MCPTools::imageResult(std::string(base64.constData(), base64.size()), caption);
}

// MARK: - Texts

QString MCPServerTool::statusText(const MCPHTTPServer::Status& status) {
    // The pane also measures the listening text with this function, so a change in wording carries
    // over to its width. Stopped is what remains at the end.
    if (auto* listening = std::get_if<MCPHTTPServer::Listening>(&status))
        return QStringLiteral("Listening on 127.0.0.1:%1").arg(listening->port);
    if (auto* failed = std::get_if<MCPHTTPServer::Failed>(&status)) return failed->message;
    if (std::holds_alternative<MCPHTTPServer::Starting>(status)) return QStringLiteral("Starting\u2026");
    return QStringLiteral("Off");
}

} // namespace tocka
