/*
 * Builds the settings pane once in the constructor and afterwards only updates it. User actions go
 * to the tool through setEnabled, setPort and newToken, and nothing here writes a setting
 * directly. Changes come back through the settings subscription and the tool's two signals, which
 * lead to refresh(). That method reads the tool's current state afresh and ends up in
 * rebuildSnippets(), which replaces the client set-ups when their content has changed. The pane's
 * own state is whether the token is shown, the text in the port field and the key of the last
 * snippets built.
 */
#include "app/tools/mcp_server/mcp_server_pane.h"

#include <algorithm>
#include <limits>
#include <variant>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/ai/copy_snippet.h"
#include "app/tools/mcp_server/mcp_server_tool.h"
#include "app/tools/mcp_server/mcp_token_store.h"
#include "core/mcp/client_snippets.h"
#include "core/mcp/tool_catalogue.h"
#include "platform/common/qt_text.h"
#include "platform/ports/screen_capture.h"

namespace tocka {

namespace {

// Between the cards.
constexpr int kCardSpacing = 14;

// Takes the family from the system's fixed-width font but the point size from the callout font, so
// a token or tool name matches the size of the text around it.
QFont monospacedCallout(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(calloutFont(base).pointSizeF());
    return font;
}

// Changes one role in a copy of the label's own palette, so its other colours stay as they were.
void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

MCPServerPane::MCPServerPane(MCPServerTool& tool, Clipboard* clipboard, QWidget* parent)
    : QWidget(parent), tool_(tool), clipboard_(clipboard) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCardSpacing);

    // 1. The switch, the port and who may connect.
    auto* serverCard = new Card(std::nullopt, this);
    // The switch reads the stored setting but writes through setEnabled(), because a bare settings
    // write would neither start nor stop the server.
    Binding<bool> running;
    // The lambdas below copy this pointer instead of capturing the pane, so what they rely on is
    // the tool living at least as long as the widgets that hold them.
    MCPServerTool* t = &tool_;
    running.get = [t] { return t->settings.value().enabled; };
    running.set = [t](const bool& on) { t->setEnabled(on); };
    running.observe = [t](QObject* context, std::function<void()> refresh) {
        t->settings.subscribe(context, [refresh](const MCPServerSettings&) { refresh(); });
    };
    runSwitch_ = new Toggle(QStringLiteral("Run the MCP server"), running, serverCard);
    serverCard->add(runSwitch_);

    auto* portLabel = makePlainLabel(QStringLiteral("Port"), serverCard);
    portField_ = new QLineEdit(serverCard);
    portField_->setPlaceholderText(QStringLiteral("47821"));
    portField_->setFixedWidth(kPortFieldWidth);
    portField_->setAccessibleName(QStringLiteral("Port"));
    portLabel->setBuddy(portField_);
    apply_ = new QPushButton(QStringLiteral("Apply"), serverCard);
    apply_->setAccessibleName(QStringLiteral("Apply"));
    statusIcon_ = new QLabel(serverCard);
    // The box is larger than the 12-pixel symbols refresh() puts in it, and fixed, so the row does
    // not shift when the status changes.
    statusIcon_->setFixedSize(16, 16);
    statusText_ = makePlainLabel(QString(), serverCard);
    statusText_->setWordWrap(true);
    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(8);
    portRow->addWidget(portLabel);
    portRow->addWidget(portField_);
    portRow->addWidget(apply_);
    // The stretch pushes the status to the right edge. The status text gets no stretch of its own,
    // so its room comes from the minimum width that refresh() sets.
    portRow->addStretch(1);
    portRow->addWidget(statusIcon_);
    portRow->addWidget(statusText_, 0);
    serverCard->add(portRow);
    const QString who = QStringLiteral("Only programs on this computer can connect, and only with the token below.");
    auto* whoNote = new NoteText(who, serverCard);
    whoNote->setAccessibleName(who);
    serverCard->add(whoNote);
    layout->addWidget(serverCard);

