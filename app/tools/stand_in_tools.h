#pragma once
// The tools whose features are not built yet: each has its fixed identity, its settings box over
// an empty record of its own type (loaded, never changed, so never written), a shared instance,
// a start that does nothing, no menu items and a pane that says the tool is not there yet.
// A tool's real implementation replaces its lines here.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"

namespace tocka {

// An empty settings record; `Tag` makes each tool's record a type of its own.
template <typename Tag>
struct StandInSettings {
    bool operator==(const StandInSettings&) const = default;
    nlohmann::json toJson() const { return nlohmann::json::object(); }
    static std::optional<StandInSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr) {
        if (json.is_object()) return StandInSettings{};
        if (error) *error = "the record is not a JSON object";
        return std::nullopt;
    }
};

using CursorSpotlightSettings = StandInSettings<struct CursorSpotlightSettingsTag>;
using MenuBarTidySettings = StandInSettings<struct MenuBarTidySettingsTag>;
using NotchPanelSettings = StandInSettings<struct NotchPanelSettingsTag>;

// A pane holding only the plain-text line "<title> is not available in this version yet."
QWidget* makeStandInPane(const std::string& title);

// A tool with nothing built but its identity.
class StandInTool : public TockaTool {
public:
    explicit StandInTool(ToolIdentity identity) : TockaTool(std::move(identity)) {}

    void start() override {}
    QWidget* makeSettingsPane() override { return makeStandInPane(title()); }
    QList<QAction*> menuItems() override { return {}; }
};

// A stand-in that keeps its settings box, created with its own id.
template <typename Settings>
class StandInToolWithSettings : public StandInTool {
public:
    explicit StandInToolWithSettings(ToolIdentity identity)
        : StandInTool(identity), settings(identity.id, Settings{}) {}

    ToolSettings<Settings> settings;
};

// The shared controller of a system tool; it holds the tool's settings box.
template <typename Settings>
class StandInController {
public:
    explicit StandInController(std::string_view toolId) : settings(toolId, Settings{}) {}
    StandInController(const StandInController&) = delete;
    StandInController& operator=(const StandInController&) = delete;

    ToolSettings<Settings> settings;
};

// A system tool: only its five constants, given by the registry's system list; its start makes
// its shared controller exist.
template <typename Controller>
class StandInSystemTool : public StandInTool {
public:
    using StandInTool::StandInTool;
    void start() override { Controller::shared(); }
};

// Each one shared instance, created on first use and kept until the process ends.
#define TOCKA_STAND_IN_TOOL(Type, BaseType)                                                      \
    class Type final : public BaseType {                                                         \
    public:                                                                                      \
        static Type& shared();                                                                   \
                                                                                                 \
    private:                                                                                     \
        using Base = BaseType;                                                                   \
        Type();                                                                                  \
    };

TOCKA_STAND_IN_TOOL(CursorSpotlightTool, StandInToolWithSettings<CursorSpotlightSettings>)
TOCKA_STAND_IN_TOOL(AppUninstallerTool, StandInTool) // no settings, nothing stored

#define TOCKA_STAND_IN_CONTROLLER(Type, Settings)                                                \
    class Type final : public StandInController<Settings> {                                      \
    public:                                                                                      \
        static Type& shared();                                                                   \
                                                                                                 \
    private:                                                                                     \
        Type();                                                                                  \
    };

TOCKA_STAND_IN_CONTROLLER(MenuBarTidyController, MenuBarTidySettings)
TOCKA_STAND_IN_CONTROLLER(NotchPanelController, NotchPanelSettings)

#undef TOCKA_STAND_IN_TOOL
#undef TOCKA_STAND_IN_CONTROLLER

class MenuBarTidyTool final : public StandInSystemTool<MenuBarTidyController> {
    using StandInSystemTool::StandInSystemTool;
};
class NotchPanelTool final : public StandInSystemTool<NotchPanelController> {
    using StandInSystemTool::StandInSystemTool;
};

} // namespace tocka
