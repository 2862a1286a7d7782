#include "app/tools/notch_panel/notch_panel_controller.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/shell/hot_key_center.h"
#include "app/shell/notification_bus.h"
#include "app/tools/keep_awake/keep_awake_controller.h"
#include "app/tools/notch_panel/notch_panel_window.h"
#include "app/tools/recent_clipboard_providing.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "platform/fake/fake_now_playing_reader.h"
#include "platform/fake/fake_pointer_motion.h"
#include "platform/fake/fake_power.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

class NotchFakeClipboardTexts final : public RecentClipboardProviding {
public:
    std::vector<std::string> recentTexts(int count) override {
        std::vector<std::string> out(texts.begin(), texts.begin() + std::min<std::ptrdiff_t>(count, texts.size()));
        return out;
    }
    std::vector<std::string> texts;
};

class NotchPanelControllerTest : public ::testing::Test {
protected:
    NotchPanelControllerTest()
        : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())),
          keepAwake(KeepAwakeController::Services{[this]() -> Power& { return power; },
                                                  [this]() -> HotKeyCenter& { return hotKeys; },
                                                  [this]() -> FrontAppWatcher* { return &apps; },
                                                  [](const QString&) { return QString(); },
                                                  [] { return std::optional<bool>(); },
                                                  {},
                                                  &clock,
                                                  42},
                    defaults) {
        motion.setAvailability({});
    }

    NotchPanelController& make(const std::string& stored = R"({"enabled": true})") {
        if (!stored.empty()) defaults->setData("tool.notch-panel", stored);
        controller = std::make_unique<NotchPanelController>(
            NotchPanelController::Services{
                [this]() -> PointerMotion& { return motion; },
                [this]() -> Screens& { return screens; },
                [this]() -> NowPlayingReader& { return reader; },
                [this]() -> RecentClipboardProviding* { return &clipboardTexts; },
                [] { return static_cast<FocusTimerStarting*>(nullptr); },
                [this]() -> KeepAwakeController& { return keepAwake; },
                [this](const QString& text) {
                    copied << text;
                    return true;
                },
                [] { return false; },
                &clock,
            },
            defaults);
        controller->start();
        settle();
        return *controller;
    }

    void settle() { processEventsUntil([] { return false; }, 30); }
    // Moves the pointer (device pixels) and lets the position arrive.
    void moveTo(double x, double y) { moveTo(QPointF(x, y)); }
    void moveTo(QPointF pixels) {
        motion.moveTo(pixels);
        settle();
    }
    bool shown() const { return controller->panelVisible(); }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    ManualClock clock{1000, 2'000'000'000};
    FakePower power;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    FakeFrontAppWatcher apps;
    KeepAwakeController keepAwake;
    FakePointerMotion motion;
    FakeScreens screens;
    FakeNowPlayingReader reader;
    NotchFakeClipboardTexts clipboardTexts;
    QStringList copied;
    std::unique_ptr<NotchPanelController> controller;
};

TEST_F(NotchPanelControllerTest, RestingAtTheTopCentreOpensThePanelUnderIt) {
    NotchPanelController& c = make();
    EXPECT_TRUE(c.watching());
    EXPECT_EQ(motion.listenerCount(), 1);
    // The 200 x 4 strip, reaching 1 pt above the top of the 1440 x 900 screen.
    EXPECT_EQ(c.zoneRect(), QRectF(620, -1, 200, 4));

    moveTo(720, 0);
    clock.advance(0.3);
    moveTo(721, 1);
    EXPECT_FALSE(shown());
    clock.advance(0.1);
    moveTo(722, 2); // exactly the delay after entry
    ASSERT_TRUE(shown());
    const QRect frame = c.panel()->geometry();
    EXPECT_EQ(frame.width(), NotchPanelWindow::kWidth);
    EXPECT_EQ(frame.x(), 720 - 160);
    EXPECT_EQ(frame.y(), 30); // 24 + 6 below the top

    // Moving inside the panel or within 16 pt of it keeps it open; leaving hides it after 0.3 s.
    moveTo(frame.x() - 15, frame.bottom());
    processEventsUntil([] { return false; }, NotchPanelController::kHideDelayMs + 150);
    EXPECT_TRUE(shown());
    moveTo(frame.x() - 40, frame.bottom() + 40);
    moveTo(frame.x() + 10, frame.y() + 10); // back within the delay
    processEventsUntil([] { return false; }, NotchPanelController::kHideDelayMs + 150);
    EXPECT_TRUE(shown());
    moveTo(100, 600);
    EXPECT_TRUE(processEventsUntil([&] { return !shown(); }, 5000));

    // A fresh rest is needed to open it again; a pointer that rests without moving opens it
    // through the re-check.
    moveTo(720, 0);
    EXPECT_FALSE(shown());
    clock.advance(0.5);
    EXPECT_TRUE(processEventsUntil([&] { return shown(); }, 5000));
}

