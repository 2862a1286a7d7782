/*
 * Drives ShortcutsPane as a user would and checks what reaches the screen and the preferences.
 * Mouse events go to the pad at times set on a fake clock, while the pause that ends a recording
 * is waited out on the real event loop. A recording test therefore opens the pane, sends its
 * clicks and calls finished() before it looks at the stored shortcuts and the rows. The list
 * called changes tells a saved recording from a refused one, since a refusal leaves it empty.
 */
#include "app/settings/shortcuts_pane.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "core/foundation/clock.h"
#include "core/foundation/uuid.h"
#include "tests/app/event_loop.h"
#include "tests/app/qt_test_printers.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

// Far more than the 1.1 s a recording waits after its last tap.
constexpr int kFinishDeadlineMs = 15'000;

struct ClickShortcutsPaneTest : PaneTestOf<ShortcutsPane> {
    // Runs before a test body calls open(), so the clock is in the context by the time the pane is
    // opened.
    ClickShortcutsPaneTest() { context.clock = &clock; }

    // Presses `button` on the pad as the mouse does: a press, or the double-click Qt sends for
    // the second of a quick pair; then the release.
    void click(Qt::MouseButton button, bool asDoubleClick = false) {
        RhythmPad* pad = pane->pad();
        const QPointF centre(pad->width() / 2.0, pad->height() / 2.0);
        const QPointF global = pad->mapToGlobal(centre);
        QMouseEvent press(asDoubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, centre, global, button,
                          button, Qt::NoModifier);
        // sendEvent delivers synchronously, so the pad has handled the event when the call returns
        // and the event can live on the stack.
        QApplication::sendEvent(pad, &press);
        // The released button is passed as the cause but is missing from the held buttons, as Qt
        // reports a real release.
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pad, &release);
    }
    // Clicks `button` at these times (seconds after the first click) of the fake clock.
    void clickAt(Qt::MouseButton button, const std::vector<double>& offsets) {
        // Offsets count from the current fake time, and the clock stays at the last click. Calling
        // with {0, 0.25} and then {0.25} from 5000 gives clicks at 5000, 5000.25 and 5000.5, so
        // one recording can span several calls.
        const double start = clock.uptime();
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            clock.setUptime(start + offsets[i]);
            // Odd positions arrive as double-clicks, so four quick clicks are press, double-click,
            // press, double-click. The pad has to count both kinds as one tap each.
            click(button, i % 2 == 1);
        }
    }
    // Waits for the recording to end; returns what the pad says then.
    QString finished() {
        // Nothing moves the fake clock during this wait; only real time passes. EXPECT is used
        // because ASSERT needs a function that returns void.
        EXPECT_TRUE(processEventsUntil([&] { return !pane->finishPending(); }, kFinishDeadlineMs));
        return pane->pad()->text();
    }
    void chooseDraftAction(ShortcutAction action) {
        QComboBox* combo = named<ChoicePicker>("Action")->comboBox();
        const int index = combo->findText(QString::fromUtf8(title(action).data()));
        // findText gives -1 for a missing title. ASSERT leaves only this helper, so the test
        // itself goes on after the failure is recorded.
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // Qt emits activated only when a user picks an entry, not from setCurrentIndex, so the
        // signal is sent by hand.
        emit combo->activated(index);
    }
    // Returns a copy, so a result kept by a test does not follow later edits.
    std::vector<RhythmShortcut> stored() const { return store->prefs().shortcuts; }
    QStringList rowSummaries() const {
        QStringList out;
        // isVisibleTo asks whether the button would show if the pane did, so rows can be read
        // without showing the pane. The accessible description carries the summary of the shortcut
        // that the button removes.
        for (QToolButton* remove : pane->findChildren<QToolButton*>())
            if (remove->isVisibleTo(pane.get()) && remove->accessibleName() == "Remove shortcut")
                out << remove->accessibleDescription();
        return out;
    }

    ManualClock clock{5000.0};
};

