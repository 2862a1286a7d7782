/*
 * Checks the MCP server tool from end to end: tokens and settings are stored and repaired, the
 * server starts and stops, and HTTP requests are sent to its port and their replies inspected. The
 * rig supplies replaceable surroundings (secrets, defaults, recorder, bus, screen capture), which
 * a test adjusts before or between calls. Most tests follow one path: makeTool(), switchOn(), post
 * a JSON-RPC body, then compare the reply with what the surroundings recorded. Screenshot requests
 * differ, since their reply is held back until a consent prompt is answered, times out or loses
 * its client; those tests keep the client object and drive the prompt meanwhile.
 */
#include "app/tools/mcp_server/mcp_server_tool.h"

#include <sys/stat.h>

#include <QFile>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/tools/mcp_server/screenshot_consent_prompt.h"
#include "core/mcp/tool_catalogue.h"
#include "tests/app/mcp/mcp_rig.h"
#include "tests/app/modal_driver.h"

namespace tocka::testing {
namespace {

using Status = MCPHTTPServer::Status;

// Carries an id, so a reply is due. The protocol version in it is the one the server is expected
// to send back.
const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

// A reply without a result or a tool list gives an empty vector, so the comparison in the test
// fails with a readable difference instead of a null dereference. The order of the reply is kept.
std::vector<std::string> toolNames(const JSONValue& reply) {
    std::vector<std::string> names;
    const JSONValue* tools = reply.member("result") ? reply.member("result")->member("tools") : nullptr;
    if (tools && tools->arrayValue())
        for (const JSONValue& t : *tools->arrayValue()) names.push_back(*t.member("name")->stringValue());
    return names;
}

// The tool's settings as saved JSON text, or an empty string when nothing has been saved yet.
std::string storedRecord(DefaultsStore& defaults) { return defaults.getData("tool.mcp-server").value_or(""); }

TEST_F(MCPRig, FirstSwitchOnMakesAndKeepsATokenInAPrivateFileAndListens) {
    makeTool();
    // Statuses are collected from before the switch-on, because Starting is gone by the time the
    // server listens and could not be observed afterwards.
    std::vector<Status> seen;
    QObject::connect(tool.get(), &MCPServerTool::statusChanged, [&] { seen.push_back(tool->status()); });
    switchOn();
    EXPECT_EQ(seen.front(), Status(MCPHTTPServer::Starting{}));
    EXPECT_EQ(MCPServerTool::statusText(tool->status()), QStringLiteral("Listening on 127.0.0.1:%1").arg(port));

    ASSERT_EQ(token().size(), 64u);
    const std::filesystem::path file = folder() / "Tocka" / "mcp-token";
    QFile stored(QString::fromStdString(file.string()));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll().toStdString(), token());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds. What remains must be read and
    // write for the owner alone; the folder checked next also needs the owner's search bit, hence
    // 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The user defaults never hold the token.
    const nlohmann::json record = nlohmann::json::parse(storedRecord(*defaults));
    // The key stays in the record with a blank value, so the record still has its usual shape.
    EXPECT_EQ(record["token"], "");
    EXPECT_EQ(record["enabled"], true);

