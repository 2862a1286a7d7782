/*
 * Checks the settings controls one by one: sliders, toggles, choice pickers, the hot key recorder,
 * the tools overview and the permission row. Controls that edit preferences are bound to a field
 * of the fixture's store, and the tests change either side and look at the other. An edit from
 * outside has to show in the control without being written back, while a user's move has to reach
 * the store. The remaining controls get their state and actions as callbacks, and some tests paint
 * a widget into an image to measure where its text landed.
 */
#include <cmath>

#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/toggle.h"
#include "app/settings/controls/tools_overview.h"
#include "app/tools/tocka_tool.h"
#include "core/settings/value_texts.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

using ControlsTest = PaneTest;

auto speed() {
    // The return type is spelled out because a lambda would otherwise return a copy of the number,
    // and the binding needs a reference to write through.
    return [](Prefs& p) -> double& { return p.ripple.speed; };
}

TEST_F(ControlsTest, ARefreshFromTheBindingNeverWritesBack) {
    SliderRow volume("Press", bindPrefs(*store, &Prefs::pressVolume), 0, 1, std::nullopt, percentText);
    Toggle enabled("tocka is on", bindPrefs(*store, &Prefs::enabled));
    ChoicePicker style("Style", ChoicePicker::Style::popUp);
    bindChoices<std::string>(&style, {{"Match", "match"}, {"Silent", "silent"}}, bindPrefs(*store, &Prefs::scrollStyle));

    // Changes all three fields behind the controls' backs; edit returns the preferences as they
    // should still be after the controls have refreshed.
    const Prefs elsewhere = edit([](Prefs& p) {
        p.pressVolume = 0.25;
        p.enabled = false;
        p.scrollStyle = "silent";
    });
    EXPECT_EQ(volume.valueText(), "25%");
    EXPECT_EQ(volume.slider()->value(), 25);
    EXPECT_FALSE(enabled.isChecked());
    EXPECT_EQ(style.selectedIndex(), 1);
    EXPECT_TRUE(changes.empty());
    // Compares the whole preferences, so a control that wrote back a rounded value would be
    // noticed too.
    EXPECT_EQ(store->prefs(), elsewhere);

    // The user's own moves write, once each.
    volume.slider()->setValue(volume.slider()->maximum());
    EXPECT_EQ(store->prefs().pressVolume, 1.0);
    EXPECT_EQ(volume.valueText(), "100%");
    enabled.click();
    EXPECT_TRUE(store->prefs().enabled);
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ControlsTest, SteppedSlidersStoreTheDecimalTheUserReads) {
    SliderRow row("Speed", bindPrefs(*store, speed()), 0.15, 1.2, 0.05,
                  [](double v) { return ValueTexts::fixedText(v, 2, " s"); });
    // Positions count steps from the lower end: (1.2 - 0.15) / 0.05 = 21, and the default sits at
    // (0.45 - 0.15) / 0.05 = 6.
    EXPECT_EQ(row.slider()->maximum(), 21);
    EXPECT_EQ(row.slider()->value(), 6); // the default 0.45
    // Moves away first, because a slider set to the position it already has emits no change and
    // nothing would be stored.
    row.slider()->setValue(7);
    EXPECT_EQ(store->prefs().ripple.speed, 0.5);
    row.slider()->setValue(6);
    EXPECT_EQ(store->prefs().ripple.speed, 0.45); // exactly, so the preset matches again
    EXPECT_EQ(matching(store->prefs().ripple), RipplePreset::standard);
    EXPECT_EQ(row.valueText(), "0.45 s");
}

