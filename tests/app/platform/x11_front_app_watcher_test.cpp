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
#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "platform/linux/app_identity.h"
#include "tests/app/platform/x_server_test.h"

namespace tocka {
namespace {

class X11FrontAppWatcherTest : public XServerTest {
protected:
    void SetUp() override {
        XServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(apps_.isValid());
        identity_ = std::make_unique<AppIdentity>(QStringList{apps_.path()}, QStringLiteral("C"));
        setWindows(XCB_ATOM_NONE, {}); // no window manager state left from an earlier test
    }
    void TearDown() override {
        if (!conn_) return;
        xcb_delete_property(conn_, root_, atom("_NET_CLIENT_LIST"));
        xcb_delete_property(conn_, root_, atom("_NET_ACTIVE_WINDOW"));
        XServerTest::TearDown();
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
        sync();
    }
    static bool waitFor(const int& emitted, int count) {
        QElapsedTimer t;
        t.start();
        while (emitted < count && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return emitted >= count;
    }

    QTemporaryDir apps_; // no desktop entries unless a test writes some: apps are known by their window class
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

TEST_F(X11FrontAppWatcherTest, ListsEachRunningAppOnceWithItsNameAndIcon) {
    QFile entry(apps_.filePath("org.gnome.gedit.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Text Editor\nIcon=org.gnome.gedit\nStartupWMClass=Gedit\n");
    entry.close();
    const xcb_window_t editor = window("gedit", "Gedit");
    const xcb_window_t second = window("gedit", "Gedit");
    const xcb_window_t zoom = window("zoom", "zoom");
    const uint32_t ownPid = static_cast<uint32_t>(QCoreApplication::applicationPid());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, zoom, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &ownPid);
    setWindows(editor, {zoom, editor, second});

    X11FrontAppWatcher watcher(*identity_, display_);
    int running = 0;
    QObject::connect(&watcher, &FrontAppWatcher::runningAppsChanged, [&] { ++running; });
    watcher.start();
    // In the order of the client list; the editor's two windows make one app. A window on this
    // machine carries its process id.
    const QList<AppInfo> expected{AppInfo{"zoom", "zoom", "", QCoreApplication::applicationPid()},
                                  AppInfo{"org.gnome.gedit", "Text Editor", "org.gnome.gedit", 0}};
    EXPECT_EQ(watcher.runningApps(), expected);
    EXPECT_EQ(watcher.runningAppIds(), (QSet<QString>{"zoom", "org.gnome.gedit"}));

    setWindows(editor, {zoom, second}); // one editor window closes: the same apps
    setWindows(editor, {second});
    ASSERT_TRUE(waitFor(running, 1));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(watcher.runningApps(), QList<AppInfo>{expected[1]});
}

} // namespace
} // namespace tocka
