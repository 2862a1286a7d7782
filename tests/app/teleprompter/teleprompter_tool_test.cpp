#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>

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
    TeleprompterToolTest() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {}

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
    std::unique_ptr<TeleprompterTool> tool;
};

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
    ASSERT_GT(window.model().maxOffset(), 1000);
    clock.advance(0.5);
    window.tick();
    EXPECT_DOUBLE_EQ(window.model().offset, 25);
    EXPECT_EQ(window.panel()->speedLabel()->text(), QStringLiteral("50"));
    // The wheel: a notch towards the user moves the text up 12 px, one away down 12 px.
    window.pause();
    TeleprompterTextArea* area = window.panel()->textArea();
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &down);
    EXPECT_DOUBLE_EQ(window.model().offset, 37);
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &up);
    QCoreApplication::sendEvent(area, &up);
    QCoreApplication::sendEvent(area, &up);
    QCoreApplication::sendEvent(area, &up);
    EXPECT_EQ(window.model().offset, 0);
    // A long stall: clamped at the end, and playing stops.
    window.play();
    clock.advance(1e6);
    window.tick();
    EXPECT_EQ(window.model().offset, window.model().maxOffset());
    EXPECT_FALSE(window.model().isPlaying);
    EXPECT_FALSE(window.timerRunning());
    // The play hot key again: the panel stays, playing starts from the top.
    prompter.playFromHotKey();
    EXPECT_EQ(window.model().offset, 0);
    prompter.playFromHotKey();
    EXPECT_FALSE(window.model().isPlaying);
    EXPECT_TRUE(prompter.panelVisible());
}

TEST_F(TeleprompterToolTest, RecordingsStartItFromTheTopAndPauseIt) {
    TeleprompterSettings stored;
    stored.script = longScript();
    TeleprompterTool& prompter = makeTool(stored);
    bus.post(QString::fromLatin1(NotificationBus::recordingWillStart));
    EXPECT_FALSE(prompter.panelVisible()) << "a recording never shows the panel";
    prompter.toggleVisible();
    TeleprompterWindow& window = prompter.window();
    window.scrollBy(300);
    bus.post(QString::fromLatin1(NotificationBus::recordingWillStart));
    EXPECT_EQ(window.model().offset, 0);
    EXPECT_TRUE(window.model().isPlaying);
    bus.post(QString::fromLatin1(NotificationBus::recordingEnded));
    EXPECT_FALSE(window.model().isPlaying);

    prompter.settings.update([](TeleprompterSettings& s) { s.autoStart = false; });
    bus.post(QString::fromLatin1(NotificationBus::recordingWillStart));
    EXPECT_FALSE(window.model().isPlaying);
}

TEST_F(TeleprompterToolTest, HotKeysRegisterAndClear) {
    TeleprompterSettings stored;
    stored.showHotKey = HotKeySpec{17, 6144, "Ctrl+Alt+T"};
    TeleprompterTool& prompter = makeTool(stored);
    ASSERT_TRUE(processEventsUntil([&] { return hotKeys.registrations().count(TeleprompterTool::kShowHotKeyID) > 0; }));
    EXPECT_EQ(hotKeys.registrations().count(TeleprompterTool::kPlayHotKeyID), 0u);
    prompter.settings.update([](TeleprompterSettings& s) { s.showHotKey.reset(); });
    ASSERT_TRUE(processEventsUntil([&] { return hotKeys.registrations().count(TeleprompterTool::kShowHotKeyID) == 0; }));
}

TEST(TeleprompterWindowPlacement, FirstPlacementAndRememberedFrames) {
    const QRect area(0, 30, 1280, 770);
    EXPECT_EQ(TeleprompterWindow::firstPlacement(area), QRect(360, 50, 560, 360));
    const QList<QRect> areas{area};
    EXPECT_FALSE(TeleprompterWindow::usableFrame(std::nullopt, areas));
    // A screen gone: the frame lies far outside every work area.
    EXPECT_FALSE(TeleprompterWindow::usableFrame(TeleprompterFrame{3000, 100, 560, 360}, areas));
    // Less than 80 x 40 in view: not used; enough: used as it is.
    EXPECT_FALSE(TeleprompterWindow::usableFrame(TeleprompterFrame{1210, 100, 560, 360}, areas));
    EXPECT_EQ(TeleprompterWindow::usableFrame(TeleprompterFrame{1200, 100, 560, 360}, areas), QRect(1200, 100, 560, 360));
    // Larger than the screen: no larger than its work area.
    EXPECT_EQ(TeleprompterWindow::usableFrame(TeleprompterFrame{0, 30, 5000, 5000}, areas), QRect(0, 30, 1280, 770));
}

} // namespace
} // namespace tocka::testing
