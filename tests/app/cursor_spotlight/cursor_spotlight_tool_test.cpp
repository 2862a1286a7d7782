/*
 * Tests the cursor spotlight tool, its overlay, its magnifier lens and its pane against fake
 * screens, pointer motion, capture and key grabbing. makeTool starts a tool over a settings store
 * in a temporary directory; a test then acts through the tool, the pane, the bus, the fakes or the
 * settings and inspects what the overlay and the lens show. Switching on or off and bus posts are
 * checked at once, while stored settings and screen reads take effect through the event loop, so
 * those checks settle or wait first.
 */
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/brand_colors.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/notification_bus.h"
#include "app/tools/cursor_spotlight/cursor_spotlight_pane.h"
#include "app/tools/cursor_spotlight/cursor_spotlight_tool.h"
#include "app/tools/cursor_spotlight/magnifier_lens.h"
#include "app/tools/cursor_spotlight/spotlight_overlay.h"
#include "core/foundation/defaults_store.h"
#include "core/tools/tool_settings_record.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "platform/fake/fake_pointer_motion.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {
namespace {

class CursorSpotlightTest : public ::testing::Test {
protected:
    CursorSpotlightTest() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {}

    // Stored JSON is written before the tool is built, so the tool starts from it; without an
    // argument the store is left as it is. The returned reference is valid until tool is reset or
    // replaced.
    CursorSpotlightTool& makeTool(const std::optional<std::string>& stored = std::nullopt) {
        if (stored) defaults->setData("tool.cursor-spotlight", *stored);
        // The services are callbacks into the fixture, so a test that changes pointer or
        // compositor changes what the tool gets the next time it asks.
        tool = std::make_unique<CursorSpotlightTool>(
            CursorSpotlightTool::Services{[this]() -> HotKeyCenter& { return hotKeys; },
                                          [this]() -> NotificationBus& { return bus; },
                                          [this]() -> Screens& { return screens; },
                                          [this]() -> PointerMotion* { return &motion; },
                                          [this]() -> ScreenCapture* { return &capture; }, [this] { return pointer; },
                                          [this] { return compositor; }},
            defaults);
        tool->start();
        QCoreApplication::processEvents();
        return *tool;
    }

    // Runs several passes so that work queued by other queued work gets its turn. Meant for places
    // with no condition to wait for, such as checking that nothing was redrawn.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // The caller owns the actions from menuItems(), so they are read first and deleted here.
    // value(0) gives null on an empty list, so a missing item fails the test instead of crashing
    // it.
    bool menuChecked() {
        QList<QAction*> items = tool->menuItems();
        EXPECT_EQ(items.size(), 1);
        const bool checked = !items.isEmpty() && items[0]->isChecked();
        EXPECT_EQ(items.value(0) ? items[0]->text() : QString(), QStringLiteral("Cursor Spotlight"));
        qDeleteAll(items);
        return checked;
    }

