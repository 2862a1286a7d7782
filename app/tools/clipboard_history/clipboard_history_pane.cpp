/*
 * Builds the settings page as three stacked cards whose switch and key recorders are bound
 * straight to the tool's settings. An edit goes into those settings, and a single subscription
 * hands the new value to refresh(), which looks after the one row that depends on it. Whether a
 * hot key was accepted travels separately: the hot key center signals a result and the matching
 * recorder asks the tool for the refusal again. The page keeps no history of its own, so opening
 * the panel, clearing and loading go through the tool and its store.
 */
#include "app/tools/clipboard_history/clipboard_history_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/keyboard_privacy_note.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/clipboard_history/clipboard_history_tool.h"
#include "app/tools/clipboard_history/clipboard_history_view.h"
#include "core/clipboard/clip_item.h"

namespace tocka {

namespace {

constexpr int kShortcutLabelWidth = 150;

} // namespace

// Each promise here is kept elsewhere, so the wording has to change along with the poll interval,
// the marker types and password-field check in the tool, and the store's file name.
QString ClipboardHistoryPane::privacyText() {
    return QStringLiteral(
        "While this is on, tocka checks the clipboard twice a second and saves new text and images to "
        "clipboard.json in tocka's data folder on this computer. It skips items password managers mark as "
        "concealed or transient and anything copied while a password field is active. Nothing leaves your "
        "computer.");
}

ClipboardHistoryPane::ClipboardHistoryPane(ClipboardHistoryTool& tool, QWidget* parent)
    : QWidget(parent), tool_(tool) {
    ToolSettings<ClipboardHistorySettings>& settings = tool_.settings;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* main = new Card(std::nullopt, this);
    main->add(new Toggle(QStringLiteral("Keep a history of what I copy"),
                         bindTool(settings, &ClipboardHistorySettings::enabled), main));
    main->add(new KeyboardPrivacyNote(privacyText(), main));
    open_ = new QPushButton(QStringLiteral("Open Clipboard History…"), main);
    open_->setAccessibleName(QStringLiteral("Open Clipboard History…"));
    connect(open_, &QPushButton::clicked, this, [this] { tool_.showPanel(); });
    clear_ = new ClearHistoryButton(tool_.store(), main);
    main->addRow({open_, clear_}, 2);
    layout->addWidget(main);

    shortcuts_ = new Card(QStringLiteral("Shortcuts"), this);
    // Captures by reference because it is called only inside this constructor. The closures it
    // creates outlive it and therefore copy hotKeyID, a bare pointer, so callers must pass strings
    // that live as long as the page, such as the tool's constants.
    auto addRecorder = [&](const QString& label, std::optional<HotKeySpec> ClipboardHistorySettings::*field,
                           const char* hotKeyID) {
        auto* name = new QLabel(label, shortcuts_);
        name->setTextFormat(Qt::PlainText);
        name->setFixedWidth(kShortcutLabelWidth);
        auto* recorder = new HotKeyRecorder(bindTool(settings, field), label,
                                            [this, hotKeyID] { return tool_.hotKeyRefusal(hotKeyID); }, shortcuts_);
        name->setBuddy(recorder->button());
        // The tool registers a key only after the setting has changed, so the outcome can arrive
        // when the recorder is already drawn. Both recorders hear each result and pick their own
        // by id. With the recorder as context, the connection ends when it is destroyed.
        connect(&tool_.hotKeyCenter(), &HotKeyCenter::resultChanged, recorder, [recorder, hotKeyID](const QString& id) {
            if (id == QLatin1String(hotKeyID)) recorder->refresh();
        });
        auto* row = new QHBoxLayout;
        row->addWidget(name, 0, Qt::AlignTop);
        row->addWidget(recorder, 0, Qt::AlignTop);
        row->addStretch();
        shortcuts_->add(row);
        return recorder;
    };
    showRecorder_ = addRecorder(QStringLiteral("Show history"), &ClipboardHistorySettings::showHotKey,
                                ClipboardHistoryTool::kShowHotKeyID);
    plainPasteRecorder_ = addRecorder(QStringLiteral("Paste as plain text"), &ClipboardHistorySettings::plainPasteHotKey,
                                      ClipboardHistoryTool::kPlainPasteHotKeyID);
    layout->addWidget(shortcuts_);

    auto* history = new Card(QStringLiteral("History"), this);
    // The number is the same limit finishPoll() passes when recording, so the text follows the
    // real trimming.
    const QString keeps = QStringLiteral("Keeps up to %1 items, including images. Pinned items are never dropped.")
                              .arg(qlonglong(ClipboardLimits::maxItems));
    auto* note = new NoteText(keeps, history);
    note->setAccessibleName(keeps);
    history->add(note);
    layout->addWidget(history);
    layout->addStretch();

    // Comes last because refresh() puts its row into shortcuts_, which has to exist by the first
    // call.
    settings.subscribe(this, [this](const ClipboardHistorySettings& value) { refresh(value); });
}

// Runs on each show, but ensureLoaded() returns at once after the first call and never blocks the
// page.
void ClipboardHistoryPane::showEvent(QShowEvent* event) {
    tool_.store().ensureLoaded();
    QWidget::showEvent(event);
}

// Builds the row on first need and afterwards only shows or hides it: clearing the key and setting
// it again brings back the same row, not a second one.
void ClipboardHistoryPane::refresh(const ClipboardHistorySettings& value) {
    const bool wanted = value.plainPasteHotKey.has_value();
    if (wanted && !keysRow_) {
        keysRow_ = new PermissionRow(
            QStringLiteral("Accessibility"),
            QStringLiteral("Paste as plain text presses Ctrl+V for you, which needs the X server's XTEST extension."),
            [this] { return tool_.syntheticInput(); }, {}, shortcuts_);
        shortcuts_->add(keysRow_);
    }
    if (keysRow_) keysRow_->setVisible(wanted);
}

} // namespace tocka
