#pragma once
// The six tools the local MCP server offers, in the order of tools/list, and the three shapes of
// tool results (text, structured, image). Errors of a tool are text results with "isError" true
// inside a normal JSON-RPC result, never JSON-RPC errors.

#include <string>
#include <string_view>
#include <vector>

#include "core/mcp/json_value.h"

namespace tocka {

struct MCPToolSpec {
    std::string name;  // what clients call
    std::string title;
    std::string description;
    JSONValue inputSchema; // a JSON Schema object for the arguments
    bool readOnly = false; // sent as the annotation "readOnlyHint"

    bool operator==(const MCPToolSpec&) const = default;

    // The tools/list entry: name, title, description, inputSchema and
    // "annotations" = {"openWorldHint": false, "readOnlyHint": readOnly}.
    JSONValue json() const;
};

namespace MCPTools {

// Mode ids are at most this many characters of "a"-"z", "0"-"9" and "-".
inline constexpr std::size_t maxModeIDLength = 32;

// {"additionalProperties": false, "properties": {}, "type": "object"}
JSONValue noArgumentsSchema();

// get_stats, get_mode, set_mode, start_recording, stop_recording, take_screenshot.
const std::vector<MCPToolSpec>& all();

// The entry with exactly this name (case-sensitive), or none.
const MCPToolSpec* spec(std::string_view name);

// At most 32 characters, each "a"-"z", "0"-"9" or "-"; the empty text is valid (it clears the
// mode). "Focus", "my_mode" and "café" are not.
bool isValidModeID(std::string_view id);

// {"content": [{"type": "text", "text": text}], "isError": isError}
JSONValue textResult(std::string text, bool isError);
// The value as compact sorted JSON text in "content", the value itself in "structuredContent".
JSONValue structuredResult(const JSONValue& value);
// An image/png content item with the base64 data, then the caption as text.
JSONValue imageResult(std::string pngBase64, std::string caption);

} // namespace MCPTools

} // namespace tocka