    // Declared before defaults because the constructor builds the store's path from it.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    NotificationBus bus;
    FakeScreens screens;
    FakePointerMotion motion;
    FakeScreenCapture capture;
    QPointF pointer{720, 450};
    bool compositor = true;
    // Declared last, so it is destroyed first, while the services its callbacks return still
    // exist.
    std::unique_ptr<CursorSpotlightTool> tool;
};

TEST_F(CursorSpotlightTest, TurnsOnAndOffFromItsControlsAndFollowsThePointer) {
    CursorSpotlightTool& spot = makeTool();
    EXPECT_FALSE(menuChecked());
    spot.turnOn();
    spot.turnOn(); // twice: one listener
    EXPECT_TRUE(spot.isActive());
    EXPECT_TRUE(menuChecked());
    EXPECT_EQ(motion.listenerCount(), 1);
    ASSERT_EQ(spot.spotlight().windows().size(), 1u);
    // No motion has been reported yet, so this first place comes from the pointer callback.
    EXPECT_EQ(spot.spotlight().last(), (SpotlightGeometry::Point{720, 450}));
    const int redraws = spot.spotlight().redraws();
    // The pointer is followed through its motion; its place is not polled meanwhile.
    pointer = QPointF(900, 450);
    settle();
    EXPECT_EQ(spot.spotlight().redraws(), redraws);
    motion.moveTo(QPointF(720.3, 450));
    settle();
    EXPECT_EQ(spot.spotlight().redraws(), redraws); // under half a point
    pointer = QPointF(800, 450);
    motion.moveTo(pointer);
    // Exactly one more redraw: the move of 0.3 left the count alone, and the move of 80 adds one.
    ASSERT_TRUE(processEventsUntil([&] { return spot.spotlight().redraws() == redraws + 1; }));
    EXPECT_EQ(spot.spotlight().last(), (SpotlightGeometry::Point{800, 450}));

    CursorSpotlightPane pane(spot);
    EXPECT_EQ(pane.toggleButton()->text(), QStringLiteral("Turn Off"));
    // The click switches the tool through the pane, and the button's text follows without a pass
    // of the event loop.
    pane.toggleButton()->click();
    EXPECT_FALSE(spot.isActive());
    EXPECT_EQ(pane.toggleButton()->text(), QStringLiteral("Turn On"));
    EXPECT_TRUE(spot.spotlight().windows().empty());
    EXPECT_EQ(motion.listenerCount(), 0);
    spot.turnOff(); // while off: nothing
    EXPECT_FALSE(spot.isActive());
}

TEST_F(CursorSpotlightTest, HotKeyRegistersWithTheStoredSpecAndToggles) {
    CursorSpotlightTool& spot = makeTool();
    settle();
    EXPECT_EQ(hotKeys.registrations().count(CursorSpotlightTool::kHotKeyID), 0u);
    spot.settings.update([](CursorSpotlightSettings& s) { s.hotKey = HotKeySpec{17, 6144, "Ctrl+Alt+T"}; });
    ASSERT_TRUE(processEventsUntil([&] { return hotKeys.registrations().count(CursorSpotlightTool::kHotKeyID) == 1; }));
    // Runs the registered action directly, as a key press would, without going through the
    // grabber.
    hotKeys.registrations().at(CursorSpotlightTool::kHotKeyID).action();
    EXPECT_TRUE(spot.isActive());
    spot.settings.update([](CursorSpotlightSettings& s) { s.hotKey.reset(); });
    ASSERT_TRUE(processEventsUntil([&] { return hotKeys.registrations().count(CursorSpotlightTool::kHotKeyID) == 0; }));
}

TEST_F(CursorSpotlightTest, RecordingsTurnItOnAndOffOnlyWhenTheyTurnedItOn) {
    CursorSpotlightTool& spot = makeTool();
    const QString start = QString::fromLatin1(NotificationBus::recordingWillStart);
    const QString end = QString::fromLatin1(NotificationBus::recordingEnded);
    bus.post(start);
    EXPECT_FALSE(spot.isActive()); // autoWhileRecording off
    spot.settings.update([](CursorSpotlightSettings& s) { s.autoWhileRecording = true; });
    // The changed setting has to reach the tool before the next post, or the recording would be
    // ignored as above.
    settle();
    bus.post(start);
    EXPECT_TRUE(spot.isActive());
    bus.post(end);
    EXPECT_FALSE(spot.isActive());
    // On already: it stays after the recording.
    spot.turnOn();
    // The recording finds the spotlight on and so must not count as having turned it on; otherwise
    // its end would switch it off.
    bus.post(start);
    bus.post(end);
    EXPECT_TRUE(spot.isActive());
    spot.turnOff();
    // Turned on by a recording, off and on again by the user: it stays.
    bus.post(start);
    // Switching off by hand ends the recording's claim, so the later turnOn belongs to the user
    // and recordingEnded leaves it alone.
    spot.turnOff();
    spot.turnOn();
    bus.post(end);
    EXPECT_TRUE(spot.isActive());
}

TEST_F(CursorSpotlightTest, WildStoredValuesAreClampedWhereUsedAndKeptInTheRecord) {
    CursorSpotlightTool& spot = makeTool(R"({"radius":1e9,"dim":-1,"zoom":0})");
    spot.turnOn();
    EXPECT_EQ(spot.spotlight().radius(), SpotlightGeometry::radiusRange.upper);
    EXPECT_EQ(spot.spotlight().dim(), SpotlightGeometry::dimRange.lower);
    // Clamping happens on the way to the overlay; the record still holds the number as stored.
    EXPECT_EQ(spot.settings.value().radius, 1e9);
    spot.settings.update([](CursorSpotlightSettings& s) { s.dim = 7; });
    ASSERT_TRUE(processEventsUntil([&] { return spot.spotlight().dim() == SpotlightGeometry::dimRange.upper; }));
    // A mode of the wrong spelling loses the record (kept aside by the box).
    tool.reset();
    // The old tool was reset first because makeTool's assignment would build the new one while the
    // old still lived. From here on spot refers to a destroyed tool. The one bad field costs the
    // whole record, so the radius of 200 is dropped too.
    CursorSpotlightTool& again = makeTool(R"({"mode":"Magnifier","radius":200})");
    EXPECT_EQ(again.settings.value(), CursorSpotlightSettings{});
}

TEST_F(CursorSpotlightTest, ScreensChangingWhileOnRebuildTheWindows) {
    CursorSpotlightTool& spot = makeTool();
    spot.turnOn();
    ASSERT_EQ(spot.spotlight().windows().size(), 1u);
    screens.setScreens({ScreenInfo{QStringLiteral("a"), QRect(0, 0, 1440, 900)},
                        ScreenInfo{QStringLiteral("b"), QRect(1440, 0, 1920, 1080)}});
    // Checked with no events processed in between, so the rebuild has to happen within setScreens.
    ASSERT_EQ(spot.spotlight().windows().size(), 2u);
    EXPECT_EQ(spot.spotlight().windows()[1]->geometry(), QRect(1440, 0, 1920, 1080));
}

TEST_F(CursorSpotlightTest, WithoutACompositorOnlyTheRingShowsAndThePaneSaysSo) {
    compositor = false;
    CursorSpotlightTool& spot = makeTool();
    screens.setScreens({ScreenInfo{QStringLiteral("a"), QRect(0, 0, 1440, 900)},
                        ScreenInfo{QStringLiteral("b"), QRect(1440, 0, 1920, 1080)}});
    spot.turnOn();
    EXPECT_TRUE(spot.spotlight().ringOnly());
    ASSERT_EQ(spot.spotlight().windows().size(), 2u);
    EXPECT_TRUE(spot.spotlight().windows()[0]->isVisible());
    // The pointer is at x 720 and this screen starts at 1440.
    EXPECT_FALSE(spot.spotlight().windows()[1]->isVisible()); // the circle does not reach it
    // The window is cut to the ring's shape: a point 139 left of the pointer is inside the mask,
    // the pointer's own place is not.
    EXPECT_TRUE(spot.spotlight().windows()[0]->mask().contains(QPoint(720 - 139, 450)));
    EXPECT_FALSE(spot.spotlight().windows()[0]->mask().contains(QPoint(720, 450)));
    CursorSpotlightPane pane(spot);
    // Child widgets report isVisible() only once their window is shown.
    pane.show();
    const QList<QLabel*> labels = pane.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text() == CursorSpotlightPane::ringOnlyNote();
    }));
}

