/*
 * Builds defaults keys: id "notes" gives "tool.notes", and that key gives "tool.notes.unreadable".
 */
#include "core/tools/tool_settings_record.h"

namespace tocka {

std::string toolSettingsKey(std::string_view toolId) { return "tool." + std::string(toolId); }

std::string unreadableToolSettingsKey(std::string_view key) { return std::string(key) + ".unreadable"; }

} // namespace tocka
