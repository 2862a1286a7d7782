/*
 * Builds the settings pane as a column of cards whose switches, slider and tone pickers write
 * straight into the tool's settings through bindings. The constructor creates the fixed widgets
 * once, while the set-up rows and the recent list are emptied and refilled at each refresh. Four
 * things trigger a refresh: the pane being shown, a watched file or folder changing, the tool's
 * changed() signal, and a settings update. The refresh methods use the member widgets without null
 * checks, so the constructor has to create those before it makes its first refresh calls.
 */
#include "app/tools/agent_alerts/agent_alerts_pane.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/agent_alerts/agent_alerts_tool.h"
#include "app/tools/agent_alerts/agent_hook_installer.h"
#include "app/tools/agent_alerts/link_scheme_registration.h"
#include "app/tools/ai/copy_snippet.h"
#include "core/agent/agent_hooks.h"
#include "core/agent/claude_hooks_file.h"
#include "core/agent/codex_config_file.h"
#include "core/settings/value_texts.h"
#include "platform/common/qt_text.h"

namespace tocka {

namespace {

constexpr int kCardSpacing = 14;
constexpr int kAgentRowSpacing = 16;
constexpr int kDotSize = 9;
// Fixed widths here and for the time column make the widgets after them start at the same x in
// every row.
constexpr int kEventLabelWidth = 110;
constexpr int kRecentTimeWidth = 80;

// Draws a filled circle at the parent's pixel density: at a ratio of 2 the pixmap holds 18 x 18
// device pixels, yet the painter still works in 9 x 9 logical units. The ratio is read once, when
// the dot is made, and is 1 without a parent.
QLabel* dot(const QColor& color, QWidget* parent) {
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap pixmap(QSize(kDotSize, kDotSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so the corners outside the circle must be cleared
    // first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, kDotSize, kDotSize));
    // Painting has to finish before the label takes its copy of the pixmap.
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(kDotSize, kDotSize);
    return label;
}

// Empties a layout but keeps the layout itself, so the caller can fill it again. Widgets go
// through deleteLater() because a click on a row's own button can lead here: Undo makes the tool
// emit changed(), which rebuilds the row while that button is still delivering its signal.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        // A nested layout is its own item: deleted once, after its contents.
        if (QLayout* child = item->layout()) clearLayout(child);
        // takeAt() hands the item to the caller. Deleting a widget's item leaves the widget alive,
        // which is why the widget is scheduled separately above.
        delete item;
    }
}

QString eventLabel(AgentEvent event) { return toQString(displayName(event)); }

} // namespace

QString AgentAlertsPane::explanationText() {
    return QStringLiteral(
        "Claude Code and Codex tell tocka through a tocka://agent link. tocka only plays a sound for it and, when "
        "switched on, shows the glow; nothing in the link is ever run. Alerts follow tocka's on/off switch, and "
        "sounds stay silent while tocka is quiet (quiet apps, calls, Quiet mode).");
}

// refresh() asks for this text again, so the label follows a compositor that starts or stops while
// the app runs.
QString AgentAlertsPane::glowText(bool bandsOnly) {
    return bandsOnly ? QStringLiteral("Glow around the screen edges (about 2 seconds, click-through; bands only, no "
                                      "compositor)")
                     : QStringLiteral("Glow around the screen edges (about 2 seconds, click-through)");
}

// The pane keeps a reference to `tool` and its controls hold bindings into the tool's settings, so
// the tool must outlive the pane.
AgentAlertsPane::AgentAlertsPane(AgentAlertsTool& tool, Clipboard* clipboard, QWidget* parent)
    : QWidget(parent), tool_(tool) {
    ToolSettings<AgentAlertSettings>& settings = tool_.settings;
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kCardSpacing);