    // 2. The token.
    auto* tokenCard = new Card(QStringLiteral("Token"), this);
    // The token line has a widget of its own so that refresh() can grey out the text and both
    // buttons with a single setEnabled() on their parent.
    tokenRow_ = new QWidget(tokenCard);
    tokenText_ = new QLabel(tokenRow_);
    // Without this a QLabel guesses the format, and text that looks like markup would not be shown
    // literally.
    tokenText_->setTextFormat(Qt::PlainText);
    tokenText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    tokenText_->setFont(monospacedCallout(font()));
    tokenText_->setAccessibleName(QStringLiteral("Token"));
    showHide_ = new QPushButton(QStringLiteral("Show"), tokenRow_);
    newToken_ = new QPushButton(QStringLiteral("New Token"), tokenRow_);
    newToken_->setAccessibleName(QStringLiteral("New Token"));
    newToken_->setToolTip(QStringLiteral("Clients using the old token stop working until you update them."));
    auto* tokenLine = new QHBoxLayout(tokenRow_);
    tokenLine->setContentsMargins(0, 0, 0, 0);
    tokenLine->setSpacing(8);
    tokenLine->addWidget(tokenText_, 1);
    tokenLine->addWidget(showHide_);
    tokenLine->addWidget(newToken_);
    tokenCard->add(tokenRow_);
    tokenHint_ = new NoteText(QStringLiteral("Turn the server on to create a token."), tokenCard);
    tokenHint_->setAccessibleName(tokenHint_->text());
    tokenCard->add(tokenHint_);
    tokenPlace_ = new NoteText(QString(), tokenCard);
    tokenPlace_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tokenCard->add(tokenPlace_);
    layout->addWidget(tokenCard);

    // 3. Client set-ups.
    clientsCard_ = new Card(QStringLiteral("Connect a client"), this);
    // This widget is the parent that rebuildSnippets() gives to new snippets, so the layout can be
    // emptied and refilled without touching the card.
    auto* snippets = new QWidget(clientsCard_);
    snippetsBox_ = new QVBoxLayout(snippets);
    snippetsBox_->setContentsMargins(0, 0, 0, 0);
    snippetsBox_->setSpacing(12);
    clientsCard_->add(snippets);
    layout->addWidget(clientsCard_);

    // 4. The tools.
    auto* toolsCard = new Card(QStringLiteral("Tools"), this);
    // The rows come straight from the catalogue and are made once, so a tool added there gets its
    // row without a change here.
    for (const MCPToolSpec& spec : MCPTools::all()) {
        auto* row = new QWidget(toolsCard);
        // Named after the tool, so that a row can be found with findChild().
        row->setObjectName(toQString(spec.name));
        auto* icon = new QLabel(row);
        icon->setFixedWidth(18);
        icon->setPixmap(SymbolIcon::icon("checkmark.circle", successGreen()).pixmap(QSize(14, 14)));
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        auto* name = makePlainLabel(toQString(spec.name), row);
        name->setFont(monospacedCallout(font()));
        auto* description = makePlainLabel(toQString(spec.description), row);
        description->setWordWrap(true);
        description->setFont(captionFont(font()));
        setColor(description, secondaryTextColor(palette()));
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(1);
        texts->addWidget(name);
        texts->addWidget(description);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(icon, 0, Qt::AlignTop);
        line->addLayout(texts, 1);
        toolsCard->add(row);
    }
    // The capture service is looked up each time the row asks, not once at construction, and a
    // null service counts as unavailable with a reason of its own.
    screenRow_ = new PermissionRow(
        QStringLiteral("Screen Recording"), QStringLiteral("Only for take_screenshot."),
        [t]() -> Availability {
            ScreenCapture* capture = t->captureService();
            return capture ? capture->available() : Availability::no(QStringLiteral("There is no screen to capture."));
        },
        {}, toolsCard);
    toolsCard->add(screenRow_);
    screenNote_ = new NoteText(QStringLiteral("X11 has no Screen Recording permission. Only for take_screenshot: tocka "
                                              "asks you before every single screenshot."),
                               toolsCard);
    screenNote_->setAccessibleName(screenNote_->text());
    toolsCard->add(screenNote_);
    lastCall_ = new NoteText(QString(), toolsCard);
    lastCall_->setFont(captionFont(font()));
    toolsCard->add(lastCall_);
    layout->addWidget(toolsCard);
    layout->addStretch();

