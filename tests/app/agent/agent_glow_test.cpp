/*
 * Checks the glow along the screen edges in its two forms: translucent with a compositor, and
 * shaped to solid bands without one. flash() puts up one window per screen, and hide() or the
 * delayed hide takes them down. Two kinds of time are involved: the strength of the glow follows
 * the manual clock that tests advance, while the delayed hide runs on real timers and is awaited
 * through the event loop.
 */
#include "app/tools/agent_alerts/agent_glow.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"
#include "tests/app/window_pixels.h"

namespace tocka::agent_glow_test {

// The sizes differ and the second screen starts at x = 400, so a window that took the wrong
// screen's frame or ignored its offset would be noticed.
const QList<ScreenInfo> kTwoScreens{
    {QStringLiteral("DP-1"), QRect(0, 0, 400, 300)},
    {QStringLiteral("HDMI-1"), QRect(400, 0, 320, 240)},
};

// Qt's coarse timers may fire up to 5 % early; the deadline for anything that must happen is
// generous, for a busy machine.
constexpr qint64 kHideEarliestMs = AgentGlow::kHideDelayMs * 95 / 100;
// Only an upper limit: the waits end as soon as their condition holds.
constexpr int kDeadlineMs = 30'000;

const QColor kGreen = QColor::fromRgbF(0.2f, 0.78f, 0.35f);

// glow is declared last because it is built from the members above it, and so it is also destroyed
// before them.
struct AgentGlowTest : ::testing::Test {
    AgentGlowTest() { screens.setScreens(kTwoScreens); }

    // QPointer turns null when its widget is deleted, so the list can still be checked after the
    // glow has dropped its windows.
    std::vector<QPointer<QWidget>> shown() const {
        std::vector<QPointer<QWidget>> out;
        for (QWidget* w : glow.windows()) out.emplace_back(w);
        return out;
    }
    // Hidden and deleted windows both count as gone. An empty list passes as well, which is why
    // the timing test asserts two windows before each wait.
    static bool allGone(const std::vector<QPointer<QWidget>>& windows) {
        for (const QPointer<QWidget>& w : windows)
            if (w && w->isVisible()) return false;
        return true;
    }

    FakeScreens screens;
    ManualClock clock{1000.0};
    bool compositor = true;
    // The lambda reads the flag when it is called, so a test can switch the compositor between two
    // flashes.
    AgentGlow glow{screens, clock, [this] { return compositor; }};
};

TEST_F(AgentGlowTest, OneClickThroughUnfocusableWindowOverEachWholeScreen) {
    for (const bool withCompositor : {true, false}) {
        SCOPED_TRACE(withCompositor ? "compositor" : "no compositor");
        compositor = withCompositor;
        glow.flash(kGreen);
        const std::vector<QWidget*> windows = glow.windows();
        ASSERT_EQ(windows.size(), 2u);
        EXPECT_EQ(windows[0]->geometry(), kTwoScreens[0].frame);
        EXPECT_EQ(windows[1]->geometry(), kTwoScreens[1].frame);
        processEventsUntil([] { return false; }, 50);
        for (QWidget* w : windows) {
            const Qt::WindowFlags flags = w->windowFlags();
            EXPECT_TRUE(flags & Qt::WindowTransparentForInput) << "clicks pass through";
            EXPECT_TRUE(flags & Qt::X11BypassWindowManagerHint) << "override-redirect: on every desktop, unmanaged";
            EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
            EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
            EXPECT_TRUE(flags & Qt::FramelessWindowHint);
            EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
            EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
            // Never focused (the offscreen platform activates every window it shows, so the
            // end-to-end test checks on a real X server that the active window stays so).
            EXPECT_TRUE(w->testAttribute(Qt::WA_X11DoNotAcceptFocus));
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->testAttribute(Qt::WA_TranslucentBackground), withCompositor);
        }
        EXPECT_EQ(glow.bandsOnly(), !withCompositor);
        glow.hide();
        // The list must be empty as soon as hide() returns, without a turn of the event loop.
        EXPECT_TRUE(glow.windows().empty());
    }
}

TEST_F(AgentGlowTest, WithoutACompositorOnlyTheEdgeBandsAreWindowAndTheMiddleStaysOut) {
    compositor = false;
    glow.flash(kGreen);
    QWidget* w = glow.windows().at(0);
    const QRegion mask = w->mask();
    ASSERT_FALSE(mask.isEmpty()) << "shaped to the bands";
    const int width = w->width();
    const int height = w->height();
    struct Point {
        int x, y;
        bool inBands;
    };
    // The bands are 18 pixels wide: on the 400 pixel wide screen, column 17 is still inside and 18
    // is out, and on the right they start at 382, so width - 19 = 381 is out.
    for (const Point p : {Point{0, 0, true}, Point{width / 2, 0, true}, Point{width - 1, height / 2, true},
                          Point{width / 2, height - 1, true}, Point{17, height / 2, true},
                          Point{18, height / 2, false}, Point{width / 2, height / 2, false},
                          Point{width - 19, height - 19, false}})
        EXPECT_EQ(mask.contains(QPoint(p.x, p.y)), p.inBands) << p.x << "," << p.y;
    // Solid bands at once, no fade: the rim in the flash's colour.
    EXPECT_GT(colouredPixels(w, 3, height / 2, 3, kGreen, 2), 20);

    // The next flash asks about the compositor again, so the mask of the previous form must not
    // carry over.
    compositor = true;
    glow.flash(kGreen);
    EXPECT_TRUE(glow.windows().at(0)->mask().isEmpty()) << "a translucent glow needs no shape";
}

