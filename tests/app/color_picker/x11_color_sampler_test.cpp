/*
 * Checks pixel reads, picks, cancels and refused grabs of the screen colour sampler on a private X
 * server. SetUp starts the server, then opens the test's connection, then builds the sampler from
 * the display's name, so the two act as separate X clients. Tests draw windows or fake input
 * through conn_ and watch the sampler's return values and its signals, which the fixture stores in
 * picked_, pickedAt_ and cancelled_. Where a result has to travel through the server first, they
 * wait in processEventsUntil.
 */
#include "platform/linux/x11_color_sampler.h"

#include <optional>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/plain_x_windows.h"
#include "tests/app/private_x_server.h"

namespace tocka {
namespace {

constexpr int kWaitMs = 30'000;

// The sampler against an X server of the test's own; the test's own connection plays the other
// programs (windows of known colours, a pointer grab) and the user (XTEST).
class X11ColorSamplerTest : public testing::Test {
protected:
    void SetUp() override {
        if (PrivateXServer::program().isEmpty()) GTEST_SKIP() << "Xvfb is needed for this test";
        ASSERT_TRUE(server_.start()) << server_.output();
        desktop_.emplace(server_.display());
        ASSERT_TRUE(desktop_->connected());
        conn_ = desktop_->connection();
        root_ = desktop_->root();
        const auto* xtest = xcb_get_extension_data(conn_, &xcb_test_id);
        ASSERT_TRUE(xtest && xtest->present);
        sampler_.emplace(server_.display());
        QObject::connect(&*sampler_, &ColorSampler::picked, &*sampler_, [this](QColor c, QPoint at) {
            picked_ = c;
            pickedAt_ = at;
        });
        QObject::connect(&*sampler_, &ColorSampler::cancelled, &*sampler_, [this] { ++cancelled_; });
    }
    void TearDown() override { sampler_.reset(); }

    void window(const QRect& rect, std::uint32_t colour) { desktop_->window(rect, colour); }
    void fake(std::uint8_t type, std::uint8_t detail, QPoint at = {}) {
        // For motion, detail 0 means absolute coordinates, and root_ names the screen they belong
        // to. Buttons and keys act where the pointer already is, so their position and window go
        // unused.
        xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : xcb_window_t(XCB_WINDOW_NONE),
                            std::int16_t(at.x()), std::int16_t(at.y()), 0);
        // xcb queues requests; without the flush the input could sit in the buffer while the test
        // waits on the sampler.
        xcb_flush(conn_);
    }
    // Searches the server's keymap, since keycodes depend on the layout. The table holds
    // keysyms_per_keycode entries for each keycode in turn: with a minimum of 8, a match in row k
    // = 1 gives keycode 9. Returns 0 when nothing matches, which no real key uses.
    std::uint8_t escapeKeycode() {
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, count), nullptr);
        std::uint8_t found = 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count && !found; ++k)
            for (int i = 0; i < map->keysyms_per_keycode; ++i)
                if (syms[k * map->keysyms_per_keycode + i] == 0xff1b) found = std::uint8_t(setup->min_keycode + k);
        std::free(map);
        return found;
    }

    // Members are destroyed in reverse order, so the server outlives the connection and the
    // sampler that use it.
    PrivateXServer server_;
    std::optional<PlainXWindows> desktop_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::optional<X11ColorSampler> sampler_;
    std::optional<QColor> picked_;
    QPoint pickedAt_;
    int cancelled_ = 0;
};

