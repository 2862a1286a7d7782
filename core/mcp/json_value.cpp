/*
 * Converts between JSON text and the JSONValue tree, using nlohmann::json for parsing and as the
 * intermediate form for writing. Reading streams parser events into ValueBuilder, which assembles
 * containers on its own stack and hands over one finished root. Writing goes the other way:
 * encodeAt walks the tree recursively into an nlohmann::json, which writeJson then turns into
 * text. Both directions apply the same depth limit, so whatever decode accepts is also shallow
 * enough to encode.
 */
#include "core/mcp/json_value.h"

#include <cmath>
#include <utility>

#include "core/foundation/json_writer.h"

namespace tocka {
namespace {

// Numbers at or above this magnitude are written in floating form even when whole: beyond it a
// double no longer holds every integer a client may expect to read back exactly.
constexpr double kIntegerFormLimit = 1e15;

// Builds a value from the reader's events with an explicit stack, so the depth of the input
// never becomes the depth of our call stack. Returning false stops the reader.
class ValueBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Filled when the outermost value is complete; decode takes it only after the parser has
    // reported success.
    std::optional<JSONValue> result;

    bool null() override { return add(JSONValue::null()); }
    bool boolean(bool value) override { return add(JSONValue::boolean(value)); }
    bool number_integer(number_integer_t value) override { return add(JSONValue::number(double(value))); }
    // Integers go through double as well, so those beyond 2^53 may be rounded: 9007199254740993 is
    // kept as 9007199254740992.
    bool number_unsigned(number_unsigned_t value) override { return add(JSONValue::number(double(value))); }
    bool number_float(number_float_t value, const string_t&) override {
        // JSON has no form for an infinity or NaN, so accepting one here would give a value that
        // could not be written back.
        if (!std::isfinite(value)) return false;
        return add(JSONValue::number(value));
    }
    bool string(string_t& value) override { return add(JSONValue::string(std::move(value))); }
    // JSON text has no binary values; the override exists because the interface demands it.
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& value) override {
        // A key event comes only inside an open object, so the stack is not empty. The name waits
        // in that object's own frame, which lets a nested object use its keys without disturbing
        // the outer one.
        stack_.back().key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }

    // Returning false makes sax_parse return false instead of throwing, and decode turns that into
    // none.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Frame {
        bool isArray = false;
        JSONValue::Array array;
        JSONValue::Object object;
        std::string key; // the pending member name of an object
    };

    bool open(bool isArray) {
        // The check runs before the push: with 511 containers open one more is allowed, with 512
        // open the next is refused.
        if (stack_.size() >= std::size_t(JSONValue::maxDepth)) return false;
        stack_.emplace_back().isArray = isArray;
        return true;
    }

    bool close() {
        // The frame must leave the stack before add runs, so that add finds the parent on top, or
        // an empty stack when this was the outermost container. For [[1]] the inner array is
        // popped, then appended to the outer one, which in turn becomes the result.
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        if (frame.isArray) return add(JSONValue::array(std::move(frame.array)));
        return add(JSONValue::object(std::move(frame.object)));
    }

    bool add(JSONValue value) {
        if (stack_.empty()) {
            result = std::move(value);
            return true;
        }
        Frame& top = stack_.back();
        if (top.isArray) {
            top.array.push_back(std::move(value));
        } else {
            // A repeated key: the last one wins.
            top.object.insert_or_assign(std::move(top.key), std::move(value));
        }
        return true;
    }

    std::vector<Frame> stack_;
};

