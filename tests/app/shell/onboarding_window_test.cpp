/*
 * Exercises the onboarding view inside a real window, with a fake pointer tap and preferences kept
 * in a temporary folder. The view has two pages, and the state of the tap decides which one shows:
 * notListening with a reason, or welcome once the tap runs. The tests change the fake tap, then
 * click a button or poll, and read the page and its labels. Starting the tap and reopening the
 * program are callbacks from the fixture, which count their calls.
 */
#include "app/shell/onboarding_window.h"

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"

#include "app/prefs/prefs_store.h"
#include "app/shell/window_registry.h"
#include "core/foundation/defaults_store.h"
#include "core/prefs/prefs.h"
#include "platform/fake/fake_pointer_events.h"

namespace tocka {
namespace {

const QString kNoXInput = QStringLiteral("The X server does not offer XInput 2.2.");

// Whether a label with exactly this text would show in `view`.
bool shows(QWidget& view, const QString& text) {
    // isVisibleTo asks whether the label would show if `view` did, so the answer does not depend
    // on the window being on screen. The accessible name is accepted too, for labels whose text()
    // differs from what they say.
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if ((label->text() == text || label->accessibleName() == text) && label->isVisibleTo(&view)) return true;
    }
    return false;
}

// Finds a button by its accessible name, whether or not it is visible. The tests need hidden ones
// as well, to check that a page does not offer them.
QPushButton* button(QWidget& view, const QString& name) {
    for (QPushButton* b : view.findChildren<QPushButton*>()) {
        if (b->accessibleName() == name) return b;
    }
    ADD_FAILURE() << "no button " << name.toStdString();
    return nullptr;
}

class OnboardingViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If this fails, the rest of SetUp and the test body are skipped, so nothing runs without
        // a folder to write to.
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<DefaultsStore>(std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
        prefs = std::make_unique<PrefsStore>(defaults, 60'000);
    }

    // Opens the window as the app controller does; the starter counts its calls and starts the
    // fake tap.
    OnboardingView& open() {
        // The window manager gets a factory, not a finished view, so the view is looked up inside
        // the window it returns.
        QWidget* window = windows.show(OnboardingView::kWindowID, OnboardingView::windowTitle(),
                                       QSize(OnboardingView::kWidth, OnboardingView::kHeight), false, [this] {
                                           return new OnboardingView(OnboardingView::Services{
                                               *prefs, windows, tap,
                                               [this] {
                                                   // Counts attempts, not successes: the fake may
                                                   // refuse the start that follows.
                                                   ++tapStarts;
                                                   tap.start([](const PointerEvent&) {});
                                               },
                                               [this]() -> std::optional<QString> {
                                                   ++relaunches;
                                                   // Read at the time of the click, so a test can set
                                                   // the failure after the window is open. An empty
                                                   // value means the reopen worked.
                                                   return relaunchFailure;
                                               }});
                                       });
        auto* view = window->findChild<OnboardingView*>();
        EXPECT_NE(view, nullptr);
        return *view;
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> prefs;
    WindowManager windows;
    FakePointerEvents tap;
    int tapStarts = 0;
    int relaunches = 0;
    std::optional<QString> relaunchFailure;
};

TEST_F(OnboardingViewTest, SaysWhyClicksAreNotHeardAndTurnsToTheWelcomeOnceTheTapRuns) {
    tap.setAvailability(Availability::no(kNoXInput));
    OnboardingView& view = open();
    EXPECT_EQ(windows.window("onboarding")->windowTitle(), "Welcome to tocka");
    EXPECT_EQ(view.page(), OnboardingView::Page::notListening);
    EXPECT_TRUE(shows(view, "tocka cannot hear clicks yet"));
    auto* reason = view.findChild<QLabel*>(QStringLiteral("reason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), kNoXInput);
    // The reason comes from outside the view, and plain text keeps characters such as "<" from
    // being taken as markup.
    EXPECT_EQ(reason->textFormat(), Qt::PlainText);
    EXPECT_FALSE(button(view, "Start clicking")->isVisibleTo(&view));

    // Unavailable: nothing to start, however often it looks.
    button(view, "Check Again")->click();
    // The view asks for availability first and does not call the starter while the answer is no.
    EXPECT_EQ(tapStarts, 0);
    EXPECT_EQ(view.page(), OnboardingView::Page::notListening);

    // Available, but the tap does not start yet: it says so and keeps offering the reopen.
    tap.setAvailability(Availability::yes());
    tap.setRefuseStart(true);
    button(view, "Check Again")->click();
    EXPECT_EQ(tapStarts, 1);
    EXPECT_EQ(view.page(), OnboardingView::Page::notListening);
    // The same label now holds another text: the missing XInput is no longer the cause, but the
    // page stays because the tap is not running.
    EXPECT_EQ(reason->text(), "The desktop offers what tocka needs, but tocka could not start listening yet.");
    // A reopen that could not start says why; tocka keeps running.
    relaunchFailure = QStringLiteral("tocka could not be started again: no such file.");
    button(view, "Quit & Reopen tocka")->click();
    EXPECT_EQ(relaunches, 1);
    auto* relaunchError = view.findChild<QLabel*>(QStringLiteral("relaunchError"));
    ASSERT_NE(relaunchError, nullptr);
    EXPECT_TRUE(relaunchError->isVisibleTo(&view));
    EXPECT_EQ(relaunchError->text(), *relaunchFailure);

    // The tap can start now: the view's own poll starts it within a second or so.
    tap.setRefuseStart(false);
    // Nothing is clicked here; turning the event loop lets the view's own poll run. The limit is
    // well above the expected second, so a slow machine does not fail the test.
    ASSERT_TRUE(processEventsUntil([&] { return view.page() == OnboardingView::Page::welcome; }, 10'000));
    EXPECT_TRUE(tap.running());
    EXPECT_TRUE(shows(view, "You're all set"));
    EXPECT_TRUE(shows(view, "Pick a sound from the tray icon › Sound."));
    EXPECT_TRUE(button(view, "Start clicking")->isVisibleTo(&view));
    EXPECT_FALSE(button(view, "Check Again")->isVisibleTo(&view));

    // A tap that stops (or started elsewhere) is followed the same way.
    tap.stop();
    tap.setAvailability(Availability::no(kNoXInput));
    // Calls the poll directly instead of waiting for it.
    view.poll();
    EXPECT_EQ(view.page(), OnboardingView::Page::notListening);
    tap.start([](const PointerEvent&) {});
    view.poll();
    // Availability still says no at this point. A running tap is enough for the welcome page,
    // whoever started it.
    EXPECT_EQ(view.page(), OnboardingView::Page::welcome);
}

TEST_F(OnboardingViewTest, StartClickingStoresOnboardingDoneOnlyAndClosesTheWindow) {
    // Sets several fields explicitly, so that the comparison at the end notices if the button
    // writes more than onboardingDone.
    Prefs before = prefs->prefs();
    before.soundID = "typewriter";
    before.enabled = false;
    before.onboardingDone = false;
    prefs->setPrefs(before);
    // Started before the window opens, so the view begins on the welcome page without calling the
    // starter.
    tap.start([](const PointerEvent&) {});

    OnboardingView& view = open();
    EXPECT_EQ(view.page(), OnboardingView::Page::welcome);
    // A QPointer turns null when its object is deleted, which lets the test see that the window is
    // destroyed and not merely hidden.
    QPointer<QWidget> window = windows.window("onboarding");
    button(view, "Start clicking")->click();

    Prefs expected = before;
    expected.onboardingDone = true;
    EXPECT_EQ(prefs->prefs(), expected);
    // The deletion may come after the click has returned, so the event loop gets time to carry it
    // out.
    EXPECT_TRUE(processEventsUntil([&] { return window.isNull(); }));
    EXPECT_EQ(windows.window("onboarding"), nullptr);
}

} // namespace
} // namespace tocka
