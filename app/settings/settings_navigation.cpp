/*
 * Maps each pane to its sidebar title and symbol name, and a raw value back to its pane, and holds
 * the current choice as a pane plus an optional tool. Both setters store the new state before they
 * emit, so a slot that reads the getters sees it complete. A call that alters neither value emits
 * no changed().
 */
#include "app/settings/settings_navigation.h"

#include <utility>

namespace tocka {

std::string_view title(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return "General";
    case SettingsPane::sounds: return "Sounds";
    case SettingsPane::haptics: return "Haptics";
    case SettingsPane::ripple: return "Ripple";
    case SettingsPane::quietApps: return "Quiet In These Apps";
    case SettingsPane::calls: return "Quiet On Calls";
    case SettingsPane::shortcuts: return "Click Shortcuts";
    case SettingsPane::recording: return "Recording";
    case SettingsPane::stats: return "Stats";
    case SettingsPane::pet: return "Pet";
    case SettingsPane::updates: return "Updates";
    case SettingsPane::about: return "About";
    }
    // Reached only by a value that is no enumerator. Without a default case, a compiler can warn
    // when a new pane has no title.
    return {};
}

std::string_view symbol(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return "gearshape";
    case SettingsPane::sounds: return "speaker.wave.2";
    case SettingsPane::haptics: return "hand.tap";
    case SettingsPane::ripple: return "circle.circle";
    case SettingsPane::quietApps: return "app.badge";
    case SettingsPane::calls: return "phone";
    case SettingsPane::shortcuts: return "cursorarrow.click.2";
    case SettingsPane::recording: return "record.circle";
    case SettingsPane::stats: return "chart.bar";
    case SettingsPane::pet: return "pawprint";
    case SettingsPane::updates: return "arrow.triangle.2.circlepath";
    case SettingsPane::about: return "info.circle";
    }
    return {};
}

std::optional<SettingsPane> settingsPaneFromRaw(std::string_view raw) { return fromRaw<SettingsPane>(raw); }

SettingsNavigation::SettingsNavigation(QObject* parent) : QObject(parent) {}

SettingsNavigation& SettingsNavigation::shared() {
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static auto* navigation = new SettingsNavigation;
    return *navigation;
}

void SettingsNavigation::setPane(SettingsPane pane) {
    // Leaves a set tool in place: going from a tool back to the current pane takes
    // setTool(std::nullopt).
    if (pane == pane_) return;
    pane_ = pane;
    tool_.reset();
    emit changed();
}

void SettingsNavigation::setTool(std::optional<std::string> tool) {
    const bool assigned = tool.has_value();
    if (tool != tool_) {
        tool_ = std::move(tool);
        emit changed();
    }
    // With "a" set, setTool("a") emits only this, setTool("b") emits changed() first and then
    // this, and clearing emits only changed().
    if (assigned) emit toolAssigned();
}

} // namespace tocka