// A continuous slider moves by what its percent text shows: every percent of its range is one
// position, stored as that short decimal (0.85, not 0.8497), so each value the text names, a
// preset's among them, can be reached and matched.
TEST_F(ControlsTest, ContinuousSlidersStoreEveryPercentTheirTextShows) {
    struct Case {
        double lower;
        double upper;
    };
    // The first pass ends with 0 stored, which lies below the second range, so the second row is
    // built on an out-of-range value.
    for (const Case c : {Case{0, 1}, Case{0.1, 1}}) {
        SCOPED_TRACE(c.lower);
        SliderRow row("Press", bindPrefs(*store, &Prefs::pressVolume), c.lower, c.upper, std::nullopt, percentText);
        // Rounded rather than cut off, because a product such as 0.1 * 100 may in general land
        // just below the whole number.
        const int first = int(std::lround(c.lower * 100));
        EXPECT_EQ(row.slider()->maximum(), 100 - first);
        for (int position = row.slider()->maximum(); position >= 0; --position) {
            row.slider()->setValue(position);
            const int percent = first + position;
            ASSERT_EQ(row.valueText(), QString::number(percent) + "%");
            // Dividing a whole number by 100 gives the double nearest to the decimal, the same one
            // the literal 0.85 has, so exact comparison is right here.
            ASSERT_EQ(store->prefs().pressVolume, percent / 100.0) << percent << "%";
        }
    }
    // A stored value between two positions shows its own text until the user moves.
    edit([](Prefs& p) { p.pressVolume = 0.8537; });
    SliderRow row("Press", bindPrefs(*store, &Prefs::pressVolume), 0.1, 1, std::nullopt, percentText);
    EXPECT_EQ(row.valueText(), "85%");
    // Position 75 on a range that starts at 10% stands for 85%, while the store keeps 0.8537.
    EXPECT_EQ(row.slider()->value(), 75);
    EXPECT_EQ(store->prefs().pressVolume, 0.8537);
}

TEST_F(ControlsTest, OutOfRangeStoredValuesShowAtTheEndUntilTheUserMoves) {
    edit([](Prefs& p) {
        p.pressVolume = 7;
        p.scrollStyle = "no-such-style";
    });
    SliderRow volume("Press", bindPrefs(*store, &Prefs::pressVolume), 0, 1, std::nullopt, percentText);
    ChoicePicker style("Style", ChoicePicker::Style::segmented);
    bindChoices<std::string>(&style, {{"Match", "match"}, {"Silent", "silent"}}, bindPrefs(*store, &Prefs::scrollStyle));
    // Only the handle is held to the range; the text still reports the stored 7 as 700%.
    EXPECT_EQ(volume.slider()->value(), volume.slider()->maximum());
    EXPECT_EQ(volume.valueText(), "700%");
    // An unknown stored value selects nothing, rather than falling back to the first choice and
    // hiding what is stored.
    EXPECT_EQ(style.selectedIndex(), -1);
    for (QPushButton* segment : style.segments()) EXPECT_FALSE(segment->isChecked());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(store->prefs().pressVolume, 7);

    style.segments()[1]->click();
    EXPECT_EQ(store->prefs().scrollStyle, "silent");
    EXPECT_EQ(style.selectedIndex(), 1);
}

TEST_F(ControlsTest, HotKeyRecorderTakesOnlyCombinationsWithCtrlAltOrSuper) {
    // X key codes: K = 45, Escape = 9, Shift_L = 50; X state bits: Shift 1, Ctrl 4, Alt 8.
    HotKeyRecorder recorder(bindPrefs(*store, &Prefs::hotKey), "Turn tocka on or off");
    EXPECT_EQ(recorder.button()->text(), "Record hotkey");
    EXPECT_TRUE(recorder.clearButton()->isHidden());

    recorder.button()->click();
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.button()->text(), "Press keys…");
    EXPECT_TRUE(recorder.handleKey(45, 0));  // a plain letter: swallowed, still recording
    EXPECT_TRUE(recorder.handleKey(45, 1));  // Shift alone is not enough
    EXPECT_TRUE(recorder.handleKey(50, 4));  // a modifier alone never makes a hot key
    EXPECT_FALSE(store->prefs().hotKey.has_value());
    // The return value tells whether the key was swallowed with recording still going on; false
    // means that recording has ended.
    EXPECT_FALSE(recorder.handleKey(45, 4 | 8));
    EXPECT_FALSE(recorder.recording());
    // The stored spec does not use X numbering: key code 45 becomes 40 and the state 4 | 8 becomes
    // 6144.
    EXPECT_EQ(store->prefs().hotKey, (HotKeySpec{40, 6144, "Ctrl+Alt+K"}));
    EXPECT_EQ(recorder.button()->text(), "Ctrl+Alt+K");
    EXPECT_FALSE(recorder.clearButton()->isHidden());

    // Escape ends recording without a change, whatever is held.
    recorder.startRecording();
    // Returns false like an accepted combination does, so a caller cannot take false to mean that
    // a hot key was stored.
    EXPECT_FALSE(recorder.handleKey(9, 4 | 64));
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(store->prefs().hotKey->display, "Ctrl+Alt+K");

    // Clearing while recording removes the key and goes on recording.
    recorder.startRecording();
    recorder.clearButton()->click();
    EXPECT_FALSE(store->prefs().hotKey.has_value());
    EXPECT_TRUE(recorder.recording());
    // The same button that starts a recording stops it, here without storing a key.
    recorder.button()->click();
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.button()->text(), "Record hotkey");
}

