// The X clipboard against a real X server (TOCKA_TEST_XVFB_DISPLAY): two clipboards on their
// own connections hand contents to each other, and a stand-in for another program owns the
// clipboard, answering some formats, some late and some never.

#include "platform/linux/xcb_clipboard.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "app/keys/keyboard_support.h"
#include "platform/fake/fake_synthetic_keys.h"
#include "platform/linux/x11_connection.h"
#include "tests/app/event_loop.h"
#include "tests/app/platform/x_server_test.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

using namespace std::chrono_literals;

// Multiplying by 7 alone repeats every 256 bytes, so the i / 251 term shifts the run as it goes:
// byte 0 is 0, but byte 256 is (1792 + 1) & 0xff = 1. A transfer in pieces that drops, repeats or
// swaps a piece therefore changes the bytes a test compares.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Another program that owns the clipboard on a connection and thread of its own. It answers
// TARGETS (unless told not to) and the formats it offers, refuses the rest, and answers the
// formats named `late` only `lateBy` after they were asked for.
class StubOwner {
public:
    // What one owner does. `offered` keeps its order, which is the order of the TARGETS answer and
    // so the order a reader can be expected to ask in. Names in `late` must match the requested
    // format exactly. With `answersTargets` false, a request for TARGETS is recorded but gets no
    // reply at all, not even a refusal.
    struct Script {
        std::vector<std::pair<std::string, QByteArray>> offered;
        std::set<std::string> late;
        std::chrono::milliseconds lateBy{0};
        bool answersTargets = true;
    };

    // Everything here runs on the calling thread and finishes before the thread starts, so the
    // connection and `owns_` need no lock. Tests can rely on the ownership being settled when the
    // constructor returns.
    StubOwner(const QString& display, Script script) : script_(std::move(script)) {
        conn_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        window_ = xcb_generate_id(conn_);
        // This window is not mapped. It exists because a selection is owned by a window, and
        // requests for the clipboard are delivered to that window's client.
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = atom("CLIPBOARD");
        for (const auto& [name, bytes] : script_.offered) atom(name); // as a program does before it offers them
        xcb_set_selection_owner(conn_, window_, clipboard_, XCB_CURRENT_TIME);
        // Taking a selection has no reply of its own. Asking for the owner waits until the server
        // has processed the request and also tells whether it was granted.
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, clipboard_), nullptr));
        owns_ = owner && owner->owner == window_;
        // Last, because run() uses the connection and the script from its first pass on.
        thread_ = std::thread([this] { run(); });
    }
    // The thread is joined before the disconnect because it uses the connection until it ends,
    // which takes about one 20 ms poll. Disconnecting destroys the window, and if it still owned
    // the clipboard, the clipboard is then without an owner. Late answers not yet due are dropped.
    ~StubOwner() {
        stop_.store(true);
        thread_.join();
        xcb_disconnect(conn_);
    }
    // The state at construction; it stays true after another program has taken the clipboard.
    bool owns() const { return owns_; }
    // Returns a copy made under the lock, since the owner's thread may be appending at the same
    // time.
    std::vector<std::string> asked() const {
        std::lock_guard guard(lock_);
        return asked_;
    }
    int lateAnswersSent() const { return lateSent_.load(); }

