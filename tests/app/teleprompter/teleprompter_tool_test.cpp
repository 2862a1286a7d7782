/*
 * Runs the teleprompter tool with a fake hot key grabber, a manual clock and a defaults file in a
 * temporary folder. A test stores settings, has makeTool() start the tool on them, and drives it
 * through the pane's button, the hot key entry point, wheel events or notices on the bus. It then
 * reads the window's model, whose offset and playing flag show the outcome. Scrolling takes its
 * time from the manual clock, so distances can be checked exactly. One long test compares painted
 * frames pixel by pixel, and the last checks window placement without a tool.
 */
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "app/shell/hot_key_center.h"
#include "app/shell/notification_bus.h"
#include "app/tools/teleprompter/teleprompter_pane.h"
#include "app/tools/teleprompter/teleprompter_tool.h"
#include "app/tools/teleprompter/teleprompter_window.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {
namespace {

class TeleprompterToolTest : public ::testing::Test {
protected:
    // dir is declared before defaults, so the folder exists by the time its path is asked for.
    TeleprompterToolTest() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {}

    // The settings are written before the tool is built, so it finds them as it would after a
    // restart. The event pass at the end lets anything queued by start() run before the test
    // looks.
    TeleprompterTool& makeTool(const TeleprompterSettings& stored = {}) {
        defaults->setData("tool.teleprompter", *encodeToolSettings(stored));
        tool = std::make_unique<TeleprompterTool>(
            TeleprompterTool::Services{[this]() -> HotKeyCenter& { return hotKeys; },
                                       [this]() -> NotificationBus& { return bus; }, [this] { ++settingsOpened; },
                                       &clock},
            defaults);
        tool->start();
        QCoreApplication::processEvents();
        return *tool;
    }