    // ---- the switches, the volume and the tests
    auto* main = new Card(std::nullopt, this);
    main->add(new Toggle(QStringLiteral("Play a sound when an agent finishes or needs input"),
                         bindTool(settings, &AgentAlertSettings::enabled), main));
    auto* claude = new Toggle(QStringLiteral("Claude Code"), bindTool(settings, &AgentAlertSettings::claude), main);
    auto* codex = new Toggle(QStringLiteral("Codex"), bindTool(settings, &AgentAlertSettings::codex), main);
    auto* agents = new QHBoxLayout;
    agents->setSpacing(kAgentRowSpacing);
    agents->addWidget(claude);
    agents->addWidget(codex);
    agents->addStretch(1);
    main->add(agents);
    // The slider runs from 0 to 1 and the tool hands the stored value to the sound engine
    // unscaled; percentText only changes how it reads.
    main->add(new SliderRow(QStringLiteral("Volume"), bindTool(settings, &AgentAlertSettings::volume), 0, 1,
                            std::nullopt, percentText, main));
    auto* tests = new QHBoxLayout;
    tests->addWidget(makePlainLabel(QStringLiteral("Test:"), main));
    for (AgentEvent event : kAllAgentEvents) {
        auto* button = makeTextButton(eventLabel(event), main);
        button->setAccessibleName(QStringLiteral("Test ") + eventLabel(event));
        // The alert names Claude whichever agents are switched on; `true` makes the tool skip its
        // switches, so the button works even with alerts off. The alert still enters the recent
        // list with the title "Test", and it glows only when the glow is on.
        connect(button, &QPushButton::clicked, this, [this, event] {
            tool_.handle(AgentAlert{AgentKind::claude, event, std::string("Test")}, true);
        });
        tests->addWidget(button);
    }
    tests->addStretch(1);
    main->add(tests);
    main->add(new NoteText(explanationText(), main));
    // Both the note and its button are hidden at the end of the constructor and appear only once
    // refreshLinkNote() finds that links do not arrive.
    linkNote_ = new NoteText(QStringLiteral("Links from the agents will not reach tocka: the desktop does not open "
                                            "tocka:// links with tocka."),
                             main, NoteText::Tone::warning);
    linkNote_->setAccessibleName(linkNote_->text());
    main->add(linkNote_);
    linkButton_ = makeTextButton(QStringLiteral("Open tocka Links with tocka"), main);
    connect(linkButton_, &QPushButton::clicked, this, [this] {
        const LinkSchemeRegistration::Handler& links = tool_.links();
        const std::optional<QString> failure = links.registerScheme ? links.registerScheme() : std::nullopt;
        // This has to run before the failure is shown: it resets the note to the standard warning
        // and may hide it, which would wipe out an error text set earlier.
        refreshLinkNote();
        if (failure) {
            linkNote_->setText(QStringLiteral("tocka could not register for tocka:// links: ") + *failure);
            linkNote_->setAccessibleName(linkNote_->text());
            linkNote_->setTone(NoteText::Tone::error);
            linkNote_->show();
        }
    });
    main->addRow({linkButton_}, 1);
    layout_->addWidget(main);