TEST_F(X11ColorSamplerTest, ReadsThePixelsOfTheScreenAsDisplayed) {
    window(QRect(100, 100, 50, 40), 0x3366cc);
    window(QRect(150, 100, 50, 40), 0xff8001);
    QImage pixels;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // x runs from 148 to 151, two pixels on each side of the seam at 150.
            pixels = sampler_->read(QRect(148, 120, 4, 1));
            return !pixels.isNull() && pixels.pixel(0, 0) == qRgb(0x33, 0x66, 0xcc) && pixels.pixel(3, 0) == qRgb(0xff, 0x80, 0x01);
        },
        kWaitMs));
    EXPECT_EQ(pixels.size(), QSize(4, 1));
    EXPECT_EQ(pixels.pixel(1, 0), qRgb(0x33, 0x66, 0xcc));
    EXPECT_EQ(pixels.pixel(2, 0), qRgb(0xff, 0x80, 0x01));

    // Beyond the desktop's edge (800 x 600): black, never an error.
    const QImage edge = sampler_->read(QRect(798, 598, 4, 4));
    // The area runs to (801, 601), so only its top-left 2 x 2 pixels lie on the desktop, yet the
    // image keeps the size asked for.
    ASSERT_EQ(edge.size(), QSize(4, 4));
    EXPECT_EQ(edge.pixel(3, 3), qRgb(0, 0, 0));
}

TEST_F(X11ColorSamplerTest, AClickPicksThePixelUnderThePointerAndEscapeCancels) {
    window(QRect(200, 200, 100, 100), 0x10a0f0);
    ASSERT_TRUE(processEventsUntil([&] { return sampler_->read(QRect(250, 250, 1, 1)).pixel(0, 0) == qRgb(0x10, 0xa0, 0xf0); }, kWaitMs));

    std::optional<QPoint> moved;
    QObject::connect(&*sampler_, &ColorSampler::moved, &*sampler_, [&](QPoint at) { moved = at; });
    ASSERT_EQ(sampler_->begin(), QString());
    EXPECT_TRUE(sampler_->active());
    fake(XCB_MOTION_NOTIFY, 0, QPoint(250, 260));
    // The click carries no position of its own, so the move must have arrived before the button is
    // pressed.
    ASSERT_TRUE(processEventsUntil([&] { return moved == QPoint(250, 260); }, kWaitMs));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(processEventsUntil([&] { return picked_.has_value(); }, kWaitMs));
    // rgb() has the alpha in its top byte: 0xff10a0f0 masked gives 0x10a0f0.
    EXPECT_EQ(picked_->rgb() & 0xffffff, 0x10a0f0u);
    EXPECT_EQ(pickedAt_, QPoint(250, 260));
    EXPECT_FALSE(sampler_->active());

    // Escape ends the next session without a pick, and lets go of the keyboard.
    picked_.reset();
    ASSERT_EQ(sampler_->begin(), QString());
    const std::uint8_t escape = escapeKeycode();
    ASSERT_NE(escape, 0);
    fake(XCB_KEY_PRESS, escape);
    fake(XCB_KEY_RELEASE, escape);
    ASSERT_TRUE(processEventsUntil([&] { return cancelled_ == 1; }, kWaitMs));
    EXPECT_FALSE(picked_.has_value());
    // A grab succeeds only while no other client holds the keyboard, so asking for one from conn_
    // shows whether the sampler let go.
    auto* grab = xcb_grab_keyboard_reply(
        conn_, xcb_grab_keyboard(conn_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS) << "the sampler still holds the keyboard";
    std::free(grab);
}

TEST_F(X11ColorSamplerTest, APointerHeldByAnotherProgramIsToldAndNothingIsHeld) {
    window(QRect(0, 0, 10, 10), 0x000000); // a viewable window to grab on
    auto* grab = xcb_grab_pointer_reply(
        conn_, xcb_grab_pointer(conn_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);

    EXPECT_EQ(sampler_->begin(), X11ColorSampler::pointerHeldText());
    EXPECT_FALSE(sampler_->active());
    // The keyboard was not taken on the way.
    auto* keyboard = xcb_grab_keyboard_reply(
        conn_, xcb_grab_keyboard(conn_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(keyboard);

    // The keyboard held elsewhere, the pointer free: told too.
    xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
    xcb_flush(conn_);
    // The keyboard grab that succeeded above was never released, so conn_ itself is the other
    // holder here.
    EXPECT_EQ(sampler_->begin(), X11ColorSampler::keyboardHeldText());
    EXPECT_FALSE(sampler_->active());
}

} // namespace
} // namespace tocka
