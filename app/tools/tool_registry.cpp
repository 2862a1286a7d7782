/*
 * Gathers the app's tools into one ordered list of pointers, drawn from eight group functions that
 * each keep their own function-local static list. The first allTools() call runs buildAllTools,
 * which reads the groups in order; reading a group for the first time calls its tools' shared()
 * functions or allocates the objects, so tools not created earlier are constructed in list order.
 * Later calls return the finished list without touching the groups. A tool's position comes from
 * its group's place in buildAllTools and its own place inside the group.
 */
#include "app/tools/tool_registry.h"

#include "app/tools/color_picker/color_picker_tool.h"
#include "app/tools/cursor_spotlight/cursor_spotlight_tool.h"
#include "app/tools/focus_timer/focus_timer_tool.h"
#include "app/tools/clipboard_history/clipboard_history_tool.h"
#include "app/tools/agent_alerts/agent_alerts_tool.h"
#include "app/tools/app_uninstaller/app_uninstaller_tool.h"
#include "app/tools/battery_health/battery_health_tool.h"
#include "app/tools/health_monitor/health_monitor_tool.h"
#include "app/tools/keep_awake/keep_awake_tool.h"
#include "app/tools/menu_bar_tidy/menu_bar_tidy_tool.h"
#include "app/tools/auto_captions/auto_captions_tool.h"
#include "app/tools/keyboard_sounds/keyboard_sounds_tool.h"
#include "app/tools/mcp_server/mcp_server_tool.h"
#include "app/tools/screenshot_studio/screenshot_studio_tool.h"
#include "app/tools/modes/modes_tool.h"
#include "app/tools/notch_panel/notch_panel_tool.h"
#include "app/tools/notes/notes_tool.h"
#include "app/tools/shortcuts_sheet/shortcuts_sheet_tool.h"
#include "app/tools/storage_cleanup/storage_cleanup_tool.h"
#include "app/tools/teleprompter/teleprompter_tool.h"
#include "app/tools/text_expander/text_expander_tool.h"
#include "app/tools/window_snapping/window_snapping_tool.h"
#include "app/tools/voice_prompt/voice_prompt_tool.h"
#include "app/tools/weekly_card/weekly_card_tool.h"

namespace tocka {
namespace {

using ToolList = std::vector<TockaTool*>;

// The group lists, each built once on its first read and read only by allTools.

const ToolList& keyboardTools() {
    // A braced list evaluates its elements left to right, so the order written here is the order
    // of creation as well as the order of display.
    static const ToolList list{&KeyboardSoundsTool::shared(), &TextExpanderTool::shared(),
                               &ClipboardHistoryTool::shared()};
    return list;
}

// The screen recorder's tools.
const ToolList& recorderTools() {
    static const ToolList list{&AutoCaptionsTool::shared(), &TeleprompterTool::shared(),
                               &CursorSpotlightTool::shared()};
    return list;
}

const ToolList& screenshotTools() {
    static const ToolList list{&ScreenshotStudio::shared()};
    return list;
}

const ToolList& maintenanceTools() {
    static const ToolList list{&HealthMonitorTool::shared(), &StorageCleanupTool::shared(),
                               &BatteryHealthTool::shared()};
    return list;
}

// New tool objects holding only their five constants; their operations go through the tools'
// shared controllers.
const ToolList& systemTools() {
    // These four objects are allocated here and never deleted, so the pointers stay valid until
    // the process ends. The initialiser runs once, so a second read does not allocate another set.
    static const ToolList list{
        new WindowSnappingTool(ToolIdentity{"window-snapping", "Window Snapping", "rectangle.split.2x1",
                                            "Snap the front window to halves, thirds, quarters or your own layouts.",
                                            ToolCategory::system}),
        new KeepAwakeTool(ToolIdentity{"keep-awake", "Keep Awake", "cup.and.saucer",
                                       "Stop your computer from sleeping, for a while or until you turn it off.",
                                       ToolCategory::system}),
        new MenuBarTidyTool(ToolIdentity{"menu-bar-tidy", "Menu Bar Tidy", "menubar.arrow.up.rectangle",
                                         "Hide the menu bar icons you rarely need behind a divider.",
                                         ToolCategory::system}),
        new NotchPanelTool(ToolIdentity{"notch-panel", "Notch Panel", "rectangle.topthird.inset.filled",
                                        "Rest the pointer at the top centre of the screen for the time, mode, keep "
                                        "awake and a timer.",
                                        ToolCategory::system}),
    };
    return list;
}

const ToolList& focusTools() {
    static const ToolList list{&ModesTool::shared(), &FocusTimerTool::shared(), &NotesTool::shared(),
                               &ShortcutsSheetTool::shared(), &WeeklyCardTool::shared()};
    return list;
}

const ToolList& utilityTools() {
    static const ToolList list{&ColorPickerTool::shared(), &AppUninstallerTool::shared()};
    return list;
}

const ToolList& aiTools() {
    static const ToolList list{&AgentAlertsTool::shared(), &VoicePromptTool::shared(), &MCPServerTool::shared()};
    return list;
}

ToolList buildAllTools() {
    // Copies the pointers, not the tools, so the appends below leave the keyboard group's own list
    // as it was.
    ToolList all = keyboardTools();
    // All seven group functions run, left to right, before the first insert, so reordering them
    // changes creation and start order too. Positions follow from the group sizes: the keyboard
    // tools take 0 to 2, the recorder tools 3 to 5, the screenshot studio 6 and the maintenance
    // tools 7 to 9.
    for (const ToolList* group : {&recorderTools(), &screenshotTools(), &maintenanceTools(), &systemTools(),
                                  &focusTools(), &utilityTools(), &aiTools()})
        all.insert(all.end(), group->begin(), group->end());
    return all;
}

} // namespace

const std::vector<TockaTool*>& allTools() {
    // Initialised once, even when threads race for the first call. A tool's constructor must not
    // call allTools(), because re-entering this initialisation is undefined behaviour.
    static const ToolList all = buildAllTools();
    return all;
}

} // namespace tocka