private:
    xcb_atom_t atom(const std::string& name) {
        XcbPtr<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    // Costs a round trip to the server. The name in the reply is not null-terminated, so its
    // length has to be passed along; a failed lookup gives an empty name, which matches no offered
    // format.
    std::string nameOf(xcb_atom_t a) {
        XcbPtr<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, a), nullptr));
        return r ? std::string(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get())) : std::string();
    }
    // Writes the data into the property the requestor named, then sends the notification that it
    // is there. In that order the property is already filled when the event arrives. The fields
    // copied from the request let the requestor match the answer to its question.
    void answer(const xcb_selection_request_event_t& r) {
        const std::string target = nameOf(r.target);
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r.time;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        // A notification without a property means "refused", and it stays that way for a format
        // that is not offered.
        n.property = XCB_ATOM_NONE;
        if (target == "TARGETS") {
            std::vector<xcb_atom_t> atoms = {atom("TARGETS")};
            for (const auto& [name, bytes] : script_.offered) atoms.push_back(atom(name));
            // Atoms are 32-bit items, so the length counts atoms and not bytes: two offered
            // formats plus TARGETS itself make 3.
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(atoms.size()), atoms.data());
            n.property = r.property;
        } else {
            for (const auto& [name, bytes] : script_.offered) {
                if (name != target) continue;
                // The bytes go in one request whatever their size. The 600 KiB image is above the
                // core protocol's limit of 65535 four-byte units, so it depends on the
                // big-requests extension, which xcb applies by itself.
                xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, r.target, 8,
                                    static_cast<uint32_t>(bytes.size()), bytes.constData());
                n.property = r.property;
            }
        }
        xcb_send_event(conn_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        // run() goes on to wait in poll(), which does not send what xcb has buffered; without the
        // flush the requestor could be left waiting.
        xcb_flush(conn_);
    }
    // One pass drains the waiting events, sends the late answers that are due, then sleeps until
    // there is input or 20 ms have gone. Late answers wait in a list, not in a sleep, so other
    // requests are still served meanwhile.
    void run() {
        std::vector<std::pair<std::chrono::steady_clock::time_point, xcb_selection_request_event_t>> later;
        while (!stop_.load()) {
            while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(conn_)}) {
                // The high bit only marks events sent by another client. Other events, such as the
                // notice that the clipboard was taken over, are dropped.
                if ((e->response_type & 0x7f) != XCB_SELECTION_REQUEST) continue;
                // Copied, because the event is freed at the end of this round while `later` may
                // keep the request much longer.
                const auto r = *reinterpret_cast<const xcb_selection_request_event_t*>(e.get());
                const std::string target = nameOf(r.target);
                {
                    // The lock covers just the append, not the answer with its round trips.
                    // Recording comes before the checks below, so requests that go unanswered are
                    // listed too.
                    std::lock_guard guard(lock_);
                    asked_.push_back(target);
                }
                if (target == "TARGETS" && !script_.answersTargets) continue;
                if (script_.late.count(target)) later.emplace_back(std::chrono::steady_clock::now() + script_.lateBy, r);
                else answer(r);
            }
            for (auto it = later.begin(); it != later.end();) {
                if (std::chrono::steady_clock::now() < it->first) {
                    ++it;
                    continue;
                }
                answer(it->second);
                // Counted after the answer was flushed, so a test that sees the count rise knows
                // the answer is on its way.
                lateSent_.fetch_add(1);
                it = later.erase(it);
            }
            pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
            // The timeout bounds how long a stop request or a due late answer goes unnoticed when
            // no input arrives.
            poll(&fd, 1, 20);
        }
    }

    Script script_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    bool owns_ = false;
    // Started in the constructor's body, when the members declared below it are already
    // initialized.
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> lateSent_{0};
    // Guards `asked_` alone; mutable so that the const asked() can take it.
    mutable std::mutex lock_;
    std::vector<std::string> asked_;
};

class XcbClipboardTest : public XServerTest {
protected:
    // Each call opens another connection to the same display, so two clipboards in one test act as
    // two programs. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<XcbClipboard> clipboard(ClipboardReadLimits limits = {}) {
        auto c = std::make_unique<XcbClipboard>(display_, limits);
        EXPECT_TRUE(c->available()) << c->available().reason.toStdString();
        return c;
    }
};

TEST_F(XcbClipboardTest, SeveralFormatsGoFromOneConnectionToAnotherLargeOnesInPieces) {
    auto a = clipboard();
    auto b = clipboard();
    int fetches = 0;
    QObject::connect(a.get(), &Clipboard::fetched, [&] { ++fetches; });
    const ClipboardFormats written{
        {"text/plain;charset=utf-8", QString("héllo").toUtf8()},
        {"text/html", "<i>héllo</i>"},
        {"image/png", pattern(3 << 20)}, // far beyond one piece
        {"application/x-empty", ""},
    };
    // Taken before the write, so the change cannot slip in before the comparison starts.
    const qint64 before = b->changeCount();
    ASSERT_TRUE(a->write(written));
    ASSERT_TRUE(processEventsUntil([&] { return b->changeCount() > before; }));

    const ClipboardContents read = b->contents();
    EXPECT_TRUE(read.complete);
    // Looked up one by one, since the reader also sees names that were not written, such as the
    // ones checked next.
    for (auto it = written.begin(); it != written.end(); ++it)
        EXPECT_EQ(read.formats.value(it.key()), it.value()) << it.key().toStdString() << " " << read.formats.contains(it.key());
    // Plain text under its X names too.
    EXPECT_EQ(read.formats.value("UTF8_STRING"), QString("héllo").toUtf8());
    // The accent makes the two encodings differ: "héllo" is 6 bytes in UTF-8 and 5 in Latin-1.
    EXPECT_EQ(read.formats.value("STRING"), QString("héllo").toLatin1());
    EXPECT_EQ(b->data("text/html"), QByteArray("<i>héllo</i>"));
    EXPECT_EQ(b->data("text/rtf"), std::nullopt);
    EXPECT_TRUE(processEventsUntil([&] { return fetches > 0; }));
    // What a program holds itself it reads from memory, exactly as written.
    EXPECT_EQ(a->contents(), (ClipboardContents{written, true}));
}