// Recursion is acceptable here because depth counts the containers around the value and stops at
// maxDepth. One value that cannot be written makes each enclosing level return none, so no partial
// tree gets out.
std::optional<nlohmann::json> encodeAt(const JSONValue& value, int depth) {
    switch (value.kind()) {
    case JSONValue::Kind::null: return nlohmann::json(nullptr);
    case JSONValue::Kind::boolean: return nlohmann::json(*value.boolValue());
    case JSONValue::Kind::string: return nlohmann::json(*value.stringValue());
    case JSONValue::Kind::number: {
        const double x = *value.numberValue();
        if (!std::isfinite(x)) return std::nullopt;
        // The magnitude test also keeps the cast within the range of std::int64_t. 5.0 becomes the
        // integer 5 and -0.0 becomes 0, while 0.5 and 1e15 itself stay floating.
        if (std::trunc(x) == x && std::fabs(x) < kIntegerFormLimit) return nlohmann::json(std::int64_t(x));
        return nlohmann::json(x);
    }
    case JSONValue::Kind::array: {
        // The root has depth 0, so 512 nested containers pass and the 513th, at depth 512, fails,
        // just as in ValueBuilder::open. Scalars are not tested, since they add no level.
        if (depth >= JSONValue::maxDepth) return std::nullopt;
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : *value.arrayValue()) {
            auto encoded = encodeAt(element, depth + 1);
            if (!encoded) return std::nullopt;
            out.push_back(std::move(*encoded));
        }
        return out;
    }
    case JSONValue::Kind::object: {
        if (depth >= JSONValue::maxDepth) return std::nullopt;
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, member] : *value.objectValue()) {
            auto encoded = encodeAt(member, depth + 1);
            if (!encoded) return std::nullopt;
            out[key] = std::move(*encoded);
        }
        return out;
    }
    }
    return std::nullopt;
}

} // namespace

// The factories name the alternative to emplace, so no implicit conversion can pick another one.
// kind() casts the variant index to Kind, which ties the order of Storage to the order of the
// enum.
JSONValue JSONValue::boolean(bool flag) {
    JSONValue value;
    value.storage_.emplace<bool>(flag);
    return value;
}
JSONValue JSONValue::number(double x) {
    JSONValue value;
    value.storage_.emplace<double>(x);
    return value;
}
// Exact up to 2^53 in magnitude; larger integers may be rounded to the nearest double.
JSONValue JSONValue::integer(std::int64_t x) { return number(double(x)); }
JSONValue JSONValue::string(std::string text) {
    JSONValue value;
    value.storage_.emplace<std::string>(std::move(text));
    return value;
}
JSONValue JSONValue::array(Array elements) {
    JSONValue value;
    value.storage_.emplace<Array>(std::move(elements));
    return value;
}
JSONValue JSONValue::object(Object members) {
    JSONValue value;
    value.storage_.emplace<Object>(std::move(members));
    return value;
}

bool JSONValue::operator==(const JSONValue& other) const { return storage_ == other.storage_; }

// The pointer refers into this value's own map, so it must not outlive the value or be kept across
// an assignment to it.
const JSONValue* JSONValue::member(std::string_view key) const {
    const auto* members = objectValue();
    if (!members) return nullptr;
    // The map uses the default comparator, which cannot look up a string_view, hence the temporary
    // string.
    const auto found = members->find(std::string(key));
    return found == members->end() ? nullptr : &found->second;
}

const std::string* JSONValue::stringValue() const { return std::get_if<std::string>(&storage_); }

std::optional<bool> JSONValue::boolValue() const {
    if (const auto* flag = std::get_if<bool>(&storage_)) return *flag;
    return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const {
    if (const auto* value = std::get_if<double>(&storage_)) return *value;
    return std::nullopt;
}

const JSONValue::Array* JSONValue::arrayValue() const { return std::get_if<Array>(&storage_); }
const JSONValue::Object* JSONValue::objectValue() const { return std::get_if<Object>(&storage_); }

std::optional<JSONValue> JSONValue::decode(std::string_view bytes) {
    ValueBuilder builder;
    // sax_parse is strict by default: anything but whitespace after the first value fails, so "1
    // 2" gives none.
    const bool ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder);
    if (!ok) return std::nullopt;
    return std::move(builder.result);
}

std::optional<nlohmann::json> JSONValue::encode() const { return encodeAt(*this, 0); }

std::string JSONValue::encoded() const {
    const auto value = encode();
    if (!value) return "null";
    static const JsonWriteOptions kOptions{
        .prettyPrinted = false, .sortedKeys = true, .escapeSlashes = false, .exponentFrom = kIntegerFormLimit};
    // A failure of the writer ends in the same text as a failed encode, so callers get valid JSON
    // either way.
    return writeJson(*value, kOptions).value_or("null");
}

} // namespace tocka
