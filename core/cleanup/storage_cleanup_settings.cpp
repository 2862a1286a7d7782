/*
 * Reads the cleanup setting back from JSON, giving nothing, plus a reason if error isn't null,
 * when the member is absent or no 64-bit integer. Zero and negative values pass; the search then
 * finds nothing.
 */
#include "core/cleanup/storage_cleanup_settings.h"

namespace tocka {

std::optional<StorageCleanupSettings> StorageCleanupSettings::fromJson(const nlohmann::json& json, std::string* error) {
    auto fail = [&](const char* problem) -> std::optional<StorageCleanupSettings> {
        if (error) *error = problem;
        return std::nullopt;
    };
    if (!json.is_object()) return fail("not an object");
    auto it = json.find("largeFileThresholdMB");
    if (it == json.end()) return fail("member \"largeFileThresholdMB\" is missing");
    // Unsigned values above INT64_MAX also count as integers to the JSON library and would change
    // value in the signed read below.
    if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        return fail("member \"largeFileThresholdMB\" is not an integer");
    return StorageCleanupSettings{it->get<std::int64_t>()};
}

} // namespace tocka
