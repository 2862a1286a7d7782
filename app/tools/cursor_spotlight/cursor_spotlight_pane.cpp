/*
 * Builds the whole settings page once in the constructor and afterwards only changes texts and
 * visibility. The rows write to the tool's settings through bindings, and the button calls the
 * tool directly. Changes come back by two routes, the tool's changed signal and the settings
 * subscription, and both end in refresh(). That method reads everything afresh from the tool, so
 * the page keeps no state of its own that could drift.
 */
#include "app/tools/cursor_spotlight/cursor_spotlight_pane.h"

#include <cmath>
#include <cstdio>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/cursor_spotlight/cursor_spotlight_tool.h"

namespace tocka {

// %.2g keeps two significant digits and drops trailing zeros, so 2.0 gives "2" and 1.5 stays
// "1.5". Quarter steps are therefore rounded for display: 2.75 is shown as "2.8" while the stored
// zoom stays 2.75.
QString CursorSpotlightPane::magnificationText(double zoom) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", zoom);
    return QString::fromLatin1(text) + QChar(0x00D7);
}

QString CursorSpotlightPane::ringOnlyNote() { return QStringLiteral("Dimming needs a compositor; showing the ring only."); }

// The tool is held by reference and its address is copied into row callbacks, so it must outlive
// the pane.
CursorSpotlightPane::CursorSpotlightPane(CursorSpotlightTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* main = new Card(QStringLiteral("Spotlight"), this);
    toggle_ = makeTextButton(QStringLiteral("Turn On"), main);
    auto* shortcut = new QLabel(QStringLiteral("Shortcut"), main);
    shortcut->setTextFormat(Qt::PlainText);
    // Changes a copy of the palette, so the muted placeholder colour applies to this label alone.
    QPalette secondary = shortcut->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    shortcut->setPalette(secondary);
    CursorSpotlightTool* t = &tool_;
    auto* recorder = new HotKeyRecorder(bindTool(tool_.settings, &CursorSpotlightSettings::hotKey),
                                        QStringLiteral("Turn the cursor spotlight on or off"),
                                        [t] { return t->hotKeyRefusal(); }, main);
    // Links the label to the recorder's button, so assistive tools can name the button by it.
    shortcut->setBuddy(recorder->button());
    main->addRow({toggle_, shortcut, recorder}, 1);
    main->add(new NoteText(QStringLiteral("Dims the whole screen except a circle around your cursor, to point viewers at "
                                          "what matters. It's drawn on screen, so it shows in tocka's recordings and any "
                                          "other recorder. It follows the mouse only while it's on."),
                           main));
    layout->addWidget(main);

    auto* look = new Card(QStringLiteral("Lens, size and dimming"), this);
    std::vector<Choice<SpotlightMode>> modes;
    for (SpotlightMode mode : SpotlightModes::allCases) {
        const std::string_view title = SpotlightModes::title(mode);
        // A string_view need not end in a null character, so its size is passed along.
        modes.push_back({QString::fromUtf8(title.data(), qsizetype(title.size())), mode});
    }
    look->add(bindChoices<SpotlightMode>(new ChoicePicker(QStringLiteral("Mode"), ChoicePicker::Style::segmented, true, look),
                                         modes, bindTool(tool_.settings, &CursorSpotlightSettings::mode)));
    look->add(new SliderRow(QStringLiteral("Size"), bindTool(tool_.settings, &CursorSpotlightSettings::radius),
                            SpotlightGeometry::radiusRange.lower, SpotlightGeometry::radiusRange.upper, 10,
                            [](double v) {
                                // The setting is a radius but the row shows the diameter: 90 reads
                                // "180 pt".
                                const double shown = 2 * v;
                                // Converting NaN or a value beyond long long to an integer is
                                // undefined, so such values show a dash instead.
                                if (!std::isfinite(shown) || std::abs(shown) > 1e15) return std::string("\u2014 pt");
                                return std::to_string(static_cast<long long>(shown)) + " pt";
                            },
                            look));
    zoom_ = new SliderRow(QStringLiteral("Magnification"), bindTool(tool_.settings, &CursorSpotlightSettings::zoom),
                          SpotlightGeometry::zoomRange.lower, SpotlightGeometry::zoomRange.upper, 0.25,
                          [](double v) { return magnificationText(v).toStdString(); }, look);
    look->add(zoom_);
    permission_ = new PermissionRow(QStringLiteral("Screen Recording"),
                                    QStringLiteral("The lens shows a magnified live copy of the screen under the cursor."),
                                    [t] { return t->captureAvailable(); }, {}, look);
    look->add(permission_);
    lensNote_ = new NoteText(
        QStringLiteral("X11 has no Screen Recording permission: any program may read the screen. The lens reads only the "
                       "square under the cursor, only while it is on, and never saves or sends it anywhere."),
        look);
    look->add(lensNote_);
    error_ = new NoteText(QString(), look, NoteText::Tone::warning);
    look->add(error_);
    dim_ = new SliderRow(QStringLiteral("Dim"), bindTool(tool_.settings, &CursorSpotlightSettings::dim),
                         SpotlightGeometry::dimRange.lower, SpotlightGeometry::dimRange.upper, std::nullopt,
                         [](double v) {
                             // Rounds before the cast, which would cut off the fraction: 0.29 *
                             // 100 is slightly below 29 in floating point and would read "28%".
                             const double percent = std::round(v * 100);
                             if (!std::isfinite(percent) || std::abs(percent) > 1e15) return std::string("\u2014%");
                             return std::to_string(static_cast<long long>(percent)) + "%";
                         },
                         look);
    look->add(dim_);
    ringNote_ = new NoteText(ringOnlyNote(), look, NoteText::Tone::warning);
    look->add(ringNote_);
    look->add(new Toggle(QStringLiteral("Turn on automatically while tocka is recording"),
                         bindTool(tool_.settings, &CursorSpotlightSettings::autoWhileRecording), look));
    layout->addWidget(look);
    layout->addStretch();

    // The signal reports on hot keys by id, so other tools' results are skipped. The refresh lets
    // the recorder pick up a new refusal or its end.
    connect(&tool_.hotKeys(), &HotKeyCenter::resultChanged, this, [recorder](const QString& id) {
        if (id == QLatin1String(CursorSpotlightTool::kHotKeyID)) recorder->refresh();
    });
    connect(toggle_, &QPushButton::clicked, this, [this] { tool_.toggle(); });
    // The caption follows the tool rather than the click, so the hot key and recordings update it
    // too.
    connect(&tool_, &CursorSpotlightTool::changed, this, [this] { refresh(); });
    // Subscribers are told before the settings hold the new value, so a direct refresh() would
    // still read the old mode. Queuing it on the pane runs it afterwards, and drops it if the pane
    // is destroyed first.
    tool_.settings.subscribe(this, [this](const CursorSpotlightSettings&) {
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    // Sets the first texts and hides the rows that do not belong to the stored mode.
    refresh();
}

void CursorSpotlightPane::refresh() {
    const QString title = tool_.isActive() ? QStringLiteral("Turn Off") : QStringLiteral("Turn On");
    toggle_->setText(title);
    toggle_->setAccessibleName(title);
    // This is the stored mode, not the one in effect. When the magnifier falls back to the
    // spotlight, its rows stay visible together with the error that explains the fallback.
    const bool magnifier = tool_.settings.value().mode == SpotlightMode::magnifier;
    zoom_->setVisible(magnifier);
    permission_->setVisible(magnifier);
    lensNote_->setVisible(magnifier);
    const std::optional<QString>& error = tool_.lensError();
    error_->setText(error.value_or(QString()));
    error_->setAccessibleName(error.value_or(QString()));
    error_->setVisible(magnifier && error.has_value());
    dim_->setVisible(!magnifier);
    // The note concerns dimming, so it appears only beside the Dim row and only when no compositor
    // runs.
    ringNote_->setVisible(!magnifier && tool_.ringOnly());
}

} // namespace tocka