    // ---- tones and glow
    auto* sounds = new Card(QStringLiteral("Sounds and glow"), this);
    for (AgentEvent event : kAllAgentEvents) {
        auto* row = new QHBoxLayout;
        row->addWidget(dot(AgentAlertsTool::eventColor(event), sounds));
        auto* name = makePlainLabel(eventLabel(event), sounds);
        name->setFixedWidth(kEventLabelWidth);
        row->addWidget(name);
        // One picker per event, each bound to that event's entry in the shared tone map.
        auto* picker = new ChoicePicker(QStringLiteral("Tone for ") + eventLabel(event), ChoicePicker::Style::popUp,
                                        false, sounds);
        // As wide as its list's longest tone, the same in every row: the preview button follows
        // it directly, one column under another.
        std::vector<Choice<AlertTone>> tones;
        for (AlertTone tone : kAllAlertTones) tones.push_back({toQString(displayName(tone)), tone});
        // The binding is put together by hand because a tone is one entry of a map, not a settings
        // member of its own. Reading goes through toneFor(); writing stores the tone's raw value
        // under the event's raw value and leaves the other events' entries as they are.
        Binding<AlertTone> binding;
        // Points at the tool's member, not at a local, so the lambdas stay valid after the
        // constructor returns.
        ToolSettings<AgentAlertSettings>* box = &settings;
        binding.get = [box, event] { return box->value().toneFor(event); };
        binding.set = [box, event](const AlertTone& tone) {
            box->update([&](AgentAlertSettings& s) { s.tones[std::string(toRaw(event))] = std::string(toRaw(tone)); });
        };
        // Observes the whole map, so a picker is also told about changes to the other events'
        // tones.
        binding.observe = bindTool(settings, &AgentAlertSettings::tones).observe;
        bindChoices<AlertTone>(picker, tones, binding, [this](const AlertTone& tone) { tool_.playTone(tone); });
        row->addWidget(picker);
        auto* preview = new QToolButton(sounds);
        preview->setAutoRaise(true);
        preview->setIcon(SymbolIcon::icon("play.fill"));
        preview->setAccessibleName(QStringLiteral("Preview ") + eventLabel(event));
        preview->setToolTip(QStringLiteral("Preview"));
        // The tone is looked up at the click, so the preview plays the current choice and not the
        // one from when the pane was built.
        connect(preview, &QToolButton::clicked, this, [this, event] { tool_.playTone(tool_.toneForEvent(event)); });
        row->addWidget(preview);
        row->addStretch(1);
        sounds->add(row);
    }
    glowToggle_ = new Toggle(glowText(tool_.glowBandsOnly()), bindTool(settings, &AgentAlertSettings::glow), sounds);
    sounds->add(glowToggle_);
    layout_->addWidget(sounds);

    // ---- the agents' hooks
    for (AgentKind agent : kAllAgentKinds) {
        auto* card = new Card(toQString(displayName(agent)), this);
        // The holder stays for the life of the card; refreshSetUpRow() only swaps what is inside
        // its layout.
        auto* rowHolder = new QWidget(card);
        auto* rowLayout = new QHBoxLayout(rowHolder);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // The agent's numeric value is the index into an array of two, so a third agent kind needs
        // a larger array.
        setUpRows_[int(agent)] = rowHolder;
        card->add(rowHolder);
        // Every agent other than Claude gets the Codex instructions, so a new agent kind needs its
        // own branch here.
        if (agent == AgentKind::claude) {
            card->add(new NoteText(QStringLiteral("Add this to ~/.claude/settings.json (merge it into an existing "
                                                  "\"hooks\" section), or run /hooks in Claude Code:"),
                                   card));
            card->add(new CopySnippet(QStringLiteral("settings.json"), toQString(AgentHooks::claudeHooksSnippet()),
                                      clipboard, card));
        } else {
            card->add(new NoteText(QStringLiteral("Add this line near the top of ~/.codex/config.toml, before any "
                                                  "[section]. Codex runs it when a turn finishes."),
                                   card));
            card->add(new CopySnippet(QStringLiteral("config.toml"), toQString(AgentHooks::codexNotifyLine()), clipboard,
                                      card));
        }
        layout_->addWidget(card);
    }

    // ---- recent alerts
    recentCard_ = new Card(QStringLiteral("Recent alerts"), this);
    recentRows_ = new QWidget(recentCard_);
    auto* recentLayout = new QVBoxLayout(recentRows_);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    recentCard_->add(recentRows_);
    layout_->addWidget(recentCard_);
    // Takes up the spare height, so the cards stay together at the top.
    layout_->addStretch();

