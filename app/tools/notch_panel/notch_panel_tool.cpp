/*
 * Hands the tool's start and its settings pane to one controller: the one given at construction,
 * else the shared one.
 */
#include "app/tools/notch_panel/notch_panel_tool.h"

#include "app/tools/notch_panel/notch_panel_controller.h"
#include "app/tools/notch_panel/notch_panel_pane.h"

namespace tocka {

NotchPanelController& NotchPanelTool::controller() { return controller_ ? *controller_ : NotchPanelController::shared(); }

void NotchPanelTool::start() { controller().start(); }

QWidget* NotchPanelTool::makeSettingsPane() { return new NotchPanelPane(controller()); }

} // namespace tocka
