/*
 * Drives the panel that offers a new recording and checks what it writes to the preferences and
 * which recorder callbacks it calls. `open` builds the view over fake screens and hands it
 * callbacks that append a word to `calls`, so a test can compare the whole sequence as well as the
 * result. Targets passed to `begin` are kept in `begun`. Two tests leave `open` aside and connect
 * the view to a real RecorderController through `forController`, to show that the panel's
 * questions and clicks get through to it.
 */
#include "app/recorder/new_recording_view.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/toggle.h"
#include "app/settings/controls/card.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

// The two displays stand side by side: the right one begins at x 1920, where the left one's width
// ends.
const ScreenInfo kLeft{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080)};
const ScreenInfo kRight{QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024)};

// `view` is declared after `screens`, so it is destroyed before the screens it was built on.
class NewRecordingViewTest : public PaneTest {
protected:
    // Builds and shows a view whose recorder answers with the given values. An empty `available`
    // is passed on as an empty function, which the view takes as being able to record. A second
    // call replaces the view, so widget pointers taken from the earlier one must not be used
    // afterwards.
    NewRecordingView& open(bool idle = true, std::function<Availability()> available = {},
                           Availability microphone = Availability::yes()) {
        NewRecordingView::Recorder recorder;
        recorder.available = std::move(available);
        // Captured by value, because the parameter is gone by the time the view asks.
        recorder.microphone = [microphone] { return microphone; };
        // The question itself is logged, so a test can see whether it came before or after the
        // panel was closed.
        recorder.idle = [this, idle] {
            calls << QStringLiteral("idle?");
            return idle;
        };
        recorder.recordArea = [this] { calls << QStringLiteral("area"); };
        recorder.begin = [this](const RecorderController::Target& target) {
            calls << QStringLiteral("begin");
            begun = target;
        };
        recorder.closePanel = [this] { calls << QStringLiteral("close"); };
        view = std::make_unique<NewRecordingView>(*store, screens, std::move(recorder));
        view->show();
        return *view;
    }
    QPushButton* button(const QString& name) const { return named<QPushButton>(view.get(), name); }
    // The picker exists even with one display, where it is merely hidden, so callers test its
    // visibility and not the pointer.
    ChoicePicker* picker() const { return view->findChild<ChoicePicker*>(); }

    FakeScreens screens;
    std::unique_ptr<NewRecordingView> view;
    QStringList calls;
    // Stays empty until the view calls `begin`, which lets a test tell "not started" from "started
    // with some target".
    std::optional<RecorderController::Target> begun;
};

TEST_F(NewRecordingViewTest, TheFourOptionsWriteThePreferencesAtOnce) {
    open();
    struct Case {
        const char* label;
        // A pointer to member lets one loop body read and write whichever preference belongs to
        // the label.
        bool Prefs::*field;
    };
    for (const Case& c : {Case{"Record my voice (microphone)", &Prefs::recordMicrophone},
                          Case{"Record system audio", &Prefs::recordSystemAudio},
                          Case{"Camera bubble", &Prefs::cameraBubble}, Case{"3-2-1 countdown", &Prefs::countdown}}) {
        Toggle* toggle = named<Toggle>(view.get(), QString::fromUtf8(c.label));
        ASSERT_NE(toggle, nullptr) << c.label;
        // The checks are relative to the stored value, so they hold whichever way a preference is
        // set by default.
        const bool before = store->prefs().*c.field;
        EXPECT_EQ(toggle->isChecked(), before) << c.label;
        // No event loop runs between the click and the check below: the preference must have
        // changed by the time `click` returns.
        toggle->click();
        EXPECT_EQ(store->prefs().*c.field, !before) << c.label;
        // Changed elsewhere, the box follows.
        edit([&](Prefs& p) { p.*c.field = before; });
        EXPECT_EQ(toggle->isChecked(), before) << c.label;
    }
}

