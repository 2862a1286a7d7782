/*
 * Checks daily notes from their stored form to planning and Markdown output. Records are written
 * to JSON and read back strictly, the planner builds a new day from the previous note and the
 * recurring templates, and NotesMarkdown renders the result. Template and origin ids link the
 * parts: the planner uses them to avoid adding a task twice. The tests use a UTC calendar and days
 * in March 2024, so weekdays do not depend on the machine's time zone.
 */
#include <gtest/gtest.h>

#include "core/foundation/calendar.h"
#include "core/notes/notes_planner.h"
#include "core/notes/notes_records.h"
#include "core/notes/notes_settings.h"

namespace tocka {
namespace {

// Built on first use and kept until the program ends, so the returned reference stays valid.
const CalendarHelper& utc() {
    static const CalendarHelper calendar("UTC");
    return calendar;
}
// 2024-03-05 was a Tuesday.
Date onDay(int day) { return *utc().date(2024, 3, day, 12); }

// Each call draws a new id, so two tasks with the same title are still different tasks.
FocusTask task(const std::string& title, bool done = false) {
    return FocusTask{Uuid::random(), title, done, std::nullopt, std::nullopt};
}

TEST(NotesRecords, JsonFormsAndStrictDecoding) {
    const FocusTask plain = task("Buy milk");
    const nlohmann::json json = plain.toJson();
    // Optional ids that are not set are left out of the object, not written as null.
    EXPECT_FALSE(json.contains("recurringID"));
    EXPECT_FALSE(json.contains("carriedFromID"));
    EXPECT_EQ(json["id"], plain.id.text());
    EXPECT_EQ(FocusTask::fromJson(json), plain);

    const DayNote note{"2024-03-05", "  text\n", {plain}};
    EXPECT_EQ(DayNote::fromJson(note.toJson()), note);
    for (const char* missing : {"day", "text", "tasks"}) {
        nlohmann::json without = note.toJson();
        without.erase(missing);
        EXPECT_FALSE(DayNote::fromJson(without)) << missing;
    }
    nlohmann::json wrongType = note.toJson();
    // One bad field in a nested task rejects the whole note rather than dropping that task.
    wrongType["tasks"][0]["done"] = "yes";
    EXPECT_FALSE(DayNote::fromJson(wrongType));
    nlohmann::json duplicate = note.toJson();
    // The copy has the same id, and ids must be unique within a note.
    duplicate["tasks"].push_back(duplicate["tasks"][0]);
    EXPECT_FALSE(DayNote::fromJson(duplicate));
    nlohmann::json withNul = note.toJson();
    // The explicit length of 3 keeps the NUL in the string; without it the text would end after
    // "a".
    withNul["text"] = std::string("a\0b", 3);
    EXPECT_FALSE(DayNote::fromJson(withNul));
    nlohmann::json tooMany = note.toJson();
    tooMany["tasks"] = nlohmann::json::array();
    // Each task has its own id, so the refusal comes from their number and not from duplicates.
    for (int i = 0; i < 100'000; ++i) tooMany["tasks"].push_back(task("t").toJson());
    EXPECT_FALSE(DayNote::fromJson(tooMany));
    // A lower-case UUID reads; it is written upper-case.
    nlohmann::json lower = plain.toJson();
    std::string id = plain.id.text();
    for (char& c : id) c = char(std::tolower(c));
    lower["id"] = id;
    EXPECT_EQ(FocusTask::fromJson(lower)->id, plain.id);
}

TEST(NotesRecords, RecurrenceRulesReadTheirOneKey) {
    std::string why;
    EXPECT_FALSE(TaskRecurrence::fromJson({{"weekly", {{"weekday", 2}}}, {"daily", nlohmann::json::object()}}, &why));
    EXPECT_EQ(why, "Invalid number of keys found, expected one.");
    EXPECT_FALSE(TaskRecurrence::fromJson(nlohmann::json::object(), &why));
    // A key that names no rule is ignored, so only the known ones count towards the single key.
    // The value of a rule must be an object, but unknown members inside it do no harm.
    EXPECT_EQ(TaskRecurrence::fromJson({{"weekly", {{"weekday", 2}}}, {"note", 1}}), TaskRecurrence::weekly(2));
    EXPECT_FALSE(TaskRecurrence::fromJson({{"daily", true}}));
    EXPECT_EQ(TaskRecurrence::fromJson({{"daily", {{"x", 1}}}}), TaskRecurrence::daily());
    EXPECT_EQ(TaskRecurrence::weekly(2).toJson(), (nlohmann::json{{"weekly", {{"weekday", 2}}}}));
    EXPECT_EQ(TaskRecurrence::weekdays().toJson(), (nlohmann::json{{"weekdays", nlohmann::json::object()}}));

    EXPECT_EQ(TaskRecurrence::daily().label("en_US"), "Every day");
    EXPECT_EQ(TaskRecurrence::weekdays().label("en_US"), "Weekdays");
    // Weekdays count from 1 for Sunday, so 2 is Monday. Numbers outside 1 to 7 still get a label,
    // the general "Every week", but such a rule is never due.
    EXPECT_EQ(TaskRecurrence::weekly(2).label("en_US"), "Every Monday");
    EXPECT_EQ(TaskRecurrence::weekly(0).label("en_US"), "Every week");
    EXPECT_EQ(TaskRecurrence::weekly(8).label("en_US"), "Every week");

    // Sunday 3rd to Saturday 9th of March 2024.
    for (int day = 3; day <= 9; ++day) {
        // The 3rd gives 1 for Sunday and the 9th gives 7 for Saturday.
        const int weekday = day - 2;
        EXPECT_TRUE(TaskRecurrence::daily().isDue(onDay(day), utc()));
        EXPECT_EQ(TaskRecurrence::weekdays().isDue(onDay(day), utc()), weekday >= 2 && weekday <= 6) << day;
        EXPECT_EQ(TaskRecurrence::weekly(1).isDue(onDay(day), utc()), weekday == 1) << day;
        EXPECT_FALSE(TaskRecurrence::weekly(9).isDue(onDay(day), utc()));
    }

    NotesSettings settings;
    settings.recurring.push_back({Uuid::random(), "Stand-up", TaskRecurrence::weekdays()});
    EXPECT_EQ(NotesSettings::fromJson(settings.toJson()), settings);
}

TEST(NotesRecords, EmptinessAndOpenTasks) {
    // The line separator U+2028 counts as blank too, while a single finished task is enough to
    // make a note not empty.
    EXPECT_TRUE((DayNote{"2024-03-05", " \n\t\u2028", {}}).isEmpty());
    EXPECT_FALSE((DayNote{"2024-03-05", "", {task("a", true)}}).isEmpty());
    DayNote note{"2024-03-05", "", {task("a"), task("b", true), task("c")}};
    EXPECT_EQ(note.openTasks().size(), 2u);
    DayNote swapped = note;
    // Task order is part of equality, so swapping two tasks makes a different note.
    std::swap(swapped.tasks[0], swapped.tasks[2]);
    EXPECT_NE(swapped, note);
}

TEST(NotesPlanner, CarriesOpenTasksOncePerOriginAfterTheDueRecurringOnes) {
    const RecurringTask standup{Uuid::random(), "Stand-up", TaskRecurrence::daily()};
    FocusTask a = task("A");
    FocusTask b = task("B", true);
    FocusTask c = task("C");
    // C comes from the template. While that template is due, the new day gets a fresh Stand-up and
    // C is not carried over beside it.
    c.recurringID = standup.id;
    FocusTask d = task("D");
    d.carriedFromID = Uuid::random(); // carried before: keeps the first task's id
    FocusTask sameOrigin = task("A again");
    // Traces back to A, so it shares A's origin and only the first of the two is carried.
    sameOrigin.carriedFromID = a.id;
    const DayNote previous{"2024-03-04", "yesterday", {a, b, c, d, sameOrigin}};

    // Of five tasks two are carried: B is done, C is covered by the template and "A again" repeats
    // an origin. With the recurring task in front, that leaves Stand-up, A and D.
    const DayNote planned = NotesPlanner::planDay(onDay(5), previous, {standup}, true, utc());
    EXPECT_EQ(planned.day, "2024-03-05");
    EXPECT_EQ(planned.text, "");
    ASSERT_EQ(planned.tasks.size(), 3u);
    EXPECT_EQ(planned.tasks[0].title, "Stand-up");
    EXPECT_EQ(planned.tasks[0].recurringID, standup.id);
    EXPECT_EQ(planned.tasks[1].title, "A");
    EXPECT_EQ(planned.tasks[1].carriedFromID, a.id);
    // A carried task is a new one with its own id; carriedFromID alone points back.
    EXPECT_NE(planned.tasks[1].id, a.id);
    // D was carried before, so its first origin passes on unchanged instead of being replaced by
    // D's own id. Repeated carrying therefore always leads back to the first task.
    EXPECT_EQ(planned.tasks[2].carriedFromID, d.carriedFromID);

    // The template gone, C is carried like any other task, without its template's id.
    const DayNote withoutTemplate = NotesPlanner::planDay(onDay(5), previous, {}, true, utc());
    ASSERT_EQ(withoutTemplate.tasks.size(), 3u);
    EXPECT_EQ(withoutTemplate.tasks[1].title, "C");
    EXPECT_FALSE(withoutTemplate.tasks[1].recurringID);

    // No carry-over: off, without a previous day, or from the same or a later day.
    for (const auto& [carry, prev] : std::vector<std::pair<bool, std::optional<DayNote>>>{
             {false, previous}, {true, std::nullopt}, {true, DayNote{"2024-03-05", "", {a}}},
             {true, DayNote{"2024-03-07", "", {a}}}})
        EXPECT_EQ(NotesPlanner::planDay(onDay(5), prev, {standup}, carry, utc()).tasks.size(), 1u);
}

TEST(NotesPlanner, AddsEachDueTemplateOnce) {
    const Uuid shared = Uuid::random();
    // The first two templates share an id, so only one of them is added; the third is due on
    // Sundays and the day is a Tuesday.
    const std::vector<RecurringTask> twins{{shared, "One", TaskRecurrence::daily()},
                                           {shared, "Two", TaskRecurrence::daily()},
                                           {Uuid::random(), "Sundays", TaskRecurrence::weekly(1)}};
    DayNote note{"2024-03-05", "", {}};
    NotesPlanner::addDueRecurring(note, onDay(5), twins, utc());
    ASSERT_EQ(note.tasks.size(), 1u);
    // Finished and renamed, the task must still be recognised, so the second run has to match by
    // recurringID and not by title or state.
    note.tasks[0].done = true;
    note.tasks[0].title = "renamed";
    NotesPlanner::addDueRecurring(note, onDay(5), twins, utc());
    EXPECT_EQ(note.tasks.size(), 1u);
}

TEST(NotesPlanner, DayKeysAndThePreviousDay) {
    // The check is looser than it looks: doubled or trailing hyphens and digits of other scripts
    // pass. Lengths of the parts still count, so "2024-3-05" fails.
    for (const char* good : {"2024-03-05", "2024--03-05", "2024-03-05-", "\u0662\u0660\u0662\u0664-03-05"})
        EXPECT_TRUE(NotesPlanner::isDayKey(good)) << good;
    for (const char* bad : {"2024-3-05", "24-03-05", "2024-03-05x", "2024_03_05", "", "2024-03", "../x"})
        EXPECT_FALSE(NotesPlanner::isDayKey(bad)) << bad;
    // Picks the latest day strictly before the given one, so neither the day itself nor a later
    // one is returned.
    EXPECT_EQ(NotesPlanner::previousDay("2024-03-05", {"2024-03-01", "2024-03-04", "2024-03-05", "2024-03-07", "notes"}),
              "2024-03-04");
    EXPECT_EQ(NotesPlanner::previousDay("2024-03-05", {"2024-03-07"}), std::nullopt);
    EXPECT_EQ(NotesPlanner::previousDay("2024-03-05", {}), std::nullopt);
}

TEST(NotesMarkdown, OneDayAndAllDays) {
    FocusTask milk = task("Buy milk");
    FocusTask report = task("Send report", true);
    const DayNote day{"2024-03-05", "  Call the dentist\n", {milk, report}};
    // Blanks around the text are trimmed in the output. A section with nothing in it is left out
    // with its heading, so an empty note is just its title line.
    EXPECT_EQ(NotesMarkdown::render(day),
              "# 2024-03-05\n\nCall the dentist\n\n## Tasks\n\n- [ ] Buy milk\n- [x] Send report\n");
    EXPECT_EQ(NotesMarkdown::render(DayNote{"2024-03-05", "", {}}), "# 2024-03-05\n");
    EXPECT_EQ(NotesMarkdown::render(DayNote{"2024-03-05", "", {milk}}), "# 2024-03-05\n\n## Tasks\n\n- [ ] Buy milk\n");

    // Every kind of line break in a title is one space; Markdown characters stay as typed.
    const std::vector<std::pair<std::string, std::string>> titles{
        {"a\nb", "a b"}, {"a\rb", "a b"}, {"a\r\nb", "a b"}, {"a\u0085b", "a b"},
        {"a\u2028b", "a b"}, {"a\u2029b", "a b"}, {"**x** & <b>", "**x** & <b>"}};
    // The day "d" is no valid key, yet render prints it as it stands.
    for (const auto& [title, line] : titles)
        EXPECT_EQ(NotesMarkdown::render(DayNote{"d", "", {task(title)}}), "# d\n\n## Tasks\n\n- [ ] " + line + "\n");

    const DayNote earlier{"2024-03-04", "x", {}};
    // Days come out newest first although they go in oldest first. The one for the 6th holds only
    // a blank and is skipped, together with its separator.
    EXPECT_EQ(NotesMarkdown::renderAll({earlier, DayNote{"2024-03-06", " ", {}}, day}),
              NotesMarkdown::render(day) + "\n---\n\n" + NotesMarkdown::render(earlier));
    EXPECT_EQ(NotesMarkdown::renderAll({}), "");
}

TEST(NotesRecords, HeaderDateNamesWeekdayDayAndMonth) {
    // The locale is passed in, so the result does not depend on the machine's language.
    EXPECT_EQ(notesHeaderDate(onDay(5), utc(), "en_US"), "Tuesday, March 5");
}

} // namespace
} // namespace tocka
