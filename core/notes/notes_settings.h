#pragma once
// The notes tool's stored record, under "tool.notes": whether unfinished tasks carry over to the
// next day, and the recurring task templates in the order they were added.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/notes/notes_records.h"

namespace tocka {

struct NotesSettings {
    bool carryOver = true;
    std::vector<RecurringTask> recurring;

    bool operator==(const NotesSettings&) const = default;

    nlohmann::json toJson() const;
    static std::optional<NotesSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
