#pragma once
// One note and one task list per calendar day: the records behind Notes & Tasks and their JSON
// forms. A day file (the day key + ".json" in the notes folder) holds one DayNote, written
// compact; a recurring task template lives in the tool's settings.
//
// Decoding is strict: a missing key, a wrong type, a UUID that does not parse or a rule with zero
// or several case keys fails the whole record. A day file is also refused when two of its tasks
// share an id (a task is found by its id) or when it holds more than kMaxTasks tasks; any text
// holding a NUL character is refused too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/calendar.h"
#include "core/foundation/uuid.h"

namespace tocka {

struct FocusTask {
    Uuid id;
    std::string title;
    bool done = false;
    std::optional<Uuid> recurringID;   // the template it was made from
    std::optional<Uuid> carriedFromID; // the first task of the chain it was carried from

    bool operator==(const FocusTask&) const = default;

    // "id", "title", "done"; the two optional keys only when present.
    nlohmann::json toJson() const;
    static std::optional<FocusTask> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

struct DayNote {
    // More tasks than a day file may hold.
    static constexpr std::size_t kMaxTasks = 10'000;

    std::string day; // the day key
    std::string text;
    std::vector<FocusTask> tasks;

    bool operator==(const DayNote&) const = default;

    // No text once trimmed of white space and line breaks, and no tasks.
    bool isEmpty() const;
    // The tasks not done, in order.
    std::vector<FocusTask> openTasks() const;

    nlohmann::json toJson() const;
    static std::optional<DayNote> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

struct TaskRecurrence {
    enum class Kind { daily, weekdays, weekly };
    Kind kind = Kind::daily;
    // For weekly: 1 = Sunday ... 7 = Saturday; any other number is never due.
    std::int64_t weekday = 0;

    static TaskRecurrence daily() { return {Kind::daily, 0}; }
    static TaskRecurrence weekdays() { return {Kind::weekdays, 0}; }
    static TaskRecurrence weekly(std::int64_t weekday) { return {Kind::weekly, weekday}; }

    bool operator==(const TaskRecurrence& other) const {
        return kind == other.kind && (kind != Kind::weekly || weekday == other.weekday);
    }

    // Whether the rule is due on the date's weekday in the calendar.
    bool isDue(Date date, const CalendarHelper& calendar) const;
    // "Every day", "Weekdays", "Every Monday" (the weekday named in `localeId`'s language, the
    // default locale when empty); "Every week" for a weekday outside 1...7.
    std::string label(const std::string& localeId = {}) const;

    // {"daily":{}}, {"weekdays":{}}, {"weekly":{"weekday":2}}.
    nlohmann::json toJson() const;
    // Exactly one of the three case keys (others are ignored); otherwise fails with "Invalid
    // number of keys found, expected one.".
    static std::optional<TaskRecurrence> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

struct RecurringTask {
    Uuid id;
    std::string title;
    TaskRecurrence rule;

    bool operator==(const RecurringTask&) const = default;

    nlohmann::json toJson() const;
    static std::optional<RecurringTask> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

// The date as the locale writes the weekday, the day and the month in full ("Thursday, 17
// December" in English), in the calendar's time zone. `localeId` empty: the default locale.
std::string notesHeaderDate(Date date, const CalendarHelper& calendar, const std::string& localeId = {});

} // namespace tocka
