/*
 * Checks a statistics pane against prepared data, a manual clock and a fake clipboard, so that the
 * expected figures can be written out as plain numbers. The fixture's open() has the rig write the
 * prepared statistics to a temporary file and load a store from it, then builds a new pane on that
 * store. Tests change the store, the clock or the pane's controls and read the result from the
 * widgets, the clipboard or the Pictures folder. The pane works on a copy of the store's data, so
 * a click recorded in the store reaches the figures through refresh(), or through the timer while
 * the pane is shown.
 */
#include "app/settings/stats_pane.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/modal_driver.h"
#include "tests/app/settings/pane_fixture.h"
#include "tests/app/stats/stats_rig.h"
#include "tests/app/unprivileged_files.h"

#include "app/settings/controls/card_preview.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/elided_label.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Clicks are left, right and other together; scroll ticks are counted apart. So day(2, 1, 1, 5)
// stands for 4 clicks and 5 ticks.
DayStats day(std::int64_t left, std::int64_t right = 0, std::int64_t other = 0, std::int64_t scroll = 0,
             std::map<std::string, std::int64_t, std::less<>> apps = {}) {
    return DayStats{left, right, other, scroll, std::move(apps)};
}

// Today (the rig's 2026-12-15) and the two days before have clicks, 12-12 has none; the 13th and
// the 14th tie for the best day; one day of last year; six apps, one without a stored name.
StatsData preparedStats() {
    // The expected figures follow from these days: 4 + 6 + 6 + 1 = 17 clicks this year, and 5 more
    // from 2025 make 22 in all. The streak is 3, the 15th back to the 13th, because the 12th has
    // no entry.
    StatsData s;
    s.days["2026-12-15"] = day(2, 1, 1, 5, {{"org.mozilla.firefox", 2}, {"code", 2}});
    s.days["2026-12-14"] = day(6, 0, 0, 0, {{"org.mozilla.firefox", 6}});
    s.days["2026-12-13"] = day(5, 1, 0, 0, {{"com.figma.Desktop", 6}});
    // Three apps tie at 1 click. The list has room for five rows and three are taken by Firefox,
    // Figma and "code", so a.app and b.app are shown and c.app is cut off.
    s.days["2026-12-10"] = day(1, 0, 0, 0, {{"c.app", 1}, {"b.app", 1}, {"a.app", 1}});
    // The last day before this year: its clicks count for all time but not for this year. Its 1000
    // ticks and today's 5 make 1005, shown as "1k".
    s.days["2025-12-31"] = day(5, 0, 0, 1000);
    // "code" has no entry here, so its row falls back to the id. The line break in Figma's name
    // has to come out as a space.
    s.appNames = {{"org.mozilla.firefox", "Firefox"}, {"com.figma.Desktop", "Figma\nDesign"},
                  {"a.app", "Alpha"}, {"b.app", "Beta"}, {"c.app", "Gamma"}};
    // A minute and a half, shown as "2 min": the figure is rounded, not cut down to 1.
    s.recordingSeconds = 90;
    s.recordingsCount = 3;
    return s;
}

// Holds one pane at a time over the rig's store, clock and clipboard. The pane is null until
// open() has run, so a test must call that before it uses a helper that reads or clicks the pane.
class StatsPaneTest : public PaneTest {
protected:
    // These two pointers stay valid for the whole test. The one to the store is set in open(),
    // because the rig makes a new store there.
    void SetUp() override {
        PaneTest::SetUp();
        context.clipboard = &rig.clipboard;
        context.clock = &rig.clock;
    }
    // Drops the pane while the rig and the context it was built with still exist.
    void TearDown() override { pane.reset(); }

    StatsPane& open(const StatsData& prepared, int refreshIntervalMs = StatsPane::kRefreshIntervalMs) {
        // The old pane has to go first: rig.open() destroys the store that pane was given. This
        // order is what lets a test call open() again in a loop.
        pane.reset();
        context.stats = &rig.open(prepared);
        // The fixed locale keeps texts such as "Dec 15, 2026" independent of the machine's
        // settings.
        pane = std::make_unique<StatsPane>(
            context, StatsPane::Options{QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("tocka.app"),
                                        refreshIntervalMs});
        pane->resize(520, 1400);
        return *pane;
    }