    // The agent switches follow the main one; set-up rows follow the stored records.
    settings.subscribe(this, [this, claude, codex](const AgentAlertSettings&) {
        // Queued, so the widgets are rebuilt after the settings update has returned and not in the
        // middle of it. With the pane as context, Qt drops the call if the pane is destroyed
        // first; the two captured toggles are its descendants and live as long as it does.
        QMetaObject::invokeMethod(
            this,
            [this, claude, codex] {
                // Read when the queued call runs, so several quick changes all end in the newest
                // state.
                const bool on = tool_.settings.value().enabled;
                claude->setEnabled(on);
                codex->setEnabled(on);
                refreshSetUpRow(AgentKind::claude);
                refreshSetUpRow(AgentKind::codex);
            },
            Qt::QueuedConnection);
    });
    // Not queued: on the main thread the rows are rebuilt before the tool's emit returns.
    connect(&tool_, &AgentAlertsTool::changed, this, [this] {
        refreshSetUpRow(AgentKind::claude);
        refreshSetUpRow(AgentKind::codex);
        refreshRecent();
    });

    // The watcher starts empty. Paths are first added by refresh() when the pane is shown, and
    // each signal leads back to refresh(), which restores watches that were lost.
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { refresh(); });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { refresh(); });

    // Fills the rows once, so the pane has its content before it is first shown.
    refreshSetUpRow(AgentKind::claude);
    refreshSetUpRow(AgentKind::codex);
    refreshRecent();
    linkNote_->hide();
    linkButton_->hide();
}

// Files, links and the compositor may have changed while the pane was hidden, so everything is
// read again. The link note needs its own call because refresh() does not touch it.
void AgentAlertsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    refreshLinkNote();
}

// Watches are set before the files are read, so a change that lands between the two steps still
// brings another refresh.
void AgentAlertsPane::refresh() {
    watchFolders();
    refreshSetUpRow(AgentKind::claude);
    refreshSetUpRow(AgentKind::codex);
    refreshRecent();
    // The visible text is escaped so that an ampersand would not become a keyboard shortcut; the
    // accessible name takes the plain text.
    glowToggle_->setText(escapedMnemonic(glowText(tool_.glowBandsOnly())));
    glowToggle_->setAccessibleName(glowText(tool_.glowBandsOnly()));
}

// Watches each agent's folder as well as its file: the folder reports a file being created or
// replaced, the file reports an edit in place. Paths that do not exist yet are skipped and tried
// again at the next refresh.
void AgentAlertsPane::watchFolders() {
    // Atomic replacements drop a file's watch, so the paths are added again at every refresh.
    QStringList paths;
    for (AgentKind agent : kAllAgentKinds) {
        const QString folder = QString::fromStdString(AgentHookInstaller::settingsFolder(agent).string());
        const QString file = QString::fromStdString(AgentHookInstaller::configFile(agent).string());
        for (const QString& path : {folder, file})
            if (QFileInfo::exists(path) && !watcher_->files().contains(path) && !watcher_->directories().contains(path))
                paths << path;
    }
    // Qt prints a warning when addPaths() gets an empty list, which is the usual case once
    // everything is watched.
    if (!paths.isEmpty()) watcher_->addPaths(paths);
}

// With no `registered` function, links count as arriving and both widgets stay hidden. If it
// returns false and there is no `registerScheme`, the warning appears without the button.
void AgentAlertsPane::refreshLinkNote() {
    const LinkSchemeRegistration::Handler& links = tool_.links();
    const bool reach = !links.registered || links.registered();
    // The text and tone are set each time because a failed registration may have replaced them
    // with an error.
    linkNote_->setText(QStringLiteral("Links from the agents will not reach tocka: the desktop does not open tocka:// "
                                      "links with tocka."));
    linkNote_->setAccessibleName(linkNote_->text());
    linkNote_->setTone(NoteText::Tone::warning);
    linkNote_->setVisible(!reach);
    linkButton_->setVisible(!reach && bool(links.registerScheme));
}