TEST_F(NewRecordingViewTest, TheVoiceCheckboxSaysWhenThereIsNoMicrophone) {
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "a microphone" : "no microphone");
        open(true, {}, there ? Availability::yes() : Availability::no(QStringLiteral("No microphone")));
        Toggle* voice = named<Toggle>(view.get(), QStringLiteral("Record my voice (microphone)"));
        ASSERT_NE(voice, nullptr);
        int notes = 0;
        // Searches all descendants and counts the matches, so a note shown twice fails as surely
        // as a missing one. `isVisibleTo` asks whether the widget is hidden inside the view,
        // whatever the state of the view's own window.
        for (QWidget* widget : view->findChildren<QWidget*>())
            if (widget->accessibleName() == QStringLiteral("No microphone found") && widget->isVisibleTo(view.get())) {
                ++notes;
                // Right under the checkbox.
                const QPoint below = widget->mapTo(view.get(), QPoint(0, 0)), box = voice->mapTo(view.get(), QPoint(0, 0));
                // Both corners are in the view's coordinates. With the checkbox at y 40 and 20
                // high, the note may start from 59 to 71: one pixel of overlap or a small gap is
                // accepted.
                EXPECT_GE(below.y(), box.y() + voice->height() - 1);
                EXPECT_LT(below.y(), box.y() + voice->height() + 12);
            }
        EXPECT_EQ(notes, there ? 0 : 1);
        EXPECT_EQ(voice->accessibleDescription(), there ? QString() : QStringLiteral("No microphone found"));
        // The preference stays the user's to set.
        EXPECT_TRUE(voice->isEnabled());
    }
}

TEST_F(NewRecordingViewTest, OneDisplayHidesThePickerAndRecordsIt) {
    screens.setScreens({kLeft});
    open();
    EXPECT_FALSE(picker()->isVisibleTo(view.get()));
    button(QStringLiteral("Record Full Screen"))->click();
    // The panel closes before the recorder is asked anything, and `begin` comes last.
    EXPECT_EQ(calls, QStringList({"close", "idle?", "begin"}));
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->screen, kLeft);
    // A target without an area stands for the whole screen.
    EXPECT_FALSE(begun->area);
}

TEST_F(NewRecordingViewTest, TwoDisplaysAreListedAndTheChosenOneIsRecorded) {
    screens.setScreens({kLeft, kRight});
    open();
    ASSERT_TRUE(picker()->isVisibleTo(view.get()));
    EXPECT_EQ(picker()->choices(), QStringList({"DP-1", "HDMI-1"}));
    EXPECT_EQ(picker()->selectedIndex(), 0);
    // Setting the index from code does not emit `activated`, which Qt keeps for a choice made by
    // the user, so the next line emits it by hand.
    picker()->comboBox()->setCurrentIndex(1);
    emit picker()->comboBox()->activated(1);
    EXPECT_EQ(view->screenIndex(), 1);
    // Return starts the full-screen recording.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // `sendEvent` delivers the key before it returns, so `begun` can be checked without waiting.
    QCoreApplication::sendEvent(view.get(), &enter);
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->screen, kRight);
}

TEST_F(NewRecordingViewTest, AChoicePastTheEndOfAShrunkListRecordsThePrimaryScreen) {
    screens.setScreens({kLeft, kRight});
    open();
    picker()->comboBox()->setCurrentIndex(1);
    emit picker()->comboBox()->activated(1);
    // Index 1 was chosen from two screens and now points past the end of a list of one. The view
    // has to check it against the current screens at the click, not those it opened with.
    screens.setScreens({kLeft});
    button(QStringLiteral("Record Full Screen"))->click();
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->screen, kLeft);
}

TEST_F(NewRecordingViewTest, ABusyRecorderClosesThePanelAndStartsNothing) {
    open(/*idle=*/false);
    button(QStringLiteral("Record Full Screen"))->click();
    // The panel closes even though nothing can start; the answer to the question then keeps
    // `begin` from being called.
    EXPECT_EQ(calls, QStringList({"close", "idle?"}));
    EXPECT_FALSE(begun);
}

TEST_F(NewRecordingViewTest, RecordAnAreaClosesThePanelThenAsksForTheArea) {
    open();
    button(QStringLiteral("Record an Area…"))->click();
    // On this path the panel does not ask whether the recorder is idle.
    EXPECT_EQ(calls, QStringList({"close", "area"}));
}