    // Finds a tile by its title. A title that no tile has fails the test without stopping it, and
    // value() and detail() then give a null string and do not touch the missing tile.
    StatTile* tile(const QString& title) const {
        for (StatTile* t : pane->findChildren<StatTile*>())
            if (t->title() == title) return t;
        ADD_FAILURE() << "no tile " << title.toStdString();
        return nullptr;
    }
    QString value(const QString& title) const { return tile(title) ? tile(title)->value() : QString(); }
    QString detail(const QString& title) const { return tile(title) ? tile(title)->detail() : QString(); }

    // The heights come in the order in which findChildren() gives the columns. The tests rely on
    // that being the oldest day first.
    std::vector<double> bars() const {
        std::vector<double> heights;
        for (DayColumn* column : pane->findChildren<DayColumn*>()) heights.push_back(column->day().barHeight);
        return heights;
    }
    // The app rows as "name | clicks", top to bottom.
    std::vector<std::string> appRows() const {
        std::vector<std::string> rows;
        // The name is read with fullText(), since the visible text may be shortened to fit.
        for (ElidedLabel* name : pane->findChildren<ElidedLabel*>()) {
            // A row is whatever shares the name's parent widget, and the count is the other label
            // in it. If two rows shared one parent, the last label there would be taken for both.
            const auto labels = name->parentWidget()->findChildren<QLabel*>();
            QString clicks;
            for (QLabel* label : labels)
                if (label != name) clicks = label->text();
            rows.push_back((name->fullText() + " | " + clicks).toStdString());
        }
        return rows;
    }
    QPushButton* button(const QString& name) const { return PaneTest::named<QPushButton>(pane.get(), name); }
    void choose(const QString& picker, const QString& choice) const {
        // The picker is found by its accessible name and the segment by its text, then clicked as
        // a user would, so that the pane's own handlers run. Reaching the end means the choice was
        // not found, which fails the test.
        for (ChoicePicker* p : pane->findChildren<ChoicePicker*>()) {
            if (p->accessibleName() != picker) continue;
            for (QPushButton* segment : p->segments())
                if (segment->text() == choice) return segment->click();
        }
        ADD_FAILURE() << "no choice " << choice.toStdString() << " in " << picker.toStdString();
    }
    // Every entry of the folder, temp files included.
    static std::set<std::string> entries(const fs::path& folder) {
        std::set<std::string> names;
        // With the error code, a folder that cannot be opened gives an empty set and no exception.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
        return names;
    }

    StatsRig rig;
    std::unique_ptr<StatsPane> pane;
};

