#pragma once
// The built-in panes of the settings window, each made afresh whenever it is shown (so its own
// state, timers and drafts start anew), and the stand-in for panes that are not built yet.

#include <QString>

#include "app/settings/settings_navigation.h"

class QWidget;

namespace tocka {

struct PaneContext;

// A new pane for `pane`, without a parent; the caller owns it.
QWidget* makeSettingsPane(SettingsPane pane, PaneContext& context);

// The pane of a feature that is not in this version yet: says so in plain words.
QWidget* makeStandInPane(const QString& title);

} // namespace tocka
