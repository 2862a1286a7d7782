/*
 * Checks the list of tools against a fixed table of ids, categories, titles and symbols, and
 * checks that each symbol name found has a drawing. The tests reach the tools through registry(),
 * which installs a scratch settings store before the list is first built. The tools live as long
 * as the process and are shared by all the tests, so a tool started in one test stays started in
 * the next. The symbol test also reads the app's source files when it runs, so the source tree has
 * to be present.
 */
#include "app/tools/tool_registry.h"
#include "app/tools/keep_awake/keep_awake_tool.h"
#include "app/tools/notch_panel/notch_panel_controller.h"
#include "app/tools/window_snapping/window_snap_controller.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/settings/settings_navigation.h"
#include "app/tools/keyboard_sounds/keyboard_sounds_tool.h"
#include "app/tools/modes/mode_editor.h"
#include "app/tools/mcp_server/mcp_server_tool.h"
#include "app/tools/screenshot_studio/screenshot_studio_tool.h"
#include "app/tools/voice_prompt/voice_prompt_tool.h"
#include "core/modes/focus_mode.h"
#include "render/icons/symbol_glyphs.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

// The tools' boxes read and write a scratch user-defaults file, never the user's own. The
// registry is built once per process, so the first test to read it decides the store.
std::shared_ptr<DefaultsStore> scratchDefaults() {
    // Declared before the store because the store's path lies inside it. Function statics are
    // destroyed in reverse order, so this reference to the store goes before the folder is
    // removed.
    static QTemporaryDir dir;
    // The initialiser runs once per process, so the standard store is set a single time and later
    // calls return the same one.
    static std::shared_ptr<DefaultsStore> store = [] {
        auto s = std::make_shared<DefaultsStore>(
            std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
        ToolSettingsBase::setStandardDefaults(s);
        return s;
    }();
    return store;
}

// The store has to be in place before allTools() builds the tools. Calling allTools() first would
// let their settings boxes attach to the user's own file.
const std::vector<TockaTool*>& registry() {
    scratchDefaults();
    return allTools();
}

// Compares whole ids and gives null for an unknown one, so a test can check for absence too.
TockaTool* toolWithId(const std::string& id) {
    const auto& all = registry();
    auto it = std::find_if(all.begin(), all.end(), [&](TockaTool* t) { return t->id() == id; });
    return it == all.end() ? nullptr : *it;
}

struct Expected {
    const char* id;
    ToolCategory category;
    const char* title;
    const char* symbol;
};

// The position in this table is part of what is checked: a tool added, removed or moved in the
// registry needs the same change here. Tools of one category stand together.
const Expected kOrder[] = {
    {"keyboard-sounds", ToolCategory::keyboard, "Keyboard Sounds", "keyboard"},
    {"text-expander", ToolCategory::keyboard, "Text Expander", "text.badge.plus"},
    {"clipboard-history", ToolCategory::keyboard, "Clipboard History", "doc.on.clipboard"},
    {"auto-captions", ToolCategory::capture, "Auto-captions", "captions.bubble"},
    {"teleprompter", ToolCategory::capture, "Teleprompter", "text.alignleft"},
    {"cursor-spotlight", ToolCategory::capture, "Cursor spotlight", "smallcircle.filled.circle"},
    {"screenshot-studio", ToolCategory::capture, "Screenshot Studio", "camera.viewfinder"},
    {"health-monitor", ToolCategory::system, "Health Monitor", "waveform.path.ecg"},
    {"storage-cleanup", ToolCategory::system, "Storage Cleanup", "internaldrive"},
    {"battery-health", ToolCategory::system, "Battery Health", "battery.75percent"},
    {"window-snapping", ToolCategory::system, "Window Snapping", "rectangle.split.2x1"},
    {"keep-awake", ToolCategory::system, "Keep Awake", "cup.and.saucer"},
    {"menu-bar-tidy", ToolCategory::system, "Menu Bar Tidy", "menubar.arrow.up.rectangle"},
    {"notch-panel", ToolCategory::system, "Notch Panel", "rectangle.topthird.inset.filled"},
    {"modes", ToolCategory::focus, "Modes", "slider.horizontal.below.square.filled.and.square"},
    {"focus-timer", ToolCategory::focus, "Focus Timer", "timer"},
    {"notes", ToolCategory::focus, "Notes & Tasks", "checklist"},
    {"shortcuts-sheet", ToolCategory::focus, "Shortcuts Sheet", "command.square"},
    {"weekly-card", ToolCategory::focus, "Weekly Card", "rectangle.portrait.on.rectangle.portrait"},
    {"color-picker", ToolCategory::utilities, "Colour Picker", "eyedropper"},
    {"app-uninstaller", ToolCategory::utilities, "App Uninstaller", "xmark.bin"},
    {"agent-alerts", ToolCategory::ai, "Agent Alerts", "bell.badge"},
    {"voice-to-prompt", ToolCategory::ai, "Voice to Prompt", "mic.badge.plus"},
    {"mcp-server", ToolCategory::ai, "MCP Server", "point.3.connected.trianglepath.dotted"},
};

TEST(ToolRegistryTest, HoldsTheTwentyFourToolsInTheirFixedOrder) {
    const auto& all = registry();
    // Ends the test on a different size, because the loop uses the registry's index in the table
    // and a longer registry would read past its end.
    ASSERT_EQ(all.size(), std::size(kOrder));
    std::set<std::string> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(kOrder[i].id);
        EXPECT_EQ(all[i]->id(), kOrder[i].id);
        EXPECT_EQ(all[i]->category(), kOrder[i].category);
        EXPECT_EQ(all[i]->title(), kOrder[i].title);
        EXPECT_EQ(all[i]->symbol(), kOrder[i].symbol);
        EXPECT_FALSE(all[i]->summary().empty());
        // insert() reports false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(all[i]->id()).second) << "duplicate id";
    }
}

