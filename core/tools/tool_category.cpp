#include "core/tools/tool_category.h"

namespace tocka {

std::string_view title(ToolCategory category) {
    switch (category) {
    case ToolCategory::capture: return "Capture";
    case ToolCategory::keyboard: return "Keyboard & Text";
    // The desktop's windows and the computer itself; there is no Mac here to name.
    case ToolCategory::system: return "System & Windows";
    case ToolCategory::focus: return "Focus";
    case ToolCategory::utilities: return "Utilities";
    case ToolCategory::ai: return "AI";
    }
    return {};
}

} // namespace tocka
