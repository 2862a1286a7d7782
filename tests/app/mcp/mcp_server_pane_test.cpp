/*
 * Drives the MCP server's settings pane as a user would: widgets are found by accessible name or
 * card title, then typed into or clicked, and the outcome is read back from the pane, the tool's
 * settings, the clipboard or the server itself. A pane test first builds the tool, switches it on
 * where a token or a listening server is needed, and then makes the pane, because the tool is what
 * creates it. Server changes arrive through the event loop, so the tests poll with a deadline or
 * let events run before they look. The port parser is checked separately, with no tool or pane.
 */
#include "app/tools/mcp_server/mcp_server_pane.h"

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/ai/copy_snippet.h"
#include "tests/app/card_gaps.h"
#include "tests/app/mcp/mcp_rig.h"

namespace tocka::testing {
namespace {

class MCPPaneTest : public MCPRig {
protected:
    MCPServerPane& makePane() {
        // Needs makeTool() to have run first. The fixture owns the returned widget. It is shown
        // here because Qt reports a child of a hidden window as not visible, which would make the
        // isVisible() checks meaningless.
        pane.reset(static_cast<MCPServerPane*>(tool->makeSettingsPane()));
        pane->resize(520, 900);
        pane->show();
        return *pane;
    }
    template <typename T>
    T* named(const QString& name) {
        // Walks the children and returns the first exact match, or null. Polling loops rely on the
        // null to mean "not there yet", for instance while a status label still carries its
        // earlier text.
        for (T* w : pane->findChildren<T*>())
            if (w->accessibleName() == name) return w;
        return nullptr;
    }
    QLineEdit* portField() { return named<QLineEdit>("Port"); }
    QPushButton* applyButton() { return named<QPushButton>("Apply"); }
    Card* card(const QString& title) {
        for (Card* c : pane->findChildren<Card*>())
            if (c->titleLabel() && c->titleLabel()->text() == title) return c;
        return nullptr;
    }
    QList<CopySnippet*> snippets() {
        return pane->findChildren<CopySnippet*>();
    }
    // The condition never holds, so the event loop runs for the full 30 ms instead of stopping
    // early. It suits updates that have no single condition to wait for.
    void settle() { processEventsUntil([] { return false; }, 30); }

