#pragma once
// Base of the tests that run the real X11 code against a real X server: the display named by
// TOCKA_TEST_XVFB_DISPLAY (for example an "Xvfb :58 -screen 0 1280x800x24" started for the
// purpose; tests/e2e/test_x11_*.sh do so). Without it every test of the fixture is skipped.
// The test gets a connection of its own, on which it plays the user (XTEST) or another program.
//
// A subclass that has more to set up calls XServerTest::SetUp() first and returns when it
// skipped or failed: `if (IsSkipped() || HasFatalFailure()) return;`.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <QString>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

namespace tocka {

class XServerTest : public testing::Test {
protected:
    // `postsInput`: the test plays the user through XTEST, which the server must then have.
    explicit XServerTest(bool postsInput = false) : postsInput_(postsInput) {}

    void SetUp() override {
        const char* display = std::getenv("TOCKA_TEST_XVFB_DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "TOCKA_TEST_XVFB_DISPLAY names no X server to test with";
        display_ = QString::fromLocal8Bit(display);
        // An X server started without -noreset starts over when its last client leaves, and
        // refuses connections meanwhile: try again for a moment.
        for (int attempt = 0; attempt < 40; ++attempt) {
            conn_ = xcb_connect(display, nullptr);
            if (xcb_connection_has_error(conn_) == 0) break;
            xcb_disconnect(conn_);
            conn_ = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(conn_, nullptr) << "cannot connect to " << display;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        if (postsInput_) {
            const auto* ext = xcb_get_extension_data(conn_, &xcb_test_id);
            ASSERT_TRUE(ext && ext->present) << "the X server has no XTEST";
        }
    }
    void TearDown() override {
        if (conn_) xcb_disconnect(conn_);
        conn_ = nullptr;
    }

    // Waits until the server has processed every request sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }
    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    const bool postsInput_;
    QString display_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

} // namespace tocka
