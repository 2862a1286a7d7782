#pragma once
// The rules of Notes & Tasks as pure functions. NotesPlanner prepares a day that has no file yet
// (the recurring tasks due that day, then the unfinished tasks of the latest earlier day carried
// over without duplicates) and tells day keys from other file names; NotesMarkdown writes one
// day or all days as Markdown. The date and the calendar are arguments; nothing reads a clock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/notes/notes_records.h"

namespace tocka {

namespace NotesPlanner {

// The planned note of the date's day: due recurring tasks in template order, then (with
// `carryOver` and a previous note of an earlier day) its open tasks not made from a template
// that still exists, one per origin, each naming its origin as carriedFromID.
DayNote planDay(Date date, const std::optional<DayNote>& previous, const std::vector<RecurringTask>& recurring,
                bool carryOver, const CalendarHelper& calendar);
// Appends a task for each template due on the date that the note does not carry yet.
void addDueRecurring(DayNote& note, Date date, const std::vector<RecurringTask>& recurring,
                     const CalendarHelper& calendar);
// The greatest day key in `keys` that sorts strictly before `key`.
std::optional<std::string> previousDay(std::string_view key, const std::vector<std::string>& keys);
// Three pieces between "-" (empty ones dropped) of 4, 2 and 2 number characters.
bool isDayKey(std::string_view text);

} // namespace NotesPlanner

namespace NotesMarkdown {

// "# <day>", the trimmed text, then "## Tasks" with "- [ ] title" / "- [x] title" lines; ends
// with a line feed. Line breaks in a title (LF, CR, CRLF, NEL, U+2028, U+2029) become one space.
std::string render(const DayNote& note);
// Every day with content, newest first, separated by "\n---\n\n"; empty when none has content.
std::string renderAll(std::vector<DayNote> notes);

} // namespace NotesMarkdown

} // namespace tocka
