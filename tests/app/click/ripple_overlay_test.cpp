/*
 * Tests the overlay that draws click ripples in one window per screen. show() picks the window for
 * a desktop point and adds a ripple, advance() moves the frames on, and the paints that follow are
 * checked by pixels, by painted region or by count. Time comes from a manual clock, so a test
 * moves the clock first and then calls advance() to have ended ripples dropped and the next update
 * requested. Paints arrive through the event loop or through an explicit grab or render. The last
 * tests cover screen changes and running without a compositor.
 */
#include "app/click/ripple_overlay.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/shell/click_through_overlay.h"
#include "platform/fake/fake_screens.h"
#include "render/ripple/ripple_painter.h"
#include "tests/app/window_pixels.h"

namespace tocka {
namespace {

// Records the paint events a window gets.
struct PaintLog : QObject {
    // Needs no matching removal: Qt drops an event filter when the filter object is destroyed.
    explicit PaintLog(QWidget* window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.append(static_cast<QPaintEvent*>(event)->region());
        // Returning false passes the event on, so the window still paints as it would without the
        // log.
        return false;
    }
    // Delivers pending updates, then hands over (and forgets) the paints that came.
    QList<QRegion> take() {
        // Updates asked for with update() are posted events, so without this step a paint just
        // requested would be missing from the result.
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        return std::exchange(regions, {});
    }
    QList<QRegion> regions;
};

// The box of the pixels that the ripple shows at `elapsed`, in the window.
QRect paintedBox(const RippleSettings& look, MouseButton button, QPointF centre, double elapsed) {
    // As large as the first screen's window, so image coordinates equal window coordinates there.
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    compositeRipple(image, centre, rippleLayers(look, false), rippleColor(look, button), elapsed);
    // Starts as a null rectangle, which leaves the other one unchanged when united with it. The
    // box therefore begins at the first visible pixel, not at the origin.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    return box;
}

// Side by side, the second starting at x = 400, so a desktop point (500, 60) is (100, 60) in its
// window. The sizes differ so that mixed-up windows show in the geometry checks.
const QList<ScreenInfo> kTwoScreens{
    {QStringLiteral("DP-1"), QRect(0, 0, 400, 300)},
    {QStringLiteral("HDMI-1"), QRect(400, 0, 320, 240)},
};

struct RippleOverlayTest : ::testing::Test {
    // Runs after the overlay member has been built, so the overlay is given its screens after
    // construction but before start().
    RippleOverlayTest() { screens.setScreens(kTwoScreens); }

    // Leeway per colour channel when counting a ripple's pixels.
    static constexpr int kColourTolerance = 3;

