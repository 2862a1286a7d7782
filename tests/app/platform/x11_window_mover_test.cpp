#include "platform/linux/x11_window_mover.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(X11WindowMoverTest, DockBandsCutTheMonitorsTheyOverlap) {
    const QSize root(2560, 800);
    const QRect left(0, 0, 1280, 800);
    const QRect right(1280, 0, 1280, 800);
    // A bottom panel 40 px high under the left monitor only.
    const QList<x11::StrutBand> bottom = x11::strutBands({0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1279}, root);
    EXPECT_EQ(x11::visibleFrameOf(left, bottom), QRect(0, 0, 1280, 760));
    EXPECT_EQ(x11::visibleFrameOf(right, bottom), right);
    // The old four-value strut spans the whole edge; a left and a top panel together.
    const QList<x11::StrutBand> both = x11::strutBands({48, 0, 30, 0}, root);
    EXPECT_EQ(x11::visibleFrameOf(left, both), QRect(48, 30, 1232, 770));
    EXPECT_EQ(x11::visibleFrameOf(right, both), QRect(1280, 30, 1280, 770));
    // A dock claiming the whole monitor leaves the monitor itself.
    const QList<x11::StrutBand> all = x11::strutBands({0, 0, 0, 800, 0, 0, 0, 0, 0, 0, 0, 1279}, root);
    EXPECT_EQ(x11::visibleFrameOf(left, all), left);
    // Malformed: fewer than four values reserve nothing.
    EXPECT_TRUE(x11::strutBands({40}, root).isEmpty());
}

TEST(X11WindowMoverTest, FramesStayWithinWhatXCarries) {
    EXPECT_EQ(x11::boundedFrame(QRect(10, 20, 0, -5)), QRect(10, 20, 1, 1));
    EXPECT_EQ(x11::boundedFrame(QRect(40000, -40000, 50000, 100)), QRect(32767, -32767, 32767, 100));
}

} // namespace
} // namespace tocka