TEST_F(AgentGlowTest, TranslucentGlowFollowsItsStrengthAlongTheEdgesOnly) {
    glow.flash(kGreen);
    QWidget* w = glow.windows().at(0);
    const int height = w->height();
    // The clock has not moved since the flash, so the strength is still 0.
    EXPECT_EQ(colouredPixels(w, 3, height / 2, 3, kGreen, 40), 0) << "nothing shows at the start";
    clock.advance(0.6); // full strength from 0.24 s to 0.9 s
    // Advancing the manual clock fires no timer, so the window is told to paint the new strength
    // now.
    w->repaint();
    EXPECT_GT(colouredPixels(w, 3, height / 2, 3, kGreen, 40), 20) << "the rim at full strength";
    // A square of 40 by 40 pixels around the centre must be fully transparent, without even a
    // faint tint. ASSERT stops at the first bad pixel instead of reporting up to 1600.
    const QImage middle = w->grab(QRect(w->width() / 2 - 20, height / 2 - 20, 40, 40)).toImage();
    for (int y = 0; y < middle.height(); ++y)
        for (int x = 0; x < middle.width(); ++x) ASSERT_EQ(qAlpha(middle.pixel(x, y)), 0) << x << "," << y;
    clock.advance(1.5); // 2.1 s: faded out
    w->repaint();
    EXPECT_EQ(colouredPixels(w, 3, height / 2, 3, kGreen, 40), 0);
}

TEST_F(AgentGlowTest, GoneAfterItsTimeAndANewerFlashDecidesWhen) {
    QElapsedTimer elapsed;
    elapsed.start();
    glow.flash(kGreen);
    const auto first = shown();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_TRUE(processEventsUntil([&] { return allGone(first); }, kDeadlineMs)) << "the glow stayed";
    EXPECT_GE(elapsed.elapsed(), kHideEarliestMs) << "the glow went before its time";
    EXPECT_TRUE(glow.windows().empty());

    // A second flash replaces the first at once; only its own hide takes it away.
    glow.flash(kGreen);
    const auto older = shown();
    processEventsUntil([] { return false; }, 300);
    // Restarted just before the newer flash, 300 ms after the older one. If the older flash's hide
    // still acted on the current windows, they would go about 300 ms too soon.
    elapsed.restart();
    glow.flash(QColor::fromRgbF(1.0f, 0.62f, 0.04f));
    EXPECT_TRUE(allGone(older)) << "the older glow vanishes at once";
    // Each flash raises the generation by one: one flash at the start of the test and two here.
    EXPECT_EQ(glow.generation(), 3);
    const auto newer = shown();
    ASSERT_EQ(newer.size(), 2u);
    ASSERT_TRUE(processEventsUntil([&] { return allGone(newer); }, kDeadlineMs));
    EXPECT_GE(elapsed.elapsed(), kHideEarliestMs) << "the older flash's hide took the newer glow away";
}

TEST_F(AgentGlowTest, NoScreenNoWindow) {
    screens.setScreens({});
    glow.flash(kGreen);
    EXPECT_TRUE(glow.windows().empty());
    // A flash counts even when there is no screen to show it on.
    EXPECT_EQ(glow.generation(), 1);
    processEventsUntil([] { return false; }, AgentGlow::kHideDelayMs + 200); // the hide finds nothing
    EXPECT_TRUE(glow.windows().empty());
}

TEST(AgentGlowStrength, KeyframesAndLinearBetween) {
    struct Case {
        double t, strength;
    };
    // Times outside 0 to 2 s give 0. Between keyframes the value is linear: 0.57 s lies halfway
    // between 1 at 0.24 s and 0.75 at 0.9 s, which gives 0.875, and 1.6 s lies halfway between 1
    // at 1.2 s and 0 at 2.0 s, which gives 0.5.
    for (const Case c : {Case{-0.1, 0}, Case{0, 0}, Case{0.12, 0.5}, Case{0.24, 1}, Case{0.57, 0.875}, Case{0.9, 0.75},
                         Case{1.2, 1}, Case{1.6, 0.5}, Case{2.0, 0}, Case{3.0, 0}})
        EXPECT_NEAR(AgentGlow::opacityAt(c.t), c.strength, 1e-9) << c.t;
}

} // namespace tocka::agent_glow_test
