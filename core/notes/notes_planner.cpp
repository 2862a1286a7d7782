/*
 * Builds a day's task list from recurring templates and an earlier day, recognises day keys and
 * prints days as Markdown. planDay first adds the due templates and then carries open tasks over,
 * testing each against the list built so far, so the order of the two steps decides which tasks
 * count as duplicates. Day keys are compared as text throughout, which matches date order as long
 * as they are zero-padded: "2024-09-30" sorts before "2024-10-01".
 */
#include "core/notes/notes_planner.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/foundation/unicode_text.h"
#include "core/stats/click_stats.h"

namespace tocka {

namespace NotesPlanner {

namespace {
// The id of the first task in a chain of copies. Task A carried over as B names A, and B carried
// over as C names A again, so copies from different days still compare equal.
const Uuid& taskOrigin(const FocusTask& task) { return task.carriedFromID ? *task.carriedFromID : task.id; }
} // namespace

void addDueRecurring(DayNote& note, Date date, const std::vector<RecurringTask>& recurring,
                     const CalendarHelper& calendar) {
    for (const RecurringTask& recurringTask : recurring) {
        if (!recurringTask.rule.isDue(date, calendar)) continue;
        // Matches by template id, not title, and whether done or not, so a second call for the
        // same day adds nothing.
        const bool present = std::any_of(note.tasks.begin(), note.tasks.end(), [&](const FocusTask& task) {
            return task.recurringID == recurringTask.id;
        });
        if (present) continue;
        note.tasks.push_back(FocusTask{Uuid::random(), recurringTask.title, false, recurringTask.id, std::nullopt});
    }
}

DayNote planDay(Date date, const std::optional<DayNote>& previous, const std::vector<RecurringTask>& recurring,
                bool carryOver, const CalendarHelper& calendar) {
    DayNote note{StatsData::dayKey(date, calendar), "", {}};
    addDueRecurring(note, date, recurring, calendar);
    // A previous note of the same or a later day carries nothing over.
    if (!carryOver || !previous || !(previous->day < note.day)) return note;
    for (const FocusTask& task : previous->tasks) {
        if (task.done) continue;
        // A task whose template still exists stays behind even when the template is not due today,
        // because the template makes a new one on its next due day. Once the template is gone, the
        // task is carried over as a plain one without a recurringID.
        if (task.recurringID && std::any_of(recurring.begin(), recurring.end(), [&](const RecurringTask& r) {
                return r.id == *task.recurringID;
            }))
            continue;
        const Uuid origin = taskOrigin(task);
        // `note.tasks` grows inside this loop, so two open tasks of one origin in the previous
        // note give a single copy.
        const bool carried = std::any_of(note.tasks.begin(), note.tasks.end(),
                                         [&](const FocusTask& existing) { return taskOrigin(existing) == origin; });
        if (carried) continue;
        note.tasks.push_back(FocusTask{Uuid::random(), task.title, false, std::nullopt, origin});
    }
    return note;
}

std::optional<std::string> previousDay(std::string_view key, const std::vector<std::string>& keys) {
    std::optional<std::string> best;
    for (const std::string& candidate : keys) {
        if (candidate == key || !(candidate < key) || !isDayKey(candidate)) continue;
        if (!best || *best < candidate) best = candidate;
    }
    return best;
}

// Checks the shape, not the calendar: "2024-13-99" passes, and so does "-2024--01-02", as its
// empty pieces are dropped. Lengths count code points, so digits of other scripts fit too.
bool isDayKey(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t dash = text.find('-', start);
        const std::size_t end = dash == std::string_view::npos ? text.size() : dash;
        if (end > start) pieces.push_back(text.substr(start, end - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (pieces.size() != 3) return false;
    const std::size_t lengths[3] = {4, 2, 2};
    for (std::size_t p = 0; p < 3; ++p) {
        std::size_t characters = 0;
        const std::string_view piece = pieces[p];
        std::int32_t i = 0;
        while (i < std::int32_t(piece.size())) {
            UChar32 c;
            U8_NEXT(piece.data(), i, std::int32_t(piece.size()), c);
            // U8_NEXT gives a negative value for ill-formed UTF-8, which is refused before the
            // property lookup.
            if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return false;
            ++characters;
        }
        if (characters != lengths[p]) return false;
    }
    return true;
}

} // namespace NotesPlanner

namespace NotesMarkdown {

namespace {

// Each line break of a title (LF, CR, CRLF, NEL, U+2028, U+2029) as one space.
std::string markdownTitleLine(std::string_view title) {
    // Works on bytes: NEL is C2 85, the two Unicode separators are E2 80 A8 and E2 80 A9. A break
    // left in place would end the list item early.
    std::string out;
    out.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == '\r') {
            out += ' ';
            // Steps over the LF of a CRLF, so the pair gives one space, not two.
            if (i + 1 < title.size() && title[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += ' ';
        } else if (c == '\xC2' && i + 1 < title.size() && title[i + 1] == '\x85') {
            out += ' ';
            ++i;
        } else if (c == '\xE2' && i + 2 < title.size() && title[i + 1] == '\x80' &&
                   (title[i + 2] == '\xA8' || title[i + 2] == '\xA9')) {
            out += ' ';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string render(const DayNote& note) {
    std::string out = "# " + note.day + "\n";
    const std::string_view text = UnicodeText::trimmed(note.text);
    if (!text.empty()) {
        out += "\n";
        out += text;
        out += "\n";
    }
    if (!note.tasks.empty()) {
        out += "\n## Tasks\n\n";
        for (const FocusTask& task : note.tasks) {
            out += task.done ? "- [x] " : "- [ ] ";
            out += markdownTitleLine(task.title);
            out += "\n";
        }
    }
    return out;
}

std::string renderAll(std::vector<DayNote> notes) {
    std::erase_if(notes, [](const DayNote& note) { return note.isEmpty(); });
    std::sort(notes.begin(), notes.end(), [](const DayNote& a, const DayNote& b) { return a.day > b.day; });
    std::string out;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Each day ends with a line feed, so the separator's first one makes a blank line. Without
        // it Markdown would read "---" as turning the text above into a heading.
        if (i > 0) out += "\n---\n\n";
        out += render(notes[i]);
    }
    return out;
}

} // namespace NotesMarkdown

} // namespace tocka