    // Being a member of the derived class, the pane is destroyed before the rig's own members, so
    // it goes away while the tool it came from still exists.
    std::unique_ptr<MCPServerPane> pane;
};

TEST_F(MCPPaneTest, ApplyIsOffOnlyWhileTheFieldNamesTheStoredPort) {
    makeTool();
    makePane();
    // The comparison is by number, not by text: "+47821" and "047821" both read as the stored
    // 47821 and leave the button off. Text that yields no number, such as "abc", a trailing space
    // or twenty digits that overflow, differs from the stored port and leaves the button on.
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {{"47821", false}, {"+47821", false}, {"047821", false}, {"47822", true}, {"", true},
                 {"47821 ", true}, {"abc", true},    {"99999999999999999999", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        portField()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(applyButton()->isEnabled(), c.enabled);
    }
}

TEST_F(MCPPaneTest, ABadPortIsPutBackAndAGoodOneRestartsTheServer) {
    makeTool();
    switchOn();
    makePane();
    // 80 is a well-formed number but below the lowest accepted port, 1024. Return submits it; the
    // field then goes back to the stored port and the settings stay as they were.
    portField()->setText("80");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(portField(), &enter);
    EXPECT_EQ(portField()->text(), QString::number(port));
    EXPECT_EQ(tool->settings.value().port, port);

    const std::uint16_t other = freePort();
    portField()->setText(QString::number(other));
    applyButton()->click();
    QLabel* status = nullptr;
    // The restart finishes later, so the label is looked up again on each pass. The pointer is
    // kept for the geometry checks below.
    EXPECT_TRUE(processEventsUntil([&] {
        status = named<QLabel>(QStringLiteral("Listening on 127.0.0.1:%1").arg(other));
        return status != nullptr;
    }, kDeadlineMs));
    EXPECT_EQ(portField()->text(), QString::number(other));
    // The status keeps to one line beside the port field.
    ASSERT_NE(status, nullptr);
    // Delivers the pending layout requests now, so that the sizes measured next belong to the new
    // status text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()));
    EXPECT_LT(status->height(), 2 * status->fontMetrics().lineSpacing());
}

TEST_F(MCPPaneTest, WithoutATokenTheRowIsOffAndNoClientSetUpsShow) {
    makeTool();
    makePane();
    auto* newToken = named<QPushButton>("New Token");
    ASSERT_NE(newToken, nullptr);
    // With no token there is nothing to replace, so the button stays off until the first switch-on
    // has created one.
    EXPECT_FALSE(newToken->isEnabled());
    EXPECT_NE(named<QLabel>("Turn the server on to create a token."), nullptr);
    EXPECT_FALSE(card("Connect a client")->isVisible());
    EXPECT_FALSE(pane->findChild<PermissionRow*>()->isVisible());

    named<Toggle>("Run the MCP server")->click();
    settle();
    EXPECT_TRUE(tool->settings.value().enabled);
    EXPECT_TRUE(newToken->isEnabled());
    EXPECT_TRUE(card("Connect a client")->isVisible());
    EXPECT_TRUE(pane->findChild<PermissionRow*>()->isVisible());
}

TEST_F(MCPPaneTest, CardsAre14PointsApart) {
    makeTool();
    switchOn();
    makePane();
    settle();
    ASSERT_TRUE(card("Connect a client")->isVisible());
    // Four cards have three gaps between them, hence three entries of 14.
    EXPECT_EQ(cardGaps(*pane), std::vector<int>(3, 14)) << "four cards, 14 points apart";
}

TEST_F(MCPPaneTest, TheTokenIsMaskedUntilShownAndCopyCopiesTheFullText) {
    makeTool();
    switchOn();
    makePane();
    const QString token = QString::fromStdString(this->token());
    auto* tokenText = named<QLabel>("Token");
    // The mask is 24 bullets while a token has 64 characters, so its length says nothing about the
    // token's.
    EXPECT_EQ(tokenText->text(), QString(24, QChar(0x2022)));
    ASSERT_EQ(snippets().size(), 3);
    for (CopySnippet* s : snippets()) EXPECT_FALSE(s->textLabel()->text().contains(token)) << s->title().toStdString();

    // Copying works while the token is still masked on screen: the clipboard gets the full text,
    // not what the label shows.
    snippets()[0]->copyButton()->click();
    const std::optional<QByteArray> copied = clipboard.data(QStringLiteral("text/plain"));
    ASSERT_TRUE(copied);
    EXPECT_TRUE(QString::fromUtf8(*copied).contains(token));
    EXPECT_TRUE(QString::fromUtf8(*copied).startsWith("claude mcp add"));

    // The button's accessible name follows its state, so after the click it has to be looked up as
    // "Hide token".
    named<QPushButton>("Show token")->click();
    settle();
    EXPECT_EQ(tokenText->text(), token);
    ASSERT_NE(named<QPushButton>("Hide token"), nullptr);
    for (CopySnippet* s : snippets()) EXPECT_TRUE(s->textLabel()->text().contains(token));

    // A new token changes every set-up.
    named<QPushButton>("New Token")->click();
    settle();
    const QString fresh = QString::fromStdString(this->token());
    ASSERT_NE(fresh, token);
    EXPECT_EQ(tokenText->text(), fresh);
    for (CopySnippet* s : snippets()) EXPECT_TRUE(s->text().contains(fresh));
}

TEST_F(MCPPaneTest, ShowsTheFailureOfAPortInUseAndTheLastCall) {
    QTcpServer squatter;
    // Holds the port on the loopback address before the tool tries it, so the server's own listen
    // fails.
    ASSERT_TRUE(squatter.listen(QHostAddress(QHostAddress::LocalHost), port));
    makeTool();
    tool->settings.update([this](MCPServerSettings& r) { r.port = port; });
    makePane();
    tool->setEnabled(true);
    const QString message = QStringLiteral("Port %1 is already in use. Pick another port.").arg(port);
    EXPECT_TRUE(processEventsUntil([&] { return named<QLabel>(message) != nullptr; }, kDeadlineMs));
    // A failed start does not flip the switch back. The setting stays on, which is why a plain
    // apply() can start the server once the port is free.
    EXPECT_TRUE(tool->settings.value().enabled);
    squatter.close();

    tool->apply();
    ASSERT_TRUE(processEventsUntil(
        [&] { return tool->status() == MCPHTTPServer::Status(MCPHTTPServer::Listening{port}); }, kDeadlineMs));
    post(toolCall("get_mode"));
    settle();
    bool found = false;
    // The label ends with the time of the call, so just the start of the text is compared.
    for (QLabel* label : pane->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith("Last call: get_mode at ")) found = true;
    EXPECT_TRUE(found);
}

TEST(MCPPanePortText, ReadsSignedDecimalsWithin64Bits) {
    EXPECT_EQ(MCPServerPane::parsePort("47821"), 47821);
    EXPECT_EQ(MCPServerPane::parsePort("+80"), 80);
    EXPECT_EQ(MCPServerPane::parsePort("-5"), -5);
    EXPECT_EQ(MCPServerPane::parsePort("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(MCPServerPane::parsePort("-9223372036854775808"), INT64_MIN);
    // Rejected in turn: no digits, a sign alone, a space on either side, an exponent, one more
    // than INT64_MAX, and a digit from outside ASCII.
    for (const char* bad : {"", "+", " 1", "1 ", "1e3", "9223372036854775808", "٣"})
        EXPECT_FALSE(MCPServerPane::parsePort(QString::fromUtf8(bad))) << bad;
}

} // namespace
} // namespace tocka::testing