    // Switching off keeps the token; a new tool over the same places finds it again.
    const std::string first = token();
    tool->setEnabled(false);
    // Stopping is reported through the event loop. The old tool is destroyed only after it says
    // Stopped, so the next one does not start beside a running server.
    EXPECT_TRUE(processEventsUntil([&] { return tool->status() == Status(MCPHTTPServer::Stopped{}); }, kDeadlineMs));
    tool.reset();
    makeTool();
    // The switch is still off at this point: apply() without a listening server is enough to bring
    // back the stored token.
    tool->apply();
    EXPECT_EQ(token(), first);
}

TEST_F(MCPRig, TheSecretServiceHoldsTheTokenWhenThereIsOne) {
    secretsAvailable = true;
    makeTool();
    switchOn();
    ASSERT_EQ(secrets.secrets().count(QString::fromLatin1(MCPTokenStore::kSecretKey)), 1u);
    EXPECT_EQ(secrets.secrets().at(QString::fromLatin1(MCPTokenStore::kSecretKey)), token());
    // The token lives in one place. With a secret service present, the private file is not written
    // as well.
    EXPECT_FALSE(std::filesystem::exists(folder() / "Tocka" / "mcp-token"));
    EXPECT_EQ(nlohmann::json::parse(storedRecord(*defaults))["token"], "");
}

TEST_F(MCPRig, ATokenLeftInTheDefaultsMovesToTheStoreAndIsBlankedThere) {
    const std::string old(64, 'a');
    secretsAvailable = true;
    // The record has the switch off, which shows that the move happens while the tool is set up
    // and does not wait for the server to start.
    makeTool(R"({"enabled":false,"port":47821,"token":")" + old + R"("})");
    EXPECT_EQ(token(), old);
    EXPECT_EQ(secrets.secrets().at(QString::fromLatin1(MCPTokenStore::kSecretKey)), old);
    EXPECT_EQ(nlohmann::json::parse(storedRecord(*defaults))["token"], "");
}

TEST_F(MCPRig, AStoredTokenThatCannotBeReadIsNeverReplacedSilently) {
    secretsAvailable = true;
    // A failed lookup is not the same as an absent token. If it were treated as absent, a fresh
    // token would overwrite the stored one and lock out clients that were set up with it.
    secrets.setLookupError(QStringLiteral("the keyring is locked"));
    makeTool();
    tool->settings.update([this](MCPServerSettings& r) { r.port = port; });
    tool->setEnabled(true);
    // The failure is already there when setEnabled() returns, so there is nothing to wait for. Its
    // text carries the store's own message, so the user learns the cause.
    ASSERT_TRUE(std::holds_alternative<MCPHTTPServer::Failed>(tool->status()));
    EXPECT_TRUE(MCPServerTool::statusText(tool->status()).contains(QStringLiteral("the keyring is locked")));
    EXPECT_TRUE(token().empty());
    // Nothing was written to the store either, so whatever the keyring holds would survive.
    EXPECT_TRUE(secrets.secrets().empty());
    // The user's explicit "New Token" may replace it; then the server starts.
    secrets.setLookupError({});
    // The switch stayed on through the failure, so making a token is all that is missing and the
    // server starts without another setEnabled().
    tool->newToken();
    EXPECT_EQ(token().size(), 64u);
    EXPECT_TRUE(processEventsUntil(
        [&] { return tool->status() == Status(MCPHTTPServer::Listening{port}); }, kDeadlineMs));
}

TEST_F(MCPRig, ATokenFileThatHoldsNoTokenIsSetAsideWithOneLogLine) {
    std::filesystem::create_directories(folder() / "Tocka");
    {
        // The inner scope closes the file, and so flushes it, before the tool gets to read it.
        QFile file(QString::fromStdString((folder() / "Tocka" / "mcp-token").string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a token\n");
    }
    makeTool();
    switchOn();
    EXPECT_EQ(token().size(), 64u);
    int asides = 0;
    // The file name ends in a varying suffix, so the folder is searched by prefix. Exactly one
    // match shows that the unusable file was kept under a new name and that this happened once.
    for (const auto& entry : std::filesystem::directory_iterator(folder() / "Tocka"))
        if (entry.path().filename().string().starts_with("mcp-token.unreadable-")) ++asides;
    EXPECT_EQ(asides, 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("set aside"), std::string::npos);
}

TEST_F(MCPRig, ABrokenRandomSourceGivesNoTokenAndAFailedStatus) {
    // An empty optional stands for a random source that failed. The tool must then stop with a
    // failure rather than go on with a weak or empty token.
    makeToken = [] { return std::optional<std::string>(); };
    makeTool();
    tool->setEnabled(true);
    EXPECT_TRUE(token().empty());
    ASSERT_TRUE(std::holds_alternative<MCPHTTPServer::Failed>(tool->status()));
    EXPECT_EQ(tool->server().openConnections(), 0);
}

TEST_F(MCPRig, StoredPortsAreRepairedOrRefusedAsTheRecordSays) {
    // Port 80 is replaced by 47821 (and saved) before the server starts.
    makeTool(R"({"enabled":false,"port":80,"token":""})");
    // Loading leaves the unusable port alone; the repair belongs to switching on. Until then the
    // settings show what was stored.
    EXPECT_EQ(tool->settings.value().port, 80);
    tool->setEnabled(true);
    EXPECT_EQ(tool->settings.value().port, 47821);
    EXPECT_EQ(nlohmann::json::parse(storedRecord(*defaults))["port"], 47821);
    tool->setEnabled(false);
    tool.reset();
    // A port stored as text does not decode: the whole record takes its defaults.
    makeTool(R"({"enabled":true,"port":"50000","token":""})");
    // One value of the wrong type discards its neighbours too: the stored "enabled":true is not
    // picked out and kept, so the tool comes up with the switch off.
    EXPECT_EQ(tool->settings.value(), MCPServerSettings{});
}

TEST_F(MCPRig, SetPortIgnoresBadAndEqualPortsAndRestartsARunningServer) {
    makeTool();
    switchOn();
    // 1023 and 65536 lie just outside the accepted range of 1024 to 65535, and the third value is
    // the port already in use. They are 64-bit because 65536 would wrap to 0 in a 16-bit port and
    // hide the case.
    for (std::int64_t bad : {std::int64_t(1023), std::int64_t(65536), std::int64_t(port)}) {
        tool->setPort(bad);
        EXPECT_EQ(tool->settings.value().port, port);
    }
    const std::uint16_t other = freePort();
    tool->setPort(other);
    // The old listener has to go and a new one has to come up, so the new port is awaited rather
    // than checked at once.
    EXPECT_TRUE(processEventsUntil(
        [&] { return tool->status() == Status(MCPHTTPServer::Listening{other}); }, kDeadlineMs));
}

TEST_F(MCPRig, InitializeListsTheSixToolsAndAnswersGetStats) {
    makeTool();
    switchOn();
    HTTPExchange init = post(kInitialize);
    ASSERT_EQ(init.status(), 200);
    // The reply repeats the protocol version the client asked for.
    EXPECT_EQ(*init.json().member("result")->member("protocolVersion")->stringValue(), "2025-03-26");
    EXPECT_EQ(*init.json().member("result")->member("serverInfo")->member("version")->stringValue(), "1.2.3");

    // A message without an id is a notification: it is acknowledged with 202 and gets no JSON-RPC
    // result.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").status(), 202);

    HTTPExchange list = post(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    // Compared as a sequence, so changing the order of the catalogue fails here just as adding or
    // removing a tool does.
    EXPECT_EQ(toolNames(list.json()), (std::vector<std::string>{"get_stats", "get_mode", "set_mode",
                                                                "start_recording", "stop_recording",
                                                                "take_screenshot"}));
    EXPECT_FALSE(tool->lastCall()) << "only tool calls are remembered";

    // One click per kind of button, to show that the three count alike. The 89 recorded below
    // comes back as 1 in recordingMinutes, so the reply carries whole minutes.
    stats->recordClick(MouseButton::left, std::nullopt);
    stats->recordClick(MouseButton::right, std::nullopt);
    stats->recordClick(MouseButton::other, std::nullopt);
    stats->addRecording(89);
    HTTPExchange got = post(toolCall("get_stats"));
    ASSERT_EQ(got.status(), 200);
    const JSONValue reply = got.json();
    const JSONValue* structured = reply.member("result")->member("structuredContent");
    ASSERT_NE(structured, nullptr);
    // The whole object is compared, so an additional field would fail too. Activity on a single
    // day makes a streak of 1.
    EXPECT_EQ(*structured, JSONValue::object({{"clicksToday", JSONValue::integer(3)},
                                              {"clicksLast7Days", JSONValue::integer(3)},
                                              {"streakDays", JSONValue::integer(1)},
                                              {"clicksAllTime", JSONValue::integer(3)},
                                              {"recordingMinutes", JSONValue::integer(1)}}));
    ASSERT_TRUE(tool->lastCall());
    EXPECT_EQ(tool->lastCall()->tool, "get_stats");
}

TEST_F(MCPRig, SetModePostsARequestOnTheBusAndRefusesBadIds) {
    makeTool();
    switchOn();
    HTTPExchange set = post(toolCall("set_mode", R"({"mode":"focus"})"));
    // The tool does not change the mode itself. It posts a request on the bus and answers with the
    // mode that was asked for, and the "mcp" source tells listeners where the request came from.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].object.toString(), "focus");
    EXPECT_EQ(posts[0].userInfo.value("source").toString(), "mcp");
    EXPECT_EQ(*set.json().member("result")->member("structuredContent"),
              JSONValue::object({{"mode", JSONValue::string("focus")}}));

    post(toolCall("set_mode", R"({"mode":""})"));
    ASSERT_EQ(posts.size(), 2u);
    // This call is accepted and posted as well, but its object is an invalid QVariant where
    // "focus" gave a string.
    EXPECT_FALSE(posts[1].object.isValid());

    // A capital letter, a number, a missing argument and a null are refused alike. The HTTP status
    // stays 200 because the request itself was fine; the failure is reported inside the tool
    // result.
    for (const char* arguments : {R"({"mode":"Focus"})", R"({"mode":3})", "{}", R"({"mode":null})"}) {
        SCOPED_TRACE(arguments);
        HTTPExchange bad = post(toolCall("set_mode", arguments));
        EXPECT_EQ(bad.status(), 200);
        EXPECT_TRUE(resultIsError(bad.json()));
        EXPECT_EQ(resultText(bad.json()), MCPServerTool::kModeArgumentError);
    }
    // Still the two posts from above, so a refused argument never reaches the bus.
    EXPECT_EQ(posts.size(), 2u);

    // Set by hand, since the earlier set_mode calls merely posted requests and changed no state
    // here. get_mode reports what its surroundings say at the moment of the call.
    mode = "focus";
    // The lambda runs on the spot: it copies the current preferences, changes one field and hands
    // back the copy, so the others keep their values.
    prefs->setPrefs([&] { Prefs p = prefs->prefs(); p.enabled = false; return p; }());
    HTTPExchange got = post(toolCall("get_mode"));
    EXPECT_EQ(*got.json().member("result")->member("structuredContent"),
              JSONValue::object({{"mode", JSONValue::string("focus")},
                                 {"tockaOn", JSONValue::boolean(false)},
                                 {"recording", JSONValue::boolean(false)}}));
}

TEST_F(MCPRig, RecordingsStartAndStopThroughTheRecorder) {
    makeTool();
    switchOn();
    using Status = MCPServerTool::RecorderStatus;
    // The recorder has a single toggle, so a call in the wrong state would do the opposite of what
    // was asked. The last column pins that down: one toggle when the state fits, none otherwise. A
    // busy recorder is refused with a different text for starting than for stopping.
    const struct {
        const char* tool;
        Status state;
        const char* text;
        bool isError;
        int toggles;
    } cases[] = {
        {"start_recording", Status::idle, MCPServerTool::kRecordingStarts, false, 1},
        {"start_recording", Status::recording, MCPServerTool::kAlreadyRecording, true, 0},
        {"start_recording", Status::busy, MCPServerTool::kRecorderBusy, true, 0},
        {"stop_recording", Status::recording, MCPServerTool::kRecordingStopped, false, 1},
        {"stop_recording", Status::busy, MCPServerTool::kNoRecording, true, 0},
        {"stop_recording", Status::idle, MCPServerTool::kNoRecording, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " in state " + std::to_string(int(c.state)));
        recorder = c.state;
        // Cleared for each row, so the count belongs to this call alone.
        recorderToggles = 0;
        HTTPExchange got = post(toolCall(c.tool));
        EXPECT_EQ(got.status(), 200);
        EXPECT_EQ(resultIsError(got.json()), c.isError);
        EXPECT_EQ(resultText(got.json()), c.text);
        EXPECT_EQ(recorderToggles, c.toggles);
    }

    recorder = Status::recording;
    HTTPExchange mode = post(toolCall("get_mode"));
    EXPECT_EQ(*mode.json().member("result")->member("structuredContent")->member("recording"), JSONValue::boolean(true));
}

TEST_F(MCPRig, RefusalsOfTheGateAndTheSwitch) {
    makeTool();
    switchOn();
    const std::string body = toolCall("get_stats");
    // The oversized body is 1048577 bytes, one more than 1 MiB (1048576). The last two requests
    // carry no token and still get 501 and 431 instead of 401, so the way a request is framed is
    // judged before its token. The foreign host and the GET do carry the right token, which shows
    // that a token does not excuse either.
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"no token", mcpRequest(port, "", body), 401},
        {"wrong token", mcpRequest(port, std::string(64, '0'), body), 401},
        {"foreign host", mcpRequest(port, token(), body, "POST", "evil.example:80"), 403},
        {"GET", mcpRequest(port, token(), "", "GET"), 405},
        {"too large", mcpRequest(port, token(), std::string(1048577, ' ')), 413},
        {"chunked", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"head too long", "POST /mcp HTTP/1.1\r\nX-Pad: " + QByteArray(17000, 'p') + "\r\n\r\n", 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(c.request).status(), c.status);
    }
    // None of the refused requests got as far as a tool call, so none is remembered.
    EXPECT_FALSE(tool->lastCall());

    // A request that reaches the tool after the switch went off.
    tool->settings.update([](MCPServerSettings& r) { r.enabled = false; });
    // The setting was changed directly, without setEnabled(), so the server is still listening.
    // The request therefore arrives with a valid token and is turned away by the tool with 503.
    HTTPExchange off = post(body);
    EXPECT_EQ(off.status(), 503);
    EXPECT_EQ(off.body(), "tocka's MCP server is off\n");
}

TEST_F(MCPRig, ANewTokenRefusesTheOldOneAtOnceWithoutARestart) {
    makeTool();
    switchOn();
    const std::string old = token();
    ASSERT_EQ(post(toolCall("get_mode")).status(), 200);
    tool->newToken();
    EXPECT_NE(token(), old);
    // No events are awaited after newToken(): the token is compared as it stands when a request
    // comes in, not as it was when the server started.
    EXPECT_EQ(exchange(mcpRequest(port, old, toolCall("get_mode"))).status(), 401);
    EXPECT_EQ(post(toolCall("get_mode")).status(), 200);
    // Still listening on the same port, so clients have to change the token and nothing else.
    EXPECT_EQ(tool->status(), Status(MCPHTTPServer::Listening{port}));
}

// MARK: - Screenshots

class ScreenshotTest : public MCPRig {
protected:
    // Sends take_screenshot and returns the client; the request is handled by the time it returns.
    std::unique_ptr<RawClient> requestScreenshot(int id = 1) {
        // The caller receives ownership and must hold on to it. Destroying the client closes its
        // socket, and the tool takes that as the client leaving and closes the prompt.
        auto client = std::make_unique<RawClient>(port);
        client->send(mcpRequest(port, token(), toolCall("take_screenshot", "{}", id)));
        return client;
    }
    ScreenshotConsentPrompt* waitForPrompt() {
        // Waits until the prompt is visible, not merely created, so that keys and clicks reach it.
        // Returns null if none has appeared by the deadline, so callers check the result.
        processEventsUntil([&] { return tool->consentPrompt() && tool->consentPrompt()->isVisible(); }, kDeadlineMs);
        return tool->consentPrompt();
    }
};

TEST_F(ScreenshotTest, ThePromptDeclinesByDefaultReturnEscapeAndClosingAllDecline) {
    makeTool();
    switchOn();
    // Four ways out of the prompt with the same meaning. Consent has to come from choosing the
    // take button deliberately, not from a stray key press.
    const std::function<void(ScreenshotConsentPrompt&)> answers[] = {
        [](ScreenshotConsentPrompt& p) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&p, &press);
        },
        [](ScreenshotConsentPrompt& p) {
            // Return with the focus on "Take Screenshot" still declines.
            p.takeButton()->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(p.takeButton(), &press);
        },
        [](ScreenshotConsentPrompt& p) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&p, &press);
        },
        [](ScreenshotConsentPrompt& p) { p.close(); },
    };
    int round = 0;
    for (const auto& answer : answers) {
        SCOPED_TRACE(round++);
        // Declared outside the lambda because the reply is read after the modal round has
        // finished.
        std::unique_ptr<RawClient> client;
        bool answered = false;
        answerModals([&] {
            client = requestScreenshot();
            ASSERT_TRUE(client->waitClosed());
        }, [&](QDialog& dialog) {
            auto* prompt = qobject_cast<ScreenshotConsentPrompt*>(&dialog);
            // Other dialogs are left alone, and so is a second visit to the same prompt. The flag
            // is set before the answer is given, because answering can close the prompt.
            if (!prompt || answered) return false;
            EXPECT_TRUE(prompt->dontAllowButton()->isDefault());
            EXPECT_FALSE(prompt->takeButton()->isDefault());
            // While the prompt is open the request counts as pending; that is the state that makes
            // further requests wait.
            EXPECT_TRUE(tool->screenshotPending());
            answered = true;
            answer(*prompt);
            return true;
        });
        EXPECT_TRUE(answered);
        EXPECT_EQ(resultText(client->exchange.json()), MCPServerTool::kScreenshotDeclined);
        EXPECT_TRUE(resultIsError(client->exchange.json()));
        EXPECT_FALSE(tool->screenshotPending());
    }
}

