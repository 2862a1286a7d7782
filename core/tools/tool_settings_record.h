#pragma once
// How a tool's settings record is stored: under "tool." + the tool's id in the user defaults, as
// a data value holding the compact JSON of the record (members named after its fields).
//
// A record type provides `==`, `nlohmann::json toJson() const` and
// `static std::optional<T> fromJson(const nlohmann::json&, std::string* error)` (strict).
// Optional fields that hold no value are written as null, never left out: a missing member means
// "take the default" (records stored before the field existed), a null means "the user cleared
// it", so a cleared hot key stays cleared after a relaunch. Decoders accept both.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/foundation/defaults_store.h"
#include "core/foundation/record_merge.h"

namespace tocka {

template <typename T>
concept ToolSettingsRecord =
    std::copyable<T> && std::equality_comparable<T> &&
    requires(const T& record, const nlohmann::json& json, std::string* error) {
        { record.toJson() } -> std::convertible_to<nlohmann::json>;
        { T::fromJson(json, error) } -> std::same_as<std::optional<T>>;
    };

// "tool." + the tool's id.
std::string toolSettingsKey(std::string_view toolId);
// Where a stored record that did not load is kept: the key + ".unreadable".
std::string unreadableToolSettingsKey(std::string_view key);

// The stored bytes laid over the encoded defaults one level deep and decoded strictly; no stored
// value gives the defaults, and so does any failure (then `failure` says what failed).
template <ToolSettingsRecord T>
RecordLoad<T> loadToolSettings(std::optional<std::string_view> stored, const T& defaults) {
    return loadStoredRecord(stored, defaults, nlohmann::json(defaults.toJson()),
                            [](const nlohmann::json& json, std::string* error) { return T::fromJson(json, error); });
}

// Loads the record under `key` (a data value; a value of another type counts as none). A stored
// record that does not load is kept under the key + ".unreadable" with one log line, and the
// defaults are returned; the stored value itself stays until the next save replaces it.
template <ToolSettingsRecord T>
T loadToolSettings(DefaultsStore& store, std::string_view key, const T& defaults) {
    std::optional<std::string> bytes = store.getData(key);
    RecordLoad<T> result = loadToolSettings(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt, defaults);
    if (!result.failure.empty())
        keepUnreadableRecord(store, "tool settings", key, unreadableToolSettingsKey(key), *bytes, result.failure);
    return std::move(result.record);
}

// The bytes to store; none when the record cannot be encoded (a float that is not finite, a text
// that is not UTF-8).
template <ToolSettingsRecord T>
std::optional<std::string> encodeToolSettings(const T& record) {
    return recordBytes(nlohmann::json(record.toJson()));
}

} // namespace tocka
