/*
 * Drives the notes tool against real files in a temporary folder and compares its note in memory
 * with the day file on disk. An edit changes note(), a save writes the file named after the day,
 * and dayFile() parses that file again. A restart is imitated by replacing the tool through
 * makeTool(), which keeps folder, defaults and clock. The day comes from a manual clock, but the
 * wait before typed text is saved runs in real time, so tests of that wait have to run the event
 * loop.
 */
#include "app/tools/notes/notes_tool.h"
#include "app/tools/notes/notes_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <QAction>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"

#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "core/notes/notes_planner.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

// Tuesday 2024-03-05, noon UTC.
const Date kTuesday = 1'709'640'000.0;

class NotesToolTest : public ::testing::Test {
protected:
    NotesToolTest() : clock(1000, kTuesday), calendar(std::make_shared<CalendarHelper>("UTC")) {
        root = fs::path(dir.path().toStdString());
        // Only the path is set here; creating the folder is left to the tool, and the first test
        // checks its mode.
        folder = root / "notes";
        defaults = std::make_shared<DefaultsStore>(root / "defaults.json", 0);
        tool = makeTool();
        setLogSinkForTesting([this](std::string_view line) { logged.emplace_back(line); });
    }
    // The sink captures this and appends to logged, which is destroyed before tool, so it has to
    // go before any member does.
    ~NotesToolTest() override { setLogSinkForTesting({}); }
    std::unique_ptr<NotesTool> makeTool() {
        // In "tool = makeTool()" the new tool is built before the old one is destroyed, so for a
        // moment both exist over the same folder.
        return std::make_unique<NotesTool>(
            NotesTool::Services{&clock, [this] { return std::shared_ptr<const CalendarHelper>(calendar); }, folder,
                                [this](QWidget*, const QString& proposed) {
                                    // Takes the place of the save dialog: it keeps the proposed
                                    // name for the test and answers with exportTo, where an empty
                                    // string means cancel.
                                    proposedName = proposed;
                                    return exportTo;
                                }},
            defaults);
    }
    std::string menuTitle() {
        // Building the menu also makes the tool look at the current day, so some tests call this
        // for that effect alone. The actions belong to the caller and are deleted below, after the
        // title is copied.
        QList<QAction*> items = tool->menuItems();
        // The menu shows "&&" as one "&".
        const std::string title = items.at(0)->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
        qDeleteAll(items);
        return title;
    }
    std::optional<DayNote> dayFile(const std::string& key) {
        std::ifstream in(folder / (key + ".json"));
        if (!in) return std::nullopt;
        // With exceptions off, bad JSON becomes a discarded value for fromJson instead of a throw.
        const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        return DayNote::fromJson(json);
    }
    void writeFile(const std::string& name, const std::string& bytes) {
        fs::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a tool reads it.
        std::ofstream(folder / name) << bytes;
    }

    QTemporaryDir dir;
    fs::path root, folder;
    ManualClock clock;
    std::shared_ptr<CalendarHelper> calendar;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<NotesTool> tool;
    std::vector<std::string> logged;
    QString exportTo;
    QString proposedName;
};