TEST_F(ScreenshotTest, AllowingSendsThePrimaryScreenScaledDownAsPNG) {
    // Wider than the 1920 limit, so scaling is needed: 1440 * 1920 / 3440 = 803.7, cut to 803. The
    // screen set below has the same geometry, so the primary screen covers the whole image.
    QImage desktop(3440, 1440, QImage::Format_RGB32);
    desktop.fill(Qt::red);
    capture.setDesktop(desktop);
    screens.setScreens({ScreenInfo{QStringLiteral("DP-1"), QRect(0, 0, 3440, 1440)}});
    makeTool();
    switchOn();
    std::unique_ptr<RawClient> client;
    answerModals([&] {
        client = requestScreenshot();
        ASSERT_TRUE(client->waitClosed());
    }, [&](QDialog& dialog) {
        auto* prompt = qobject_cast<ScreenshotConsentPrompt*>(&dialog);
        if (!prompt) return false;
        prompt->takeButton()->click();
        return true;
    });
    const JSONValue reply = client->exchange.json();
    EXPECT_FALSE(resultIsError(reply));
    EXPECT_EQ(resultText(reply), "Main display, 1920\u00D7803 px.");
    // The image is the first content item; the sentence with the display name and size is a
    // separate text item.
    const JSONValue& image = reply.member("result")->member("content")->arrayValue()->front();
    EXPECT_EQ(*image.member("mimeType")->stringValue(), "image/png");
    QImage decoded;
    // Decoding the bytes, instead of trusting the declared type, shows that they really are a PNG
    // of the announced size.
    ASSERT_TRUE(decoded.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(*image.member("data")->stringValue())), "PNG"));
    EXPECT_EQ(decoded.size(), QSize(1920, 803));
    EXPECT_EQ(decoded.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_FALSE(tool->screenshotPending());
}

