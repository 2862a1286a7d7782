/*
 * Drives a window snap controller through its public entry points (hot keys, direct calls, menu,
 * settings pane, pointer drags) against a fake desktop, and reads the outcome back as plain
 * rectangles. A key press goes from the fake grabber through the hot key centre to the controller,
 * which asks the fake mover for the focused window and the monitors and moves the window. The
 * mover keeps the frames, the bells, the moves and the number of monitor readings, so the tests
 * compare this state instead of expecting calls. Some of the work is answered from the event loop,
 * so steps are followed by a short wait before their effect is checked.
 */
#include "app/tools/window_snapping/window_snap_controller.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/window_snapping/snap_drag_monitor.h"
#include "app/tools/window_snapping/snap_preview.h"
#include "app/tools/window_snapping/window_snap_pane.h"
#include "app/tools/window_snapping/window_snapping_tool.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "platform/fake/fake_pointer_motion.h"
#include "platform/fake/fake_window_mover.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

// The one window the fake desktop starts with, focused unless a test says otherwise. A test that
// needs a window the mover doesn't know uses another number, such as 99.
constexpr MovableWindow kWindow = 7;

// Each test gets its own desktop, key grabber and settings file, and builds the controller itself
// through make(), so that it can change the desktop or the stored settings first.
class WindowSnapControllerTest : public ::testing::Test {
protected:
    // The store's path comes from dir, which works because dir is declared, and so constructed,
    // before defaults.
    WindowSnapControllerTest() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {
        // A primary monitor with a dock reserving its bottom 40 px, and one to its right.
        mover.monitorList = {{QRect(0, 0, 1000, 800), QRect(0, 0, 1000, 760)},
                             {QRect(1000, 0, 1000, 800), QRect(1000, 0, 1000, 800)}};
        // The window belongs to process 500, which must differ from the 4242 the drag monitor
        // takes for its own process. The empty last value puts no size rules on it, so a snap
        // lands on the exact rectangle.
        mover.windows[kWindow] = {QRect(100, 100, 300, 200), 500, {}};
        mover.focused = kWindow;
    }

    // Stored settings have to be in the defaults before the controller is built and started.
    // Calling this again would replace the controller and leave earlier references to it dangling.
    WindowSnapController& make(const WindowSnapSettings& stored = {}) {
        // Default settings are not written at all, so a plain make() runs against an empty store,
        // like a fresh install.
        if (!(stored == WindowSnapSettings{}))
            defaults->setData("tool.window-snapping", *encodeToolSettings(stored));
        // The services return references to the fixture's own members, so what a test changes in
        // mover later is what the controller sees at its next call.
        controller = std::make_unique<WindowSnapController>(
            WindowSnapController::Services{
                [this]() -> WindowMover& { return mover; },
                [this]() -> HotKeyCenter& { return hotKeys; },
                [this](WindowSnapController& c) {
                    // The preview is told that translucency is available, and switching the
                    // monitor on or off only sets listening. No pointer stream is attached: tests
                    // feed pressed(), dragged() and released() by hand.
                    auto monitor = std::make_unique<SnapDragMonitor>(
                        c.ax(), std::make_unique<SnapPreview>(nullptr, [] { return true; }),
                        [this](SnapDragMonitor&, bool on) { listening = on; }, 4242);
                    return monitor;
                },
            },
            defaults);
        controller->start();
        settle();
        return *controller;
    }

    // The condition never holds, so this runs the event loop for the whole time limit. That suits
    // checks that something did not happen, where there is no state to wait for.
    void settle() { processEventsUntil([] { return false; }, 30); }
    // Throws if a test has erased the window, so it can't be used after that.
    QRect frame() const { return mover.windows.at(kWindow).frame; }
    // Returns whether the grabber found the combination registered, not whether a window moved.
    // The spec must translate to a combination, as the result is dereferenced unchecked.
    bool press(const HotKeySpec& spec) {
        const bool pressed = grabber.press(*HotKeyCenter::combinationFor(spec)).has_value();
        settle();
        return pressed;
    }

    // The order of these members matters: they are destroyed from the bottom up, so the controller
    // goes first, while the mover, the hot key centre and the listening flag it reaches through
    // its services still exist. For the same reason the grabber stands before the centre that
    // refers to it.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakeWindowMover mover;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    bool listening = false;
    std::unique_ptr<WindowSnapController> controller;
};