    // The actions are the caller's to delete, so the title is copied out first. value(0) gives
    // null on an empty list, which turns a missing item into a failed check instead of a crash.
    QString menuTitle() {
        QList<QAction*> items = tool->menuItems();
        EXPECT_EQ(items.size(), 1);
        const QString title = items.value(0) ? items[0]->text() : QString();
        qDeleteAll(items);
        return title;
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    NotificationBus bus;
    ManualClock clock;
    int settingsOpened = 0;
    // Declared last and so destroyed first: its services reach back into hotKeys, bus and clock,
    // which must still be there.
    std::unique_ptr<TeleprompterTool> tool;
};

// Long enough that the scrolling tests do not run into the end of the text before they mean to.
std::string longScript() {
    std::string script;
    for (int i = 0; i < 400; ++i) script += "Line " + std::to_string(i) + " of the script to read aloud.\n";
    return script;
}

TEST_F(TeleprompterToolTest, TheMenuItemAndThePaneButtonFollowThePanel) {
    TeleprompterTool& prompter = makeTool();
    EXPECT_EQ(menuTitle(), QStringLiteral("Show Teleprompter"));
    TeleprompterPane pane(prompter);
    EXPECT_EQ(pane.toggleButton()->text(), QStringLiteral("Show Teleprompter"));
    pane.toggleButton()->click();
    ASSERT_TRUE(prompter.panelVisible());
    EXPECT_EQ(menuTitle(), QStringLiteral("Hide Teleprompter"));
    EXPECT_EQ(pane.toggleButton()->text(), QStringLiteral("Hide Teleprompter"));
    // Closed with its own close button: the pane's button follows.
    prompter.window().panel()->close();
    ASSERT_TRUE(processEventsUntil([&] { return !prompter.panelVisible(); }));
    EXPECT_EQ(pane.toggleButton()->text(), QStringLiteral("Show Teleprompter"));
    EXPECT_EQ(menuTitle(), QStringLiteral("Show Teleprompter"));
    // The default script: its words and reading time.
    EXPECT_TRUE(pane.reading()->text().endsWith(QStringLiteral(" to read aloud")));
    // The line is made from the two numbers passed in, so its wording can be checked apart from
    // the default script's length.
    EXPECT_EQ(TeleprompterPane::readingLine(40, 16), QStringLiteral("40 words \u00B7 about 16 s to read aloud"));
}

TEST_F(TeleprompterToolTest, PlayScrollsBySpeedTimesElapsedAndStopsAtTheEnd) {
    TeleprompterSettings stored;
    stored.script = longScript();
    stored.speed = 50;
    TeleprompterTool& prompter = makeTool(stored);
    prompter.playFromHotKey(); // shows the panel and plays
    TeleprompterWindow& window = prompter.window();
    ASSERT_TRUE(prompter.panelVisible());
    ASSERT_TRUE(window.model().isPlaying);
    EXPECT_TRUE(window.timerRunning());
    // Room to scroll is a precondition: with a short text the offsets checked below would be
    // clamped.
    ASSERT_GT(window.model().maxOffset(), 1000);
    clock.advance(0.5);
    window.tick();
    // 50 px a second for 0.5 s is 25 px.
    EXPECT_DOUBLE_EQ(window.model().offset, 25);
    EXPECT_EQ(window.panel()->speedLabel()->text(), QStringLiteral("50"));
    // The wheel: a notch towards the user moves the text up 12 px, one away down 12 px.
    window.pause();
    TeleprompterTextArea* area = window.panel()->textArea();
    // An angle delta of 120 is one notch of a common mouse wheel; the negative sign means towards
    // the user.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &down);
    // 25 from playing plus 12 for the notch.
    EXPECT_DOUBLE_EQ(window.model().offset, 37);
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &up);
    QCoreApplication::sendEvent(area, &up);
    QCoreApplication::sendEvent(area, &up);
    QCoreApplication::sendEvent(area, &up);
    // Four notches back would give 37 - 48 = -11, which is clamped to 0.
    EXPECT_EQ(window.model().offset, 0);
    // A long stall: clamped at the end, and playing stops.
    window.play();
    // At 50 px a second this asks for 50,000,000 px, far past the end of any script used here.
    clock.advance(1e6);
    window.tick();
    EXPECT_EQ(window.model().offset, window.model().maxOffset());
    EXPECT_FALSE(window.model().isPlaying);
    EXPECT_FALSE(window.timerRunning());
    // The play hot key again: the panel stays, playing starts from the top.
    prompter.playFromHotKey();
    EXPECT_EQ(window.model().offset, 0);
    // Pressed while playing, the same hot key pauses and leaves the panel open.
    prompter.playFromHotKey();
    EXPECT_FALSE(window.model().isPlaying);
    EXPECT_TRUE(prompter.panelVisible());
}

TEST_F(TeleprompterToolTest, RecordingsStartItFromTheTopAndPauseIt) {
    TeleprompterSettings stored;
    stored.script = longScript();
    TeleprompterTool& prompter = makeTool(stored);
    // The checks follow each post with no event loop in between, so the tool has to react inside
    // post() itself.
    bus.post(QString::fromLatin1(NotificationBus::recordingWillStart));
    EXPECT_FALSE(prompter.panelVisible()) << "a recording never shows the panel";
    prompter.toggleVisible();
    TeleprompterWindow& window = prompter.window();
    // Moves off the top first; otherwise an offset of 0 after the notice would prove nothing.
    window.scrollBy(300);
    bus.post(QString::fromLatin1(NotificationBus::recordingWillStart));
    EXPECT_EQ(window.model().offset, 0);
    EXPECT_TRUE(window.model().isPlaying);
    bus.post(QString::fromLatin1(NotificationBus::recordingEnded));
    EXPECT_FALSE(window.model().isPlaying);

    // The setting is changed on the running tool and has to count from the next notice on, without
    // a restart.
    prompter.settings.update([](TeleprompterSettings& s) { s.autoStart = false; });
    bus.post(QString::fromLatin1(NotificationBus::recordingWillStart));
    EXPECT_FALSE(window.model().isPlaying);
}

TEST_F(TeleprompterToolTest, HotKeysRegisterAndClear) {
    TeleprompterSettings stored;
    stored.showHotKey = HotKeySpec{17, 6144, "Ctrl+Alt+T"};
    TeleprompterTool& prompter = makeTool(stored);
    // Registering happens from the event loop, not inside start(), so the test waits for it.
    // Clearing the hot key further down is waited for in the same way.
    ASSERT_TRUE(processEventsUntil([&] { return hotKeys.registrations().count(TeleprompterTool::kShowHotKeyID) > 0; }));
    EXPECT_EQ(hotKeys.registrations().count(TeleprompterTool::kPlayHotKeyID), 0u);
    prompter.settings.update([](TeleprompterSettings& s) { s.showHotKey.reset(); });
    ASSERT_TRUE(processEventsUntil([&] { return hotKeys.registrations().count(TeleprompterTool::kShowHotKeyID) == 0; }));
}

// A frame copied out of the band is the frame the text drawn in place would give, pixel for
// pixel, through a played second, jumps, scrolling back, and every change that alters the
// drawing; and playing draws the text rarely, not every frame.
TEST_F(TeleprompterToolTest, FramesFromTheBandMatchTheTextDrawnInPlace) {
    TeleprompterSettings stored;
    stored.script = longScript();
    stored.fontSize = 32;
    TeleprompterTool& prompter = makeTool(stored);
    // Shown but not playing, so the offset stays where each step puts it while two frames are
    // painted and compared.
    prompter.toggleVisible();
    TeleprompterWindow& window = prompter.window();
    ASSERT_TRUE(prompter.panelVisible());
    TeleprompterTextArea* area = window.panel()->textArea();
    // Until the text is laid out there is no content height, and offsets would mean nothing.
    ASSERT_TRUE(processEventsUntil([&] { return area->height() > 100 && area->contentHeight() > 0; }));

    // One change to the panel and how many times the text may be drawn for the frame after it. 0
    // means the band from the step before must still serve; 1 allows the band to be drawn anew
    // once. The steps build on each other: the mirroring and the larger text stay on to the end of
    // the list.
    struct Step {
        const char* what;
        std::function<void()> act;
        int mostTextDraws; // while the step's frames come from the band
    };
    // Wraps a settings change as a step's action. The change is captured by value because the
    // action is run long after this call has returned.
    auto settingsChange = [&](auto change) { return [&prompter, change] { prompter.settings.update(change); }; };
    const std::vector<Step> steps = {
        {"at the top", [&] { window.model().offset = 0; }, 1},
        {"a fraction of a pixel on", [&] { window.model().offset = 0.4; }, 0},
        {"a played second, two thirds of a pixel a frame",
         [&] {
             // 60 times 2/3 px is 40 px, so the offset goes from 0.4 to about 40.4 before the
             // frames are compared.
             for (int frame = 0; frame < 60; ++frame) window.model().offset += 2.0 / 3.0;
         },
         1},
        {"a jump far down", [&] { window.model().offset = 3001.3; }, 1},
        {"scrolled back by wheel notches", [&] { window.scrollBy(-10 * TeleprompterTextArea::kWheelLine); }, 1},
        {"mirrored", settingsChange([](TeleprompterSettings& s) { s.mirror = true; }), 1},
        {"larger text", settingsChange([](TeleprompterSettings& s) { s.fontSize = 48; }), 1},
        {"another script",
         [&] {
             prompter.settings.update([](TeleprompterSettings& s) { s.script = "Short.\nTwo lines."; });
             window.model().offset = 0;
         },
         1},
        {"narrower", [&] { window.panel()->resize(400, window.panel()->height()); }, 1},
        {"the script's end", settingsChange([&](TeleprompterSettings& s) { s.script = longScript(); }), 1},
    };
    // The whole list runs again at each pixel ratio; 1.5 is the one where whole logical pixels can
    // fall between device pixels.
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        // Undoes the "narrower" step of the round before; the update after it takes back the
        // mirroring, the font size and the script.
        window.panel()->resize(TeleprompterWindow::kFirstSize);
        prompter.settings.update([&](TeleprompterSettings& s) { s = stored; });
        QCoreApplication::processEvents();
        for (const Step& step : steps) {
            SCOPED_TRACE(::testing::Message() << "ratio " << ratio << ", " << step.what);
            step.act();
            QCoreApplication::processEvents();
            // Set here and not in the step, because the end is known only once the event pass has
            // laid out the long script. Within the step it would still be the short script's end.
            if (std::string(step.what) == "the script's end") window.model().offset = window.model().maxOffset();
            // Rounded up so that a part pixel at the edge is covered. The 1e-6 keeps a product
            // such as 840.0000001 from becoming 841.
            const QSize device(int(std::ceil(area->width() * ratio - 1e-6)), int(std::ceil(area->height() * ratio - 1e-6)));
            auto frame = [&](bool fromBand) {
                QImage image(device, QImage::Format_RGB32);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::green);
                QPainter painter(&image);
                area->paintFrame(painter, ratio, fromBand);
                return image;
            };
            const int drawsBefore = area->textDraws();
            const QImage fromBand = frame(true);
            // Checked before the in-place frame is painted, since that one may draw text too and
            // would spoil the count.
            EXPECT_LE(area->textDraws() - drawsBefore, step.mostTextDraws);
            const QImage drawn = frame(false);
            ASSERT_EQ(fromBand.size(), drawn.size());
            // The text exactly, but for glyphs cut by the area's top or bottom edge (one level:
            // drawn cut, they are antialiased a little differently); the marker's picture within
            // two levels of the filled path.
            const double markerTop = 0.2 * area->height() + 0.6 * area->drawnFontSize() - 6;
            // The marker is a 12 px square 6 px from the left, here in device pixels with a small
            // margin for antialiasing. At ratio 2 it covers 12 to 36 across, and the rectangle
            // runs from 11 to 38.
            const QRect marker = QRectF(6 * ratio - 1, markerTop * ratio - 1, 12 * ratio + 3, 12 * ratio + 3).toAlignedRect();
            int differing = 0, markerOff = 0, lit = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = fromBand.pixel(x, y), b = drawn.pixel(x, y);
                    // The green fill has a qGray of 255 * 16 / 32 = 127, so background left
                    // unpainted does not pass for text.
                    lit += qGray(b) > 128;
                    if (a == b) continue;
                    const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                              std::abs(qBlue(a) - qBlue(b))});
                    // One line of text in device pixels: at font size 32 and ratio 1.5 that is 60
                    // rows at the top and at the bottom.
                    const double line = 1.25 * area->drawnFontSize() * ratio;
                    const bool edge = y < line || y >= drawn.height() - line;
                    if (marker.contains(x, y) && off <= 2) ++markerOff;
                    else if (!(edge && off <= 1) && ++differing <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << off << " levels off";
                }
            EXPECT_EQ(differing, 0);
            // Fewer than half of the marker's pixels may be off at all: 72 at ratio 1, 288 at
            // ratio 2.
            EXPECT_LT(markerOff, 12 * 12 * ratio * ratio / 2);
            EXPECT_GT(lit, 200) << "the frame shows text";
            // The marker is there, in the brand's orange.
            const QRgb tip = fromBand.pixel(int((6 + 4) * ratio), int((markerTop + 6) * ratio));
            EXPECT_GT(qRed(tip), 200);
            EXPECT_LT(qBlue(tip), 100);
        }
    }
}