TEST_F(ScreenshotTest, FiftyRequestsGetOnePromptTheOthersAreToldToWait) {
    makeTool();
    switchOn();
    // This request stays unanswered while the others come and go. It uses id 0, and the later ones
    // use 1 to 49.
    auto first = requestScreenshot(0);
    ScreenshotConsentPrompt* prompt = waitForPrompt();
    ASSERT_NE(prompt, nullptr);
    // The other 49 in batches that fit the server's places beside the waiting one.
    int told = 0;
    // Batches start at 0, 10, 20, 30 and 40, the last one with nine requests. The clients are
    // destroyed at the end of each round, which gives their places back before the next batch
    // connects.
    for (int batch = 0; batch < 49; batch += 10) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = batch; i < std::min(batch + 10, 49); ++i) clients.push_back(requestScreenshot(i + 1));
        for (const auto& c : clients) {
            ASSERT_TRUE(c->waitClosed());
            EXPECT_EQ(resultText(c->exchange.json()), MCPServerTool::kScreenshotWaiting);
            ++told;
        }
    }
    EXPECT_EQ(told, 49);
    // The same prompt object is still open and the first connection still waits, so the refused
    // requests did not disturb either.
    EXPECT_EQ(tool->consentPrompt(), prompt);
    EXPECT_FALSE(first->exchange.closed);
    prompt->dontAllowButton()->click();
    ASSERT_TRUE(first->waitClosed());
    EXPECT_EQ(resultText(first->exchange.json()), MCPServerTool::kScreenshotDeclined);
    EXPECT_FALSE(tool->screenshotPending());
}