TEST_F(ClickShortcutsPaneTest, ThreeRightClicksBecomeAStoredShortcutAndARow) {
    open();
    pane->resize(520, 500);
    EXPECT_TRUE(named<QLabel>("None yet. Record one below.")->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->pad()->text(), ShortcutsPane::startHint());
    EXPECT_EQ(pane->pad()->accessibleName(), ShortcutsPane::startHint());

    chooseDraftAction(ShortcutAction::toggleRecording);
    // The second choice has to replace the first; only this action may end up in the saved
    // shortcut.
    chooseDraftAction(ShortcutAction::toggleTocka);
    EXPECT_EQ(pane->draftAction(), ShortcutAction::toggleTocka);

    clickAt(Qt::RightButton, {0, 0.25});
    EXPECT_EQ(pane->pad()->text(), "2 right clicks\u2026");
    // Continues the same recording: the third tap falls 0.25 s after the second, 0.5 s after the
    // first.
    clickAt(Qt::RightButton, {0.25});
    EXPECT_EQ(pane->pad()->accessibleName(), "3 right clicks\u2026");
    EXPECT_TRUE(changes.empty()) << "nothing is stored before the recording ends";

    // The taps span 500 ms and the saved window is 700 ms, which leaves the user room to be slower
    // than the recording.
    EXPECT_EQ(finished(), "Saved: Right click \u00D73 within 700 ms. Record another, or try it out.");
    ASSERT_EQ(changes.size(), 1u) << "one change of the preferences";
    ASSERT_EQ(stored().size(), 1u);
    const RhythmShortcut saved = stored()[0];
    EXPECT_EQ(saved.button, MouseButton::right);
    EXPECT_EQ(saved.count, 3);
    EXPECT_EQ(saved.windowMs, 700);
    EXPECT_EQ(saved.action, ShortcutAction::toggleTocka);
    EXPECT_TRUE(saved.enabled);

    // The row: switched on, the action chosen, no accident warning for right clicks.
    const QString summary = "Right click \u00D73 within 700 ms";
    EXPECT_TRUE(named<QLabel>(summary)->isVisibleTo(pane.get()));
    EXPECT_TRUE(named<QCheckBox>(summary)->isChecked());
    EXPECT_EQ(named<ChoicePicker>("Action for " + summary)->comboBox()->currentText(), "Turn tocka on or off");
    EXPECT_FALSE(named<QLabel>("None yet. Record one below.")->isVisibleTo(pane.get()));
    EXPECT_EQ(rowSummaries(), QStringList{summary});
    for (QLabel* label : pane->findChildren<QLabel*>())
        EXPECT_NE(label->text(), ShortcutsPane::accidentWarning());

    // Saved under "prefs.v1" in the user defaults.
    store->save();
    const auto bytes = defaults->getData("prefs.v1");
    ASSERT_TRUE(bytes.has_value());
    const nlohmann::json json = nlohmann::json::parse(*bytes);
    ASSERT_EQ(json.at("shortcuts").size(), 1u);
    // Reading the entry back through fromJson checks the round trip without tying the test to the
    // key names inside an entry.
    EXPECT_EQ(RhythmShortcut::fromJson(json.at("shortcuts")[0]), saved);
}

TEST_F(ClickShortcutsPaneTest, RecordingsBecomeButtonCountAndWindow) {
    struct Case {
        Qt::MouseButton button;
        std::vector<double> times;
        ShortcutAction action;
        QString summary;
        bool warned; // left double and triple clicks
    };
    // All cases record into the same pane and the shortcuts pile up, so each needs its own pair of
    // button and count. The back button is stored as the same kind as the middle one, which is why
    // those two cases use counts of 2 and 4. Each window is wider than its taps: 100 ms becomes
    // 250, 300 becomes 450, 2400 becomes 3000 and 400 becomes 550.
    const std::vector<Case> cases{
        {Qt::LeftButton, {0, 0.1}, ShortcutAction::nextSound, "Left click \u00D72 within 250 ms", true},
        {Qt::LeftButton, {0, 0.1, 0.2, 0.3}, ShortcutAction::toggleTocka, "Left click \u00D74 within 450 ms", false},
        {Qt::MiddleButton, {0, 0.8, 1.6, 2.4}, ShortcutAction::toggleRecording, "Middle click \u00D74 within 3000 ms",
         false},
        {Qt::BackButton, {0, 0.4}, ShortcutAction::nextSound, "Middle click \u00D72 within 550 ms", false},
    };
    open();
    pane->resize(520, 500);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.summary.toStdString());
        chooseDraftAction(c.action);
        clickAt(c.button, c.times);
        EXPECT_EQ(finished(), "Saved: " + c.summary + ". Record another, or try it out.");
        // New shortcuts are appended, so the last one belongs to this case.
        const RhythmShortcut saved = stored().back();
        EXPECT_EQ(QString::fromStdString(saved.summary()), c.summary);
        EXPECT_EQ(saved.action, c.action);
        EXPECT_EQ(rowSummaries().back(), c.summary);

        // The warning sits in the new row only when left double and triple clicks may fire it.
        QWidget* row = named<QLabel>(c.summary)->parentWidget();
        bool warned = false;
        // The search stays inside this row because the warning of the first case is still in the
        // pane while the later ones run.
        for (NoteText* note : row->findChildren<NoteText*>())
            if (note->text() == ShortcutsPane::accidentWarning() && note->tone() == NoteText::Tone::warning) warned = true;
        EXPECT_EQ(warned, c.warned);
    }
}

