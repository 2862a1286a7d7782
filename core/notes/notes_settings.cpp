/*
 * Writes the notes settings as a JSON object and reads them back. Reading stops at the first
 * missing or wrongly typed member and gives no value, so a caller gets a complete record or
 * nothing.
 */
#include "core/notes/notes_settings.h"

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json NotesSettings::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const RecurringTask& task : recurring) list.push_back(task.toJson());
    return nlohmann::json{{"carryOver", carryOver}, {"recurring", std::move(list)}};
}

std::optional<NotesSettings> NotesSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "not an object");
    NotesSettings out;
    const nlohmann::json* carry = findMember(json, "carryOver");
    if (!carry) return memberFailed(error, "carryOver", "is missing");
    if (!carry->is_boolean()) return memberFailed(error, "carryOver", "is not a boolean");
    out.carryOver = carry->get<bool>();
    const nlohmann::json* recurring = findMember(json, "recurring");
    if (!recurring) return memberFailed(error, "recurring", "is missing");
    if (!recurring->is_array()) return memberFailed(error, "recurring", "is not an array");
    for (const nlohmann::json& item : *recurring) {
        std::optional<RecurringTask> task = RecurringTask::fromJson(item, error);
        // RecurringTask::fromJson was handed the same error pointer, so whatever reason it stores
        // stands for the whole record. One bad template rejects the settings rather than being
        // left out of the list.
        if (!task) return std::nullopt;
        out.recurring.push_back(std::move(*task));
    }
    return out;
}

} // namespace tocka