TEST_F(ScreenshotTest, ThePromptGivesUpOneSecondBeforeTheRequestDeadline) {
    // The request deadline is 2500 ms, so the prompt gives up after about 1500 ms. The second in
    // between leaves time to send a proper tool error before the server ends the request.
    makeTool(std::nullopt, MCPHTTPServer::Options{16, 2500});
    switchOn();
    auto late = requestScreenshot();
    ASSERT_NE(waitForPrompt(), nullptr);
    ASSERT_TRUE(late->waitClosed());
    EXPECT_EQ(resultText(late->exchange.json()), MCPServerTool::kScreenshotTimedOut);
    EXPECT_TRUE(resultIsError(late->exchange.json()));
    EXPECT_FALSE(tool->screenshotPending());
    // The reply can reach the client before the prompt is gone, so its disappearance is polled
    // for.
    EXPECT_TRUE(processEventsUntil([&] { return !tool->consentPrompt(); }, kDeadlineMs));
}

TEST_F(ScreenshotTest, ThePromptClosesAtOnceWhenTheClientLeaves) {
    // Long enough that the prompt's own deadline cannot be what closes it.
    makeTool(std::nullopt, MCPHTTPServer::Options{16, 60000});
    switchOn();
    auto leaving = requestScreenshot();
    ASSERT_NE(waitForPrompt(), nullptr);
    // abort() drops the connection at once, without sending a reply or waiting for one.
    leaving->socket.abort();
    // The 20 seconds allowed here are well short of the prompt's own limit of about 59, so passing
    // means that the lost connection closed it.
    EXPECT_TRUE(processEventsUntil([&] { return !tool->consentPrompt() && !tool->screenshotPending(); }, 20000));
    // The next request gets a prompt again.
    auto next = requestScreenshot(2);
    ASSERT_NE(waitForPrompt(), nullptr);
    tool->consentPrompt()->dontAllowButton()->click();
    ASSERT_TRUE(next->waitClosed());
    EXPECT_EQ(resultText(next->exchange.json()), MCPServerTool::kScreenshotDeclined);
}

TEST(MCPScreenshotSize, KeepsTheAspectAndNeverEnlarges) {
    // The longer side is limited to 1920 and the other follows in proportion: 2560x1440 shrinks by
    // 0.75 to 1920x1080, and the upright 1440x2560 to 1080x1920. Sizes already within the limit
    // are returned unchanged.
    const struct {
        int w, h;
        QSize expected;
    } cases[] = {{2560, 1440, {1920, 1080}}, {3440, 1440, {1920, 803}}, {1512, 982, {1512, 982}},
                 {1440, 2560, {1080, 1920}}, {1, 1, {1, 1}}};
    for (const auto& c : cases) EXPECT_EQ(MCPServerTool::screenshotSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

} // namespace
} // namespace tocka::testing