// The frames show the order of the standard keys: 0 is the left half, 1 the right half, 2
// maximise. Each press starts from the frame the last one left, so the steps can't be reordered.
TEST_F(WindowSnapControllerTest, StandardKeysSnapAndAHalfPressedAgainCrossesMonitors) {
    WindowSnapController& c = make();
    // A fresh install: the 15 ids know no key.
    for (SnapAction action : SnapActions::allCases)
        EXPECT_FALSE(hotKeys.registrations().contains(WindowSnapController::actionHotKeyID(action)) &&
                     hotKeys.registrations().at(WindowSnapController::actionHotKeyID(action)).number != 0);
    EXPECT_TRUE(grabber.registered().empty());

    c.useDefaultHotkeys();
    settle();
    EXPECT_EQ(grabber.registered().size(), 3u);
    const auto keys = WindowSnapSettings::standardHotkeys();
    ASSERT_TRUE(press(keys[0].second));
    EXPECT_EQ(frame(), QRect(0, 0, 500, 760)); // above the dock
    ASSERT_TRUE(press(keys[2].second));
    EXPECT_EQ(frame(), QRect(0, 0, 1000, 760));
    // Right half, again: the next monitor's left half, then that monitor's right half.
    ASSERT_TRUE(press(keys[1].second));
    EXPECT_EQ(frame(), QRect(500, 0, 500, 760));
    ASSERT_TRUE(press(keys[1].second));
    // The full 800 px high, as the right monitor has no dock: the size is worked out from the
    // target monitor, not carried over.
    EXPECT_EQ(frame(), QRect(1000, 0, 500, 800));
    ASSERT_TRUE(press(keys[1].second));
    EXPECT_EQ(frame(), QRect(1500, 0, 500, 800));
    ASSERT_TRUE(press(keys[1].second)); // the rightmost: stays
    EXPECT_EQ(frame(), QRect(1500, 0, 500, 800));
    // The window fills the right half here, so the first press only changes halves on the same
    // monitor. The second finds it in the left half already and crosses to the right half of the
    // monitor on the left.
    ASSERT_TRUE(press(keys[0].second));
    EXPECT_EQ(frame(), QRect(1000, 0, 500, 800));
    ASSERT_TRUE(press(keys[0].second));
    EXPECT_EQ(frame(), QRect(500, 0, 500, 760));
    // A press that has nowhere further to go counts as handled, so it stays silent.
    EXPECT_EQ(mover.bells, 0);
}

TEST_F(WindowSnapControllerTest, ASnapReadsTheMonitorsOnceAndTheNextReadsThemAfresh) {
    WindowSnapController& c = make();
    c.useDefaultHotkeys();
    settle();
    const auto keys = WindowSnapSettings::standardHotkeys();
    // Counting starts here, after set-up, so readings made while starting don't matter.
    mover.monitorReads = 0;
    ASSERT_TRUE(press(keys[0].second));
    EXPECT_EQ(frame(), QRect(0, 0, 500, 760));
    EXPECT_EQ(mover.monitorReads, 1);
    // The dock went away meanwhile: the next snap sees it gone.
    mover.monitorList[0].visibleFrame = QRect(0, 0, 1000, 800);
    ASSERT_TRUE(press(keys[2].second));
    EXPECT_EQ(frame(), QRect(0, 0, 1000, 800));
    EXPECT_EQ(mover.monitorReads, 2);
}

TEST_F(WindowSnapControllerTest, ATerminalShortOfItsHalfByItsCellsMovesOn) {
    WindowSnapController& c = make();
    // The width may only change in steps of 7 px and the height in steps of 13. Half of the first
    // monitor is 500 x 760, which leaves 71 * 7 = 497 by 58 * 13 = 754.
    mover.windows[kWindow].rules = WindowSizeRules{7, 13, 0, 0, 0, 0};
    c.snap(SnapAction::leftHalf);
    EXPECT_EQ(frame(), QRect(0, 0, 497, 754)); // cut to whole cells by the window manager
    // The window is 3 px narrower and 6 px lower than the half it was given. It must still be
    // recognised as being in that half, or the repeated presses below would snap it to the same
    // place for ever instead of crossing monitors.
    c.snap(SnapAction::leftHalf);             // nothing to the left
    c.snap(SnapAction::rightHalf);
    c.snap(SnapAction::rightHalf);
    EXPECT_EQ(frame().x(), 1000);
    c.snap(SnapAction::leftHalf);
    EXPECT_EQ(frame().x(), 500);
}

