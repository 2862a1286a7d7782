/*
 * Holds the JSON forms of day notes, tasks and recurring tasks, the rule that tells when a
 * recurring task is due, and the date texts shown to the user. Decoding runs from the outside in:
 * a day decodes its tasks and a recurring task its rule, and the first failure anywhere makes the
 * whole record none. The reason is written where the failure is found, so outer decoders pass none
 * on without adding to it. Weekdays are numbered from Sunday = 1 to Saturday = 7 throughout.
 */
#include "core/notes/notes_records.h"

#include <memory>
#include <set>

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/foundation/decode_failure.h"
#include "core/foundation/json_numbers.h"
#include "core/foundation/unicode_text.h"

namespace tocka {

namespace {

// None has two meanings here: an optional id that is absent or null, and an id that could not be
// read. `failed` tells them apart and must be checked after each call. It is only ever set, never
// cleared, so a caller can use one flag for several ids.
std::optional<Uuid> readNotesUuid(const nlohmann::json& object, const char* key, std::string* error, bool required,
                                  bool* failed) {
    const nlohmann::json* value = findMember(object, key);
    if (!value || value->is_null()) {
        if (required) {
            *failed = true;
            memberFailed(error, key, "is missing");
        }
        return std::nullopt;
    }
    if (!value->is_string()) {
        *failed = true;
        memberFailed(error, key, "is not a string");
        return std::nullopt;
    }
    std::optional<Uuid> id = Uuid::parse(value->get_ref<const std::string&>());
    if (!id) {
        *failed = true;
        memberFailed(error, key, "is not a UUID");
    }
    return id;
}

// A text member; none (and the reason) when missing, not a string or holding a NUL.
const std::string* readNotesText(const nlohmann::json& object, const char* key, std::string* error) {
    // The returned pointer leads into `object` itself, so the text is not copied here and must be
    // used while that object lives unchanged.
    const nlohmann::json* value = findMember(object, key);
    if (!value) {
        memberFailed(error, key, "is missing");
        return nullptr;
    }
    if (!value->is_string()) {
        memberFailed(error, key, "is not a string");
        return nullptr;
    }
    const std::string& text = value->get_ref<const std::string&>();
    if (text.find('\0') != std::string::npos) {
        memberFailed(error, key, "holds a NUL character");
        return nullptr;
    }
    return &text;
}

} // namespace

nlohmann::json FocusTask::toJson() const {
    nlohmann::json json{{"id", id.text()}, {"title", title}, {"done", done}};
    // Absent ids are left out rather than written as null; decoding takes both as none.
    if (recurringID) json["recurringID"] = recurringID->text();
    if (carriedFromID) json["carriedFromID"] = carriedFromID->text();
    return json;
}

std::optional<FocusTask> FocusTask::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "a task is not an object");
    FocusTask task;
    bool failed = false;
    std::optional<Uuid> id = readNotesUuid(json, "id", error, true, &failed);
    if (failed) return std::nullopt;
    // The id was read as required, so without a failure it holds a value and can be dereferenced.
    task.id = *id;
    const std::string* title = readNotesText(json, "title", error);
    if (!title) return std::nullopt;
    task.title = *title;
    const nlohmann::json* done = findMember(json, "done");
    if (!done) return memberFailed(error, "done", "is missing");
    if (!done->is_boolean()) return memberFailed(error, "done", "is not a boolean");
    task.done = done->get<bool>();
    task.recurringID = readNotesUuid(json, "recurringID", error, false, &failed);
    if (failed) return std::nullopt;
    task.carriedFromID = readNotesUuid(json, "carriedFromID", error, false, &failed);
    if (failed) return std::nullopt;
    return task;
}

// A text of nothing but white space counts as empty, but a single task, even a done one, gives the
// day content.
bool DayNote::isEmpty() const { return UnicodeText::trimmed(text).empty() && tasks.empty(); }

std::vector<FocusTask> DayNote::openTasks() const {
    std::vector<FocusTask> open;
    for (const FocusTask& task : tasks)
        if (!task.done) open.push_back(task);
    return open;
}

nlohmann::json DayNote::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const FocusTask& task : tasks) list.push_back(task.toJson());
    return nlohmann::json{{"day", day}, {"text", text}, {"tasks", std::move(list)}};
}

std::optional<DayNote> DayNote::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the day is not an object");
    DayNote note;
    const std::string* day = readNotesText(json, "day", error);
    if (!day) return std::nullopt;
    note.day = *day;
    const std::string* text = readNotesText(json, "text", error);
    if (!text) return std::nullopt;
    note.text = *text;
    const nlohmann::json* tasks = findMember(json, "tasks");
    if (!tasks) return memberFailed(error, "tasks", "is missing");
    if (!tasks->is_array()) return memberFailed(error, "tasks", "is not an array");
    // Checked before the reserve below, so an oversized list is refused before memory is set aside
    // for it. Exactly kMaxTasks is still accepted.
    if (tasks->size() > kMaxTasks) return memberFailed(error, "tasks", "holds more tasks than a day can");
    std::set<Uuid> ids;
    note.tasks.reserve(tasks->size());
    for (const nlohmann::json& item : *tasks) {
        std::optional<FocusTask> task = FocusTask::fromJson(item, error);
        if (!task) return std::nullopt;
        // insert reports false for an id already in the set. One repeated id refuses the whole
        // day, which keeps ids unique within a decoded note.
        if (!ids.insert(task->id).second) return memberFailed(error, "tasks", "holds two tasks with one id");
        note.tasks.push_back(std::move(*task));
    }
    return note;
}