TEST_F(ControlsTest, HotKeyRecorderShowsTheRefusalItIsHanded) {
    std::optional<QString> refusal = QStringLiteral("Ctrl+Alt+T is already used by another program.");
    // The recorder is given a function, not a text. It captures refusal by reference, so the reset
    // below takes effect once refresh() asks again.
    HotKeyRecorder recorder(bindPrefs(*store, &Prefs::hotKey), "Turn tocka on or off", [&] { return refusal; });
    EXPECT_FALSE(recorder.refusalText()->isHidden());
    EXPECT_EQ(recorder.refusalText()->text(), *refusal);
    // Assistive tools read what a sighted user reads, beside the line's name.
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(recorder.refusalText());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(QAccessible::Name), "Turn tocka on or off problem");
    EXPECT_EQ(line->text(QAccessible::Description), *refusal);
    refusal.reset();
    recorder.refresh();
    EXPECT_TRUE(recorder.refusalText()->isHidden());
    // The description is emptied along with hiding the line, so assistive tools do not go on
    // reading an old problem.
    EXPECT_EQ(line->text(QAccessible::Description), "");
}

// The smallest tool the overview can list: it starts nothing and has no settings pane or menu
// items. Without a summary it shows its id, which keeps its row to one short summary line.
class CategoryTool final : public TockaTool {
public:
    CategoryTool(const std::string& id, ToolCategory category, std::string summary = {})
        : TockaTool({id, id, "timer", summary.empty() ? id : std::move(summary), category}) {}
    void start() override {}
    QWidget* makeSettingsPane() override { return nullptr; }
    QList<QAction*> menuItems() override { return {}; }
};

// The vertical middle of the pixels in `columns` that differ from the background (the top-left
// pixel); -1 when there are none.
double inkMiddle(const QImage& image, int left, int right) {
    // Any difference from this pixel counts as ink, even a soft text edge, so the top-left corner
    // must be free of drawing.
    const QRgb background = image.pixel(0, 0);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, left); x <= std::min(right, image.width() - 1); ++x)
            if (image.pixel(x, y) != background) {
                // Rows are scanned downwards, so the first hit fixes the top and the last one the
                // bottom. Ink from row 4 to row 9 gives 6.5.
                if (top < 0) top = y;
                bottom = y;
            }
    return top < 0 ? -1 : (top + bottom) / 2.0;
}

TEST_F(ControlsTest, AToggleStretchedByItsRowKeepsItsTextBesideItsBox) {
    // A row of the quiet apps list is taller than a toggle: the toggle is stretched to it.
    for (int height : {0, 24, 40, 60}) {
        SCOPED_TRACE(height);
        Toggle mute("Mute sound", bindPrefs(*store, &Prefs::enabled));
        // Height 0 stands for the toggle's natural height, since it is never made smaller than its
        // size hint.
        mute.resize(mute.sizeHint().width(), std::max(height, mute.sizeHint().height()));
        const QImage image = mute.grab().toImage();
        const QRect box = mute.shownIndicator();
        // Two pixels in from each side keeps to the inside of the box; the text is measured from 8
        // pixels to its right, so the box is not counted as text.
        const double boxMiddle = inkMiddle(image, box.left() + 2, box.right() - 2);
        const double textMiddle = inkMiddle(image, box.right() + 8, image.width() - 1);
        // Without these checks, an image with no ink would give -1 twice, and the two middles
        // would seem to agree.
        ASSERT_GE(boxMiddle, 0);
        ASSERT_GE(textMiddle, 0);
        EXPECT_NEAR(textMiddle, boxMiddle, 2.0);
        EXPECT_NEAR(boxMiddle, mute.height() / 2.0, 2.0) << "the pair sits in the middle of the row";
    }
}