TEST_F(WindowSnapControllerTest, ActionsAndLayoutsOnAPrimaryMonitorRightOfTheOrigin) {
    // The primary monitor is the right one; the window space's origin is its top-left corner.
    mover.monitorList = {{QRect(1280, 0, 1000, 800), QRect(1280, 30, 1000, 770)},
                         {QRect(0, 200, 1280, 600), QRect(0, 200, 1280, 600)}};
    mover.windows[kWindow].frame = QRect(1400, 300, 200, 100);
    WindowSnapSettings stored;
    stored.layouts = {CustomLayout{"L1", "Code & <b>docs</b>", {0.1, 0.1, 0.8, 0.8}}};
    WindowSnapController& c = make(stored);
    // The cases run in order on the same window. The centre comes first because it keeps the size,
    // which is 200 x 100 only until a later case changes it: x is 1280 + (1000 - 200) / 2 = 1680
    // and y is 30 + (770 - 100) / 2 = 365. For the middle third the edges are rounded, not the
    // width: 1613.3 and 1946.7 become 1613 and 1947, hence 334 px.
    const struct {
        SnapAction action;
        QRect expected;
    } cases[] = {
        {SnapAction::center, QRect(1680, 365, 200, 100)}, // keeps its size
        {SnapAction::topHalf, QRect(1280, 30, 1000, 385)},
        {SnapAction::bottomRightQuarter, QRect(1780, 415, 500, 385)},
        {SnapAction::centerThird, QRect(1613, 30, 334, 770)},
    };
    for (const auto& t : cases) {
        c.snap(t.action);
        EXPECT_EQ(frame(), t.expected) << SnapActions::rawValue(t.action);
    }
    c.applyLayout("L1");
    // Fractions are taken of the area below the top 30 px: x 1280 + 100, y 30 + 77, and 0.8 of
    // 1000 x 770.
    EXPECT_EQ(frame(), QRect(1380, 107, 800, 616));
    // The left monitor, lower and smaller: a window there uses its frame.
    mover.windows[kWindow].frame = QRect(100, 300, 200, 100);
    c.snap(SnapAction::maximize);
    EXPECT_EQ(frame(), QRect(0, 200, 1280, 600));
}

// The bell count adds up over the test, so each step expects one more than the last. Each failure
// is set up with the earlier ones undone, so that only one cause is present at a time.
TEST_F(WindowSnapControllerTest, NothingToMoveRingsTheBell) {
    WindowSnapSettings stored;
    stored.hotkeys["sideways"] = HotKeySpec{1, 6144, "Ctrl+Alt+S"}; // no such action: never registered
    WindowSnapController& c = make(stored);
    EXPECT_TRUE(grabber.registered().empty());
    mover.availability = Availability::no(QStringLiteral("No window manager"));
    c.snap(SnapAction::leftHalf);
    EXPECT_EQ(mover.bells, 1);
    mover.availability = Availability::yes();
    mover.focused.reset();
    c.snap(SnapAction::leftHalf);
    EXPECT_EQ(mover.bells, 2);
    // The focused window vanished before its frame was read.
    mover.focused = 99;
    c.snap(SnapAction::leftHalf);
    EXPECT_EQ(mover.bells, 3);
    mover.focused = kWindow;
    c.applyLayout("gone");
    EXPECT_EQ(mover.bells, 4);
    // No monitors: no plan, no bell, no move.
    mover.monitorList.clear();
    c.snap(SnapAction::leftHalf);
    EXPECT_EQ(mover.bells, 4);
    // Covers the whole test: none of the attempts above asked the mover to move anything.
    EXPECT_TRUE(mover.moves.empty());
}