TEST_F(XcbClipboardTest, SaveWriteRestoreGivesAnotherProgramsFormatsBack) {
    const StubOwner::Script users{{{"text/plain;charset=utf-8", "mine"},
                                   {"text/html", "<b>mine</b>"},
                                   {"image/png", pattern(600 * 1024)}, // read in several parts
                                   {"x-vendor/private", "\x01\x02\x00\x03"}}};
    StubOwner user(display_, users);
    ASSERT_TRUE(user.owns());
    auto ours = clipboard();
    // A third connection, so what it reads comes through the server and not from the memory of
    // `ours`.
    auto reader = clipboard();
    FakeSyntheticKeys keys;
    KeyboardSupport support({keys, *ours}, {50, 10'000});
    bool done = false;

    // Returns before the user's contents are back, which leaves a moment to read the snippet;
    // `done` marks the end of the restore.
    ASSERT_TRUE(support.paste("snippet", 0, [&] { done = true; }));
    // The app in front fetches the pasted text, which is marked for clipboard managers.
    EXPECT_EQ(reader->data("UTF8_STRING"), QByteArray("snippet"));
    EXPECT_EQ(reader->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));

    const ClipboardContents back = reader->contents();
    EXPECT_TRUE(back.complete);
    for (const auto& [name, bytes] : users.offered)
        EXPECT_EQ(back.formats.value(QString::fromStdString(name)), bytes) << name;
    // The restored clipboard holds these markers besides the user's formats, which is why the loop
    // above looks up names instead of comparing the whole.
    EXPECT_TRUE(back.formats.contains(KeyboardSupport::transientType));
    EXPECT_EQ(back.formats.value("x-kde-passwordManagerHint"), QByteArray("secret"));
}

TEST_F(XcbClipboardTest, AnOwnerThatDoesNotAnswerIsGivenUpWithinTheBoundAndNothingAfterIsAsked) {
    struct Case {
        StubOwner::Script script;
        ClipboardFormats read;
        std::vector<std::string> asked;
    };
    // In the first case TARGETS gets no reply, so nothing is read. In the second, "a/first"
    // arrives, "b/second" would come after 600 ms but the reader gives up after 300 ms, and
    // "c/third" is not asked for.
    const Case cases[] = {
        {{{{"text/plain", "a"}}, {}, 0ms, false}, {}, {"TARGETS"}},
        {{{{"a/first", "A"}, {"b/second", "B"}, {"c/third", "C"}}, {"b/second"}, 600ms, true},
         {{"a/first", "A"}},
         {"TARGETS", "a/first", "b/second"}},
    };
    for (const Case& c : cases) {
        StubOwner owner(display_, c.script);
        ASSERT_TRUE(owner.owns());
        auto reader = clipboard({300ms, 1500ms, 1 << 20});
        FakeSyntheticKeys keys;
        KeyboardSupport support({keys, *reader});
        QElapsedTimer clock;
        clock.start();
        const SavedPasteboard saved = support.savePasteboard();
        EXPECT_GE(clock.elapsed(), 300);
        // Far above the limits given to the reader, to leave room for a slow machine.
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_FALSE(saved.complete);
        EXPECT_EQ(saved.formats, c.read);
        EXPECT_EQ(owner.asked(), c.asked);
        if (!c.script.late.empty()) {
            // The late answer, when it comes, is not taken for the answer to a later question.
            ASSERT_TRUE(processEventsUntil([&] { return owner.lateAnswersSent() > 0; }));
            // Giving up applied to that one save: the same reader can still ask this owner,
            // including for the format it had skipped.
            EXPECT_EQ(reader->data("c/third"), QByteArray("C"));
            EXPECT_EQ(reader->data("a/first"), QByteArray("A"));
        }
    }
}

TEST_F(XcbClipboardTest, TheChangeCountFollowsEveryOwnerAndCountsOwnWritesOnce) {
    auto ours = clipboard();
    qint64 count = ours->changeCount();
    {
        StubOwner other(display_, {{{"text/plain", "theirs"}}});
        ASSERT_TRUE(other.owns());
        ASSERT_TRUE(processEventsUntil([&] { return ours->changeCount() > count; }));
        count = ours->changeCount();
        EXPECT_EQ(ours->data("text/plain"), QByteArray("theirs"));

        ASSERT_TRUE(ours->write({{"text/plain", "ours"}}));
        // Checked before any events are processed, so the write itself must have raised the count.
        EXPECT_EQ(ours->changeCount(), count + 1);
        count = ours->changeCount();
        processEventsUntil([] { return false; }, 200); // the server's report of our own change comes meanwhile
        EXPECT_EQ(ours->changeCount(), count);
    }
    {
        // This one still owns the clipboard when the block ends, so its destructor is the "quit"
        // tested below. `other` above had already lost the clipboard to `ours`, and its end
        // changes nothing.
        StubOwner another(display_, {{{"text/plain", "again"}}});
        ASSERT_TRUE(processEventsUntil([&] { return ours->changeCount() > count; }));
        count = ours->changeCount();
        EXPECT_EQ(ours->types(), QStringList{"text/plain"});
    }
    // The program that owned the clipboard quit: it changed again, to empty.
    ASSERT_TRUE(processEventsUntil([&] { return ours->changeCount() > count; }));
    EXPECT_EQ(ours->contents(), ClipboardContents{});

    ASSERT_TRUE(ours->write({{"text/plain", "ours"}}));
    count = ours->changeCount();
    // Clearing counts as one change, just as a write does.
    ASSERT_TRUE(ours->clear());
    EXPECT_EQ(ours->changeCount(), count + 1);
    EXPECT_EQ(ours->contents(), ClipboardContents{});
}

} // namespace
} // namespace tocka
