/*
 * Encodes and decodes the modes tool's whole record, leaving each nested value to its own type's
 * `toJson` and `fromJson`. Decoding checks the state, the two mode lists and the hot keys in that
 * order and ends at the first failure, so the caller gets a full record or none. Members it does
 * not know travel through `otherMembers` and come out again on encoding.
 */
#include "core/modes/modes_settings.h"

#include <array>
#include <algorithm>
#include <string_view>

#include "core/foundation/decode_failure.h"

namespace tocka {

namespace {

constexpr std::string_view kStateKey = "state";
constexpr std::string_view kEditedKey = "edited";
constexpr std::string_view kCustomKey = "custom";
constexpr std::string_view kHotKeysKey = "hotKeys";
// Decoding treats every key not listed here as foreign, so a new member of the record has to be
// added to this list as well.
constexpr std::array<std::string_view, 4> kMemberKeys{kStateKey, kEditedKey, kCustomKey, kHotKeysKey};

// Records the message and returns false, so that a check can fail in a single return statement.
bool refuse(std::string* error, std::string message) {
    decodeFailed(error, std::move(message));
    return false;
}

// The pointer leads into `json` and is valid only as long as that object lives unchanged. Null
// means the member is missing and the error has been reported.
const nlohmann::json* member(const nlohmann::json& json, std::string_view key, std::string* error) {
    const auto found = json.find(key);
    if (found == json.end()) {
        refuse(error, "the modes record's member \"" + std::string(key) + "\" is missing");
        return nullptr;
    }
    return &*found;
}

// Appends to `out` in stored order. A bad entry leaves the earlier ones in `out`; `fromJson` then
// drops the whole record.
bool decodeModes(const nlohmann::json& json, std::string_view key, std::vector<FocusMode>& out, std::string* error) {
    const nlohmann::json* list = member(json, key, error);
    if (!list) return false;
    if (!list->is_array()) return refuse(error, "the modes record's member \"" + std::string(key) + "\" is not a list");
    for (const nlohmann::json& entry : *list) {
        std::string modeError;
        std::optional<FocusMode> mode = FocusMode::fromJson(entry, &modeError);
        if (!mode) return refuse(error, "in \"" + std::string(key) + "\": " + modeError);
        out.push_back(std::move(*mode));
    }
    return true;
}

} // namespace

// Written out by hand because a defaulted comparison would include `otherMembers`. A new field
// takes part only once it is added here.
bool ModesSettings::operator==(const ModesSettings& other) const {
    return state == other.state && edited == other.edited && custom == other.custom && hotKeys == other.hotKeys;
}

nlohmann::json ModesSettings::toJson() const {
    // Foreign members go in first, so the four known ones overwrite any of the same name. A list
    // or text in `otherMembers` is replaced by an empty object, since setting a key on it would
    // throw.
    nlohmann::json object = otherMembers.is_object() ? otherMembers : nlohmann::json::object();
    nlohmann::json editedList = nlohmann::json::array();
    for (const FocusMode& mode : edited) editedList.push_back(mode.toJson());
    nlohmann::json customList = nlohmann::json::array();
    for (const FocusMode& mode : custom) customList.push_back(mode.toJson());
    nlohmann::json keys = nlohmann::json::object();
    for (const auto& [id, spec] : hotKeys) keys[id] = spec.toJson();
    object[kStateKey] = state.toJson();
    object[kEditedKey] = std::move(editedList);
    object[kCustomKey] = std::move(customList);
    object[kHotKeysKey] = std::move(keys);
    return object;
}

std::optional<ModesSettings> ModesSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) {
        refuse(error, "the modes record is not a JSON object");
        return std::nullopt;
    }
    ModesSettings record;
    const nlohmann::json* state = member(json, kStateKey, error);
    if (!state) return std::nullopt;
    std::string stateError;
    std::optional<ModeState> decoded = ModeState::fromJson(*state, &stateError);
    if (!decoded) {
        refuse(error, "in \"state\": " + stateError);
        return std::nullopt;
    }
    record.state = std::move(*decoded);
    // The second list is not read when the first fails, so `error` keeps describing the first
    // problem.
    if (!decodeModes(json, kEditedKey, record.edited, error) || !decodeModes(json, kCustomKey, record.custom, error))
        return std::nullopt;

    const nlohmann::json* keys = member(json, kHotKeysKey, error);
    if (!keys) return std::nullopt;
    if (!keys->is_object()) {
        refuse(error, "the modes record's member \"hotKeys\" is not a JSON object");
        return std::nullopt;
    }
    for (const auto& [id, stored] : keys->items()) {
        std::string specError;
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(stored, &specError);
        if (!spec) {
            refuse(error, "in \"hotKeys\": " + specError);
            return std::nullopt;
        }
        record.hotKeys.emplace(id, std::move(*spec));
    }

    for (const auto& [key, value] : json.items())
        if (std::find(kMemberKeys.begin(), kMemberKeys.end(), key) == kMemberKeys.end())
            record.otherMembers[key] = value;
    return record;
}

} // namespace tocka