TEST_F(WindowSnapControllerTest, LayoutKeysFollowTheLayouts) {
    WindowSnapSettings stored;
    stored.layouts = {CustomLayout{"A", "A", {0, 0, 0.5, 0.5}}, CustomLayout{"B", "B", {0.5, 0.5, 0.5, 0.5}}};
    stored.layoutHotkeys["A"] = HotKeySpec{18, 6144, "Ctrl+Alt+1"};
    stored.layoutHotkeys["B"] = HotKeySpec{19, 6144, "Ctrl+Alt+2"};
    stored.layoutHotkeys["C"] = HotKeySpec{20, 6144, "Ctrl+Alt+3"}; // no such layout
    WindowSnapController& c = make(stored);
    // Only A and B are grabbed: a key whose layout id isn't among the layouts stays in the
    // settings but is not registered.
    EXPECT_EQ(grabber.registered().size(), 2u);
    ASSERT_TRUE(press(stored.layoutHotkeys["B"]));
    // The layout's halves are taken of the 1000 x 760 above the dock, so y and height are both
    // 380.
    EXPECT_EQ(frame(), QRect(500, 380, 500, 380));

    WindowSnapPane pane(c);
    pane.deleteLayout("A");
    settle();
    // B's key is left. Deleting a layout takes its own key along and releases the grab, but leaves
    // the unmatched entry for C alone.
    EXPECT_EQ(grabber.registered().size(), 1u);
    EXPECT_FALSE(c.settings.value().layoutHotkeys.contains("A"));
    EXPECT_TRUE(c.settings.value().layoutHotkeys.contains("C"));
}

TEST_F(WindowSnapControllerTest, TheMenuListsActionsThenLayouts) {
    WindowSnapSettings stored;
    stored.hotkeys["leftHalf"] = HotKeySpec{123, 6144, "Ctrl+Alt+Left"};
    stored.layouts = {CustomLayout{"A", "Code & <b>docs</b>", {0, 0, 0.5, 0.5}}, CustomLayout{"B", "B", {0, 0, 1, 1}}};
    WindowSnapController& c = make(stored);
    WindowSnappingTool tool(ToolIdentity{"window-snapping", "Window Snapping", "rectangle.split.2x1", "",
                                         ToolCategory::system},
                            &c);
    const QList<QAction*> items = tool.menuItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), "Snap Window");
    const QList<QAction*> entries = items.first()->menu()->actions();
    QStringList titles;
    for (QAction* a : entries) titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The doubled ampersand keeps Qt from reading it as a mnemonic marker, and the tags stay as
    // literal text. The 15 actions and two separators put the first layout at index 17, which is
    // used below.
    EXPECT_EQ(titles, (QStringList{"Left half", "Right half", "Maximise", "-", "Top half", "Bottom half", "Left third",
                                   "Centre third", "Right third", "Left two-thirds", "Right two-thirds",
                                   "Top-left quarter", "Top-right quarter", "Bottom-left quarter",
                                   "Bottom-right quarter", "Centre", "-", "Code && <b>docs</b>", "B"}));
    EXPECT_EQ(entries[0]->toolTip(), "Ctrl+Alt+Left");
    entries[0]->trigger();
    EXPECT_EQ(frame(), QRect(0, 0, 500, 760));
    entries[17]->trigger();
    entries[17]->trigger(); // chosen twice, runs twice: same place
    EXPECT_EQ(frame(), QRect(0, 0, 500, 380));
    // One move for the action and two for the layout: a window already in place is moved again,
    // not skipped.
    EXPECT_EQ(mover.moves.size(), 3u);
    // The test deletes the returned actions itself.
    qDeleteAll(items);
}