    FakeScreens screens;
    ManualClock clock{1000.0};
    // Read through the lambda below whenever the overlay asks, so a test can switch the compositor
    // on or off at any point.
    bool compositor = true;
    RippleOverlay overlay{screens, clock, [this] { return compositor; }};
    const RippleSettings look{}; // ring, 56 points, 0.45 s, echo on
    // The colour this look gives the left button; cobalt is the right button's. Two clearly
    // different colours let a pixel count tell which click was drawn.
    const QColor orange{0xFF, 0x5A, 0x1F};
    const QColor cobalt{0x2F, 0x5B, 0xFF};
};

TEST_F(RippleOverlayTest, BeforeStartNothingIsDrawn) {
    // A click before start() is dropped, not kept for later.
    overlay.show(MouseButton::left, look, false, 100, 100);
    EXPECT_TRUE(overlay.windowList().isEmpty());
    EXPECT_EQ(overlay.liveRipples(), 0);
    EXPECT_FALSE(overlay.animating());
}

TEST_F(RippleOverlayTest, OneClickThroughStayOnTopWindowPerScreen) {
    overlay.start();
    const QList<QWidget*> windows = overlay.windowList();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0], overlay.windowForScreen("DP-1"));
    EXPECT_EQ(windows[1], overlay.windowForScreen("HDMI-1"));
    EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(windows[1]->geometry(), QRect(400, 0, 320, 240));
    for (QWidget* w : windows) {
        const Qt::WindowFlags flags = w->windowFlags();
        // Lets mouse input through to whatever lies beneath. Together with the two focus settings
        // below, it keeps the overlay from disturbing the app being clicked.
        EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
        EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(flags & Qt::FramelessWindowHint);
        EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
        // With a compositor the window stays shown even while idle, as it is fully transparent
        // then. Without one it is hidden, as a later test checks.
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_TRUE(overlay.translucent());
    EXPECT_FALSE(overlay.animating()) << "nothing runs while idle";
}

TEST_F(RippleOverlayTest, RippleLivesForItsDurationThenTheWindowIsClearAndIdle) {
    overlay.start();
    QWidget* window = overlay.windowForScreen("DP-1");
    overlay.show(MouseButton::left, look, false, 120, 80);
    EXPECT_EQ(overlay.liveRipples(), 1);
    EXPECT_TRUE(overlay.animating());

    clock.advance(0.25);
    overlay.advance();
    EXPECT_GT(colouredPixels(window, 120, 80, 32, orange, kColourTolerance), 20);
    EXPECT_EQ(colouredPixels(window, 300, 200, 32, orange, kColourTolerance), 0) << "only around the point";

    // 0.25 + 0.1875 = 0.4375 s, just under the duration of 0.45 s. The next step adds 0.0125 and
    // lands on the end itself, which already counts as ended.
    clock.advance(0.1875); // 0.4375 s: still alive
    overlay.advance();
    EXPECT_EQ(overlay.liveRipples(), 1);

    clock.advance(0.0125); // 0.45 s: ended
    overlay.advance();
    EXPECT_EQ(overlay.liveRipples(), 0);
    EXPECT_FALSE(overlay.animating());
    // An 80 by 80 square centred on the click: 80 + 40 = 120 and 40 + 40 = 80. Every pixel must be
    // fully transparent, not just free of orange, so a faint remainder fails too.
    const QImage after = window->grab(QRect(80, 40, 80, 80)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) ASSERT_EQ(qAlpha(after.pixel(x, y)), 0) << x << "," << y;
    EXPECT_EQ(overlay.windowForScreen("DP-1"), window) << "the window stays for the next click";
}

// A capture of the screen waits for the ripple overlay only while it shows something: from the
// first ripple until the paint that cleared the last one is a settle time old.
TEST_F(RippleOverlayTest, QuietOnlyOnceTheClearingPaintIsASettleTimeOld) {
    overlay.start();
    QWidget* window = overlay.windowForScreen("DP-1");
    // The window itself implements QuietOverlay, so code that holds just a QWidget can find out
    // whether it has to wait.
    const auto* quiet = dynamic_cast<const QuietOverlay*>(window);
    ASSERT_NE(quiet, nullptr);
    constexpr double kSettle = 0.12;
    EXPECT_TRUE(quiet->quietFor(kSettle)) << "nothing drawn yet";

    overlay.show(MouseButton::left, look, false, 120, 80);
    EXPECT_FALSE(quiet->quietFor(kSettle)) << "a ripple is about to show";
    clock.advance(0.25);
    overlay.advance();
    PaintLog paints(window);
    // Clears the log of earlier paints, so that the next take() can hold only the clearing paint.
    paints.take();
    // The ripple is now 1.25 s old, long past its 0.45 s, but until advance() runs its last frame
    // is still on the window.
    clock.advance(1.0);
    EXPECT_FALSE(quiet->quietFor(kSettle)) << "the ended ripple is not yet moved on: its last frame still shows";
    overlay.advance();
    EXPECT_EQ(overlay.liveRipples(), 0);
    EXPECT_FALSE(quiet->quietFor(kSettle)) << "the clearing paint is still to come";
    ASSERT_FALSE(paints.take().isEmpty()) << "the ended ripple's place is painted clear";
    EXPECT_FALSE(quiet->quietFor(kSettle)) << "just cleared";
    // The settle time counts from the clearing paint, not from the ripple's end, and exactly 0.12
    // s is enough.
    clock.advance(kSettle);
    EXPECT_TRUE(quiet->quietFor(kSettle));
}

TEST_F(RippleOverlayTest, ClicksAfterTheFirstRippleEndedDrawAgain) {
    overlay.start();
    QWidget* window = overlay.windowForScreen("DP-1");
    for (int click = 0; click < 3; ++click) {
        // The pause puts each click on idle windows, so the animation has to start again each time
        // instead of carrying on.
        clock.advance(1.0);
        overlay.show(MouseButton::left, look, false, 120, 80);
        // The echo lies on the same point. Both are alive at 0.125 s and both are over at 0.625 s,
        // since they last 0.36 s and 0.45 s.
        overlay.show(MouseButton::left, look, true, 120, 80);
        EXPECT_TRUE(overlay.animating()) << "click " << click;
        clock.advance(0.125);
        overlay.advance();
        EXPECT_TRUE(window->isVisible()) << "click " << click;
        EXPECT_GT(colouredPixels(window, 120, 80, 32, orange, kColourTolerance), 20) << "click " << click;
        clock.advance(0.5);
        overlay.advance();
        EXPECT_EQ(colouredPixels(window, 120, 80, 32, orange, kColourTolerance), 0) << "click " << click;
        EXPECT_FALSE(overlay.animating()) << "click " << click;
    }
}

TEST_F(RippleOverlayTest, EachClickHasItsOwnLifetimeAndEchoesAreShorter) {
    overlay.start();
    overlay.show(MouseButton::left, look, false, 100, 100);
    clock.advance(0.25);
    overlay.show(MouseButton::left, look, false, 100, 100); // ends at 0.7
    overlay.show(MouseButton::right, look, true, 200, 100); // echo: 0.8 × 0.45 = 0.36, ends at 0.61
    EXPECT_EQ(overlay.liveRipples(), 3);

    clock.advance(0.25); // 0.5
    overlay.advance();
    // The first ripple ended at 0.45; the second and the echo are left.
    EXPECT_EQ(overlay.liveRipples(), 2);
    // Counts around (200, 100), where only the echo was shown, so the ripples at (100, 100) have
    // no part in it.
    EXPECT_GT(colouredPixels(overlay.windowForScreen("DP-1"), 200, 100, 24, cobalt, kColourTolerance), 0)
        << "the echo in the right colour";

    clock.advance(0.125); // 0.625
    overlay.advance();
    // The echo ended at 0.61, so what is left is the second ripple, which runs until 0.7.
    EXPECT_EQ(overlay.liveRipples(), 1);
    clock.advance(0.125); // 0.75
    overlay.advance();
    EXPECT_EQ(overlay.liveRipples(), 0);
    EXPECT_FALSE(overlay.animating());
}

TEST_F(RippleOverlayTest, OverlappingRipplesDrawRectangleByRectangleWhereTheyBelong) {
    overlay.start();
    QWidget* window = overlay.windowForScreen("DP-1");
    overlay.show(MouseButton::left, look, false, 120, 80);
    overlay.show(MouseButton::right, look, false, 150, 100);
    clock.advance(0.1);
    // The two ripples' squares: an update region of three rectangles.
    const QRegion region = QRegion(90, 50, 60, 60) | QRegion(120, 70, 60, 60);
    // The squares overlap, so the region splits into bands: y 50 to 69 holds the first square, 70
    // to 109 the span of both, 110 to 129 the second. One rectangle would not test drawing piece
    // by piece.
    ASSERT_EQ(region.rectCount(), 3);
    const QRect box = region.boundingRect();
    QImage drawn(box.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // Draws the region's top left corner at the image's origin, hence the shift by box.topLeft()
    // below. advance() was not called after the clock moved, so the paint has to take the ripples'
    // age of 0.1 s from the clock itself.
    window->render(&drawn, QPoint(), region, QWidget::RenderFlags());

    QImage expected(box.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    // The order matters where the ripples overlap: the earlier click is composited first and the
    // later one over it.
    compositeRipple(expected, QPointF(120, 80) - box.topLeft(), rippleLayers(look, false),
                    rippleColor(look, MouseButton::left), 0.1);
    compositeRipple(expected, QPointF(150, 100) - box.topLeft(), rippleLayers(look, false),
                    rippleColor(look, MouseButton::right), 0.1);
    int visible = 0;
    for (const QRect& rect : region)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QPoint at = QPoint(x, y) - box.topLeft();
                ASSERT_EQ(drawn.pixel(at), expected.pixel(at)) << x << "," << y;
                // Counts clearly visible pixels, because two blank images would also compare
                // equal.
                visible += qAlpha(drawn.pixel(at)) > 100;
            }
    EXPECT_GT(visible, 100);
}

TEST_F(RippleOverlayTest, AFrameInWhichNoRippleChangesPaintsNothing) {
    overlay.start();
    QWidget* window = overlay.windowForScreen("DP-1");
    PaintLog paints(window);
    paints.take(); // the window's first exposure
    overlay.show(MouseButton::left, look, false, 120, 80);
    // The click asks for its paint itself; advance() has not been called yet.
    EXPECT_EQ(paints.take().size(), 1) << "the click paints its first frame";

    clock.advance(0.004); // the animation's step has not moved on
    overlay.advance();
    EXPECT_TRUE(paints.take().isEmpty());
    EXPECT_TRUE(overlay.animating());

    clock.advance(0.096); // 0.1 s: a new step
    overlay.advance();
    EXPECT_EQ(paints.take().size(), 1);
    // The step drawn last is still the current one, so a repeated call requests no update.
    overlay.advance(); // again at the same moment
    EXPECT_TRUE(paints.take().isEmpty());

    // 0.1 + 0.4 = 0.5 s, past the end at 0.45 s.
    clock.advance(0.4); // ended: one last paint clears it
    overlay.advance();
    const QList<QRegion> last = paints.take();
    ASSERT_EQ(last.size(), 1);
    EXPECT_TRUE(last[0].contains(paintedBox(look, MouseButton::left, {120, 80}, 0.1)));
    EXPECT_FALSE(overlay.animating());
    overlay.advance();
    EXPECT_TRUE(paints.take().isEmpty()) << "idle: nothing more";
}

TEST_F(RippleOverlayTest, EachFrameIsOneUpdateOfWhereTheLiveRipplesShowedAndShow) {
    overlay.start();
    QWidget* window = overlay.windowForScreen("DP-1");
    PaintLog paints(window);
    // Far enough apart that the ripples do not touch, so the update can be checked for leaving out
    // the space between.
    const QPointF a(60, 60), b(300, 200);
    overlay.show(MouseButton::left, look, false, a.x(), a.y());
    overlay.show(MouseButton::right, look, false, b.x(), b.y());
    paints.take();

    struct Step {
        double to;   // seconds since the clicks
        double from; // the previous frame's moment
    };
    for (const Step step : {Step{0.05, 0}, Step{0.2, 0.05}, Step{0.3, 0.2}}) {
        SCOPED_TRACE(step.to);
        // The clock moves by the difference, so the ripples are 0.05, 0.2 and 0.3 s old in the
        // three frames.
        clock.advance(step.to - step.from);
        overlay.advance();
        const QList<QRegion> frame = paints.take();
        // Two separate updates would show as two paints here.
        ASSERT_EQ(frame.size(), 1) << "one update for both ripples";
        const QRegion& region = frame[0];
        for (const auto& [centre, button] : {std::pair{a, MouseButton::left}, std::pair{b, MouseButton::right}}) {
            EXPECT_TRUE(region.contains(paintedBox(look, button, centre, step.to))) << "where it shows now";
            EXPECT_TRUE(region.contains(paintedBox(look, button, centre, step.from))) << "where it showed";
        }
        // The midpoint of (60, 60) and (300, 200). An update of the bounding rectangle of both
        // ripples would include it.
        EXPECT_FALSE(region.contains(QPoint(180, 130))) << "not the space between them";
        // Only the ripples' pixels (and the next step's): early on, far less than their squares.
        const QRect grown = paintedBox(look, MouseButton::left, a, step.to + 2.0 / 60).adjusted(-1, -1, 1, 1);
        // The two ripples differ in colour but not in shape, so the second one's box is the first
        // one's moved by b - a = (240, 140).
        const QRegion around = QRegion(grown) | QRegion(grown.translated((b - a).toPoint()));
        EXPECT_TRUE((region - around).isEmpty()) << "nothing beyond them";
    }

    // What shows is still exactly the ripple at that moment.
    QImage expected(window->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    // Only the first ripple is composited, because the second at (300, 200) lies outside the
    // square compared below, which is centred on (60, 60).
    compositeRipple(expected, a, rippleLayers(look, false), rippleColor(look, MouseButton::left), 0.3);
    const QImage shown = window->grab(QRect(20, 20, 80, 80)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, expected.copy(20, 20, 80, 80));
}

// A click while frames run joins them (its first frame is the next one, not a paint of its
// own), and the frames keep to steps of 1/60 s from the first: a frame a little late makes the
// next wait less, a frame later than a step skips the steps it missed.
TEST_F(RippleOverlayTest, ClicksJoinTheRunningFramesWhichKeepToSixtyASecond) {
    overlay.start();
    QWidget* window = overlay.windowForScreen("DP-1");
    PaintLog paints(window);
    paints.take();
    // The steps of 1/60 s are counted from this moment, which is the uptime at the first click.
    const double first = clock.uptime();
    overlay.show(MouseButton::left, look, false, 60, 60);
    EXPECT_EQ(paints.take().size(), 1) << "on idle windows a click shows at once";
    // A step is 16.67 ms, rounded up to whole milliseconds so that the timer does not fire before
    // the step is due.
    EXPECT_EQ(overlay.nextFrameInMs(), 17);

    clock.advance(0.005);
    overlay.show(MouseButton::right, look, false, 300, 200);
    EXPECT_TRUE(paints.take().isEmpty()) << "a click while frames run waits for the next frame";
    EXPECT_EQ(overlay.nextFrameInMs(), 17) << "and leaves the frames' timing alone";

    struct Step {
        double at; // seconds after the first frame
        int nextMs;
    };
    // The waits, rounded up: on time, 16.67 gives 17; 4 ms late, 12.67 gives 13; 13 ms late, 3.67
    // gives 4. A frame 25 ms after step 4 has passed step 5 as well, so it waits for step 6: 33.33
    // - 25 = 8.33 gives 9.
    for (const Step step : {Step{1.0 / 60, 17}, Step{2.0 / 60 + 0.004, 13}, Step{3.0 / 60 + 0.013, 4},
                            Step{4.0 / 60 + 0.025, 9}}) {
        SCOPED_TRACE(step.at);
        // Set from the first frame's moment, not added up, so each frame's lateness stands alone
        // and does not carry over to the next.
        clock.setUptime(first + step.at);
        overlay.advance();
        const QList<QRegion> frame = paints.take();
        ASSERT_EQ(frame.size(), 1);
        // True just for the first step, at about 0.0167 s. The second click came 0.005 s after the
        // first, so its ripple is that much younger.
        if (step.at < 0.02) {
            EXPECT_TRUE(frame[0].contains(paintedBox(look, MouseButton::right, {300, 200}, step.at - 0.005)))
                << "the joining click's first frame";
        }
        EXPECT_EQ(overlay.nextFrameInMs(), step.nextMs);
    }

    clock.advance(0.5);
    overlay.advance();
    // -1 means that no frame is due, as both ripples have ended.
    EXPECT_EQ(overlay.nextFrameInMs(), -1);
    paints.take();
    // Moves the clock off the old steps. A wait of 17 after the click shows that the count starts
    // afresh and does not continue from the first click.
    clock.advance(0.005);
    overlay.show(MouseButton::left, look, false, 60, 60);
    EXPECT_EQ(paints.take().size(), 1) << "the next click on idle windows shows at once";
    EXPECT_EQ(overlay.nextFrameInMs(), 17) << "and the frames count from it";
}

TEST_F(RippleOverlayTest, ClicksOfOneLookShareOneStripOfFrames) {
    overlay.start();
    // The points run from x = 40 to 310, so all ten are on the first screen. The place of a click
    // is no part of what makes a strip of its own.
    for (int i = 0; i < 10; ++i) overlay.show(MouseButton::left, look, false, 40 + 30 * i, 100);
    EXPECT_EQ(overlay.sprites().size(), 1);
    overlay.show(MouseButton::right, look, false, 100, 100); // another colour
    overlay.show(MouseButton::left, look, true, 100, 100);   // the echo
    overlay.show(MouseButton::left, look, false, 500, 100);  // the second screen, same ratio
    // One strip each for the left ripple, the right one and the left echo. The click on the second
    // screen reuses the first, since the pixel ratio is the same.
    EXPECT_EQ(overlay.sprites().size(), 3);
    EXPECT_LE(overlay.sprites().bytes(), RippleSpriteCache::kDefaultMaxBytes);
}

TEST_F(RippleOverlayTest, PointOnTheSecondScreenDrawsThereRelativeToItsWindow) {
    overlay.start();
    QWidget* first = overlay.windowForScreen("DP-1");
    QWidget* second = overlay.windowForScreen("HDMI-1");
    // The screen starts at x = 400, so the window draws at 500 - 400 = 100.
    overlay.show(MouseButton::left, look, false, 500, 60); // (100, 60) on the second screen
    clock.advance(0.25);
    overlay.advance();
    EXPECT_GT(colouredPixels(second, 100, 60, 32, orange, kColourTolerance), 20);
    EXPECT_EQ(colouredPixels(first, 100, 60, 32, orange, kColourTolerance), 0);

    // Off every screen (right of the desktop): the primary screen's window, relative to it.
    overlay.show(MouseButton::left, look, false, 390, 290);
    clock.advance(0.125);
    overlay.advance();
    EXPECT_GT(colouredPixels(first, 380, 280, 18, orange, kColourTolerance), 0);
}

TEST_F(RippleOverlayTest, ScreenChangesReplaceEveryWindowAndUnnamedScreensGetNone) {
    overlay.start();
    // A QPointer becomes null when its widget is destroyed, which a plain pointer could not show.
    QPointer<QWidget> oldFirst = overlay.windowForScreen("DP-1");
    overlay.show(MouseButton::left, look, false, 50, 50);
    overlay.show(MouseButton::left, look, false, 60, 50);
    EXPECT_EQ(overlay.windowForScreen("DP-1"), oldFirst.data()) << "clicks reuse the window";

    // DP-1 keeps its name but changes size, and still gets a new window. The check follows with no
    // events run in between, so the old window has to be gone by the time setScreens() returns.
    screens.setScreens({{QStringLiteral("DP-1"), QRect(0, 0, 800, 600)}, {QString(), QRect(800, 0, 100, 100)}});
    EXPECT_TRUE(oldFirst.isNull()) << "old windows are dropped";
    ASSERT_EQ(overlay.windowList().size(), 1);
    EXPECT_EQ(overlay.windowList()[0]->geometry(), QRect(0, 0, 800, 600));
    // Live ripples go with the windows they were drawn in; they are not moved to the new ones.
    EXPECT_EQ(overlay.liveRipples(), 0);
    EXPECT_FALSE(overlay.animating());

    screens.setScreens({});
    EXPECT_TRUE(overlay.windowList().isEmpty());
    // With no screens there is no window to draw in, so the click is dropped.
    overlay.show(MouseButton::left, look, false, 50, 50);
    EXPECT_EQ(overlay.liveRipples(), 0);
}

TEST_F(RippleOverlayTest, WithoutCompositorWindowsAreShapedAndUnmappedWhileIdle) {
    compositor = false;
    overlay.start();
    EXPECT_FALSE(overlay.translucent());
    QWidget* window = overlay.windowForScreen("DP-1");
    // Without a compositor the window cannot be see-through, so while idle it has to be hidden or
    // it would cover the screen.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));

    overlay.show(MouseButton::left, look, false, 120, 80);
    clock.advance(0.125);
    overlay.advance();
    EXPECT_TRUE(window->isVisible());
    // The mask cuts the window down to the ripple's own pixels, which stands in for transparency.
    const QRegion shape = window->mask();
    EXPECT_FALSE(shape.isEmpty());
    EXPECT_TRUE(QRect(80, 40, 80, 80).contains(shape.boundingRect())) << "shaped to the ripple";
    EXPECT_FALSE(shape.contains(QPoint(120, 80))) << "a ring leaves its middle open";

    // 0.125 + 0.375 = 0.5 s, past the end at 0.45 s, so the window is hidden again.
    clock.advance(0.375);
    overlay.advance();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(overlay.animating());
}

TEST_F(RippleOverlayTest, CompositorStartingLaterIsNoticedOnTheNextIdleClick) {
    compositor = false;
    overlay.start();
    compositor = true;
    overlay.show(MouseButton::left, look, false, 10, 10); // checked at start, under 2 s ago
    EXPECT_FALSE(overlay.translucent());
    // Lets the first ripple end, so that the next click meets idle windows. By then 2.5 s have
    // passed since the check at start, more than the 2 s within which it is not repeated.
    clock.advance(0.5);
    overlay.advance();

    clock.advance(2.0);
    overlay.show(MouseButton::left, look, false, 10, 10);
    EXPECT_TRUE(overlay.translucent());
    // The window is looked up again by name, because the overlay may have replaced it when it
    // became translucent.
    EXPECT_TRUE(overlay.windowForScreen("DP-1")->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(overlay.liveRipples(), 1) << "the click that noticed it still draws";
}

} // namespace
} // namespace tocka
