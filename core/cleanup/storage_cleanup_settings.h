#pragma once
// The storage cleanup tool's one setting, under "tool.storage-cleanup": the size limit of the
// large-file search in decimal megabytes. Whatever integer is stored reaches the search; one
// whose bytes do not fit 64 bits finds nothing.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

struct StorageCleanupSettings {
    std::int64_t largeFileThresholdMB = 500;

    bool operator==(const StorageCleanupSettings&) const = default;
    nlohmann::json toJson() const { return {{"largeFileThresholdMB", largeFileThresholdMB}}; }
    static std::optional<StorageCleanupSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