TEST_F(ClickShortcutsPaneTest, RowsSwitchOffChangeActionAndRemoveExactlyTheirShortcut) {
    const RhythmShortcut a(newUuidText(), MouseButton::right, 3, 700, ShortcutAction::toggleTocka, true);
    const RhythmShortcut b(newUuidText(), MouseButton::left, 2, 300, ShortcutAction::nextSound, true);
    const RhythmShortcut c(newUuidText(), MouseButton::other, 4, 900, ShortcutAction::toggleRecording, true);
    open([&](Prefs& p) { p.shortcuts = {a, b, c}; });
    pane->resize(520, 500);
    ASSERT_EQ(rowSummaries().size(), 3u);

    named<QCheckBox>(QString::fromStdString(b.summary()))->click();
    ASSERT_EQ(stored().size(), 3u) << "switched off, still listed";
    EXPECT_FALSE(stored()[1].enabled);
    EXPECT_TRUE(stored()[0].enabled && stored()[2].enabled);

    QComboBox* action = named<ChoicePicker>("Action for " + QString::fromStdString(c.summary()))->comboBox();
    EXPECT_EQ(action->width(), ShortcutsPane::kActionPickerWidth);
    // Only the index in the signal names the new action; entry 0 is toggleTocka.
    emit action->activated(0);
    EXPECT_EQ(stored()[2].action, ShortcutAction::toggleTocka);
    EXPECT_EQ(stored()[0].action, ShortcutAction::toggleTocka);
    EXPECT_EQ(stored()[1].action, ShortcutAction::nextSound);

    for (QToolButton* remove : pane->findChildren<QToolButton*>())
        if (remove->accessibleDescription() == QString::fromStdString(b.summary())) remove->click();
    ASSERT_EQ(stored().size(), 2u);
    // The ids show that the middle shortcut went and that the other two kept their order.
    EXPECT_EQ(stored()[0].id, a.id);
    EXPECT_EQ(stored()[1].id, c.id);
    EXPECT_EQ(changes.size(), 3u) << "one change per edit";
    // The preferences change during the click, but the rows are polled through the event loop,
    // since the old row may still be there right after it.
    ASSERT_TRUE(processEventsUntil([&] { return rowSummaries().size() == 2; }));
    EXPECT_EQ(rowSummaries(), (QStringList{QString::fromStdString(a.summary()), QString::fromStdString(c.summary())}));
}

TEST_F(ClickShortcutsPaneTest, DuplicateButtonAndCountIsRefusedWithAHint) {
    // Stored switched off, with another window and action: still taken.
    const RhythmShortcut taken(newUuidText(), MouseButton::right, 3, 1200, ShortcutAction::nextSound, false);
    open([&](Prefs& p) { p.shortcuts = {taken}; });
    chooseDraftAction(ShortcutAction::toggleRecording);
    clickAt(Qt::RightButton, {0, 0.1, 0.2});
    EXPECT_EQ(finished(), "You already have a shortcut for right click \u00D73.");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(stored(), std::vector<RhythmShortcut>{taken});
    // A refused recording drops its taps; otherwise the two clicks below would be counted on top
    // of these three.
    EXPECT_TRUE(pane->taps().empty());

    // Another count of the same button is free.
    clickAt(Qt::RightButton, {0, 0.1});
    EXPECT_EQ(finished(), "Saved: Right click \u00D72 within 250 ms. Record another, or try it out.");
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(ClickShortcutsPaneTest, RhythmLongerThanTheDetectorKeepsIsRefused) {
    const auto taps = [](std::size_t count) {
        std::vector<double> times;
        // Taps 10 ms apart: 65 of them span only 0.64 s, so it is their number and not a pause
        // that gets the rhythm refused.
        for (std::size_t i = 0; i < count; ++i) times.push_back(double(i) * 0.01);
        return times;
    };
    open();
    const std::size_t most = RhythmDetector::kHistoryCapacity;

    clickAt(Qt::RightButton, taps(most + 1));
    EXPECT_EQ(finished(), ShortcutsPane::tooLongHint(std::int64_t(most) + 1));
    EXPECT_TRUE(pane->hint().contains(QString::number(most)));
    EXPECT_TRUE(changes.empty());

    // The longest rhythm the detector can see is stored, and fires.
    clickAt(Qt::RightButton, taps(most));
    EXPECT_TRUE(finished().startsWith("Saved: Right click \u00D764 within "));
    ASSERT_EQ(stored().size(), 1u);
    RhythmDetector detector(stored());
    const RhythmShortcut* fired = nullptr;
    // Each call overwrites the result, so what is checked is the answer to the last click, the one
    // that completes the rhythm.
    for (double time : taps(most)) fired = detector.registerClick(MouseButton::right, 100 + time);
    ASSERT_NE(fired, nullptr);
    EXPECT_EQ(fired->id, stored()[0].id);
}

TEST_F(ClickShortcutsPaneTest, OneClickOrAnotherButtonLastIsNoRhythm) {
    open();
    clickAt(Qt::LeftButton, {0});
    EXPECT_EQ(pane->pad()->text(), "1 left click\u2026");
    EXPECT_EQ(finished(), ShortcutsPane::oneClickHint());
    EXPECT_EQ(pane->pad()->accessibleName(), ShortcutsPane::oneClickHint());

    // Left, left, then right: the right click starts over.
    clickAt(Qt::LeftButton, {0, 0.2});
    clickAt(Qt::RightButton, {0.1});
    EXPECT_EQ(pane->pad()->text(), "1 right click\u2026");
    // The two left clicks are gone, not kept beside the right one, so the recording ends below as
    // a single click and the left pair is not saved either.
    EXPECT_EQ(pane->taps().size(), 1u);
    EXPECT_EQ(finished(), ShortcutsPane::oneClickHint());
    EXPECT_TRUE(changes.empty());
}

} // namespace
} // namespace tocka
