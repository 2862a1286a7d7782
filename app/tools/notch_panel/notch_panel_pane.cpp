/*
 * Builds the settings pane for the top-centre panel: one card to switch it on and explain it, one
 * to choose its widgets. The toggles are bound to the controller's settings, and the controller
 * reacts through its own subscription, so the pane never shows or hides the panel itself.
 */
#include "app/tools/notch_panel/notch_panel_pane.h"

#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/notch_panel/notch_panel_controller.h"

namespace tocka {

// Joins the text from pieces. The first has no full stop because the last supplies it, so the
// sentence ends properly with or without the timer phrase.
QString NotchPanelPane::helpText(bool focusTimer) {
    QString text = QStringLiteral("Push the pointer against the top edge, in the middle of the built-in (or main) "
                                  "screen, and rest it there for a moment. The panel shows the time, the current "
                                  "tocka mode, keep awake");
    if (focusTimer) text += QStringLiteral(" and a 25-minute focus timer");
    text += QStringLiteral(". While this is on, tocka follows the pointer position only to notice the top centre; "
                           "nothing is stored.");
    return text;
}

NotchPanelPane::NotchPanelPane(NotchPanelController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    auto& settings = controller_.settings;

    auto* panel = new Card(QStringLiteral("Notch panel"), this);
    panel->add(new Toggle(QStringLiteral("Show the panel when I rest the pointer at the top centre"),
                          bindTool(settings, &NotchPanelSettings::enabled), panel));
    // The focus timer, like the clipboard provider below, is looked up once, while the pane is
    // built; an open pane does not follow later changes.
    panel->add(new NoteText(helpText(controller_.focusTimer() != nullptr), panel));
    layout->addWidget(panel);

    auto* widgets = new Card(QStringLiteral("Widgets"), this);
    // Without a tool that supplies texts the toggle would have no effect, so it is left out.
    if (controller_.hasClipboardProvider())
        widgets->add(new Toggle(QStringLiteral("Last 3 clipboard items (from Clipboard history)"),
                                bindTool(settings, &NotchPanelSettings::showClipboard), widgets));
    widgets->add(new Toggle(QStringLiteral("Now playing in a media player"),
                            bindTool(settings, &NotchPanelSettings::showNowPlaying), widgets));
    playersNote_ = new NoteText(QStringLiteral("tocka reads the track that running media players announce on D-Bus "
                                               "(MPRIS). It starts no player and asks only those already running."),
                                widgets);
    widgets->add(playersNote_);
    widgets->add(new Toggle(QStringLiteral("Quick note"), bindTool(settings, &NotchPanelSettings::showNote), widgets));
    layout->addWidget(widgets);
    // Takes up spare height, keeping the cards together at the top.
    layout->addStretch(1);

    // The note shows only while the widget is on; when it is off, refreshModel clears the track
    // instead of asking players.
    settings.subscribe(this, [this](const NotchPanelSettings& value) { playersNote_->setVisible(value.showNowPlaying); });
}

} // namespace tocka
