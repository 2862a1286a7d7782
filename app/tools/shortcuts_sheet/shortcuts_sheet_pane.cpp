/*
 * Builds the settings page as three cards and keeps it in step with the tool's stored settings.
 * The buttons that change something write to the settings and leave the widgets alone; the change
 * comes back through the subscription, and refresh() then decides what is shown and enabled. The
 * tool is held by reference and has to outlive the page.
 */
#include "app/tools/shortcuts_sheet/shortcuts_sheet_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/text_button.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/shortcuts_sheet/shortcuts_sheet_tool.h"
#include "platform/linux/accessibility_bus.h"

namespace tocka {

QString ShortcutsSheetPane::hotKeyText() {
    return QStringLiteral(
        "Hold the hotkey to see the shortcuts of the app in front; let go to hide it. Tap it to keep the sheet open.");
}
QString ShortcutsSheetPane::accessibilityExplanation() {
    return QStringLiteral(
        "tocka reads the menus of the app in front (menu titles and their shortcuts) only while the sheet is "
        "showing. Apps that publish their menus over D-Bus are read without it. Nothing is stored or sent.");
}
QString ShortcutsSheetPane::favouritesIntro() {
    return QStringLiteral(
        "Pinned shortcuts appear at the top of the sheet for that app. Tap the hotkey to keep the sheet open, then "
        "type to search.");
}
// Only a count of exactly 1 drops the "s"; refresh() hides the line when there are no favourites.
QString ShortcutsSheetPane::favouritesText(int apps) {
    return QStringLiteral("Favourites saved for ") + QString::number(apps) + QStringLiteral(" app") +
           (apps == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(".");
}

ShortcutsSheetPane::ShortcutsSheetPane(ShortcutsSheetTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* hotKey = new Card(QStringLiteral("Hotkey"), this);
    hotKey->add(new NoteText(hotKeyText(), hotKey));
    ShortcutsSheetTool* t = &tool_;
    recorder_ = new HotKeyRecorder(
        bindTool(tool_.settings, &ShortcutsSheetSettings::hotKey), QStringLiteral("Show the shortcuts sheet"),
        [t]() { return t->hotKeyRefusal(); }, hotKey);
    // The tool registers a new key after the setting has changed, so the recorder must look again
    // once the result is in, or it would go on showing the refusal that belonged to the previous
    // key. The signal carries the id because it reports on other hot keys too.
    connect(&tool_.hotKeys(), &HotKeyCenter::resultChanged, recorder_, [this](const QString& id) {
        if (id == QLatin1String(ShortcutsSheetTool::kShowHotKeyID)) recorder_->refresh();
    });
    useSuggested_ = makeTextButton(QStringLiteral("Use ") + QString::fromStdString(ShortcutsSheetSettings::suggestedHotKey().display),
                                   hotKey);
    showNow_ = makeTextButton(QStringLiteral("Show now"), hotKey);
    auto* row = new QHBoxLayout;
    row->addWidget(recorder_);
    row->addWidget(useSuggested_);
    row->addStretch(1);
    row->addWidget(showNow_);
    row->setAlignment(showNow_, Qt::AlignTop);
    row->setAlignment(useSuggested_, Qt::AlignTop);
    hotKey->add(row);
    connect(useSuggested_, &QPushButton::clicked, this, [this] {
        tool_.settings.update([](ShortcutsSheetSettings& s) { s.hotKey = ShortcutsSheetSettings::suggestedHotKey(); });
    });
    // This takes the same path as the hot key. With no modifiers held, the tool's poll sees them
    // as let go and, within kTapSeconds, keeps the sheet open as after a tap.
    connect(showNow_, &QPushButton::clicked, this, [this] { tool_.show(); });
    layout->addWidget(hotKey);

    auto* permission = new Card(QStringLiteral("Permission"), this);
    accessibility_ = new PermissionRow(QStringLiteral("Accessibility"), accessibilityExplanation(),
                                       [] { return AccessibilityBus::enabled(); }, {}, permission);
    permission->add(accessibility_);
    layout->addWidget(permission);

    auto* favourites = new Card(QStringLiteral("Search and favourites"), this);
    favourites->add(new NoteText(favouritesIntro(), favourites));
    favourites_ = new QLabel(favourites);
    favourites_->setTextFormat(Qt::PlainText);
    favourites_->setFont(calloutFont(font()));
    clearAll_ = makeTextButton(QStringLiteral("Clear all"), favourites);
    favourites->addRow({favourites_, clearAll_}, 2);
    // Empties the favourites of all apps at once, not just those of the app in front.
    connect(clearAll_, &QPushButton::clicked, this, [this] {
        tool_.settings.update([](ShortcutsSheetSettings& s) { s.pins.clear(); });
    });
    layout->addWidget(favourites);
    layout->addStretch();

    // The refresh is queued so that it runs after the update that caused it has returned. It reads
    // the settings afresh then, and is dropped if the page is destroyed first.
    tool_.settings.subscribe(this, [this](const ShortcutsSheetSettings&) {
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
}

// Derives the state of the widgets from one copy of the settings, so the parts agree with each
// other. Without a stored key the suggestion is offered and "Show now" is disabled; with one it is
// the other way round.
void ShortcutsSheetPane::refresh() {
    const ShortcutsSheetSettings current = tool_.settings.value();
    useSuggested_->setVisible(!current.hotKey);
    showNow_->setEnabled(current.hotKey.has_value());
    const bool anyPins = !current.pins.empty();
    // Pins are keyed by app id, so the size counts apps and not shortcuts: two apps with five pins
    // each give "Favourites saved for 2 apps."
    const QString text = favouritesText(int(current.pins.size()));
    favourites_->setText(text);
    favourites_->setAccessibleName(text);
    favourites_->setVisible(anyPins);
    clearAll_->setVisible(anyPins);
}

} // namespace tocka
