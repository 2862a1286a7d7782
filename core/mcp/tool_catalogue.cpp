/*
 * Holds the fixed list of tools offered to clients and builds the JSON shapes that tool calls
 * answer with. The list is created on first use and stays unchanged, so lookups by name can hand
 * out pointers into it. Each entry turns itself into its tools/list form through
 * MCPToolSpec::json. The result builders share one envelope: a "content" array of typed items plus
 * an "isError" flag.
 */
#include "core/mcp/tool_catalogue.h"

#include <utility>

namespace tocka::MCPTools {
namespace {

JSONValue text(std::string_view value) { return JSONValue::string(std::string(value)); }

// The schema for a tool with one mandatory text, "mode". It does not express the character rule of
// isValidModeID, so a value that fits the schema may still be an invalid id.
JSONValue modeSchema() {
    JSONValue::Object mode{{"type", text("string")}, {"description", text("Mode id, e.g. \"focus\"")}};
    return JSONValue::object({
        {"type", text("object")},
        {"properties", JSONValue::object({{"mode", JSONValue::object(std::move(mode))}})},
        {"required", JSONValue::array({text("mode")})},
        {"additionalProperties", JSONValue::boolean(false)},
    });
}

JSONValue textItem(std::string value) {
    return JSONValue::object({{"type", text("text")}, {"text", JSONValue::string(std::move(value))}});
}

} // namespace

// Has no "required" member because there is nothing to require; "additionalProperties" false tells
// clients that only an empty object fits.
JSONValue noArgumentsSchema() {
    return JSONValue::object({
        {"type", text("object")},
        {"properties", JSONValue::object()},
        {"additionalProperties", JSONValue::boolean(false)},
    });
}

const std::vector<MCPToolSpec>& all() {
    // A function-local static is initialised once, even when several threads arrive together. The
    // fields are positional: name, title, description, schema, read-only flag. The first three are
    // all texts, so swapping two of them would still compile.
    static const std::vector<MCPToolSpec> tools{
        {"get_stats", "Get click stats",
         "tocka's on-device click counts: today, the last 7 days, and the current daily streak.",
         noArgumentsSchema(), true},
        {"get_mode", "Get current mode",
         "The active tocka mode (record, code, focus, call, quiet or a custom mode), whether tocka sounds are "
         "on, and whether a tocka screen recording is running.",
         noArgumentsSchema(), true},
        {"set_mode", "Switch mode",
         "Switch tocka to a mode such as record, code, focus, call or quiet. Pass an empty string to clear the "
         "mode.",
         modeSchema(), false},
        {"start_recording", "Start screen recording",
         "Start a tocka full-screen recording on the screen with the pointer.", noArgumentsSchema(), false},
        {"stop_recording", "Stop screen recording", "Stop the running tocka screen recording.",
         noArgumentsSchema(), false},
        {"take_screenshot", "Take a screenshot",
         "Capture the main display as a PNG. The user is asked to allow every single screenshot.",
         noArgumentsSchema(), true},
    };
    return tools;
}

// Matches the exact name, so "Get_Stats" finds nothing. The pointer stays valid until static
// objects are destroyed at exit, because the list is never modified.
const MCPToolSpec* spec(std::string_view name) {
    for (const auto& tool : all())
        if (tool.name == name) return &tool;
    return nullptr;
}

// The empty id passes, which fits set_mode, where an empty text clears the mode. "focus-2" is
// accepted, while "Focus" and "my_mode" fail on the capital and the underscore. The explicit
// ranges do not depend on the locale, and bytes of non-ASCII letters fall outside them.
bool isValidModeID(std::string_view id) {
    if (id.size() > maxModeIDLength) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// A failed tool is reported inside an ordinary result with "isError" true, unlike the JSON-RPC
// errors the router sends for a bad call.
JSONValue textResult(std::string value, bool isError) {
    return JSONValue::object({
        {"content", JSONValue::array({textItem(std::move(value))})},
        {"isError", JSONValue::boolean(isError)},
    });
}

// Carries the value twice: as compact JSON text for clients that read only "content", and as the
// structure itself. For {"on":true} the text item holds those same characters as a string.
JSONValue structuredResult(const JSONValue& value) {
    return JSONValue::object({
        {"content", JSONValue::array({textItem(value.encodedText())})},
        {"structuredContent", value},
        {"isError", JSONValue::boolean(false)},
    });
}

// The data must already be base64, as it is placed in the item unchanged. The image comes first
// and its caption follows as a separate text item.
JSONValue imageResult(std::string pngBase64, std::string caption) {
    JSONValue image = JSONValue::object({
        {"type", text("image")},
        {"data", JSONValue::string(std::move(pngBase64))},
        {"mimeType", text("image/png")},
    });
    return JSONValue::object({
        {"content", JSONValue::array({std::move(image), textItem(std::move(caption))})},
        {"isError", JSONValue::boolean(false)},
    });
}

} // namespace tocka::MCPTools

namespace tocka {

// The flag set in the catalogue shows up here as "readOnlyHint", while "openWorldHint" is the same
// false for every tool.
JSONValue MCPToolSpec::json() const {
    return JSONValue::object({
        {"name", JSONValue::string(name)},
        {"title", JSONValue::string(title)},
        {"description", JSONValue::string(description)},
        {"inputSchema", inputSchema},
        {"annotations", JSONValue::object({{"readOnlyHint", JSONValue::boolean(readOnly)},
                                           {"openWorldHint", JSONValue::boolean(false)}})},
    });
}

} // namespace tocka
