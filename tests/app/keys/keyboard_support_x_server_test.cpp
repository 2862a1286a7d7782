// KeyboardSupport over the real XTest keys and X clipboard, against a real X server. Runs when
// TOCKA_TEST_XVFB_DISPLAY names a display with a window manager (tests/e2e/test_x11_platform.sh
// runs it inside the end-to-end session); the test plays the user and other programs with
// xdotool, xclip, setxkbmap and a zenity entry dialog (GTK, which pastes with Ctrl+V).

#include "app/keys/keyboard_support.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "app/keys/keyboard_tap.h"
#include "platform/linux/posted_key_ledger.h"
#include "platform/linux/xcb_clipboard.h"
#include "platform/linux/xi2_key_events.h"
#include "platform/linux/xtest_synthetic_keys.h"
#include "tests/app/event_loop.h"
#include "tests/app/platform/tap_helpers.h"
#include "tests/app/platform/x_server_test.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

using namespace std::chrono_literals;
using TapEvent = KeyboardTap::Event;

constexpr std::uint16_t kMacA = 0, kMacS = 1, kMacLeft = 123;

class KeyboardSupportXServerTest : public XServerTest {
protected:
    KeyboardSupportXServerTest() : XServerTest(true) {}
    void SetUp() override {
        XServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        PostedKeyLedger::shared().clear();
        keys_ = std::make_unique<XTestSyntheticKeys>(display_);
        clipboard_ = std::make_unique<XcbClipboard>(display_);
        ASSERT_TRUE(clipboard_->available().available);
        support_ = std::make_unique<KeyboardSupport>(KeyboardSupport::Services{*keys_, *clipboard_, nullptr});
    }
    void TearDown() override {
        if (dialog_ && dialog_->state() != QProcess::NotRunning) {
            dialog_->kill();
            dialog_->waitForFinished(10000);
        }
        if (layoutChanged_) run("setxkbmap", {"us"});
        support_.reset();
        clipboard_.reset();
        keys_.reset();
        PostedKeyLedger::shared().clear();
        XServerTest::TearDown();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        return env;
    }
    // Runs a desktop tool on the test's display and gives what it printed; nothing when it is
    // missing or fails.
    std::optional<QByteArray> run(const QString& tool, const QStringList& args, const QByteArray& input = {}) {
        const QString path = QStandardPaths::findExecutable(tool);
        if (path.isEmpty()) return std::nullopt;
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(path, args);
        if (!p.waitForStarted(10000)) return std::nullopt;
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
        return p.readAllStandardOutput();
    }
    // Another program (xclip, which stays behind to hold it) copies `text`.
    void copyElsewhere(const QByteArray& text) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"});
        ASSERT_TRUE(p.waitForStarted(10000)) << "xclip is not installed";
        p.write(text);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_TRUE(processEventsUntil([&] { return clipboardText() == text; }, 20000))
            << "xclip did not take the clipboard";
    }
    // The clipboard's text as another program (xclip) reads it.
    std::optional<QByteArray> clipboardText() { return run("xclip", {"-o", "-selection", "clipboard"}); }

    // Opens a zenity entry dialog titled `title` and waits until it is the active window.
    void openEntryDialog(const QString& title) {
        dialog_ = std::make_unique<QProcess>();
        dialog_->setProcessEnvironment(environment());
        dialog_->setStandardErrorFile(QProcess::nullDevice());
        dialog_->start(QStringLiteral("zenity"), {"--entry", "--title", title, "--text", "Paste here"});
        ASSERT_TRUE(dialog_->waitForStarted(10000)) << "zenity is not installed";
        const bool active = processEventsUntil(
            [&] { return run("xdotool", {"getactivewindow", "getwindowname"}).value_or(QByteArray()).trimmed() == title.toUtf8(); },
            30000);
        ASSERT_TRUE(active) << "the zenity dialog did not become the active window";
    }
    // Presses Return in the dialog (OK) and gives what it printed: the entry's text.
    QByteArray acceptEntryDialog() {
        EXPECT_TRUE(run("xdotool", {"key", "Return"}));
        EXPECT_TRUE(dialog_->waitForFinished(30000));
        return dialog_->readAllStandardOutput();
    }

    std::unique_ptr<XTestSyntheticKeys> keys_;
    std::unique_ptr<XcbClipboard> clipboard_;
    std::unique_ptr<KeyboardSupport> support_;
    std::unique_ptr<QProcess> dialog_;
    bool layoutChanged_ = false;
};

// tocka's own keys never reach the shared tap's handlers (a text expander would read its own
// expansion back); the same key pressed by another client does.
TEST_F(KeyboardSupportXServerTest, KeysItPostsReachNoTapHandlerTheSameKeysFromXdotoolDo) {
    Xi2KeyEvents port(display_);
    KeyboardTap tap(port);
    TapRecorder<TapEvent> events;
    tap.addHandler("test", events.handler());
    ASSERT_TRUE(tap.listening());

    support_->postKey(kMacA, {}, 2);
    support_->postKey(kMacLeft, {.shift = true}, 1);
    ASSERT_TRUE(run("xdotool", {"key", "a", "s"})) << "xdotool is not installed";
    // The server delivers in order: once xdotool's "s" is in, anything posted before it is too.
    const auto got = events.waitUntil(
        [](const std::vector<TapEvent>& e) { return !e.empty() && e.back().code == kMacS; }, 20s);
    const std::vector<TapEvent> expected{TapEvent::key(kMacA, QStringLiteral("a"), 0),
                                         TapEvent::key(kMacS, QStringLiteral("s"), 0)};
    EXPECT_EQ(got, expected);
    tap.removeHandler("test");
}

// A paste into a GTK entry inserts the text (under a layout where "v" sits elsewhere too), and
// the copy another program made is on the clipboard again afterwards.
TEST_F(KeyboardSupportXServerTest, PasteInsertsTheTextIntoAGtkEntryAndGivesTheOtherProgramsCopyBack) {
    const QString pasted = QStringLiteral("pasted by tocka: Grüße ✓");
    for (const char* layout : {"us", "dvorak"}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(run("setxkbmap", {QString::fromLatin1(layout)})) << "setxkbmap cannot switch to " << layout;
        layoutChanged_ = true;
        const QByteArray previous = QByteArray("copied under ") + layout;
        copyElsewhere(previous);
        if (HasFatalFailure()) return;
        openEntryDialog(QStringLiteral("tocka-paste-%1").arg(QString::fromLatin1(layout)));
        if (HasFatalFailure()) return;

        bool completed = false;
        ASSERT_TRUE(support_->paste(pasted, 0, [&] { completed = true; }));
        ASSERT_TRUE(processEventsUntil([&] { return completed; }, 30000)) << "the paste never completed";
        EXPECT_EQ(clipboardText(), previous);
        EXPECT_EQ(acceptEntryDialog(), pasted.toUtf8() + '\n');
    }
}

} // namespace
} // namespace tocka
