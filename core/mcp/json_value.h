#pragma once
// The one dynamic JSON value of the MCP endpoint: JSON-RPC messages are read into it, and
// replies, tool descriptions, schemas and tool results are built from it. A value owns its whole
// content and is never changed once built, so it passes between threads freely.
//
// Reading: standard JSON (RFC 8259), any value at the top level; every number becomes a double;
// a repeated object key keeps its last value; nesting deeper than maxDepth is refused like any
// malformed input, never a deep recursion.
// Writing (`encoded`): compact, object keys in ascending byte order, "/" bare, non-ASCII as
// UTF-8; a whole number below 1e15 in magnitude is written as an integer (5, not 5.0; -0 as 0),
// any other finite number in the shortest form that reads back the same (0.5, 1e+15). A value
// holding NaN or an infinity cannot be written: the whole result is "null".

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tocka {

class JSONValue {
public:
    enum class Kind { boolean, number, string, array, object, null };
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;

    // Containers may nest this deep and no deeper (the JSON writer's limit too).
    static constexpr int maxDepth = 512;

    JSONValue() = default; // null
    static JSONValue boolean(bool flag);
    static JSONValue number(double value);
    static JSONValue integer(std::int64_t value);
    static JSONValue string(std::string text);
    static JSONValue array(Array elements = {});
    static JSONValue object(Object members = {});
    static JSONValue null() { return {}; }

    Kind kind() const { return Kind(storage_.index()); }

    // Same case and equal payloads; numbers compare as doubles (1 == 1.0, NaN equals nothing),
    // objects by their keys and the values under them.
    bool operator==(const JSONValue& other) const;

    // Each is none (null pointer) when the value is of another case; `member` also when the key
    // is absent.
    const JSONValue* member(std::string_view key) const;
    const std::string* stringValue() const;
    std::optional<bool> boolValue() const;
    std::optional<double> numberValue() const;
    const Array* arrayValue() const;
    const Object* objectValue() const;

    // The value of JSON text, or none when the text is empty, not well-formed JSON, not UTF-8,
    // or nested deeper than maxDepth ("Not JSON").
    static std::optional<JSONValue> decode(std::string_view bytes);

    // The value for the JSON writer, with the number rule above; none for a non-finite number.
    std::optional<nlohmann::json> encode() const;

    // Compact bytes with sorted keys and bare slashes; "null" when the value cannot be written.
    std::string encoded() const;
    // The same bytes as text (they are always valid UTF-8).
    std::string encodedText() const { return encoded(); }

private:
    using Storage = std::variant<bool, double, std::string, Array, Object, std::monostate>;
    Storage storage_ = std::monostate{};
};

} // namespace tocka