TEST_F(NewRecordingViewTest, FullScreenReachesTheRecorderController) {
    // A controller with no capture: its start fails with its own alert, which shows it was asked.
    std::vector<RecorderController::Alert> alerts;
    FakeScreenCapture capture; // there, but no audio: the start fails
    RecorderController::Services services;
    services.prefs = store.get();
    services.capture = &capture;
    services.screens = &screens;
    services.showAlert = [&](const RecorderController::Alert& alert) { alerts.push_back(alert); };
    // The countdown ends at once, so the start goes on without a timer.
    services.countdown = [](const RecorderController::Target&, std::function<void()> done) { done(); };
    // The alert list, the capture and the screens are all declared earlier than the controller
    // that refers to them, and so outlive it.
    RecorderController controller(std::move(services));
    edit([](Prefs& p) { p.cameraBubble = false; });
    NewRecordingView::Recorder recorder = NewRecordingView::forController(controller);
    // There is no surrounding panel to close here.
    recorder.closePanel = [] {};
    view = std::make_unique<NewRecordingView>(*store, screens, recorder);
    button(QStringLiteral("Record Full Screen"))->click();
    // Waiting for the idle state as well as the alert lets the controller come to rest before the
    // locals it uses go out of scope.
    ASSERT_TRUE(processEventsUntil([&] {
        return !alerts.empty() && controller.state() == RecorderController::State::idle;
    }, 60000));
    EXPECT_EQ(alerts.front().title, QString::fromUtf8(RecorderController::kDidNotStartTitle));
}

// Where the capture cannot run, the panel says so and why, and neither button (nor Return)
// starts anything; the options stay editable.
TEST_F(NewRecordingViewTest, ACaptureThatCannotRunHereIsSaidAndDisablesTheRecordButtons) {
    // The panel's own sentence comes first, followed by the reason as the capture gave it.
    const QString note = QStringLiteral("Screen recording needs an X11 session. The X server does not offer DAMAGE.");
    struct Case {
        const char* what;
        std::function<Availability()> available;
        bool canRecord;
    };
    for (const Case& c :
         {Case{"nothing asked", {}, true}, Case{"capture there", [] { return Availability::yes(); }, true},
          Case{"no DAMAGE", [] { return Availability::no(QStringLiteral("The X server does not offer DAMAGE.")); }, false}}) {
        SCOPED_TRACE(c.what);
        // The view is new in each round but the call list belongs to the fixture, so earlier calls
        // would otherwise be compared again.
        calls.clear();
        open(true, c.available);
        EXPECT_EQ(view->unavailableNote(), c.canRecord ? QString() : note);
        bool noteShown = false;
        // The note must be plain text, so that characters in the reason are not read as markup.
        for (NoteText* text : view->findChildren<NoteText*>())
            if (text->text() == note && text->isVisibleTo(view.get()) && text->textFormat() == Qt::PlainText) noteShown = true;
        EXPECT_EQ(noteShown, !c.canRecord);
        EXPECT_EQ(button(QStringLiteral("Record Full Screen"))->isEnabled(), c.canRecord);
        EXPECT_EQ(button(QStringLiteral("Record an Area…"))->isEnabled(), c.canRecord);
        EXPECT_TRUE(named<Toggle>(view.get(), QStringLiteral("Camera bubble"))->isEnabled());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &enter);
        // The key is sent to the view itself, which makes this a separate check from the disabled
        // buttons above.
        EXPECT_EQ(calls, c.canRecord ? QStringList({"close", "idle?", "begin"}) : QStringList());
    }
}

TEST_F(NewRecordingViewTest, ThePanelAsksTheControllersCapture) {
    FakeScreenCapture capture;
    capture.setAvailability(Availability::no(QStringLiteral("The screen's pixel format is not supported.")));
    RecorderController::Services services;
    // A capture is all the controller needs here, since nothing is started and the panel merely
    // asks whether it could be.
    services.capture = &capture;
    RecorderController controller(std::move(services));
    view = std::make_unique<NewRecordingView>(*store, screens, NewRecordingView::forController(controller));
    EXPECT_EQ(view->unavailableNote(),
              QStringLiteral("Screen recording needs an X11 session. The screen's pixel format is not supported."));
    EXPECT_FALSE(button(QStringLiteral("Record Full Screen"))->isEnabled());
}

} // namespace
} // namespace tocka