TEST_F(CursorSpotlightTest, TheLensShowsTheSquareBesideThePointerMagnified) {
    QImage desktop(1440, 900, QImage::Format_RGB32);
    desktop.fill(Qt::white);
    // The temporary painter ends with this statement, so the image is no longer being painted on
    // when the capture gets it.
    QPainter(&desktop).fillRect(QRect(715, 445, 10, 10), Qt::red);
    capture.setDesktop(desktop);
    CursorSpotlightTool& spot = makeTool(R"({"mode":"magnifier","radius":60,"zoom":2})");
    spot.turnOn();
    EXPECT_EQ(spot.activeMode(), SpotlightMode::magnifier);
    ASSERT_TRUE(spot.lens().hasWindow());
    QWidget* lens = spot.lens().window();
    EXPECT_EQ(lens->size(), QSize(120, 120));
    // The 60-point square around the pointer, and the lens beside it, never over it.
    EXPECT_EQ(spot.lens().sourceArea(), QRect(690, 420, 60, 60));
    EXPECT_FALSE(lens->geometry().intersects(spot.lens().sourceArea()));
    // The window exists before the first read has delivered a picture.
    ASSERT_TRUE(processEventsUntil([&] { return !spot.lens().shownImage().isNull(); }));
    const QImage shown = lens->grab().toImage();
    // Pixel (25..34) of the square is red; magnified twice it covers 50..69 of the lens.
    EXPECT_EQ(QColor(shown.pixel(60, 60)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(51, 51)), QColor(Qt::red));
    // 47 and 72 map back to pixels 23 and 36 of the square, on either side of the red 25 to 34.
    EXPECT_NE(QColor(shown.pixel(47, 60)), QColor(Qt::red));
    EXPECT_NE(QColor(shown.pixel(72, 60)), QColor(Qt::red));
    // The 3 px ring at the top; the corner outside the circle is clear.
    EXPECT_EQ(QColor(shown.pixel(60, 1)), brandOrange());
    // (2, 2) is about 82 from the centre (60, 60), beyond the radius of 60.
    EXPECT_EQ(qAlpha(shown.pixel(2, 2)), 0);
    // Near the right edge the lens flips to the left of the square. It goes there with the
    // read of that square, in one step with its new picture.
    const QRect before = lens->geometry();
    const int reads = spot.lens().reads();
    spot.pointerMoved(QPointF(1430, 450));
    EXPECT_EQ(lens->geometry(), before);
    ASSERT_TRUE(processEventsUntil([&] { return spot.lens().reads() > reads; }));
    EXPECT_FALSE(lens->geometry().intersects(spot.lens().sourceArea()));
    EXPECT_LT(lens->geometry().right(), spot.lens().sourceArea().left());
    EXPECT_GT(lens->geometry().left(), before.right());
    // A square that would take in the lens where it stands: the lens moves before the read.
    const QPoint lensCentre = lens->geometry().center();
    // The 60-point square around the centre of the 120-point lens lies wholly inside it, so a read
    // taken now would show the lens its own picture. No events run before the check, so the lens
    // must move within this call.
    spot.pointerMoved(QPointF(lensCentre));
    EXPECT_FALSE(lens->geometry().intersects(spot.lens().sourceArea()));
}

