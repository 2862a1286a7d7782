/*
 * Turns a JSON value into text by recursion: Writer::write chooses by type, and writeArray and
 * writeObject call it back for each child with a depth one greater. All of them append to one
 * string. The first value that cannot be written returns false through every level, and writeAny
 * then drops the partial text, so a caller gets a whole document or none. Templates let the same
 * code serve sorted and insertion-ordered objects.
 */
#include "core/foundation/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tocka {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not valid
// (overlong forms, surrogates and values above U+10FFFF are invalid).
std::size_t validSequenceLength(std::string_view s) {
    // `s` must not be empty; writeString calls this only with at least one byte left.
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) return 1;
    // C0 and C1 could only begin overlong forms and F5 upwards only values above U+10FFFF, so none
    // of them is accepted as a first byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) { length = 2; lowest = 0x80; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { length = 3; lowest = 0x800; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { length = 4; lowest = 0x10000; cp = b0 & 0x07; }
    else return 0;
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each further byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        cp = cp << 6 | (b & 0x3F);
    }
    // Catches what the first byte alone cannot: E0 80 AF decodes to 0x2F, below 0x800, and ED A0
    // 80 to the surrogate 0xD800.
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

void writeString(std::string& out, std::string_view s, bool escapeSlashes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = validSequenceLength(s.substr(i));
            if (length == 0) {
                out.append("\xEF\xBF\xBD"); // U+FFFD for each byte that is not UTF-8
                // Moves one byte only, so valid text after a broken sequence survives: E2 82 41
                // gives two U+FFFD and then "A".
                ++i;
            } else {
                out.append(s.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append(escapeSlashes ? "\\/" : "/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0x0F]);
            } else {
                out.push_back(char(c));
            }
        }
        ++i;
    }
    out.push_back('"');
}

template <typename Integer>
void writeInteger(std::string& out, Integer value) {
    // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
    // cannot run out of room.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

bool writeDouble(std::string& out, double value, double exponentFrom) {
    if (!std::isfinite(value)) return false;
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is below 1e-4 but is let through, or it would read "0e+00".
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < exponentFrom);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                plain ? std::chars_format::fixed : std::chars_format::scientific);
    // A raised exponentFrom can make the fixed text longer than the buffer: 1e100 needs 101
    // characters and is refused.
    if (result.ec != std::errc()) return false;
    out.append(buffer, result.ptr);
    return true;
}

void newLine(std::string& out, int depth) {
    out.push_back('\n');
    out.append(std::size_t(depth) * 2, ' ');
}

template <typename Json>
class Writer {
public:
    Writer(const JsonWriteOptions& options) : options_(options) {}

    // `depth` is the number of containers around the value, 0 for the outermost. On false, `out`
    // keeps what was appended so far.
    bool write(std::string& out, const Json& value, int depth) {
        using Type = nlohmann::json::value_t;
        switch (value.type()) {
        case Type::null: out.append("null"); return true;
        case Type::boolean: out.append(value.template get<bool>() ? "true" : "false"); return true;
        case Type::number_integer: writeInteger(out, value.template get<std::int64_t>()); return true;
        case Type::number_unsigned: writeInteger(out, value.template get<std::uint64_t>()); return true;
        case Type::number_float: return writeDouble(out, value.template get<double>(), options_.exponentFrom);
        case Type::string:
            writeString(out, value.template get_ref<const std::string&>(), options_.escapeSlashes);
            return true;
        case Type::array: return writeArray(out, value, depth);
        case Type::object: return writeObject(out, value, depth);
        case Type::binary:
        case Type::discarded: return false;
        }
        return false;
    }

private:
    bool writeArray(std::string& out, const Json& array, int depth) {
        // Bounds the recursion. The outermost container has depth 0, so 512 nested levels pass and
        // the next is refused, even when empty.
        if (depth >= kJsonWriterMaxDepth) return false;
        if (array.empty()) {
            out.append("[]");
            return true;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& element : array) {
            if (!first) out.push_back(',');
            first = false;
            if (options_.prettyPrinted) newLine(out, depth + 1);
            if (!write(out, element, depth + 1)) return false;
        }
        // Back at the container's own depth, so the closing bracket lines up with the line that
        // opened it.
        if (options_.prettyPrinted) newLine(out, depth);
        out.push_back(']');
        return true;
    }

    bool writeObject(std::string& out, const Json& object, int depth) {
        if (depth >= kJsonWriterMaxDepth) return false;
        if (object.empty()) {
            out.append("{}");
            return true;
        }
        // Points at keys and values inside `object` rather than copying them, which holds because
        // the object is not changed while it is written.
        std::vector<std::pair<const std::string*, const Json*>> members;
        members.reserve(object.size());
        for (auto it = object.begin(); it != object.end(); ++it) members.emplace_back(&it.key(), &it.value());
        // std::string compares bytes as unsigned, so "é" (C3 A9) comes after "z" (7A).
        if (options_.sortedKeys)
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return *a.first < *b.first; });
        out.push_back('{');
        bool first = true;
        for (const auto& [key, value] : members) {
            if (!first) out.push_back(',');
            first = false;
            if (options_.prettyPrinted) newLine(out, depth + 1);
            writeString(out, *key, options_.escapeSlashes);
            out.append(options_.prettyPrinted ? " : " : ":");
            if (!write(out, *value, depth + 1)) return false;
        }
        if (options_.prettyPrinted) newLine(out, depth);
        out.push_back('}');
        return true;
    }

    // A reference, so the options must outlive the Writer; in writeAny they outlast the call to
    // write.
    const JsonWriteOptions& options_;
};

template <typename Json>
std::optional<std::string> writeAny(const Json& value, const JsonWriteOptions& options) {
    std::string out;
    Writer<Json> writer(options);
    if (!writer.write(out, value, 0)) return std::nullopt;
    return out;
}

} // namespace

std::optional<std::string> writeJson(const nlohmann::json& value, const JsonWriteOptions& options) {
    return writeAny(value, options);
}

std::optional<std::string> writeJson(const nlohmann::ordered_json& value, const JsonWriteOptions& options) {
    return writeAny(value, options);
}

} // namespace tocka