// The weekday is worked out first for every kind, so a date the calendar gives no weekday for is
// not due even under a daily rule. With Sunday as 1, the range 2 to 6 is Monday to Friday: a
// Saturday gives 7 and fails.
bool TaskRecurrence::isDue(Date date, const CalendarHelper& calendar) const {
    const std::optional<int> day = calendar.weekday(date);
    if (!day) return false;
    switch (kind) {
    case Kind::daily: return true;
    case Kind::weekdays: return *day >= 2 && *day <= 6;
    case Kind::weekly: return *day == weekday;
    }
    return false;
}

// Only the day's name follows the locale; the words around it stay English. A weekly rule with
// weekday 2 gives "Every Monday" in an English locale. When ICU has no names or the weekday lies
// outside its list, the label falls back to "Every week", and that test also guards the array
// index.
std::string TaskRecurrence::label(const std::string& localeId) const {
    switch (kind) {
    case Kind::daily: return "Every day";
    case Kind::weekdays: return "Weekdays";
    case Kind::weekly: break;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeId.empty() ? icu::Locale::getDefault() : icu::Locale(localeId.c_str());
    icu::DateFormatSymbols symbols(locale, status);
    std::int32_t count = 0;
    const icu::UnicodeString* names = U_SUCCESS(status) ? symbols.getWeekdays(count) : nullptr;
    // ICU's list starts with an empty entry, so Sunday is at 1 as in the calendar's numbering.
    if (!names || weekday < 1 || weekday >= count) return "Every week";
    std::string name;
    names[weekday].toUTF8String(name);
    return "Every " + name;
}

// The rule is an object with one key naming the kind, and the value holds that kind's data:
// {"weekly": {"weekday": 2}}, or an empty object for kinds without any.
nlohmann::json TaskRecurrence::toJson() const {
    switch (kind) {
    case Kind::daily: return nlohmann::json{{"daily", nlohmann::json::object()}};
    case Kind::weekdays: return nlohmann::json{{"weekdays", nlohmann::json::object()}};
    case Kind::weekly: return nlohmann::json{{"weekly", {{"weekday", weekday}}}};
    }
    return nlohmann::json::object();
}

std::optional<TaskRecurrence> TaskRecurrence::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the rule is not an object");
    // Counts the known keys first, so a rule naming two kinds is refused instead of being settled
    // by the order of the checks below. Other keys are not counted and do no harm.
    int found = 0;
    for (const char* key : {"daily", "weekdays", "weekly"})
        if (json.contains(key)) ++found;
    if (found != 1) return decodeFailed(error, "Invalid number of keys found, expected one.");
    if (const nlohmann::json* daily = findMember(json, "daily")) {
        if (!daily->is_object()) return memberFailed(error, "daily", "is not an object");
        return TaskRecurrence::daily();
    }
    if (const nlohmann::json* weekdays = findMember(json, "weekdays")) {
        if (!weekdays->is_object()) return memberFailed(error, "weekdays", "is not an object");
        return TaskRecurrence::weekdays();
    }
    // One known key is present and the other two are ruled out, so `at` finds this member and does
    // not throw.
    const nlohmann::json& weekly = json.at("weekly");
    if (!weekly.is_object()) return memberFailed(error, "weekly", "is not an object");
    const nlohmann::json* day = findMember(weekly, "weekday");
    if (!day) return memberFailed(error, "weekday", "is missing");
    std::optional<std::int64_t> number = JsonNumbers::wholeNumber(*day);
    if (!number) return memberFailed(error, "weekday", "is not a whole number");
    // The number's range is not checked at this point; label tests it again before using it as an
    // index.
    return TaskRecurrence::weekly(*number);
}

nlohmann::json RecurringTask::toJson() const {
    return nlohmann::json{{"id", id.text()}, {"title", title}, {"rule", rule.toJson()}};
}

std::optional<RecurringTask> RecurringTask::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "a recurring task is not an object");
    RecurringTask task;
    bool failed = false;
    std::optional<Uuid> id = readNotesUuid(json, "id", error, true, &failed);
    if (failed) return std::nullopt;
    task.id = *id;
    const std::string* title = readNotesText(json, "title", error);
    if (!title) return std::nullopt;
    task.title = *title;
    const nlohmann::json* rule = findMember(json, "rule");
    if (!rule) return memberFailed(error, "rule", "is missing");
    std::optional<TaskRecurrence> parsed = TaskRecurrence::fromJson(*rule, error);
    // TaskRecurrence::fromJson has already given the reason, so it is not overwritten with a
    // vaguer one.
    if (!parsed) return std::nullopt;
    task.rule = *parsed;
    return task;
}

// The date as a heading with full weekday, day and full month, in the order and with the
// punctuation the locale prefers. When ICU cannot supply a pattern or a formatter, the plain day
// key is returned, so the heading still names the day.
std::string notesHeaderDate(Date date, const CalendarHelper& calendar, const std::string& localeId) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeId.empty() ? icu::Locale::getDefault() : icu::Locale(localeId.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator) return calendar.dayKey(date);
    // The letters name the wanted fields only; their order here does not set the order in the
    // result.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("EEEEdMMMM"), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return calendar.dayKey(date);
    // Without the calendar's zone the formatter would use the default one and could show the
    // neighbouring day near midnight. The formatter takes ownership of the new zone, so it is not
    // deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneId())));
    icu::UnicodeString text;
    // ICU counts in milliseconds and `date` in seconds, so 1.5 becomes 1500.0.
    format.format(static_cast<UDate>(date * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace tocka