TEST(TeleprompterWindowPlacement, FirstPlacementAndRememberedFrames) {
    const QRect area(0, 30, 1280, 770);
    // Centred across, (1280 - 560) / 2 = 360, and 20 px below the work area's top, 30 + 20 = 50.
    EXPECT_EQ(TeleprompterWindow::firstPlacement(area), QRect(360, 50, 560, 360));
    const QList<QRect> areas{area};
    EXPECT_FALSE(TeleprompterWindow::usableFrame(std::nullopt, areas));
    // A screen gone: the frame lies far outside every work area.
    EXPECT_FALSE(TeleprompterWindow::usableFrame(TeleprompterFrame{3000, 100, 560, 360}, areas));
    // Less than 80 x 40 in view: not used; enough: used as it is.
    EXPECT_FALSE(TeleprompterWindow::usableFrame(TeleprompterFrame{1210, 100, 560, 360}, areas));
    // The work area ends at 1280, so 80 px of the width are in view, just enough; the frame at
    // 1210 above shows only 70.
    EXPECT_EQ(TeleprompterWindow::usableFrame(TeleprompterFrame{1200, 100, 560, 360}, areas), QRect(1200, 100, 560, 360));
    // Larger than the screen: no larger than its work area.
    EXPECT_EQ(TeleprompterWindow::usableFrame(TeleprompterFrame{0, 30, 5000, 5000}, areas), QRect(0, 30, 1280, 770));
}

} // namespace
} // namespace tocka::testing