TEST_F(CursorSpotlightTest, AFailingReadIsSaidAndAGoodOneClearsIt) {
    capture.setStartError(QStringLiteral("MIT-SHM is missing."));
    CursorSpotlightTool& spot = makeTool(R"({"mode":"magnifier"})");
    spot.turnOn();
    ASSERT_TRUE(processEventsUntil([&] { return spot.lensError().has_value(); }));
    EXPECT_EQ(*spot.lensError(), QStringLiteral("The magnifier could not read the screen: MIT-SHM is missing."));
    CursorSpotlightPane pane(spot);
    EXPECT_EQ(pane.errorLine()->text(), *spot.lensError());
    capture.setStartError({});
    QImage desktop(1440, 900, QImage::Format_RGB32);
    desktop.fill(Qt::white);
    capture.setDesktop(desktop);
    // Nothing restarts the tool here, so the error clears only if the lens keeps trying after a
    // failed read.
    ASSERT_TRUE(processEventsUntil([&] { return !spot.lensError().has_value(); }));
    // No capture at all: the spotlight instead, and why.
    capture.setAvailability(Availability::no(QStringLiteral("No X server.")));
    // Makes the tool choose its mode again now that capture is unavailable. The test leaves the
    // stored mode alone, so activeMode() reports the mode in use, not the one asked for.
    spot.apply();
    EXPECT_EQ(spot.activeMode(), SpotlightMode::spotlight);
    EXPECT_FALSE(spot.lens().hasWindow());
    EXPECT_EQ(spot.spotlight().windows().size(), 1u);
    ASSERT_TRUE(spot.lensError().has_value());
    EXPECT_TRUE(spot.lensError()->contains(QStringLiteral("No X server.")));
}

TEST_F(CursorSpotlightTest, PaneRowsFollowTheStoredMode) {
    CursorSpotlightTool& spot = makeTool();
    CursorSpotlightPane pane(spot);
    pane.show();
    EXPECT_TRUE(pane.dimRow()->isVisible());
    EXPECT_FALSE(pane.zoomRow()->isVisible());
    EXPECT_EQ(pane.dimRow()->valueText(), QStringLiteral("55%"));
    spot.settings.update([](CursorSpotlightSettings& s) {
        s.mode = SpotlightMode::magnifier;
        s.zoom = 2.75;
    });
    ASSERT_TRUE(processEventsUntil([&] { return pane.zoomRow()->isVisible(); }));
    EXPECT_FALSE(pane.dimRow()->isVisible());
    // The text keeps one decimal, so 2.75 shows as 2.8, and a whole number such as 2 drops it.
    EXPECT_EQ(pane.zoomRow()->valueText(), QStringLiteral("2.8\u00D7"));
    EXPECT_EQ(CursorSpotlightPane::magnificationText(2), QStringLiteral("2\u00D7"));
    EXPECT_EQ(CursorSpotlightPane::magnificationText(1.5), QStringLiteral("1.5\u00D7"));
}

} // namespace
} // namespace tocka::testing
