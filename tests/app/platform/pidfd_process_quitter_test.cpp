/*
 * Asks a real child process to quit, by signal or by closing its windows, and checks which of the
 * two reached it. The fixture starts a `sleep` and notes its pid together with its start time, the
 * pair by which the quitter knows a process. The window test also plays the window manager on a
 * private X server and collects the close requests sent to it.
 */
#include "platform/linux/pidfd_process_quitter.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <QProcess>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform/linux/proc_system_stats.h"
#include "platform/linux/x11_window_closer.h"
#include "tests/app/event_loop.h"
#include "tests/app/plain_x_windows.h"
#include "tests/app/private_x_server.h"

namespace tocka {
namespace {

// Well below the child's 60 seconds of sleep, so a child that ends in time did not just run out.
constexpr int kDeadlineMs = 20000;

class PidfdProcessQuitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(child.waitForStarted());
        pid = std::int32_t(child.processId());
        auto start = stats.processStartTime(pid);
        ASSERT_TRUE(start);
        startTime = *start;
    }
    void TearDown() override {
        // The window test leaves its child running, so it is killed and waited for here, before
        // the QProcess is destroyed.
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
    }
    // The state is asked first because waitForFinished() returns false for a process that has
    // already ended, which can happen while events are processed between two calls.
    bool childEnded() { return child.state() == QProcess::NotRunning || child.waitForFinished(50); }

    ProcSystemStats stats;
    QProcess child;
    std::int32_t pid = 0;
    std::uint64_t startTime = 0;
};

TEST_F(PidfdProcessQuitterTest, AnotherStartTimeSendsNothingTheRightOneTerminates) {
    PidfdProcessQuitter quitter([this](std::int32_t p) { return stats.processStartTime(p); });
    // The same pid with another start time stands for a pid that has passed to a new process.
    EXPECT_EQ(quitter.quit(pid, startTime + 1), ProcessQuitter::Outcome::gone);
    EXPECT_FALSE(child.waitForFinished(300)); // still running: nothing was sent
    EXPECT_EQ(quitter.quit(pid, startTime), ProcessQuitter::Outcome::sent);
    ASSERT_TRUE(processEventsUntil([&] { return childEnded(); }, kDeadlineMs));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
    EXPECT_EQ(quitter.quit(pid, startTime), ProcessQuitter::Outcome::gone);
}

TEST_F(PidfdProcessQuitterTest, AProcessWithWindowsIsAskedToCloseThem) {
    if (PrivateXServer::program().isEmpty()) GTEST_SKIP() << "no Xvfb";
    PrivateXServer server;
    ASSERT_TRUE(server.start());
    PlainXWindows wm(server.display());
    ASSERT_TRUE(wm.connected());
    xcb_connection_t* c = wm.connection();
    // This connection plays the window manager: it takes the root's redirected requests.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, wm.root(), XCB_CW_EVENT_MASK, &mask);
    const xcb_window_t other = wm.window(QRect(0, 0, 10, 10), 0x112233);
    const xcb_window_t own = wm.window(QRect(20, 0, 10, 10), 0x445566);
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    };
    // The second window claims a pid one higher, so that only a choice by _NET_WM_PID singles out
    // `own`.
    const std::uint32_t otherPid = std::uint32_t(pid) + 1, ownPid = std::uint32_t(pid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, other, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &otherPid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &ownPid);
    const xcb_window_t list[] = {other, own};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wm.root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 2, list);
    // The closer is given only the display's name, so requests still buffered in this connection
    // would be invisible to it.
    xcb_flush(c);

    const QString display = server.display();
    PidfdProcessQuitter quitter([this](std::int32_t p) { return stats.processStartTime(p); },
                                [display](std::int32_t p) { return X11WindowCloser::closeWindowsOf(p, display); });
    EXPECT_EQ(quitter.quit(pid, startTime), ProcessQuitter::Outcome::sent);
    std::vector<xcb_window_t> asked;
    const xcb_atom_t close = atom("_NET_CLOSE_WINDOW");
    processEventsUntil(
        [&] {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                // The top bit marks events sent by another client, as these requests are: 33 for a
                // client message arrives as 161, and the mask brings it back to 33.
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    if (m->type == close) asked.push_back(m->window);
                }
                std::free(e);
            }
            return !asked.empty();
        },
        kDeadlineMs);
    // The loop above stops at the first request. Another 200 ms lets a wrong one for `other`, or a
    // second for `own`, arrive and spoil the exact comparison below.
    processEventsUntil([] { return false; }, 200);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t*>(e)->type == close)
            asked.push_back(reinterpret_cast<xcb_client_message_event_t*>(e)->window);
        std::free(e);
    }
    EXPECT_EQ(asked, std::vector<xcb_window_t>{own});
    EXPECT_FALSE(child.waitForFinished(300)); // asked to close its windows, not signalled
}

} // namespace
} // namespace tocka
