/*
 * Builds the teleprompter's settings page and keeps it in step with the tool. The controls bind
 * straight to fields of tool_.settings, while the script editor is wired by hand: typing updates
 * the settings, and a settings change comes back through refresh(), which rewrites the editor only
 * if its text differs. The show/hide button follows the window's visibilityChanged signal through
 * refreshToggle(), and the hot key recorders are refreshed when a registration result arrives. The
 * page keeps no copy of the settings.
 */
#include "app/tools/teleprompter/teleprompter_pane.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/teleprompter/teleprompter_tool.h"
#include "app/tools/teleprompter/teleprompter_window.h"
#include "core/teleprompter/teleprompter_scroll.h"
#include "platform/linux/x11_compositor.h"

namespace tocka {

QString TeleprompterPane::readingLine(std::int64_t words, double seconds) {
    return QString::number(words) + QStringLiteral(" words \u00B7 about ") +
           QString::fromStdString(TeleprompterScroll::readingTimeText(seconds)) + QStringLiteral(" to read aloud");
}

QString TeleprompterPane::captureNote() {
    return QStringLiteral(
        "Recordings and screen sharing show the teleprompter window: on this desktop every program that records "
        "the screen sees it, tocka's recorder too. Keep it outside the recorded area.");
}

TeleprompterPane::TeleprompterPane(TeleprompterTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* script = new Card(QStringLiteral("Script"), this);
    editor_ = new QPlainTextEdit(script);
    editor_->setAccessibleName(QStringLiteral("Script"));
    editor_->setMinimumHeight(160);
    // The editor is filled before textChanged is connected further down, so loading the script
    // does not count as an edit.
    editor_->setPlainText(QString::fromStdString(tool_.settings.value().script));
    script->add(editor_);
    reading_ = new NoteText(QString(), script);
    script->add(reading_);
    toggle_ = makeTextButton(QStringLiteral("Show Teleprompter"), script);
    auto* showLabel = new QLabel(QStringLiteral("Show/hide shortcut"), script);
    showLabel->setTextFormat(Qt::PlainText);
    TeleprompterTool* t = &tool_;
    auto* showRecorder = new HotKeyRecorder(
        bindTool(tool_.settings, &TeleprompterSettings::showHotKey), QStringLiteral("Show or hide the teleprompter"),
        [t] { return t->hotKeyRefusal(TeleprompterTool::kShowHotKeyID); }, script);
    // The buddy ties the label to the recorder's button, so assistive tools can name the button by
    // it.
    showLabel->setBuddy(showRecorder->button());
    script->addRow({toggle_, showLabel, showRecorder}, 1);
    script->add(new NoteText(captureNote(), script));
    layout->addWidget(script);

    auto* look = new Card(QStringLiteral("Look"), this);
    look->add(new SliderRow(QStringLiteral("Text size"), bindTool(tool_.settings, &TeleprompterSettings::fontSize),
                            TeleprompterScroll::fontSizeRange.lower, TeleprompterScroll::fontSizeRange.upper, 1,
                            [](double v) { return std::to_string(TeleprompterScroll::wholeNumber(std::round(v))) + " pt"; },
                            look));
    // The value is a fraction, shown as a percentage. Rounding comes before the conversion because
    // products can fall just short: 0.29 * 100 gives 28.999999999999996, which round() makes 29.
    look->add(new SliderRow(QStringLiteral("Window opacity"), bindTool(tool_.settings, &TeleprompterSettings::opacity),
                            TeleprompterScroll::opacityRange.lower, TeleprompterScroll::opacityRange.upper, std::nullopt,
                            [](double v) { return std::to_string(TeleprompterScroll::wholeNumber(std::round(v * 100))) + "%"; },
                            look));
    // Looked up once, while the page is built; the note does not come or go afterwards.
    if (!compositorRunning())
        look->add(new NoteText(QStringLiteral("Opacity needs a compositing window manager; without one the window stays opaque."),
                               look));
    layout->addWidget(look);

    auto* scroll = new Card(QStringLiteral("Auto-scroll"), this);
    scroll->add(new SliderRow(QStringLiteral("Speed"), bindTool(tool_.settings, &TeleprompterSettings::speed),
                              TeleprompterScroll::speedRange.lower, TeleprompterScroll::speedRange.upper, 5,
                              [](double v) { return std::to_string(TeleprompterScroll::wholeNumber(std::round(v))) + " pt/s"; },
                              scroll));
    scroll->add(new Toggle(QStringLiteral("Mirror the text (for a teleprompter glass)"),
                           bindTool(tool_.settings, &TeleprompterSettings::mirror), scroll));
    scroll->add(new Toggle(QStringLiteral("Start scrolling from the top when a recording's countdown ends"),
                           bindTool(tool_.settings, &TeleprompterSettings::autoStart), scroll));
    auto* playLabel = new QLabel(QStringLiteral("Start/pause shortcut"), scroll);
    playLabel->setTextFormat(Qt::PlainText);
    auto* playRecorder = new HotKeyRecorder(
        bindTool(tool_.settings, &TeleprompterSettings::playHotKey), QStringLiteral("Start or pause the teleprompter"),
        [t] { return t->hotKeyRefusal(TeleprompterTool::kPlayHotKeyID); }, scroll);
    playLabel->setBuddy(playRecorder->button());
    scroll->addRow({playLabel, playRecorder}, 1);
    layout->addWidget(scroll);
    layout->addStretch();

    // A hot key is registered later, from the event loop, so its outcome is not known when the
    // setting changes. This signal brings it, and only the recorder whose id matches is asked to
    // refresh.
    connect(&tool_.hotKeys(), &HotKeyCenter::resultChanged, this, [showRecorder, playRecorder](const QString& id) {
        if (id == QLatin1String(TeleprompterTool::kShowHotKeyID)) showRecorder->refresh();
        if (id == QLatin1String(TeleprompterTool::kPlayHotKeyID)) playRecorder->refresh();
    });
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        const std::string text = editor_->toPlainText().toStdString();
        // Writes only real differences, so text that already equals the stored script starts no
        // new round of settings notifications.
        if (text != tool_.settings.value().script) tool_.settings.update([&](TeleprompterSettings& s) { s.script = text; });
    });
    connect(toggle_, &QPushButton::clicked, this, [this] { tool_.toggleVisible(); });
    // window() makes the TeleprompterWindow object if there is none yet, but not its panel, so
    // opening this page shows nothing on screen.
    connect(&tool_.window(), &TeleprompterWindow::visibilityChanged, this, [this] { refreshToggle(); });
    tool_.settings.subscribe(this, [this](const TeleprompterSettings&) {
        // Queued because subscribers are told before the settings hold the new record: refresh()
        // reads tool_.settings.value() and would still get the old script if it ran at once.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
    refreshToggle();
}

// Runs once at construction and after each settings change, whichever field changed, so it has to
// be harmless when the script is the same.
void TeleprompterPane::refresh() {
    const std::string script = tool_.settings.value().script;
    // While the user types, the stored script equals the editor's text and the editor is left
    // alone. Setting the text again would reset the cursor, the selection and the undo history at
    // each keystroke.
    if (editor_->toPlainText().toStdString() != script) {
        // Without the blocker, setPlainText would emit textChanged and send the script back to the
        // settings it just came from.
        const QSignalBlocker block(editor_);
        editor_->setPlainText(QString::fromStdString(script));
    }
    const std::int64_t words = TeleprompterScroll::wordCount(script);
    // 150 is the reading speed in words a minute, so 300 words come to about two minutes.
    const QString line = readingLine(words, TeleprompterScroll::readingSeconds(words, 150));
    reading_->setText(line);
    reading_->setAccessibleName(line);
}

// Kept apart from refresh() because visibility is not a setting: it changes through the window's
// signal. The title is read from the tool rather than from the signal's argument, so repeated
// signals do no harm.
void TeleprompterPane::refreshToggle() {
    const QString title = tool_.panelVisible() ? QStringLiteral("Hide Teleprompter") : QStringLiteral("Show Teleprompter");
    toggle_->setText(title);
    toggle_->setAccessibleName(title);
}

} // namespace tocka
