#include "app/settings/settings_navigation.h"

#include <utility>

namespace tocka {

std::string_view title(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return "General";
    case SettingsPane::sounds: return "Sounds";
    case SettingsPane::haptics: return "Haptics";
    case SettingsPane::ripple: return "Ripple";
    case SettingsPane::quietApps: return "Quiet Apps";
    case SettingsPane::calls: return "Calls";
    case SettingsPane::shortcuts: return "Shortcuts";
    case SettingsPane::recording: return "Recording";
    case SettingsPane::stats: return "Stats";
    case SettingsPane::pet: return "Pet";
    case SettingsPane::updates: return "Updates";
    case SettingsPane::about: return "About";
    }
    return {};
}

SettingsNavigation::SettingsNavigation(QObject* parent) : QObject(parent) {}

SettingsNavigation& SettingsNavigation::shared() {
    static auto* navigation = new SettingsNavigation;
    return *navigation;
}

void SettingsNavigation::setPane(SettingsPane pane) {
    if (pane == pane_) return;
    pane_ = pane;
    tool_.reset();
    emit changed();
}

void SettingsNavigation::setTool(std::optional<std::string> tool) {
    if (tool == tool_) return;
    tool_ = std::move(tool);
    emit changed();
}

} // namespace tocka