TEST(ToolRegistryTest, IsBuiltOnceAndLooksUpByIdentity) {
    const auto& first = registry();
    // A copy, because first refers to the registry's own vector. Comparing that with a later call
    // would compare the vector with itself and miss a rebuild in place.
    const std::vector<TockaTool*> copy = first;
    EXPECT_EQ(&allTools(), &first);
    EXPECT_EQ(allTools(), copy);

    EXPECT_EQ(toolWithId("keyboard-sounds"), &KeyboardSoundsTool::shared());
    EXPECT_EQ(toolWithId("mcp-server"), &MCPServerTool::shared());
    EXPECT_NE(dynamic_cast<KeepAwakeTool*>(toolWithId("keep-awake")), nullptr);
    // Only a whole id finds a tool, so a longer name that begins with one does not.
    EXPECT_EQ(toolWithId("keep-awake.toggle"), nullptr);
    EXPECT_EQ(toolWithId(""), nullptr);
}

TEST(ToolRegistryTest, StartingEveryToolWritesNothingAndEachBoxHasItsOwnKey) {
    // Started before the store is examined, so a tool that saved its defaults on start would show
    // up as a key below.
    for (TockaTool* tool : registry()) tool->start();

    for (const Expected& e : kOrder) {
        SCOPED_TRACE(e.id);
        EXPECT_FALSE(scratchDefaults()->contains("tool." + std::string(e.id)));
    }
    EXPECT_EQ(KeyboardSoundsTool::shared().settings.key(), "tool.keyboard-sounds");
    EXPECT_EQ(ScreenshotStudio::shared().settings.key(), "tool.screenshot-studio");
    EXPECT_EQ(VoicePromptTool::shared().settings.key(), "tool.voice-to-prompt");
    // The system tools' boxes sit with their controllers, which the tools' start brought up.
    EXPECT_EQ(WindowSnapController::shared().settings.key(), "tool.window-snapping");
    EXPECT_EQ(NotchPanelController::shared().settings.key(), "tool.notch-panel");
}

TEST(ToolRegistryTest, EachCallMakesANewPane) {
    // Both panes are alive at the same time, so different addresses prove two objects. If the
    // first were deleted earlier, the second could reuse its address.
    std::unique_ptr<QWidget> a(registry()[0]->makeSettingsPane()), b(registry()[0]->makeSettingsPane());
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // Without a parent the caller is the only owner. A parent would delete the pane as well, after
    // the unique_ptr had already done so.
    EXPECT_EQ(a->parent(), nullptr);
}

// Every symbol the app names is in the one list of drawn symbols, so none falls back to the
// placeholder where the icon theme has no picture (the list's own test checks each drawing):
// the tools', the settings panes', the modes' and the mode icons' symbols, and every name the
// sources pass to SymbolIcon::icon, SymbolMark or assign to a `symbol` variable.
TEST(ToolRegistryTest, EverySymbolTheAppNamesIsDrawn) {
    std::set<std::string> named;
    for (TockaTool* tool : registry()) named.insert(tool->symbol());
    for (const SettingsPane pane : kAllSettingsPanes) named.insert(std::string(symbol(pane)));
    for (const FocusMode& mode : FocusMode::builtIns()) named.insert(mode.symbol);
    for (const ModeEditor::IconChoice& choice : ModeEditor::iconChoices()) named.insert(std::string(choice.symbol));
    // Remembers how many names came from objects. If the patterns below stopped matching the
    // sources, the count would not grow and the test would pass without looking at them, which the
    // later comparison prevents.
    const std::size_t fromObjects = named.size();

    // Takes a name only where it is a literal first argument: SymbolMark("timer") gives "timer",
    // while a call with a variable gives nothing.
    const std::regex call(R"re((?:SymbolIcon::icon|SymbolMark)\(\s*"([a-z0-9.]+)")re");
    // Runs from the variable to the next semicolon, across line breaks, so both names in symbol =
    // on ? "bell.badge" : "timer"; are seen.
    const std::regex assignment(R"re(\bsymbol_?\s*=[^;]*)re");
    // Accepts lower-case words and digits joined by dots, such as "battery.75percent", and skips
    // text with spaces or capitals. Any other literal of this shape in the same statement also
    // counts as a symbol and then needs a drawing.
    const std::regex literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(TOCKA_SOURCE_DIR) / "app")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        // Kept in a variable because regex iterators point into the string they search, so a
        // temporary would be gone after the first step. The same holds for the statement below.
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) named.insert((*it)[1]);
        for (std::sregex_iterator it(source.begin(), source.end(), assignment), end; it != end; ++it) {
            const std::string statement = (*it)[0];
            for (std::sregex_iterator word(statement.begin(), statement.end(), literal); word != end; ++word)
                named.insert((*word)[1]);
        }
    }
    EXPECT_GT(named.size(), fromObjects) << "the sources' symbol names were not found";

    // A missing name does not stop the loop, so one run lists all the symbols without a drawing.
    const std::vector<std::string_view> drawn = symbolGlyphNames();
    for (const std::string& name : named)
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), name), drawn.end()) << name << " has no drawing";
}

} // namespace
} // namespace tocka