    // Filled before textChanged is connected, so this does not trigger a refresh; the call at the
    // end of the constructor does the first one, when all widgets exist.
    portField_->setText(QString::number(tool_.settings.value().port));
    connect(portField_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(portField_, &QLineEdit::returnPressed, this, [this] { applyPort(); });
    connect(apply_, &QPushButton::clicked, this, [this] { applyPort(); });
    connect(showHide_, &QPushButton::clicked, this, [this] {
        showToken_ = !showToken_;
        refresh();
    });
    connect(newToken_, &QPushButton::clicked, this, [this] { tool_.newToken(); });
    tool_.settings.subscribe(this, [this](const MCPServerSettings&) {
        // The box tells before it holds the new record: look once it does.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    connect(&tool_, &MCPServerTool::statusChanged, this, [this] { refresh(); });
    connect(&tool_, &MCPServerTool::lastCallChanged, this, [this] { refresh(); });
    refresh();
}

// Reads the sign first, then builds the number downwards: "443" goes through -4, -44 and -443 and
// is negated at the end. The result is any 64-bit integer; whether it is a usable port is for
// applyPort() to decide.
std::optional<std::int64_t> MCPServerPane::parsePort(const QString& text) {
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == QLatin1Char('+') || text[index] == QLatin1Char('-'))) {
        negative = text[index] == QLatin1Char('-');
        ++index;
    }
    // Stops empty text and a lone sign, which would otherwise come out as 0.
    if (index >= text.size()) return std::nullopt;
    // Accumulate as a negative number, so the most negative 64-bit value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; index < text.size(); ++index) {
        const QChar c = text[index];
        // Compares with the ASCII digits because QChar::isDigit() also accepts digits of other
        // scripts, for which subtracting '0' gives a wrong value.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tests before multiplying, since signed overflow is undefined. The division rounds
        // towards zero, which makes the limit exact: with value -922337203685477580 a next digit
        // of 8 passes and gives the lowest value, while for 9 the limit is -922337203685477579 and
        // the text is refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The lowest value has no positive counterpart in 64 bits, so "9223372036854775808" is refused
    // although the same digits with a minus sign are accepted.
    if (value == lowest) return std::nullopt;
    return -value;
}

void MCPServerPane::applyPort() {
    const std::optional<std::int64_t> port = parsePort(portField_->text());
    // Ports below 1024 normally need extra privileges on Linux. Unreadable text and numbers out of
    // range, such as 70000, are treated alike: the field goes back to the stored port and the tool
    // is not called.
    if (port && *port >= 1024 && *port <= 65535) {
        tool_.setPort(*port);
    } else {
        portField_->setText(QString::number(tool_.settings.value().port));
    }
    refresh();
}

// The length is fixed, so the mask does not give away how long the token is.
QString MCPServerPane::maskedToken() { return QString(kMaskLength, QChar(0x2022)); }

QString MCPServerPane::masked(const QString& text, const QString& token) {
    // Needed because QString::replace() with an empty search text inserts the replacement around
    // every character.
    if (token.isEmpty()) return text;
    QString out = text;
    out.replace(token, maskedToken());
    return out;
}

QString MCPServerPane::lastCallText(const std::string& tool, const QTime& time) {
    QLocale locale;
    // Short formats usually leave out the seconds, so they are put in after the minutes: "HH:mm"
    // becomes "HH:mm:ss" and "h:mm AP" becomes "h:mm:ss AP". A format that has seconds already, or
    // has no "mm", is used unchanged.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s'))) {
        const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
        if (minutes >= 0) format.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return QStringLiteral("Last call: ") + toQString(tool) + QStringLiteral(" at ") + locale.toString(time, format);
}

// Brings every changeable widget in line with the tool and can be called at any time. It must not
// set the port field: that would overwrite what the user is typing, and a changed text would call
// refresh() again through textChanged.
void MCPServerPane::refresh() {
    const MCPServerSettings current = tool_.settings.value();
    const QString token = toQString(current.token);

    // Apply is off only when the field already says the stored port.
    const std::optional<std::int64_t> typed = parsePort(portField_->text());
    // Compares numbers, not texts: with 47821 stored, "047821" turns the button off too. Text that
    // is no number leaves it on, so that pressing it brings the stored port back.
    apply_->setEnabled(!(typed && *typed == current.port));

    const MCPHTTPServer::Status& status = tool_.status();
    const QString text = MCPServerTool::statusText(status);
    statusText_->setText(text);
    statusText_->setAccessibleName(text);
    // A wrapping label asks for a width well under its one line; the listening line always gets
    // its whole width, while a longer failure message still wraps.
    const QFontMetrics metrics = statusText_->fontMetrics();
    // Port 65535 stands in for the longest listening line. A short text such as "Off" asks for
    // just its own width, while a long failure message is held to the listening width and wraps.
    // The extra pixel keeps a line from sitting exactly at its limit.
    const int listeningWidth = metrics.horizontalAdvance(
        MCPServerTool::statusText(MCPHTTPServer::Listening{std::numeric_limits<std::uint16_t>::max()}));
    statusText_->setMinimumWidth(std::min(metrics.horizontalAdvance(text), listeningWidth) + 1);
    // These defaults are what Stopped shows; Starting changes the symbol and keeps the grey.
    const char* symbol = "circle";
    QColor color = secondaryTextColor(palette());
    if (std::holds_alternative<MCPHTTPServer::Listening>(status)) {
        symbol = "circle.fill";
        color = successGreen();
    } else if (std::holds_alternative<MCPHTTPServer::Failed>(status)) {
        symbol = "exclamationmark.triangle.fill";
        color = brandOrange();
    } else if (std::holds_alternative<MCPHTTPServer::Starting>(status)) {
        symbol = "circle.dotted";
    }
    statusIcon_->setPixmap(SymbolIcon::icon(symbol, color).pixmap(QSize(12, 12)));
    setColor(statusText_, color);

    tokenRow_->setEnabled(!token.isEmpty());
    tokenText_->setText(showToken_ ? token : maskedToken());
    // The button names what a click will do, so its text is the opposite of the present state.
    showHide_->setText(showToken_ ? QStringLiteral("Hide") : QStringLiteral("Show"));
    showHide_->setAccessibleName(showToken_ ? QStringLiteral("Hide token") : QStringLiteral("Show token"));
    tokenHint_->setVisible(token.isEmpty());
    const MCPTokenStore& store = tool_.tokenStore();
    tokenPlace_->setVisible(!store.usesSecretService());
    if (!store.usesSecretService())
    {
        tokenPlace_->setText(QStringLiteral("No Secret Service is running, so the token is kept in %1, readable only "
                                            "by you.")
                                 .arg(QString::fromStdString(store.filePath().string())));
        tokenPlace_->setAccessibleName(tokenPlace_->text());
    }

    clientsCard_->setVisible(!token.isEmpty());
    // Called even while the card is hidden, because an empty token must also clear snippets built
    // from an earlier one.
    rebuildSnippets();

    screenRow_->setVisible(current.enabled);
    screenNote_->setVisible(current.enabled);
    if (const auto& last = tool_.lastCall()) {
        lastCall_->setText(lastCallText(last->tool, last->date.time()));
        lastCall_->setAccessibleName(lastCall_->text());
        lastCall_->setVisible(true);
    } else {
        lastCall_->setVisible(false);
    }
}

// refresh() runs on each keystroke in the port field, so without the key the snippets would be
// destroyed and made again for every character typed, losing any text selected in them.
void MCPServerPane::rebuildSnippets() {
    const MCPServerSettings current = tool_.settings.value();
    const QString key = QString::number(current.port) + QLatin1Char('/') + toQString(current.token) +
                        (showToken_ ? QStringLiteral("/shown") : QStringLiteral("/masked"));
    // A new pane's key is empty and a built key always contains slashes, so the first call gets
    // past this test.
    if (key == snippetsKey_) return;
    snippetsKey_ = key;
    // takeAt() hands over the layout item, which does not own its widget, so both have to be
    // deleted.
    while (QLayoutItem* item = snippetsBox_->takeAt(0)) {
        delete item->widget(); // no snippet is in the middle of a signal here
        delete item;
    }
    // Returns only after the old snippets are gone and the key is stored.
    if (current.token.empty()) return;
    const std::uint16_t port = std::uint16_t(current.port);
    const QString token = toQString(current.token);
    const std::pair<QString, std::string> entries[] = {
        {QStringLiteral("Claude Code (Terminal)"), MCPHTTPGate::claudeCommand(port, current.token)},
        {QStringLiteral("Codex (~/.codex/config.toml)"), MCPHTTPGate::codexConfig(port, current.token)},
        {QStringLiteral("Other clients (JSON)"), MCPHTTPGate::jsonConfig(port, current.token)},
    };
    for (const auto& [title, text] : entries) {
        auto* snippet = new CopySnippet(title, toQString(text), clipboard_, snippetsBox_->parentWidget());
        // Shown masked unless the token is shown; "Copy" copies the full text all the same.
        if (!showToken_) snippet->textLabel()->setText(masked(toQString(text), token));
        snippetsBox_->addWidget(snippet);
    }
}

} // namespace tocka