TEST_F(StatsPaneTest, ShowsTheFiguresOfItsCopyOfTheStatistics) {
    // A day without clicks still gets a bar, 2 high.
    const std::vector<double> stubs(14, 2.0);
    // Index 0 is December 2 and index 13 is today. The bars scale to the largest day, 6 clicks at
    // a height of 90, so 1 click gives 90 / 6 = 15 and 4 clicks give 60.
    std::vector<double> prepared(14, 2.0);
    prepared[8] = 15;  // 12-10: 1 of 6
    prepared[11] = 90; // 12-13: 6, the largest
    prepared[12] = 90; // 12-14: 6
    prepared[13] = 60; // today: 4
    struct Case {
        const char* name;
        StatsData stats;
        std::map<QString, QString> values;
        QString bestDayDetail;
        std::vector<double> bars;
        std::vector<std::string> apps;
    } cases[] = {
        {"empty",
         {},
         {{"Today", "0"}, {"Streak", "0 d"}, {"This year", "0"}, {"All time", "0"}, {"Best day", "\u2013"},
          {"Scroll ticks", "0"}, {"Recordings", "0"}, {"Recorded", "0 min"}},
         "",
         stubs,
         {}},
        {"prepared",
         preparedStats(),
         {{"Today", "4"}, {"Streak", "3 d"}, {"This year", "17"}, {"All time", "22"}, {"Best day", "6"},
          {"Scroll ticks", "1k"}, {"Recordings", "3"}, {"Recorded", "2 min"}},
         "2026-12-13",
         prepared,
         // Ties by bundle id; "code" has no stored name; at most five; names on one line.
         {"Firefox | 8", "Figma Design | 6", "code | 2", "Alpha | 1", "Beta | 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store and a new pane for each case, so nothing carries over from the one before.
        open(c.stats);
        for (const auto& [title, expected] : c.values) EXPECT_EQ(value(title), expected) << title.toStdString();
        // The 13th and the 14th both have 6 clicks; the earlier day is the one named.
        EXPECT_EQ(detail("Best day"), c.bestDayDetail);
        EXPECT_THAT(bars(), ElementsAreArray(c.bars));
        EXPECT_THAT(appRows(), ElementsAreArray(c.apps));
        // The note that there are no apps must be there exactly when the list has no rows.
        bool emptyNote = false;
        for (QLabel* label : pane->findChildren<QLabel*>())
            emptyNote = emptyNote || label->text() == StatsPane::emptyAppsText();
        EXPECT_EQ(emptyNote, c.apps.empty());

        // Laid out, the tiles of a row stand equally tall, the one with a detail line too.
        pane->show();
        // Places the tiles now. Without it the geometries could be read before Qt has worked them
        // out.
        pane->layout()->activate();
        for (const auto& row : {std::array{"Today", "Streak", "This year", "All time"},
                                std::array{"Best day", "Scroll ticks", "Recordings", "Recorded"}}) {
            // The first tile of a row is the measure for the others. In the second row that is
            // "Best day", the one with a detail line in the prepared case.
            const QRect first = tile(row[0])->geometry();
            for (const char* title : row) {
                EXPECT_EQ(tile(title)->geometry().height(), first.height()) << title;
                EXPECT_EQ(tile(title)->geometry().top(), first.top()) << title;
            }
        }
        pane->hide();
    }

    // Each column: the day number, a tip with its clicks and its date as its name.
    const QList<DayColumn*> columns = pane->findChildren<DayColumn*>();
    // The pane is still the one opened by the loop's last case, so the columns show
    // preparedStats(). The test stops here on a wrong count, because at(8) below needs a list that
    // long.
    ASSERT_EQ(columns.size(), 14);
    EXPECT_EQ(columns.first()->day().dayNumber, "2");
    EXPECT_EQ(columns.last()->day().dayNumber, "15");
    EXPECT_EQ(columns.last()->toolTip(), "4 clicks");
    EXPECT_EQ(columns.last()->accessibleName(), "Dec 15, 2026: 4 clicks");
    EXPECT_EQ(columns.first()->accessibleName(), "Dec 2, 2026: 0 clicks");
    // Index 8 is December 10, the day with a single click, which takes the singular.
    EXPECT_EQ(columns.at(8)->toolTip(), "1 click");
    EXPECT_EQ(columns.at(8)->accessibleName(), "Dec 10, 2026: 1 click");
}

TEST_F(StatsPaneTest, EveryControlAndFigureHasAnAccessibleName) {
    open(preparedStats());
    for (QWidget* widget : pane->findChildren<QWidget*>()) {
        // Containers and other helper widgets are passed over; only these kinds need a name of
        // their own.
        const bool named = qobject_cast<QAbstractButton*>(widget) || qobject_cast<StatTile*>(widget) ||
                           qobject_cast<DayColumn*>(widget) || qobject_cast<CardPreview*>(widget) ||
                           qobject_cast<ChoicePicker*>(widget);
        if (named) EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
    }
    // Labels are plain text, and what assistive tools read.
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(seen, nullptr);
        if (!label->text().isEmpty()) EXPECT_FALSE(seen->text(QAccessible::Name).isEmpty()) << label->text().toStdString();
    }
}

TEST_F(StatsPaneTest, ATickCopiesOnlyWhatChangedAndFollowsTheDay) {
    StatsPane& page = open(preparedStats());
    // Opening the pane may already have taken copies, so later counts are compared with this one.
    // The pane is not shown and its timer does not run, which leaves the refresh() calls below as
    // the cause of any new copy.
    const int copies = page.copiesTaken();
    for (int i = 0; i < 3; ++i) page.refresh();
    EXPECT_EQ(page.copiesTaken(), copies) << "nothing changed: no copy";
    EXPECT_EQ(value("Today"), "4");

    // Recorded directly in the store, behind the pane's back. The store's revision moves, and the
    // next refresh() takes exactly one copy.
    rig.store->recordClick(MouseButton::left, StatsData::FrontApp{"org.mozilla.firefox", "Firefox"});
    page.refresh();
    EXPECT_EQ(page.copiesTaken(), copies + 1);
    EXPECT_EQ(value("Today"), "5");
    EXPECT_EQ(page.stats(), rig.store->data());

    // After midnight without a click: today is empty, the streak goes on from yesterday; the
    // store did not change, so no copy.
    rig.clock.setNow(StatsRig::at(2026, 12, 16, 0, 0) + 1);
    page.refresh();
    EXPECT_EQ(page.copiesTaken(), copies + 1);
    // Worked out again from the copy already held, with the 16th as today.
    EXPECT_EQ(value("Today"), "0");
    // The 13th, 14th and 15th still count, as an empty today does not end the streak.
    EXPECT_EQ(value("Streak"), "3 d");
    EXPECT_EQ(pane->findChildren<DayColumn*>().last()->day().dayNumber, "16");
}

TEST_F(StatsPaneTest, WhileShownTheFiguresFollowNewClicksWithinATick) {
    // The short interval brings several ticks within the waiting time. Refreshing follows
    // visibility: off before show(), on while shown and off again after hide().
    StatsPane& page = open(preparedStats(), 200);
    EXPECT_FALSE(page.refreshing());
    page.show();
    EXPECT_TRUE(page.refreshing());
    for (int i = 0; i < 3; ++i) rig.store->recordClick(MouseButton::right, std::nullopt);
    // The 4 clicks of today and 3 new ones make 7. Waiting here runs the event loop, without which
    // the timer could not fire; the ten seconds are only the limit.
    EXPECT_TRUE(processEventsUntil([&] { return value("Today") == "7"; }, 10'000)) << value("Today").toStdString();
    EXPECT_EQ(value("All time"), "25");
    page.hide();
    EXPECT_FALSE(page.refreshing());
}

TEST_F(StatsPaneTest, CopyPutsOnlyAPngOfTheCardsSizeOnTheClipboard) {
    // The previews keep the canvas's proportions at a height of 270: 1600 x 900 scaled by 0.3 is
    // 480 x 270, and 1080 x 1350 scaled by 0.2 is 216 x 270.
    struct Case {
        const char* shape;
        QSize canvas;
        QSize preview;
    } cases[] = {{"Landscape", {1600, 900}, {480, 270}}, {"Portrait", {1080, 1350}, {216, 270}}};
    StatsPane& page = open(preparedStats());
    EXPECT_EQ(page.shape(), StatsCardShape::portrait);
    EXPECT_EQ(page.range(), StatsCardRange::week);
    // Puts other formats on the clipboard first. clipboardImage() fails unless the PNG is the only
    // format, so text left over from here would be noticed.
    rig.clipboard.copyFromElsewhere({{"text/plain", "earlier"}, {"text/html", "<b>earlier</b>"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        // The pane starts with Portrait, so taking Landscape first makes both choices real
        // changes.
        choose("Shape", c.shape);
        EXPECT_EQ(page.preview()->size(), c.preview);
        button(StatsPane::copyTitle())->click();
        const QImage image = rig.clipboardImage();
        EXPECT_EQ(image.size(), c.canvas);
        EXPECT_EQ(page.shareMessage(), "Copied to the clipboard.");
    }

    // A clipboard that cannot be taken: said so, instead of the earlier success.
    rig.clipboard.setRefusesWrites(true);
    button(StatsPane::copyTitle())->click();
    EXPECT_THAT(page.shareMessage().toStdString(), StartsWith("Could not copy the image"));
}

// How many pixels of two images of one size differ.
int differingPixels(const QImage& a, const QImage& b) {
    // One common format, so that the comparison is of colours and not of how each image stores
    // them.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    // Images of different sizes count as different in every pixel of the first.
    if (left.size() != right.size()) return left.width() * left.height();
    int differ = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) differ += left.pixel(x, y) != right.pixel(x, y);
    return differ;
}

TEST_F(StatsPaneTest, TheRangePickerChangesTheCardsNumber) {
    // One click today, 1,000 of them long ago: the week card says 1, the all-time card 1,001.
    StatsData stats;
    stats.days["2026-12-15"] = day(1);
    stats.days["2020-01-01"] = day(1000);
    StatsPane& page = open(stats);
    EXPECT_EQ(page.range(), StatsCardRange::week);
    choose("Range", "All time");
    EXPECT_EQ(page.range(), StatsCardRange::allTime);
    button(StatsPane::copyTitle())->click();
    const QImage copied = rig.clipboardImage();

    // The copy is the card of the pane's choices (glyphs may be rasterised a little apart).
    const CardLocale where{StatsRig::kUTC, QLocale(QLocale::English, QLocale::UnitedStates)};
    // Made from what the pane has: its copy of the statistics, the clock's time, the Portrait
    // shape it starts with and the site text given in open().
    StatsCardView card{page.stats(), StatsCardRange::allTime, StatsCardShape::portrait, rig.clock.now(), "tocka.app"};
    EXPECT_EQ(card.texts(where).number, "1,001");
    const int fromAllTime = differingPixels(copied, card.render(where));
    card.range = StatsCardRange::week;
    const int fromWeek = differingPixels(copied, card.render(where));
    // The right card must be more than ten times closer than the wrong one: with 50 stray pixels,
    // the week card has to differ in over 500. The comparison is strict, so it also fails when
    // both counts are 0.
    EXPECT_LT(fromAllTime * 10, fromWeek) << fromAllTime << " " << fromWeek;
}

TEST_F(StatsPaneTest, SaveWritesThePngWhereTheUserTypedIt) {
    StatsPane& page = open(preparedStats());
    // The suffix is added only where it is missing, and its case does not matter: "plain" becomes
    // plain.png, while loud.PNG stays as typed.
    struct Case {
        const char* typed;
        const char* written;
    } cases[] = {{"card.png", "card.png"}, {"plain", "plain.png"}, {"loud.PNG", "loud.PNG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The click is passed in as a function because the dialog is modal: the answer has to be
        // arranged before the click opens it.
        const SaveDialogSeen seen = answerSaveDialog([&] { button(StatsPane::saveTitle())->click(); },
                                                     QString::fromStdString((rig.pictures / c.typed).string()));
        EXPECT_TRUE(seen.opened);
        EXPECT_FALSE(seen.native);
        // The rig points XDG_PICTURES_DIR at this folder, so the real Pictures folder is not
        // involved.
        EXPECT_EQ(seen.folder.toStdString(), rig.pictures.string());
        EXPECT_EQ(seen.proposedName, "tocka stats.png");
        EXPECT_THAT(seen.nameFilters.join(";").toStdString(), HasSubstr("*.png"));
        // Naming the format makes Qt read the content as PNG whatever the suffix. A failed read
        // gives a null image, and the size check then fails.
        const QImage written(QString::fromStdString((rig.pictures / c.written).string()), "PNG");
        EXPECT_EQ(written.size(), QSize(1080, 1350));
        EXPECT_EQ(page.shareMessage(), "Saved.");
    }
    // The whole folder is compared, so a temporary file left by a save would be found.
    EXPECT_EQ(entries(rig.pictures), (std::set<std::string>{"card.png", "plain.png", "loud.PNG"}));
}

TEST_F(StatsPaneTest, AFailedSaveSaysWhyAndLeavesNothingBehind) {
    const fs::path readOnly = rig.pictures / "locked";
    const fs::path target = rig.pictures / "target.png";
    fs::create_directories(readOnly);
    // Read and search permission only: entries() can still list the folder, but an ordinary user
    // cannot create a file in it.
    fs::permissions(readOnly, fs::perms(0555));
    { std::ofstream(target) << "the user's own file"; }
    // The link leads to a file with known text, which is read again at the end to show whether a
    // save went through the link.
    fs::create_symlink(target, rig.pictures / "link.png");
    struct Case {
        const char* name;
        fs::path typed;
        const char* reason;
    } cases[] = {
        {"read-only folder", readOnly / "card.png", "cannot create a temporary file (Permission denied)"},
        {"missing folder", rig.pictures / "gone" / "card.png", "cannot open its folder (No such file or directory)"},
        {"symbolic link", rig.pictures / "link.png", "the path is a symbolic link (Too many levels of symbolic links)"},
    };
    StatsPane& page = open(preparedStats());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts up a success message first, so that the check after the save proves the failure has
        // replaced it.
        button(StatsPane::copyTitle())->click();
        ASSERT_EQ(page.shareMessage(), "Copied to the clipboard.");
        const std::set<std::string> before = entries(rig.pictures);
        {
            // Root is not held back by permission bits, so the read-only case needs an ordinary
            // user's rights. The braces end that before the checks.
            UnprivilegedFiles asAUser;
            answerSaveDialog([&] { button(StatsPane::saveTitle())->click(); }, QString::fromStdString(c.typed.string()));
        }
        EXPECT_EQ(page.shareMessage().toStdString(), std::string("Could not save the image: ") + c.reason + ".");
        EXPECT_EQ(entries(rig.pictures), before);
        EXPECT_TRUE(entries(readOnly).empty());
    }
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
}

TEST_F(StatsPaneTest, CancellingTheSaveDialogChangesNothing) {
    StatsPane& page = open(preparedStats());
    // Leaves a message that must still stand after the cancelled dialog.
    button(StatsPane::copyTitle())->click();
    const std::set<std::string> before = entries(rig.pictures);
    const SaveDialogSeen seen = answerSaveDialog([&] { button(StatsPane::saveTitle())->click(); }, std::nullopt);
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(page.shareMessage(), "Copied to the clipboard.");
    EXPECT_EQ(entries(rig.pictures), before);
}

TEST_F(StatsPaneTest, EraseAsksFirstThenShowsZerosAtOnceAndSavesTheEmptyStatistics) {
    StatsPane& page = open(preparedStats());
    QPushButton* reset = button(StatsPane::resetTitle());
    ASSERT_NE(reset, nullptr);

    // The question stands in the box, under a short title the window manager does not cut.
    const MessageBoxSeen asked = answerMessageBox([&] { reset->click(); }, "Cancel");
    EXPECT_EQ(asked.title, "Erase Stats");
    EXPECT_EQ(asked.text, "Erase every click count on this computer?");
    EXPECT_EQ(asked.informative, "This cannot be undone.");
    // After "Cancel" both the figures shown and the store itself must be as before.
    EXPECT_EQ(value("All time"), "22");
    EXPECT_EQ(rig.store->data(), preparedStats());

    answerMessageBox([&] { reset->click(); }, "Erase stats");
    // There is no refresh() in between: erasing has to bring the pane and its copy up to date by
    // itself.
    EXPECT_EQ(value("All time"), "0");
    EXPECT_EQ(value("Today"), "0");
    EXPECT_EQ(value("Best day"), "\u2013");
    EXPECT_EQ(value("Recordings"), "0");
    EXPECT_EQ(page.stats(), StatsData{});
    EXPECT_THAT(appRows(), ElementsAre());
    // The write may finish after the click returns, so the file is polled, and one that cannot be
    // parsed yet means waiting on. The rig's save interval is an hour, so an empty file within ten
    // seconds comes from the erase.
    EXPECT_TRUE(processEventsUntil([&] {
        const std::optional<StatsData> saved = rig.onDisk();
        return saved && saved->days.empty() && saved->recordingsCount == 0;
    }, 10'000));
}

} // namespace
} // namespace tocka
