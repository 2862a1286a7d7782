/*
 * Drives the ripple settings pane through its own widgets and checks both what lands in the stored
 * preferences and what the click overlay draws. A test opens the pane on edited preferences, moves
 * a control, then compares the store, the recorded changes and the overlay's pixels. The overlay
 * runs on fake screens and a clock moved by hand, so a ripple starts from a click in the pane but
 * ages only when the test advances that clock and then the overlay. The echo of a test ripple is
 * different: it comes through the event loop in real time.
 */
#include "app/settings/ripple_pane.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/click/ripple_overlay.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/slider_row.h"
#include "core/settings/value_texts.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"
#include "tests/app/qt_test_printers.h"
#include "tests/app/settings/pane_fixture.h"
#include "tests/app/window_pixels.h"

namespace tocka {
namespace {

// A press and release of the left button in the middle of `widget`, as the user clicks it.
void mouseClick(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    // The last button argument is the state after the event: the left button is down after the
    // press, and none is down after the release.
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Presses Right (or Left) on the slider of `row`, as a user with the keyboard does, until its
// value text reads `text`; false when the slider reaches its end first.
bool arrowUntil(SliderRow* row, const QString& text, bool up) {
    QSlider* slider = row->slider();
    while (row->valueText() != text) {
        // At the end of the range a key press leaves the value as it was; without this check a
        // text that never appears would keep the loop running forever.
        const int before = slider->value();
        QKeyEvent press(QEvent::KeyPress, up ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(slider, &press);
        if (slider->value() == before) return false;
    }
    return true;
}

// Leeway per colour channel when counting a ripple's pixels.
constexpr int kColourTolerance = 6;

// The overlay is started and put into the context in the constructor, so it is there before a test
// body calls open() to build the pane.
struct RipplePaneTest : PaneTestOf<RipplePane> {
    RipplePaneTest() {
        overlay.start();
        context.ripple = &overlay;
        context.screens = &screens;
    }

    // Matches the accessible name of the slider inside the row, not one of the row itself. Null
    // when no slider has that name, which callers assert on before using it.
    SliderRow* sliderRow(const QString& label) const {
        for (SliderRow* row : pane->findChildren<SliderRow*>())
            if (row->slider()->accessibleName() == label) return row;
        return nullptr;
    }
    ChoicePicker* presets() const { return named<ChoicePicker>("Preset"); }
    // A negative index means that nothing is selected and gives an empty string, so the list of
    // choices is never indexed with it.
    QString selectedPreset() const {
        ChoicePicker* picker = presets();
        return picker->selectedIndex() < 0 ? QString() : picker->choices()[picker->selectedIndex()];
    }
    // A missing title is recorded as a failure here, so the test output names the segment that was
    // looked for.
    QPushButton* segment(const QString& title) const {
        for (QPushButton* button : presets()->segments())
            if (button->accessibleName() == title) return button;
        ADD_FAILURE() << "no segment " << title.toStdString();
        return nullptr;
    }
    RippleSettings ripple() const { return store->prefs().ripple; }
    QWidget* window() const { return overlay.windowForScreen("fake-0"); }

    // Members are built from top to bottom: the overlay is constructed from the screens and the
    // clock, so it has to stay below both. It is then also destroyed before them.
    FakeScreens screens;
    ManualClock clock{1000.0};
    RippleOverlay overlay{screens, clock, [] { return true; }};
};

TEST_F(RipplePaneTest, PresetPickerShowsCustomOnlyWhileNoPresetMatches) {
    open([](Prefs& p) { p.ripple.leftColor = "#000000"; }); // colours are not compared
    EXPECT_EQ(presets()->choices(), (QStringList{"Default", "Subtle", "Recording", "Playful"}));
    EXPECT_EQ(selectedPreset(), "Default");

    SliderRow* speed = sliderRow("Speed");
    ASSERT_NE(speed, nullptr);
    // Three steps of 0.05 s take the default 0.45 s to 0.60 s.
    speed->slider()->setValue(speed->slider()->value() + 3); // 0.6 s: off every preset
    EXPECT_EQ(ripple().speed, 0.6);
    EXPECT_EQ(presets()->choices(), (QStringList{"Default", "Subtle", "Recording", "Playful", "Custom"}));
    EXPECT_EQ(selectedPreset(), "Custom");

    // Choosing "Custom" changes nothing.
    const std::size_t before = changes.size();
    mouseClick(segment("Custom"));
    EXPECT_EQ(changes.size(), before);
    EXPECT_EQ(selectedPreset(), "Custom");
    // Choosing a real preset shows a test ripple; "Custom" has no look of its own to show, so the
    // overlay stays empty.
    EXPECT_EQ(overlay.liveRipples(), 0);

    // Back to 0.45 s, stored as that exact decimal: the preset is found again and "Custom" goes.
    speed->slider()->setValue(speed->slider()->value() - 3);
    // Compared as exact doubles. A neighbour of 0.45 left over from step arithmetic would still
    // read "0.45 s" in the text but would fail here.
    EXPECT_EQ(ripple().speed, 0.45);
    EXPECT_EQ(speed->valueText(), "0.45 s");
    EXPECT_EQ(selectedPreset(), "Default");
    EXPECT_EQ(presets()->choices().size(), 4);
    EXPECT_EQ(ripple().leftColor, "#000000");
}

// Every preset's look can be set by hand, each slider moved with the arrow keys until its text
// reads the preset's value, and the picker then names the preset: the sliders store the values
// their texts show, not neighbours of them ("85%" beside "Custom").
TEST_F(RipplePaneTest, EveryPresetIsReachedByTheControlsAndShownByName) {
    for (RipplePreset preset : kRipplePresetAllCases) {
        // Start from a different preset than the one aimed for: playful when the target is
        // standard, standard for the others. Starting on the target itself would leave the
        // controls nothing to do.
        const RipplePreset start = preset == RipplePreset::standard ? RipplePreset::playful : RipplePreset::standard;
        open([&](Prefs& p) {
            p.ripple = settings(start);
            p.ripple.leftColor = "#000000";
        });
        const RippleSettings target = settings(preset);
        const QString name = QString::fromUtf8(title(preset).data(), qsizetype(title(preset).size()));
        SCOPED_TRACE(name.toStdString());

        ChoicePicker* style = named<ChoicePicker>("Style");
        ASSERT_NE(style, nullptr);
        for (QPushButton* button : style->segments())
            if (button->accessibleName().toStdString() == title(target.style)) button->click();
        // A click flips the check box, so it is clicked only when the stored value differs from
        // the target.
        if (ripple().releaseEcho != target.releaseEcho) named<QCheckBox>("Echo ripple on release")->click();

        // The pointer to member lets one loop read the same field from the target look and from
        // the stored settings.
        struct Slider {
            const char* label;
            double RippleSettings::*field;
            QString text;
        };
        // The expected texts come from the app's own formatters, so a speed of 0.45 is looked for
        // as "0.45 s", just as the row writes it.
        const std::vector<Slider> sliders{
            {"Size", &RippleSettings::size, QString::fromStdString(ValueTexts::wholePointsText(target.size))},
            {"Line weight", &RippleSettings::lineWeight,
             QString::fromStdString(ValueTexts::fixedText(target.lineWeight, 1, " px"))},
            {"Opacity", &RippleSettings::opacity, QString::fromStdString(percentText(target.opacity))},
            {"Speed", &RippleSettings::speed, QString::fromStdString(ValueTexts::fixedText(target.speed, 2, " s"))},
        };
        for (const Slider& slider : sliders) {
            SliderRow* row = sliderRow(slider.label);
            ASSERT_NE(row, nullptr) << slider.label;
            // The direction comes from the value stored now. When both are equal it does not
            // matter, because the text already matches and no key is pressed.
            const bool up = target.*slider.field > ripple().*slider.field;
            EXPECT_TRUE(arrowUntil(row, slider.text, up))
                << slider.label << " never read " << slider.text.toStdString();
            // The text alone could hide a rounding difference; the stored field has to be the very
            // double the preset holds.
            EXPECT_EQ(ripple().*slider.field, target.*slider.field) << slider.label;
        }
        EXPECT_EQ(matching(ripple()), preset);
        EXPECT_EQ(selectedPreset(), name);
        EXPECT_EQ(presets()->choices(), (QStringList{"Default", "Subtle", "Recording", "Playful"}));
        EXPECT_EQ(ripple().leftColor, "#000000");
    }
}

TEST_F(RipplePaneTest, ChoosingAPresetKeepsTheColoursAndShowsItsTestRippleAtThePointer) {
    open([](Prefs& p) {
        p.rippleEnabled = false; // the test ripple shows anyway
        p.ripple.opacity = 0.5;  // a look of its own: "Custom" is there and goes on the click
        p.ripple.leftColor = "#123456";
        p.ripple.rightColor = "#ABCDEF";
        p.ripple.otherColor = "#00FF00";
    });
    ASSERT_EQ(selectedPreset(), "Custom");
    // The ripple appears at the real cursor position. The click below is sent straight to the
    // button and does not move the cursor, so it is placed first.
    QCursor::setPos(300, 200);
    mouseClick(segment("Playful"));

    // The expected look is the preset with just the three colours put back to the user's.
    RippleSettings expected = settings(RipplePreset::playful);
    expected.leftColor = "#123456";
    expected.rightColor = "#ABCDEF";
    expected.otherColor = "#00FF00";
    ASSERT_EQ(changes.size(), 1u) << "one preference change";
    EXPECT_EQ(changes[0].ripple, expected);
    EXPECT_FALSE(changes[0].rippleEnabled);
    EXPECT_EQ(selectedPreset(), "Playful");
    EXPECT_EQ(presets()->choices().size(), 4);

    ASSERT_EQ(overlay.liveRipples(), 1);
    // Takes the ripple 0.2 s into its run, since the overlay sees time only through this clock.
    clock.advance(0.2);
    overlay.advance();
    const QColor left(0x12, 0x34, 0x56);
    // A pixel counts when each channel is within 6 of the colour: for #123456, red may run from 12
    // (0x0C) to 24 (0x18).
    EXPECT_GT(colouredPixels(window(), 300, 200, 40, left, kColourTolerance), 20) << "in the user's left colour";
    EXPECT_EQ(colouredPixels(window(), 700, 600, 40, left, kColourTolerance), 0) << "only at the pointer";
}

TEST_F(RipplePaneTest, TestRippleEchoesAtTheSamePlaceWhenTheLookHasAnEcho) {
    struct Case {
        const char* name;
        bool echo;
    };
    for (const Case& c : {Case{"echo on", true}, Case{"echo off", false}}) {
        SCOPED_TRACE(c.name);
        // Both cases share one overlay. A ripple left from the first would spoil the count of
        // exactly one below, and moving the clock takes effect only with advance().
        clock.advance(10); // earlier ripples have ended
        overlay.advance();
        open([&](Prefs& p) { p.ripple.releaseEcho = c.echo; });
        QCursor::setPos(150, 120);
        QElapsedTimer elapsed;
        elapsed.start();
        mouseClick(named<QPushButton>("Show a test ripple"));
        EXPECT_EQ(overlay.liveRipples(), 1);
        QCursor::setPos(700, 500); // the echo stays where the ripple was

        // With an echo, 5000 ms is an upper limit and the wait ends as soon as the second ripple
        // appears. Without one, the full 600 ms pass to show that none comes. The first ripple
        // cannot end meanwhile, because its clock stands still, so an echo makes the count 2.
        const bool echoed = processEventsUntil([&] { return overlay.liveRipples() == 2; }, c.echo ? 5000 : 600);
        EXPECT_EQ(echoed, c.echo);
        if (c.echo) {
            // The 10 ms of slack allow for Qt timers that fire slightly early.
            EXPECT_GE(elapsed.elapsed(), RipplePane::kTestEchoDelayMs - 10);
        }
        clock.advance(0.1);
        overlay.advance();
        EXPECT_GT(colouredPixels(window(), 150, 120, 40, QColor(0xFF, 0x5A, 0x1F), kColourTolerance), 20);
        EXPECT_EQ(colouredPixels(window(), 700, 500, 40, QColor(0xFF, 0x5A, 0x1F), kColourTolerance), 0);
        EXPECT_TRUE(changes.empty()) << "a test ripple stores nothing";
    }
}

TEST_F(RipplePaneTest, ColourWellsShowTheStoredColourAndStoreOnlyAPickedOne) {
    open([](Prefs& p) {
        p.ripple.leftColor = "banana";
        p.ripple.size = 500; // out of range: shown at the end, not written back
    });
    QToolButton* left = named<QToolButton>("Left click");
    QToolButton* right = named<QToolButton>("Right click");
    ASSERT_NE(named<QToolButton>("Other buttons"), nullptr);
    // Draws the icon at scale 1.0, so that icon size and image pixels agree, and samples the
    // middle, away from the edge of the swatch.
    auto swatchCentre = [](QToolButton* well) {
        return well->icon().pixmap(well->iconSize(), 1.0).toImage().pixelColor(well->iconSize().width() / 2,
                                                                               well->iconSize().height() / 2);
    };
    // The fallback is not the default left colour: #FF5A1F has green 90, the fallback has 89. An
    // exact comparison tells them apart.
    EXPECT_EQ(swatchCentre(left), QColor(255, 89, 31)) << "an unreadable colour shows as the fallback orange";
    EXPECT_EQ(swatchCentre(right), QColor(0x2F, 0x5B, 0xFF));
    SliderRow* size = sliderRow("Size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->slider()->value(), size->slider()->maximum());
    // The slider is held at its maximum while the text still tells the stored 500.
    EXPECT_EQ(size->valueText(), "500 px");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(ripple().leftColor, "banana");

    // Another change leaves the text alone.
    named<QCheckBox>("Echo ripple on release")->click();
    // The change carries all preferences, so the unreadable colour and the size out of range must
    // pass through it untouched.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(ripple().leftColor, "banana");
    EXPECT_EQ(ripple().size, 500);

    struct Pick {
        QColor colour;
        std::string stored;
    };
    // 0.5 of 255 is 127.5, which becomes 128, or 80 in hex. The last pick is held as HSV and must
    // still be stored as RGB hex.
    const std::vector<Pick> picks = {
        {QColor(0x12, 0x34, 0x56, 80), "#123456"},        // transparency is dropped
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#808080"}, // halves round away from zero
        {QColor::fromRgbF(0.0f, 1.0f, 0.0f).toHsv(), "#00FF00"},
    };
    for (const Pick& pick : picks) {
        mouseClick(left);
        QColorDialog* dialog = nullptr;
        // The condition also assigns `dialog`, so the pointer is set once this assertion has
        // passed.
        ASSERT_TRUE(processEventsUntil([&] { return (dialog = left->findChild<QColorDialog*>()) && dialog->isVisible(); }));
        EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
        // The dialog starts from the colour on show, which on the first pass is the fallback for
        // "banana".
        EXPECT_EQ(dialog->currentColor().rgb(), swatchCentre(left).rgb());
        dialog->setCurrentColor(pick.colour);
        dialog->accept();
        EXPECT_EQ(ripple().leftColor, pick.stored);
        // The closed dialog goes away through the event loop. If it were still a child of the
        // well, the next pass could find it instead of the new one.
        EXPECT_TRUE(processEventsUntil([&] { return !left->findChild<QColorDialog*>(); }));
    }
}

TEST_F(RipplePaneTest, ResetColoursIsThreeChangesInOrder) {
    open([](Prefs& p) {
        p.ripple.leftColor = "#111111";
        p.ripple.rightColor = "#222222";
        p.ripple.otherColor = "#333333";
    });
    mouseClick(named<QPushButton>("Reset colours"));
    ASSERT_EQ(changes.size(), 3u);
    auto colours = [](const Prefs& p) {
        return std::vector<std::string>{p.ripple.leftColor, p.ripple.rightColor, p.ripple.otherColor};
    };
    // Each change is a complete snapshot: the first has the new left colour beside the two old
    // ones, and the defaults arrive left, right, other.
    EXPECT_EQ(colours(changes[0]), (std::vector<std::string>{"#FF5A1F", "#222222", "#333333"}));
    EXPECT_EQ(colours(changes[1]), (std::vector<std::string>{"#FF5A1F", "#2F5BFF", "#333333"}));
    EXPECT_EQ(colours(changes[2]), (std::vector<std::string>{"#FF5A1F", "#2F5BFF", "#19C39C"}));
}

} // namespace
} // namespace tocka