TEST_F(WindowSnapControllerTest, ThePaneEditsKeysAndLayouts) {
    WindowSnapController& c = make();
    // Has to be set before the button is clicked, so that the grab for the left half is refused
    // and the pane has a refusal to show.
    grabber.markTaken(*HotKeyCenter::combinationFor(WindowSnapSettings::standardHotkeys()[0].second),
                      QStringLiteral("Ctrl+Alt+Left is already used by another program."));
    WindowSnapPane pane(c);
    pane.resize(700, 900);
    pane.show();
    settle();
    ASSERT_TRUE(pane.standardKeysButton()->isVisible());
    pane.standardKeysButton()->click();
    // The wait simply ends at its time limit, so the state is checked again after it.
    processEventsUntil([&] { return !pane.standardKeysButton()->isVisible(); }, 5000);
    EXPECT_FALSE(pane.standardKeysButton()->isVisible());
    HotKeyRecorder* left = pane.actionRecorder("leftHalf");
    ASSERT_NE(left, nullptr);
    processEventsUntil([&] { return left->refusalText()->isVisible(); }, 5000);
    EXPECT_EQ(left->refusalText()->text(), "Ctrl+Alt+Left is already used by another program.");
    // Clearing the three keys brings the button back.
    c.settings.update([](WindowSnapSettings& s) { s.hotkeys.clear(); });
    processEventsUntil([&] { return pane.standardKeysButton()->isVisible(); }, 5000);
    EXPECT_TRUE(pane.standardKeysButton()->isVisible());

    pane.addLayout();
    settle();
    ASSERT_EQ(c.settings.value().layouts.size(), 1u);
    EXPECT_EQ(c.settings.value().layouts[0].name, "Layout 1");
    EXPECT_EQ(c.settings.value().layouts[0].rect, (FractionRect{0.1, 0.1, 0.8, 0.8}));
    ASSERT_EQ(pane.layoutEditors().size(), 1u);
    QLineEdit* width = nullptr;
    // The editor has several fields, told apart by their accessible names; renaming one breaks
    // this search, not the layout itself.
    for (QLineEdit* field : pane.layoutEditors()[0]->findChildren<QLineEdit*>())
        if (field->accessibleName() == QLatin1String("Width percent")) width = field;
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->text(), "80");
    width->setText(QStringLiteral("150"));
    // Setting the text from code doesn't make Qt send this signal, and the pane takes the value
    // over on it. 150 percent would be 1.5; it is held to 1.0 and the field is rewritten to match.
    emit width->editingFinished();
    settle();
    EXPECT_EQ(c.settings.value().layouts[0].rect.width, 1.0);
    EXPECT_EQ(width->text(), "100");
}

