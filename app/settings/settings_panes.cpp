/*
 * Builds the widget of a pane on demand: a switch picks the class and hands it the context, and a
 * pane that cannot be served falls through to a card with a notice. Nothing is cached, so each
 * call makes a new widget. RipplePane keeps the context by reference, so the context must outlive
 * it.
 */
#include "app/settings/settings_panes.h"

#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/general_pane.h"
#include "app/settings/haptics_pane.h"
#include "app/settings/pet_pane.h"
#include "app/settings/quiet_apps_panes.h"
#include "app/settings/recording_pane.h"
#include "app/settings/ripple_pane.h"
#include "app/settings/shortcuts_pane.h"
#include "app/settings/sounds_pane.h"
#include "app/settings/stats_pane.h"
#include "app/settings/updates_about_panes.h"

namespace tocka {

QWidget* makeStandInPane(const QString& title) {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    // The settings window's detail column already pads by kDetailPadding; a margin here would
    // indent this card further.
    layout->setContentsMargins(0, 0, 0, 0);
    // Owned by the pane, so deleting the pane frees the card too.
    auto* card = new Card(std::nullopt, pane);
    auto* text = new NoteText(title + QStringLiteral(" is not available in this version yet."), card);
    text->setAccessibleName(text->text());
    card->add(text);
    layout->addWidget(card);
    return pane;
}

QWidget* makeSettingsPane(SettingsPane pane, PaneContext& context) {
    switch (pane) {
    case SettingsPane::general: return new GeneralPane(context);
    case SettingsPane::sounds: return new SoundsPane(context);
    case SettingsPane::haptics: return new HapticsPane(context);
    case SettingsPane::ripple: return new RipplePane(context);
    case SettingsPane::quietApps: return new QuietAppsPane(context);
    case SettingsPane::calls: return new CallsPane(context);
    case SettingsPane::updates: return new UpdatesPane(context);
    case SettingsPane::about: return new AboutPane(context);
    case SettingsPane::shortcuts: return new ShortcutsPane(context);
    case SettingsPane::stats:
        // The page reads the statistics store; without one (a window made for a test) it stands in.
        if (context.stats) return new StatsPane(context);
        break;
    case SettingsPane::recording: return new RecordingPane(context);
    case SettingsPane::pet: return new PetPane(context);
    }
    const std::string_view name = title(pane);
    // The length is passed because a string_view does not promise a terminating zero.
    return makeStandInPane(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

} // namespace tocka
