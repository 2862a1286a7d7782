#pragma once
// Which pane the settings window shows: one of the fixed panes, and optionally a tool whose
// pane the window shows instead ("tools" selects the overview of all tools). The app sets the
// pane before it opens the window; the status menu's "All Tools…" sets the tool. Main thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class SettingsPane { general, sounds, haptics, ripple, quietApps, calls, shortcuts, recording, stats, pet, updates, about };

template <>
inline constexpr EnumStrings<SettingsPane, 12> kEnumStrings<SettingsPane>{{{
    {SettingsPane::general, "general"},
    {SettingsPane::sounds, "sounds"},
    {SettingsPane::haptics, "haptics"},
    {SettingsPane::ripple, "ripple"},
    {SettingsPane::quietApps, "quietApps"},
    {SettingsPane::calls, "calls"},
    {SettingsPane::shortcuts, "shortcuts"},
    {SettingsPane::recording, "recording"},
    {SettingsPane::stats, "stats"},
    {SettingsPane::pet, "pet"},
    {SettingsPane::updates, "updates"},
    {SettingsPane::about, "about"},
}}};

// Every pane in the order of the window's sidebar.
inline constexpr std::array<SettingsPane, 12> kAllSettingsPanes{
    SettingsPane::general,   SettingsPane::sounds, SettingsPane::haptics,   SettingsPane::ripple,
    SettingsPane::quietApps, SettingsPane::calls,  SettingsPane::shortcuts, SettingsPane::recording,
    SettingsPane::stats,     SettingsPane::pet,    SettingsPane::updates,   SettingsPane::about};

// The sidebar title of a pane: "General", "Quiet In These Apps", ...
std::string_view title(SettingsPane pane);
// The symbol shown with it in the sidebar: "gearshape", "speaker.wave.2", ...
std::string_view symbol(SettingsPane pane);
// The pane of a raw value ("quietApps"); none for anything else.
std::optional<SettingsPane> settingsPaneFromRaw(std::string_view raw);

class SettingsNavigation : public QObject {
    Q_OBJECT
public:
    // The tool id that selects the overview of all tools.
    static constexpr const char* kAllToolsID = "tools";

    explicit SettingsNavigation(QObject* parent = nullptr);

    // The one navigation of the settings window, created on first use: `general`, no tool.
    static SettingsNavigation& shared();

    SettingsPane pane() const { return pane_; }
    // A pane other than the current one also clears the tool.
    void setPane(SettingsPane pane);

    const std::optional<std::string>& tool() const { return tool_; }
    // Every assignment of a tool is announced (toolAssigned), also of the one already set.
    void setTool(std::optional<std::string> tool);

signals:
    // Either value changed.
    void changed();
    // A tool (or "tools") was assigned, whether or not it was the one set already.
    void toolAssigned();

private:
    SettingsPane pane_ = SettingsPane::general;
    std::optional<std::string> tool_;
};

} // namespace tocka
