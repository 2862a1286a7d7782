#pragma once
// The forgiving load shared by every stored settings record (the preferences and each tool's
// settings): the stored JSON object is laid over the encoded defaults one level deep, then
// decoded strictly, so members added since the record was stored take their defaults. Anything
// that fails gives the complete default record.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace tocka {

class DefaultsStore;

// The stored bytes laid over the encoded defaults.
struct RecordMerge {
    nlohmann::json merged; // the merged object when `failure` is empty
    std::string failure;   // why the stored bytes could not be used
};

// Every member of the stored object replaces the default member of that name whole (objects and
// arrays are never merged with their defaults; a stored null stays null) or is added when the
// defaults lack it. Fails when the bytes are not JSON or not a JSON object, or when
// `defaultsObject` is no object.
RecordMerge mergeStoredRecord(std::string_view stored, nlohmann::json defaultsObject);

template <typename Record>
struct RecordLoad {
    Record record;
    // Empty when the stored value loaded or there was none; otherwise what failed, and `record`
    // is the default record.
    std::string failure;
};

// The record to start with: `defaults` when nothing is stored, else the stored bytes merged over
// `defaultsObject` (the encoded defaults) and decoded by `decode`, a strict decoder called as
// decode(const nlohmann::json&, std::string* error) -> std::optional<Record>.
template <typename Record, typename Decode>
RecordLoad<Record> loadStoredRecord(std::optional<std::string_view> stored, Record defaults,
                                    nlohmann::json defaultsObject, Decode&& decode) {
    RecordLoad<Record> result{std::move(defaults), {}};
    if (!stored) return result;
    RecordMerge merge = mergeStoredRecord(*stored, std::move(defaultsObject));
    if (!merge.failure.empty()) {
        result.failure = std::move(merge.failure);
        return result;
    }
    std::string error;
    std::optional<Record> decoded = decode(merge.merged, &error);
    if (decoded)
        result.record = std::move(*decoded);
    else
        result.failure = error.empty() ? std::string("the stored record does not decode") : std::move(error);
    return result;
}

// A stored record that did not load is copied to `unreadableKey` and reported with one log line
// naming `what` ("preferences", "tool settings"), both keys and the failure. The value under
// `key` is left for the next save to replace.
void keepUnreadableRecord(DefaultsStore& defaults, std::string_view what, std::string_view key,
                          std::string_view unreadableKey, std::string_view bytes, std::string_view failure);

// The compact JSON bytes of an encoded record; none when it holds a float that is not finite
// (JSON has no form for it) or a text that is not UTF-8.
std::optional<std::string> recordBytes(const nlohmann::json& object);

} // namespace tocka