TEST_F(NotchPanelControllerTest, ShortVisitsOpenNothingAndSwitchingOffStopsWatching) {
    NotchPanelController& c = make();
    moveTo(720, 0);
    clock.advance(0.2);
    moveTo(720, 300); // left after 0.2 s: the re-check is cancelled
    clock.advance(1);
    processEventsUntil([] { return false; }, NotchPanelController::kDwellCheckMs + 150);
    EXPECT_FALSE(shown());

    moveTo(720, 0);
    clock.advance(0.5);
    moveTo(720, 0);
    ASSERT_TRUE(shown());
    c.settings.update([](NotchPanelSettings& s) { s.enabled = false; });
    settle();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(c.watching());
    EXPECT_EQ(motion.listenerCount(), 0);
    c.settings.update([](NotchPanelSettings& s) { s.enabled = true; });
    settle();
    c.settings.update([](NotchPanelSettings& s) { s.note = "again on"; });
    settle();
    EXPECT_EQ(motion.listenerCount(), 1);
}

TEST_F(NotchPanelControllerTest, TheZoneFollowsTheBuiltInMonitorAndATopPanel) {
    screens.setScreens({ScreenInfo{"HDMI-1", QRect(0, 0, 1920, 1080)},
                        ScreenInfo{"eDP-1", QRect(1920, 0, 1280, 800), QRect(1920, 40, 1280, 760), 2, true}});
    NotchPanelController& c = make();
    EXPECT_EQ(c.zoneRect(), QRectF(1920 + 540, -1, 200, 4));
    // Device pixels on the 2x screen: its top centre is at 1920 + 640 * 2.
    moveTo(1920 + 1280, 0);
    clock.advance(0.4);
    moveTo(1920 + 1281, 1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(c.panel()->geometry().topLeft(), QPoint(1920 + 640 - 160, 46)); // the 40 pt strut + 6

    // A change of monitors moves the zone; no screen at all keeps it.
    screens.setScreens({ScreenInfo{"DP-2", QRect(0, 0, 1000, 700)}});
    EXPECT_EQ(c.zoneRect(), QRectF(400, -1, 200, 4));
    screens.setScreens({});
    EXPECT_EQ(c.zoneRect(), QRectF(400, -1, 200, 4));
}

// The watch is told where positions matter (the strip, and while the panel shows the area that
// keeps it open, in device pixels of a 2x monitor here); the rest never reaches the controller,
// but the position that leaves does, so the panel still hides.
TEST_F(NotchPanelControllerTest, OnlyPositionsNearTheStripOrThePanelReachTheController) {
    screens.setScreens({ScreenInfo{"HDMI-1", QRect(0, 0, 1920, 1080)},
                        ScreenInfo{"eDP-1", QRect(1920, 0, 1280, 800), QRect(1920, 40, 1280, 760), 2, true}});
    NotchPanelController& c = make();
    std::vector<QPointF> reached;
    QObject::connect(&motion, &PointerMotion::moved, &c, [&](QPointF p) { reached.push_back(p); });
    using Points = std::vector<QPointF>;
    const double mid = 1920 + 1280; // the 2x monitor's top centre, in device pixels
    moveTo(500, 500);                // where the pointer starts goes on
    moveTo(600, 500);
    moveTo(mid, 40); // 20 pt below the strip
    moveTo(mid, 2);
    moveTo(mid, 300);
    moveTo(mid - 80, 300);
    EXPECT_EQ(reached, (Points{{500, 500}, {mid, 2}, {mid, 300}}));

    moveTo(mid, 0);
    clock.advance(0.4);
    moveTo(mid + 1, 1);
    ASSERT_TRUE(shown());
    const QRect frame = c.panel()->geometry();
    const auto pixels = [](QPoint points) { return QPointF(1920 + (points.x() - 1920) * 2, points.y() * 2); };
    reached.clear();
    moveTo(pixels(frame.bottomLeft() + QPoint(-10, 0))); // within 16 pt of the panel
    moveTo(pixels(frame.center()));
    moveTo(100, 900);
    moveTo(200, 900);
    EXPECT_EQ(reached, (Points{pixels(frame.bottomLeft() + QPoint(-10, 0)), pixels(frame.center()), {100, 900}}));
    EXPECT_TRUE(processEventsUntil([&] { return !shown(); }, 5000));

    // Hidden, the panel's area is outside again: after the one position a new region lets
    // through, it stays on the watching thread.
    reached.clear();
    moveTo(300, 900);
    moveTo(pixels(frame.center()));
    EXPECT_EQ(reached, (Points{{300, 900}}));
}

TEST_F(NotchPanelControllerTest, ModesAreRememberedAcrossRestarts) {
    make();
    NotificationBus::shared().post(QString::fromLatin1(NotificationBus::modeChanged), QStringLiteral("focus"));
    EXPECT_EQ(controller->mode(), QStringLiteral("focus"));
    EXPECT_EQ(defaults->getString(NotchPanelController::kLastModeKey), "focus");
    controller.reset();
    make("");
    EXPECT_EQ(controller->mode(), QStringLiteral("focus"));
    NotificationBus::shared().post(QString::fromLatin1(NotificationBus::modeChanged));
    EXPECT_EQ(controller->mode(), std::nullopt);
    EXPECT_FALSE(defaults->contains(NotchPanelController::kLastModeKey));
    // A stored mode that is not a string is no mode.
    defaults->setInteger(NotchPanelController::kLastModeKey, 7);
    controller.reset();
    make("");
    EXPECT_EQ(controller->mode(), std::nullopt);
}

TEST_F(NotchPanelControllerTest, OnlyTheNewestShowsNowPlayingApplies) {
    NotchPanelController& c = make(R"({"enabled": true, "showNowPlaying": true})");
    c.show();
    c.hide();
    c.show();
    ASSERT_EQ(reader.waiting(), 2u);
    reader.answer(QStringLiteral("Newer \u2014 B"), 1);
    EXPECT_EQ(c.nowPlaying(), QStringLiteral("Newer \u2014 B"));
    reader.answer(QStringLiteral("Older \u2014 A"));
    EXPECT_EQ(c.nowPlaying(), QStringLiteral("Newer \u2014 B"));
    settle();
    bool found = false;
    for (QLabel* label : c.panel()->findChildren<QLabel*>())
        if (label->accessibleName() == QStringLiteral("Newer \u2014 B") && label->isVisibleTo(c.panel())) found = true;
    EXPECT_TRUE(found);
    // Nothing playing: the line goes; switched off, no fetch and no line.
    c.show();
    reader.answer(std::nullopt);
    EXPECT_EQ(c.nowPlaying(), std::nullopt);
    c.settings.update([](NotchPanelSettings& s) { s.showNowPlaying = false; });
    const int fetches = reader.fetches;
    c.show();
    EXPECT_EQ(reader.fetches, fetches);
}

TEST_F(NotchPanelControllerTest, ClipboardRowsShowOneLineAndCopyTheWholeText) {
    clipboardTexts.texts = {"first\nsecond line", "<b>bold</b>", std::string(100'000, 'x'), "fourth"};
    NotchPanelController& c = make();
    c.show();
    ASSERT_EQ(c.clipboard().size(), 3u);
    QAbstractButton* row = nullptr;
    for (QAbstractButton* b : c.panel()->findChildren<QAbstractButton*>())
        if (b->accessibleName() == QStringLiteral("first second line")) row = b;
    ASSERT_NE(row, nullptr);
    bool plain = false;
    for (QAbstractButton* b : c.panel()->findChildren<QAbstractButton*>())
        if (b->accessibleName() == QStringLiteral("<b>bold</b>")) plain = true;
    EXPECT_TRUE(plain);
    EXPECT_EQ(c.panel()->geometry().width(), NotchPanelWindow::kWidth); // the long text does not widen it
    row->click();
    EXPECT_EQ(copied, QStringList{QStringLiteral("first\nsecond line")});
    EXPECT_FALSE(shown());

    // Switched off: no rows.
    c.settings.update([](NotchPanelSettings& s) { s.showClipboard = false; });
    c.show();
    EXPECT_TRUE(c.clipboard().empty());
}

TEST_F(NotchPanelControllerTest, TheNoteIsSavedAsItIsTyped) {
    NotchPanelController& c = make();
    c.show();
    auto* note = c.panel()->findChild<QPlainTextEdit*>();
    ASSERT_NE(note, nullptr);
    note->insertPlainText(QStringLiteral("call Ana"));
    EXPECT_EQ(c.settings.value().note, "call Ana");
    c.settings.update([](NotchPanelSettings& s) { s.showNote = false; });
    settle();
    EXPECT_FALSE(note->isVisibleTo(c.panel()));
    controller.reset();
    make("");
    EXPECT_EQ(controller->settings.value().note, "call Ana");
}

} // namespace
} // namespace tocka