TEST(ToolsOverviewTest, OneCardPerCategoryWithToolsInRegistryOrder) {
    CategoryTool a("a", ToolCategory::ai), b("b", ToolCategory::capture), c("c", ToolCategory::ai);
    std::vector<std::string> chosen;
    ToolsOverview overview({&a, &b, &c}, [&](const std::string& id) { chosen.push_back(id); });
    QStringList cards;
    for (const Card* card : overview.findChildren<Card*>()) cards << card->titleLabel()->text();
    // Capture comes first although the first tool given is an AI one, so the order of the cards
    // does not follow the tools; within the AI card a still comes before c.
    EXPECT_EQ(cards, (QStringList{"Capture", "AI"}));
    QStringList rows;
    for (const ToolRow* row : overview.findChildren<ToolRow*>()) rows << QString::fromStdString(row->toolID());
    EXPECT_EQ(rows, (QStringList{"b", "a", "c"}));
    overview.findChildren<ToolRow*>()[2]->click();
    EXPECT_EQ(chosen, std::vector<std::string>{"c"});
}

// A long summary wraps under its title, every word of it painted: the row grows with its lines
// instead of cutting the text at the edge with "…".
TEST(ToolsOverviewTest, ALongSummaryWrapsOntoAsManyLinesAsItNeeds) {
    const std::string summary =
        "Pins a small window above the others with a stopwatch, a countdown and a list of the laps you took today.";
    CategoryTool shortOne("short", ToolCategory::ai), longOne("long", ToolCategory::ai, summary);
    ToolsOverview overview({&shortOne, &longOne}, {});
    overview.resize(360, 600);
    overview.show();
    // Lays the rows out now, so that their heights can be read without running the event loop.
    overview.layout()->activate();
    const QList<ToolRow*> rows = overview.findChildren<ToolRow*>();
    ASSERT_EQ(rows.size(), 2);
    const int lineHeight = QFontMetrics(calloutFont(rows[1]->font())).height();
    // The short row already has one summary line, so two more line heights mean that the long
    // summary got at least three.
    EXPECT_GE(rows[1]->height() - rows[0]->height(), 2 * lineHeight) << "the summary was not given its lines";
    EXPECT_EQ(rows[1]->height(), rows[1]->heightForWidth(rows[1]->width()));

    // Ink reaches down to the last of those lines.
    const QImage image = rows[1]->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, 0);
    int lowestInk = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) - qGray(background) > 40 || qGray(background) - qGray(image.pixel(x, y)) > 40)
                lowestInk = y;
    EXPECT_GT(lowestInk, rows[0]->height() + lineHeight) << "no text below the first summary line";
}

TEST(PermissionRowTest, FollowsEachCheckBothWaysAndOffersAllowOnlyWithARequest) {
    Availability now = Availability::no(QStringLiteral("No microphone was found."));
    int requests = 0;
    // Both callbacks capture by reference: a new value in now is seen at the next check(), and the
    // request only counts, granting nothing by itself.
    PermissionRow row("Microphone", "Needed to record your voice.", [&] { return now; }, [&] { ++requests; });
    EXPECT_FALSE(row.isGranted());
    QPushButton* allow = row.findChild<QPushButton*>();
    ASSERT_NE(allow, nullptr);
    allow->click();
    EXPECT_EQ(requests, 1);
    now = Availability::yes();
    row.check();
    EXPECT_TRUE(row.isGranted());
    // The button is hidden, not deleted, so the pointer found earlier stays usable.
    EXPECT_TRUE(allow->isHidden());
    now = Availability::no(QStringLiteral("gone"));
    row.check();
    EXPECT_FALSE(row.isGranted());

    PermissionRow noRequest("XTest", "Needed to type.", [] { return Availability::no(QStringLiteral("No XTest.")); });
    // findChild finds hidden children too, so null means that no button was made at all.
    EXPECT_EQ(noRequest.findChild<QPushButton*>(), nullptr);
}

} // namespace
} // namespace tocka
