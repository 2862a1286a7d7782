/*
 * Lays stored JSON over default values and encodes records back to bytes. Bad input comes back as
 * a failure text or an empty optional, not as an exception.
 */
#include "core/foundation/record_merge.h"

#include <cmath>

#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"

namespace tocka {
namespace {

bool allNumbersFinite(const nlohmann::json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const auto& item : j)
            if (!allNumbersFinite(item)) return false;
    return true;
}

} // namespace

RecordMerge mergeStoredRecord(std::string_view stored, nlohmann::json defaultsObject) {
    RecordMerge result;
    // With exceptions off, a syntax error yields a discarded value, which the next check catches.
    nlohmann::json storedObject = nlohmann::json::parse(stored, nullptr, /*allow_exceptions=*/false);
    if (storedObject.is_discarded()) {
        result.failure = "the stored value is not JSON";
        return result;
    }
    if (!storedObject.is_object()) {
        result.failure = "the stored value is not a JSON object";
        return result;
    }
    if (!defaultsObject.is_object()) {
        result.failure = "the defaults are not a JSON object";
        return result;
    }
    // One level deep: a stored member replaces the default member of that name whole.
    result.merged = std::move(defaultsObject);
    // Defaults {"a":1,"b":{"x":1,"y":2}} with stored {"b":{"x":5}} give {"a":1,"b":{"x":5}}: "y"
    // is gone, since "b" is replaced whole.
    for (auto it = storedObject.begin(); it != storedObject.end(); ++it) result.merged[it.key()] = std::move(*it);
    return result;
}

void keepUnreadableRecord(DefaultsStore& defaults, std::string_view what, std::string_view key,
                          std::string_view unreadableKey, std::string_view bytes, std::string_view failure) {
    // Stored before logging, because the log line says the bytes were kept.
    defaults.setData(unreadableKey, bytes);
    logLine(std::string(what) + " in \"" + std::string(key) + "\" did not load (" + std::string(failure) +
            "); kept them under \"" + std::string(unreadableKey) + "\" and started from the defaults");
}

std::optional<std::string> recordBytes(const nlohmann::json& object) {
    // Checked up front because dump() writes NaN and infinity as null without an error, which
    // would silently change the record.
    if (!allNumbersFinite(object)) return std::nullopt;
    try {
        return object.dump(); // strict: a text that is not UTF-8 throws
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace tocka
