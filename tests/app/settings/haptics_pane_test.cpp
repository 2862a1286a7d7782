/*
 * Checks the haptics settings pane against a fake device and a hand-moved clock. Opening the pane
 * here first attaches the devices and runs one scan, so the pane is built over a service that
 * already knows them. After that the haptics queue moves only when a test calls run(), which is
 * why each plug-in or click is followed by run() before the result is read. Edits made through the
 * pane reach the fixture's store and its change log.
 */
#include "app/settings/haptics_pane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/click/trackpad_haptics.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "platform/fake/fake_haptic_device.h"
#include "tests/app/qt_test_printers.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

struct HapticsPaneTest : PaneTestOf<HapticsPane> {
    HapticsPaneTest() { context.haptics = &haptics; }

    // The pane over the preferences as `change` leaves them, with `attached` devices found.
    HapticsPane& open(const QStringList& attached, const std::function<void(Prefs&)>& change = {}) {
        // The devices must be attached before the scan below, or the pane would open as if none
        // were there.
        device.setAttached(attached);
        run(); // the service's first scan
        return PaneTestOf::open(change);
    }
    // Runs the haptics queue up to `seconds` from now and delivers what it published.
    void run(double seconds = 0) {
        // Time moves first so that everything falling due within `seconds` is due when the queue
        // runs. Results arrive as events posted to `haptics`, and no event loop runs here, so they
        // are delivered by hand.
        clock.advance(seconds);
        haptics.runDue();
        QCoreApplication::sendPostedEvents(&haptics);
    }

    // The status line is recognised by its tone: it is a warning or a success, while secondary
    // notes are skipped. Null if the pane has only secondary notes.
    NoteText* status() const {
        for (NoteText* note : pane->findChildren<NoteText*>())
            if (note->tone() != NoteText::Tone::secondary) return note;
        return nullptr;
    }
    QComboBox* thinning() const { return named<ChoicePicker>("Scroll notches to pulse")->comboBox(); }

    // `haptics` is built from the device and the clock, so both are declared before it and outlive
    // it.
    FakeHapticDevice device;
    ManualClock clock{1000.0};
    TrackpadHaptics haptics{device, clock, TrackpadHaptics::Mode::manual};
};

TEST_F(HapticsPaneTest, StatusAndTryItFollowTheDevices) {
    open({});
    ASSERT_NE(status(), nullptr);
    EXPECT_EQ(status()->text(), HapticsPane::notFoundText());
    EXPECT_EQ(status()->tone(), NoteText::Tone::warning) << "orange";
    EXPECT_EQ(status()->textFormat(), Qt::PlainText);
    QPushButton* tryIt = named<QPushButton>("Try it");
    EXPECT_FALSE(tryIt->isEnabled());
    EXPECT_TRUE(named<QCheckBox>("Haptic feedback on the trackpad")->isEnabled());

    // Devices plugged in while the pane is open; names are shown as plain text.
    device.plugIn("Touchpad A");
    // Zero seconds are enough: a plug-in is picked up by work that is due at once.
    run();
    EXPECT_EQ(status()->text(), "Found: Touchpad A");
    EXPECT_EQ(status()->tone(), NoteText::Tone::success);
    EXPECT_TRUE(tryIt->isEnabled());
    device.plugIn("Mouse <b>B</b>");
    run();
    EXPECT_EQ(status()->text(), "Found: Touchpad A, Mouse <b>B</b>");
    EXPECT_EQ(status()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(tryIt->isEnabled());
}

TEST_F(HapticsPaneTest, TryItPulsesEvenWithHapticsOff) {
    open({"Touchpad A"}, [](Prefs& p) { p.hapticsEnabled = false; });
    QPushButton* tryIt = named<QPushButton>("Try it");
    ASSERT_TRUE(tryIt->isEnabled());
    tryIt->click();
    // With the clock standing still only the pulses due at once are played. The next second plays
    // the rest, one pulse for each entry of the test pattern.
    run(0);
    EXPECT_GE(device.pulseCount(), 1);
    run(1.0);
    EXPECT_EQ(device.pulseCount(), int(TrackpadHaptics::kTestPattern.size()));
    EXPECT_TRUE(changes.empty());
}

TEST_F(HapticsPaneTest, DependentControlsGreyOutAndKeepTheirValues) {
    open({}, [](Prefs& p) {
        p.hapticsEnabled = false;
        p.hapticsClicks = true;
        p.hapticsScrollEvery = 2;
    });
    Card* feel = nullptr;
    // The card has no accessor, so it is found by its accessible name. Null after the loop means
    // the name changed.
    for (Card* card : pane->findChildren<Card*>())
        if (card->accessibleName() == "Feel it on") feel = card;
    ASSERT_NE(feel, nullptr);
    QCheckBox* clicks = named<QCheckBox>("Clicks and taps");
    QCheckBox* followQuiet = named<QCheckBox>("Pause haptics in quiet apps and on calls");

    EXPECT_FALSE(feel->isEnabled());
    EXPECT_FALSE(followQuiet->isEnabled());
    EXPECT_FALSE(feel->isHidden() || clicks->isHidden() || followQuiet->isHidden()) << "greyed out, not hidden";
    EXPECT_TRUE(clicks->isChecked());
    EXPECT_EQ(thinning()->currentText(), "Every 2nd");

    named<QCheckBox>("Haptic feedback on the trackpad")->click();
    EXPECT_TRUE(store->prefs().hapticsEnabled);
    EXPECT_TRUE(feel->isEnabled());
    EXPECT_TRUE(followQuiet->isEnabled());
    EXPECT_TRUE(thinning()->isEnabled());

    // This box starts ticked, so one click turns scroll haptics off. Only the thinning choice
    // depends on it; the clicks box must stay usable.
    named<QCheckBox>("Scroll notches")->click();
    EXPECT_FALSE(store->prefs().hapticsScroll);
    EXPECT_FALSE(thinning()->isEnabled());
    EXPECT_EQ(thinning()->currentText(), "Every 2nd");
    EXPECT_EQ(store->prefs().hapticsScrollEvery, 2);
    EXPECT_TRUE(clicks->isEnabled());
    EXPECT_TRUE(clicks->isChecked());
}

TEST_F(HapticsPaneTest, AnUnlistedThinningSelectsNothingUntilAChoice) {
    open({}, [](Prefs& p) {
        p.hapticsEnabled = true;
        // 3 matches none of the three choices, so the picker has to show no selection instead of
        // rounding to a neighbour.
        p.hapticsScrollEvery = 3;
    });
    EXPECT_EQ(thinning()->count(), 3);
    EXPECT_EQ(thinning()->currentIndex(), -1);
    EXPECT_TRUE(changes.empty()) << "nothing written back";
    EXPECT_EQ(store->prefs().hapticsScrollEvery, 3);

    // Emitting the signal does not move the combo box by itself. Index 2 stores 4, and the text
    // checked last shows that the picker moved from no selection to that value.
    emit thinning()->activated(2);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].hapticsScrollEvery, 4);
    EXPECT_EQ(thinning()->currentText(), "Every 4th");
}

} // namespace
} // namespace tocka