// Rebuilds one agent's row from two independent facts: whether the hook is in place now, and
// whether a backup record from an earlier set-up is stored.
void AgentAlertsPane::refreshSetUpRow(AgentKind agent) {
    QWidget* holder = setUpRows_[int(agent)];
    // The cast relies on the constructor having given each holder a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(holder->layout());
    clearLayout(row);
    const bool installed = AgentHookInstaller::status(agent);
    const bool hasRecord = tool_.settings.value().backup(agent).has_value();
    if (installed) {
        auto* icon = new QLabel(holder);
        icon->setPixmap(SymbolIcon::icon("checkmark.circle.fill", successGreen()).pixmap(16, 16));
        row->addWidget(icon);
        auto* label = makePlainLabel(QStringLiteral("Set up in ") + AgentHookInstaller::displayPath(agent), holder);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, successGreen());
        label->setPalette(palette);
        row->addWidget(label);
    } else {
        auto* button = makeTextButton(QStringLiteral("Set up automatically…"), holder);
        button->setAccessibleName(QStringLiteral("Set up ") + AgentHookInstaller::targetName(agent) +
                                  QStringLiteral(" automatically"));
        // setUpHooks() emits changed() on every path, so this row has already been rebuilt when it
        // returns; the clicked button survives until the event loop runs because its deletion is
        // deferred.
        connect(button, &QPushButton::clicked, this, [this, agent] {
            tool_.setUpHooks(agent);
            // The set-up may have made tocka the handler of tocka links.
            refreshLinkNote();
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    // Either fact is enough to offer Undo. A hook in place without a record shows the green label
    // and Undo; a record whose hook is gone shows both the set-up button and Undo.
    if (installed || hasRecord) {
        auto* undo = makeTextButton(QStringLiteral("Undo…"), holder);
        undo->setAccessibleName(QStringLiteral("Undo ") + AgentHookInstaller::targetName(agent) +
                                QStringLiteral(" setup"));
        // If the user declines the confirmation, the tool emits nothing and the row stays as it
        // is.
        connect(undo, &QPushButton::clicked, this, [this, agent] { tool_.undoHooks(agent); });
        row->addWidget(undo);
    }
}

// Rebuilds the list in the tool's order, newest at the top, and hides the whole card while there
// are no alerts.
void AgentAlertsPane::refreshRecent() {
    auto* rows = static_cast<QVBoxLayout*>(recentRows_->layout());
    clearLayout(rows);
    const auto& recent = tool_.recent();
    recentCard_->setVisible(!recent.empty());
    const QFont font = calloutFont(this->font());
    for (const AgentAlertsTool::RecentEntry& entry : recent) {
        auto* row = new QHBoxLayout;
        // The entry's date is in seconds and Qt wants milliseconds, so 1.5 becomes 1500. Only the
        // local time of day is shown, in the user's locale.
        const QString time = QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(entry.date * 1000)).time(),
                                                QLocale::ShortFormat);
        auto* timeLabel = makePlainLabel(time, recentRows_);
        timeLabel->setFont(font);
        timeLabel->setFixedWidth(kRecentTimeWidth);
        QPalette secondary = timeLabel->palette();
        secondary.setColor(QPalette::WindowText, secondaryTextColor(palette()));
        timeLabel->setPalette(secondary);
        row->addWidget(timeLabel);
        auto* what = makePlainLabel(toQString(displayName(entry.alert.agent)) + QStringLiteral(": ") +
                                    eventLabel(entry.alert.event),
                                recentRows_);
        what->setFont(font);
        row->addWidget(what);
        if (entry.alert.title) {
            auto* title = makePlainLabel(QStringLiteral("– ") + toQString(*entry.alert.title), recentRows_);
            title->setFont(font);
            title->setPalette(secondary);
            // Ignoring the title's preferred width keeps a long one from widening the pane; it
            // gets only the space left in the row.
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(title, 1);
        } else {
            // Without a title the stretch takes that space, so the other labels stay at the left.
            row->addStretch(1);
        }
        rows->addLayout(row);
    }
}

} // namespace tocka
