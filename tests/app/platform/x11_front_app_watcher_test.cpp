// The front-app watcher against a real X server, with the test acting as the window manager
// (it sets _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW on the root window). Runs when
// TOCKA_TEST_XVFB_DISPLAY names a display.

#include "platform/linux/x11_front_app_watcher.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "platform/linux/app_identity.h"

namespace tocka {
namespace {

class X11FrontAppWatcherTest : public testing::Test {
protected:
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
        ASSERT_TRUE(apps_.isValid());
        identity_ = std::make_unique<AppIdentity>(QStringList{apps_.path()}, QStringLiteral("C"));
        setWindows(XCB_ATOM_NONE, {}); // no window manager state left from an earlier test
    }
    void TearDown() override {
        if (!conn_) return;
        xcb_delete_property(conn_, root_, atom("_NET_CLIENT_LIST"));
        xcb_delete_property(conn_, root_, atom("_NET_ACTIVE_WINDOW"));
        xcb_disconnect(conn_);
    }

    xcb_window_t window(const std::string& instance, const std::string& cls) {
        const xcb_window_t w = xcb_generate_id(conn_);
        xcb_create_window(conn_, 0, w, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string wmClass = instance + '\0' + cls + '\0';
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.data());
        return w;
    }
    // Publishes the managed windows and the active one, as a window manager does.
    void setWindows(xcb_window_t active, const std::vector<xcb_window_t>& clients) {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            static_cast<uint32_t>(clients.size()), clients.data());
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &active);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }
    static bool waitFor(const int& emitted, int count) {
        QElapsedTimer t;
        t.start();
        while (emitted < count && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return emitted >= count;
    }

    QString display_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    QTemporaryDir apps_; // no desktop entries: apps are known by their window class
    std::unique_ptr<AppIdentity> identity_;
};

TEST_F(X11FrontAppWatcherTest, FollowsTheActiveWindowAndTheClientList) {
    const xcb_window_t zoom = window("zoom", "zoom");
    const xcb_window_t editor = window("gedit", "Gedit");
    setWindows(editor, {editor});

    X11FrontAppWatcher watcher(*identity_, display_);
    int front = 0;
    int running = 0;
    QObject::connect(&watcher, &FrontAppWatcher::frontAppChanged, [&] { ++front; });
    QObject::connect(&watcher, &FrontAppWatcher::runningAppsChanged, [&] { ++running; });
    watcher.start();
    ASSERT_TRUE(watcher.frontApp().has_value());
    EXPECT_EQ(watcher.frontApp()->id, "Gedit");
    EXPECT_EQ(watcher.runningAppIds(), QSet<QString>{"Gedit"});

    setWindows(zoom, {editor, zoom}); // a call app starts and comes to the front
    ASSERT_TRUE(waitFor(front, 1));
    ASSERT_TRUE(waitFor(running, 1));
    EXPECT_EQ(watcher.frontApp()->id, "zoom");
    EXPECT_EQ(watcher.runningAppIds(), (QSet<QString>{"Gedit", "zoom"}));

    setWindows(zoom, {editor, zoom}); // rewritten unchanged: nothing to tell
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(running, 1);

    setWindows(XCB_WINDOW_NONE, {editor}); // it quits; nothing is active
    ASSERT_TRUE(waitFor(front, 2));
    ASSERT_TRUE(waitFor(running, 2));
    EXPECT_FALSE(watcher.frontApp().has_value());
    EXPECT_EQ(watcher.runningAppIds(), QSet<QString>{"Gedit"});
}

} // namespace
} // namespace tocka