TEST_F(NotesToolTest, AFirstDayWithNothingWritesNothing) {
    EXPECT_EQ(menuTitle(), "Notes & Tasks\u2026");
    EXPECT_TRUE(tool->note().isEmpty());
    EXPECT_FALSE(fs::exists(folder / "2024-03-05.json"));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(NotesToolTest, TasksAndTextReachTheDayFile) {
    tool->load();
    // Trimming leaves nothing of this title, so no task is made.
    tool->addTask("  \n ");
    EXPECT_TRUE(tool->note().tasks.empty());
    tool->addTask(" Buy milk\n");
    tool->addTask("Send report");
    // No event loop has run since addTask, so tasks are written at once, unlike typed text.
    ASSERT_EQ(dayFile("2024-03-05")->tasks.size(), 2u);
    EXPECT_EQ(dayFile("2024-03-05")->tasks[0].title, "Buy milk");
    struct stat st {};
    ASSERT_EQ(::stat((folder / "2024-03-05.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    tool->setText("Call the dentist");
    EXPECT_TRUE(tool->savePending());
    EXPECT_EQ(dayFile("2024-03-05")->text, "") << "typing waits 0.6 s";
    tool->toggleTask(tool->note().tasks[1].id); // a toggle writes at once, text included
    EXPECT_FALSE(tool->savePending());
    EXPECT_EQ(dayFile("2024-03-05")->text, "Call the dentist");
    EXPECT_EQ(menuTitle(), "Notes & Tasks (1 to do)\u2026");

    tool->renameTask(tool->note().tasks[0].id, "Buy milk");
    EXPECT_FALSE(tool->savePending()) << "the same title schedules nothing";
    // A random id matches no task and is ignored, with no save scheduled.
    tool->renameTask(Uuid::random(), "x");
    EXPECT_FALSE(tool->savePending());
    tool->setText("Call the dentist at 9");
    EXPECT_TRUE(processEventsUntil([&] { return dayFile("2024-03-05")->text == "Call the dentist at 9"; }, 5000));

    // A new tool (a restart) finds all of it.
    tool = makeTool();
    tool->load();
    EXPECT_EQ(tool->note().text, "Call the dentist at 9");
    EXPECT_EQ(tool->note().openTasks().size(), 1u);

    // Emptied, the day is written as an empty day, not removed.
    for (const FocusTask& t : std::vector<FocusTask>(tool->note().tasks)) tool->deleteTask(t.id);
    // Deleting shrinks the task list, which is why the loop above walks a copy.
    tool->setText("");
    tool->saveNow();
    ASSERT_TRUE(dayFile("2024-03-05"));
    EXPECT_TRUE(dayFile("2024-03-05")->isEmpty());
}

// Keys 0.2 s apart never leave the 0.6 s wait to run out; the text is written within the longest
// wait all the same, while the typing goes on.
TEST_F(NotesToolTest, SteadyTypingIsWrittenWithinTheLongestWait) {
    // A local tool hides the fixture's, which stays idle in this test.
    auto tool = makeTool();
    tool->load();
    QElapsedTimer typing;
    typing.start();
    std::string text;
    bool written = false;
    // The limit of three longest waits turns a save that never comes into a failure instead of an
    // endless loop.
    while (!written && typing.elapsed() < 3 * NotesTool::kLongestSaveWaitMilliseconds) {
        // The text grows each round, so each setText is a real change.
        text += 'a';
        tool->setText(text);
        // The condition is never true, so this just runs the event loop for 200 ms, the gap
        // between two keys.
        processEventsUntil([] { return false; }, 200);
        const auto day = dayFile("2024-03-05");
        written = day && !day->text.empty();
    }
    EXPECT_TRUE(written) << "nothing written after " << typing.elapsed() << " ms of typing";
}

TEST_F(NotesToolTest, ANewDayCarriesYesterdaysOpenTasksAndTheDueRecurringOnes) {
    DayNote monday{"2024-03-04", "old text", {}};
    for (const char* title : {"A", "B", "C"}) monday.tasks.push_back({Uuid::random(), title, false, {}, {}});
    monday.tasks.push_back({Uuid::random(), "done", true, {}, {}});
    writeFile("2024-03-04.json", monday.toJson().dump());
    // A name that is not a day must not disturb the search for the previous day.
    writeFile("notes.txt", "ignored");

    EXPECT_EQ(menuTitle(), "Notes & Tasks (3 to do)\u2026");
    const std::optional<DayNote> today = dayFile("2024-03-05");
    ASSERT_TRUE(today);
    ASSERT_EQ(today->tasks.size(), 3u);
    // A carried task points back to the one it came from. Of Monday's four tasks the done one
    // stays behind, and so does the text.
    EXPECT_EQ(today->tasks[0].carriedFromID, monday.tasks[0].id);
    EXPECT_EQ(today->text, "");

    // A template for today's weekday appears at once, once.
    tool->addRecurring("Stand-up", TaskRecurrence::weekly(3));
    // The clock stands on a Tuesday, which is weekday 3 here, so weekday 4 adds nothing today:
    // three carried tasks and Stand-up make four.
    tool->addRecurring("Not today", TaskRecurrence::weekly(4));
    ASSERT_EQ(tool->note().tasks.size(), 4u);
    EXPECT_EQ(tool->note().tasks.back().title, "Stand-up");
    EXPECT_EQ(dayFile("2024-03-05")->tasks.size(), 4u);
    // Removing a template leaves the task it already made: templates go from two to one, tasks
    // stay at four.
    tool->removeRecurring(tool->settings.value().recurring[0].id);
    EXPECT_EQ(tool->settings.value().recurring.size(), 1u);
    EXPECT_EQ(tool->note().tasks.size(), 4u);

    // The next day is noticed when the menu is built.
    clock.advance(24 * 3600);
    menuTitle();
    EXPECT_EQ(tool->note().day, "2024-03-06");
}

// Day files that cannot be used are kept aside, never planned over; the day comes from the name.
TEST_F(NotesToolTest, BadDayFilesAreMovedAsideAndNamesDecideTheDay) {
    struct Case {
        const char* name;
        // Gets the full path of today's file and puts something unusable there.
        std::function<void(const fs::path&)> plant;
    };
    // The cases differ in what goes wrong: content, encoding, kind of file or size. A plain open
    // of the FIFO for reading would block for want of a writer, and the folder is not empty, so a
    // simple remove would fail on it.
    const std::vector<Case> cases{
        {"not JSON", [](const fs::path& p) { std::ofstream(p) << "{nope"; }},
        {"wrong types", [](const fs::path& p) { std::ofstream(p) << R"({"day":"2024-03-05","text":1,"tasks":[]})"; }},
        {"invalid UTF-8", [](const fs::path& p) { std::ofstream(p) << "{\"day\":\"2024-03-05\",\"text\":\"\xff\",\"tasks\":[]}"; }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
        {"over 16 MiB", [](const fs::path& p) { std::ofstream(p) << std::string(17 * 1024 * 1024, ' '); }},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so the count below sees only its own kept file.
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.plant(folder / "2024-03-05.json");
        tool = makeTool();
        // There is no load() before this, so adding a task has to deal with the bad file by
        // itself.
        tool->addTask("new");
        int kept = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("2024-03-05.json.unreadable-")) ++kept;
        EXPECT_EQ(kept, 1) << c.name;
        ASSERT_TRUE(dayFile("2024-03-05")) << c.name;
        EXPECT_EQ(dayFile("2024-03-05")->tasks.size(), 1u) << c.name;
        EXPECT_TRUE(tool->saveProblem().isEmpty()) << c.name;
    }

    // A file copied to today's name: read as today, saved only to today's own name.
    fs::remove_all(folder);
    // If the stored day were used for the path, "../x" would lead from the notes folder to x.json
    // in root, which is checked below.
    writeFile("2024-03-05.json", DayNote{"../x", "copied", {}}.toJson().dump());
    tool = makeTool();
    tool->load();
    EXPECT_EQ(tool->note().day, "2024-03-05");
    tool->addTask("t");
    EXPECT_EQ(dayFile("2024-03-05")->day, "2024-03-05");
    EXPECT_FALSE(fs::exists(root / "x.json"));
}

TEST_F(NotesToolTest, AFailedSaveIsSaidUntilASaveWorks) {
    // The notes "folder" is a file: it stays whole and the reason shows.
    fs::create_directories(root);
    std::ofstream(folder) << "precious";
    tool = makeTool();
    // The task stays in the tool's memory although the save fails; the later save then writes both
    // tasks.
    tool->addTask("first");
    EXPECT_TRUE(tool->saveProblem().startsWith("Could not save this note: ")) << tool->saveProblem().toStdString();
    std::ifstream in(folder);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "precious");

    // With the file gone, the next save has to create the folder itself.
    fs::remove(folder);
    tool->addTask("second");
    EXPECT_TRUE(tool->saveProblem().isEmpty());
    EXPECT_EQ(dayFile("2024-03-05")->tasks.size(), 2u);
}

TEST_F(NotesToolTest, ExportWritesTheMarkdownAndSaysWhyItCouldNot) {
    tool->load();
    tool->setText("  Call the dentist\n");
    tool->addTask("Buy milk");
    // The chosen name has no extension; the export adds it and writes out.md.
    exportTo = QString::fromStdString((root / "out").string());
    EXPECT_TRUE(tool->exportMarkdown(false).isEmpty());
    EXPECT_EQ(proposedName, "tocka notes 2024-03-05.md");
    std::ifstream in(root / "out.md");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "# 2024-03-05\n\nCall the dentist\n\n## Tasks\n\n- [ ] Buy milk\n");

    // With true the proposed name carries no date.
    EXPECT_TRUE(tool->exportMarkdown(true).isEmpty());
    EXPECT_EQ(proposedName, "tocka notes.md");

    // The parent folder does not exist, so the write fails and the reason is returned as the
    // message.
    exportTo = QString::fromStdString((root / "missing" / "out.md").string());
    EXPECT_TRUE(tool->exportMarkdown(false).startsWith("Could not export notes: "));
    exportTo.clear();
    EXPECT_TRUE(tool->exportMarkdown(false).isEmpty()) << "a cancel says nothing";
}

TEST_F(NotesToolTest, TheWindowCountsAndStaysUsableWithOddText) {
    tool->load();
    // Being local, the window is destroyed before the tool it refers to.
    NotesWindow window(*tool);
    window.show();
    EXPECT_EQ(window.countText(), "");
    // Markup, an ampersand, a right-to-left mark and then a very long title must leave the count
    // correct.
    tool->addTask("<b>bold</b> & \u200Fmark");
    tool->addTask(std::string(100'000, 'x'));
    // The window catches up through the event loop. The result of the wait is dropped because the
    // check after it reports the actual text.
    processEventsUntil([&] { return window.countText() == "2 to do"; }, 2000);
    EXPECT_EQ(window.countText(), "2 to do");
    tool->toggleTask(tool->note().tasks[0].id);
    processEventsUntil([&] { return window.countText() == "1 to do"; }, 2000);
    EXPECT_EQ(window.countText(), "1 to do");
    tool->toggleTask(tool->note().tasks[1].id);
    // No open task is left but the list is not empty, which reads differently from the empty text
    // of a day without tasks.
    processEventsUntil([&] { return window.countText() == "All done"; }, 2000);
    EXPECT_EQ(window.countText(), "All done");
}

} // namespace
} // namespace tocka