TEST_F(WindowSnapControllerTest, DragToEdgePreviewsAndSnapsTitleBarDragsOnly) {
    WindowSnapController& c = make();
    c.settings.update([](WindowSnapSettings& s) { s.dragToEdge = true; });
    settle();
    SnapDragMonitor* drag = c.dragSnapper();
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(listening);

    // A title-bar drag to the left edge: the window moves with the pointer.
    drag->pressed();
    drag->dragged(QPoint(200, 110));
    // Plays the window manager, which moves the window during a real drag. Without a changed frame
    // the monitor gives no zone.
    mover.windows[kWindow].frame.moveTo(0, 100);
    const int readsBefore = mover.monitorReads;
    drag->dragged(QPoint(2, 400));
    EXPECT_EQ(mover.monitorReads, readsBefore + 1); // one reading a step, whatever it converts
    ASSERT_TRUE(drag->zone());
    EXPECT_EQ(drag->zone()->action, SnapAction::leftHalf);
    EXPECT_TRUE(drag->preview().isVisible());
    // Into the top-left corner: the quarter.
    drag->dragged(QPoint(2, 20));
    EXPECT_EQ(drag->zone()->action, SnapAction::topLeftQuarter);
    drag->dragged(QPoint(2, 400));
    drag->released();
    EXPECT_FALSE(drag->preview().isVisible());
    // The preview goes at once on release, but the snap comes later, so the frame has to be waited
    // for.
    processEventsUntil([&] { return frame() == QRect(0, 0, 500, 760); }, 5000);
    EXPECT_EQ(frame(), QRect(0, 0, 500, 760));

    // The bottom edge alone gives no zone.
    drag->pressed();
    drag->dragged(QPoint(200, 10));
    mover.windows[kWindow].frame.moveTo(100, 100);
    drag->dragged(QPoint(500, 799));
    EXPECT_FALSE(drag->zone());
    drag->released();

    // A drag starting more than 40 px below the top edge never counts.
    mover.windows[kWindow].frame = QRect(100, 100, 300, 200);
    drag->pressed();
    drag->dragged(QPoint(200, 200));
    mover.windows[kWindow].frame.moveTo(0, 100);
    drag->dragged(QPoint(2, 400));
    EXPECT_FALSE(drag->zone());
    drag->released();

    // Where the button went down decides, not the first position reported (a quick flick is
    // already far below the title bar), and the band is in points: 40 pt is 80 px at 2x.
    struct Start {
        double scale;
        int pressY, firstY;
        bool counts;
    };
    // The window's top is at 100. At 1x the band ends at 140, so a press at 110 counts although
    // the first position is 190, and one at 150 doesn't. At 2x it ends at 180: 170 counts, while
    // 190 doesn't, even with a first position of 110.
    for (const Start& t : {Start{1, 110, 190, true}, Start{1, 150, 150, false}, Start{2, 170, 170, true},
                           Start{2, 190, 110, false}}) {
        mover.windows[kWindow].frame = QRect(100, 100, 300, 200);
        drag->setPixelsPerPoint([&t](QPoint) { return t.scale; });
        drag->pressed(QPoint(200, t.pressY));
        drag->dragged(QPoint(200, t.firstY));
        EXPECT_EQ(drag->window().has_value(), t.counts) << "scale " << t.scale << ", pressed at y " << t.pressY;
        drag->released();
    }
    // The function set in the loop refers to a table row that no longer exists, so it must be
    // taken away before the next drag.
    drag->setPixelsPerPoint({});

    // tocka's own window never counts; nor does a drag that leaves the window where it was.
    mover.windows[kWindow] = {QRect(100, 100, 300, 200), 4242, {}};
    drag->pressed();
    drag->dragged(QPoint(200, 110));
    EXPECT_FALSE(drag->window());
    // From here the window counts as another program's again, so the missing zone below can only
    // come from its unchanged frame.
    mover.windows[kWindow].pid = 500;
    drag->pressed();
    drag->dragged(QPoint(200, 110));
    drag->dragged(QPoint(2, 400));
    EXPECT_FALSE(drag->zone());

    // A window that vanishes before the delayed snap: nothing moves, nothing breaks.
    mover.windows[kWindow].frame.moveTo(0, 100);
    drag->dragged(QPoint(2, 400));
    ASSERT_TRUE(drag->zone());
    const std::size_t moves = mover.moves.size();
    drag->released();
    // Erased between the release and the delayed snap, with no event loop run in between. The 200
    // wait then gives the snap time to come due.
    mover.windows.erase(kWindow);
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(mover.moves.size(), moves);

    c.settings.update([](WindowSnapSettings& s) { s.dragToEdge = false; });
    settle();
    EXPECT_FALSE(listening);
}

TEST_F(WindowSnapControllerTest, ThePointerStreamDrivesADragOnlyWhileDragToEdgeIsOn) {
    WindowSnapController& c = make();
    FakePointerMotion motion;
    // A second monitor besides the controller's own, fed by a pointer stream but moving windows
    // through the same access object. It is declared after motion, so it is gone before the stream
    // it listens to.
    auto monitor = SnapDragMonitor::listeningTo(motion, c.ax(), std::make_unique<SnapPreview>(nullptr, [] { return false; }),
                                                4242);
    EXPECT_FALSE(motion.watching());
    monitor->setEnabled(true);
    EXPECT_TRUE(motion.watching());
    // Moves without the button held are no drag.
    motion.moveTo(QPointF(200, 110));
    settle();
    EXPECT_FALSE(monitor->window());
    motion.pressLeft();
    motion.moveTo(QPointF(200, 110));
    settle();
    EXPECT_EQ(monitor->window(), kWindow);
    // Again stands in for the window manager, before the pointer reaches the left edge.
    mover.windows[kWindow].frame.moveTo(0, 100);
    motion.moveTo(QPointF(1, 300));
    settle();
    ASSERT_TRUE(monitor->zone());
    EXPECT_TRUE(monitor->preview().outlineOnly()); // no compositor: the outline only
    motion.releaseLeft();
    processEventsUntil([&] { return frame() == QRect(0, 0, 500, 760); }, 5000);
    EXPECT_EQ(frame(), QRect(0, 0, 500, 760));
    monitor->setEnabled(false);
    EXPECT_FALSE(motion.watching());
}

} // namespace
} // namespace tocka
