/*
 * Checks WindowManager as a registry that keeps one window per identifier, calls the content
 * factory when a window has to be made and forgets a window once it closes. The fixture's
 * factories count their calls, which tells a reused window from a rebuilt one. Closing has two
 * stages: the identifier is free at once, while widgets may live until their deferred deletes run,
 * so tests that look at destruction call runDeferredDeletes first. The remaining tests cover
 * Escape, shared actions and fitting a window to the screen.
 */
#include "app/shell/window_registry.h"

#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

// Outside a running event loop processEvents() does not carry out deleteLater(), so the deferred
// deletes are sent by hand first. The second call delivers whatever those deletions posted.
void runDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class WindowRegistryTest : public testing::Test {
protected:
    WindowManager windows;
    // Factory calls so far. GoogleTest builds a new fixture for each test, so it starts at 0 every
    // time.
    int made = 0;

    // A factory that counts its calls and labels the content with `text`.
    WindowManager::ContentFactory content(const QString& text) {
        // The count rises when the manager calls the factory, not when content() makes it, so a
        // factory that was passed but not needed leaves no trace. It captures the fixture by
        // pointer and must not be called after the fixture is gone.
        return [this, text] {
            ++made;
            auto* label = new QLabel(text);
            label->setObjectName(QStringLiteral("content"));
            return label;
        };
    }
    // Looks for the label by the object name the factory gave it. A window without that label
    // gives an empty string, which then fails the comparison instead of crashing.
    QString contentText(QWidget* window) {
        const auto* label = window->findChild<QLabel*>(QStringLiteral("content"));
        return label ? label->text() : QString();
    }
};

TEST_F(WindowRegistryTest, SecondRequestBringsTheOpenWindowToTheFrontUnchanged) {
    QWidget* first = windows.show("whatsnew", "What's New in tocka", QSize(460, 520), false, content("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("What's New in tocka"));
    EXPECT_EQ(first->objectName(), QStringLiteral("whatsnew"));
    // A window that is not resizable has equal minimum and maximum sizes.
    EXPECT_EQ(first->minimumSize(), QSize(460, 520));
    EXPECT_EQ(first->maximumSize(), QSize(460, 520));

    // A second window is opened in between so that the first one is no longer the latest;
    // otherwise the check for the active window would prove little.
    QWidget* other = windows.show("settings", "tocka Settings", QSize(780, 560), false, content("settings"));
    QWidget* again = windows.show("whatsnew", "ignored", QSize(100, 100), true, content("second"));
    EXPECT_EQ(again, first);
    // The two calls are "first" and "settings"; the factory for "second" was never run.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(contentText(again), QStringLiteral("first"));
    EXPECT_EQ(again->windowTitle(), QStringLiteral("What's New in tocka"));
    // Activation is reported through events, so they are processed before the active window is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), first);
    EXPECT_NE(other, first);
    // The list does not follow the order of opening: "whatsnew" was opened first and comes last.
    EXPECT_EQ(windows.identifiers(), (QStringList{"settings", "whatsnew"}));
}

TEST_F(WindowRegistryTest, ResizableWindowsCanChangeSize) {
    QWidget* window = windows.show("recordings", "tocka Recordings", QSize(620, 460), true, content("r"));
    EXPECT_EQ(window->size(), QSize(620, 460));
    // Only the starting size is fixed here: the limits must lie on both sides of 620 for the user
    // to be able to drag the window either way.
    EXPECT_LT(window->minimumWidth(), 620);
    EXPECT_GT(window->maximumWidth(), 620);
}

TEST_F(WindowRegistryTest, ClosedWindowsAreForgottenAndReleasedHoweverTheyClose) {
    // Three routes to the same end: the widget closes itself, the manager closes it by identifier,
    // or someone deletes it directly. In the last case the manager is not asked and still has to
    // drop its entry.
    const std::pair<const char*, std::function<void(WindowManager&, QWidget*)>> ways[] = {
        {"close button", [](WindowManager&, QWidget* w) { w->close(); }},
        {"registry close", [](WindowManager& m, QWidget*) { m.close("focus.notes"); }},
        {"deleted", [](WindowManager&, QWidget* w) { delete w; }},
    };
    for (const auto& [name, closeIt] : ways) {
        SCOPED_TRACE(name);
        // Starting each round from 0 makes the count of 2 below mean one call for "old" and one
        // for "new".
        made = 0;
        QWidget* window = windows.show("focus.notes", "Notes & Tasks", QSize(440, 560), true, content("old"));
        // Taken before closing, because window may already be destroyed afterwards. The QPointer
        // turns null when the label dies, so it can be tested without touching freed memory.
        QPointer<QWidget> contentView = window->findChild<QLabel*>(QStringLiteral("content"));
        closeIt(windows, window);
        // Checked before the deferred deletes run: the identifier must be free as soon as the
        // window closes, not when its memory goes.
        EXPECT_EQ(windows.window("focus.notes"), nullptr);
        EXPECT_TRUE(windows.identifiers().isEmpty());
        runDeferredDeletes();
        EXPECT_TRUE(contentView.isNull()) << "the content goes with the window";

        QWidget* fresh = windows.show("focus.notes", "Notes & Tasks", QSize(440, 560), true, content("new"));
        EXPECT_EQ(made, 2);
        EXPECT_EQ(contentText(fresh), QStringLiteral("new"));
        // Frees the identifier for the next round, whose show() would otherwise return this window
        // and never call its factory.
        windows.close("focus.notes");
        runDeferredDeletes();
    }
}

// A field that takes Escape for itself while it holds text (as a search field clears it).
class ClearingField final : public QLineEdit {
protected:
    // Accepting the event ends its way here. With an empty field the key goes to QLineEdit, which
    // does not use Escape, and so on to the parent widgets.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
            clear();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

TEST_F(WindowRegistryTest, EscapeClosesTheWindowUnlessWhatHasTheFocusTakesIt) {
    QPointer<ClearingField> field;
    QWidget* window = windows.show("history", "Clipboard History", QSize(300, 200), false, [&]() -> QWidget* {
        field = new ClearingField;
        field->setText(QStringLiteral("query"));
        return field;
    });
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // Qt passes an unaccepted key press up the parent chain, so the target needs no real keyboard
    // focus.
    auto escape = [&](QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    escape(field);
    EXPECT_EQ(windows.window("history"), window) << "the field took the first Escape";
    EXPECT_TRUE(field->text().isEmpty());
    // The first press emptied "query", so this one finds no text, is passed on and closes the
    // window. The field is not used after this.
    escape(field);
    EXPECT_EQ(windows.window("history"), nullptr) << "the second one reaches the window";
    runDeferredDeletes();

    // With nothing focused inside, the window itself gets the key.
    QWidget* plain = windows.show("whatsnew", "What's New", QSize(300, 200), false, content("notes"));
    escape(plain);
    EXPECT_EQ(windows.window("whatsnew"), nullptr);
    runDeferredDeletes();
}

TEST_F(WindowRegistryTest, WindowActionsReachEveryWindowOpenOrMadeLater) {
    QWidget* before = windows.show("a", "A", QSize(100, 100), false, content("a"));
    // One window is open before the action is added and one is made afterwards, which covers both
    // ways a window can get it.
    QAction quit(QStringLiteral("Quit tocka"));
    windows.addWindowAction(&quit);
    QWidget* after = windows.show("b", "B", QSize(100, 100), false, content("b"));
    EXPECT_TRUE(before->actions().contains(&quit));
    EXPECT_TRUE(after->actions().contains(&quit));
    // Both windows are gone while quit still exists; it is a local and dies before the fixture's
    // manager.
    windows.close("a");
    windows.close("b");
    runDeferredDeletes();
}

TEST_F(WindowRegistryTest, ClosingAnUnknownIdentifierDoesNothing) {
    QWidget* window = windows.show("settings", "tocka Settings", QSize(780, 560), false, content("s"));
    windows.close("onboarding");
    windows.close("");
    EXPECT_EQ(windows.window("settings"), window);
    EXPECT_TRUE(window->isVisible());
}

// A window asked for larger than the screen (the settings window on a highly scaled one) is made
// to fit, its frame inside the available area and its title bar on screen; a content that cannot
// shrink scrolls instead of being squeezed. A window that fits keeps its size and its content.
TEST_F(WindowRegistryTest, AWindowLargerThanTheScreenIsMadeToFitWithItsTitleBarOnScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // Larger than the available area by 100 in width and 200 in height, so both dimensions have to
    // shrink.
    const QSize tooBig = available.size() + QSize(100, 200);
    QLabel* view = nullptr;
    QWidget* window = windows.show("settings", "tocka Settings", tooBig, false, [&] {
        view = new QLabel(QStringLiteral("content"));
        // The minimum size keeps the label from shrinking, which is what calls for a scroll area
        // around it.
        view->setMinimumSize(tooBig);
        return view;
    });
    EXPECT_EQ(window->size(), WindowManager::fittedContentSize(tooBig));
    // The window is not resizable, so its upper limit has to be the fitted size and not the one
    // asked for.
    EXPECT_EQ(window->maximumSize(), window->size());
    // For a top-level widget pos() includes the frame and size() does not, so the allowance is
    // added to get the outer rectangle.
    const QRect frame(window->pos(), window->size() + WindowManager::kFrameAllowance);
    EXPECT_TRUE(available.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr) << "the content is squeezed, not scrolled";
    EXPECT_EQ(scroll->widget(), view);
    EXPECT_EQ(view->minimumSize(), tooBig);

    QWidget* small = windows.show("whatsnew", "What's New in tocka", QSize(300, 200), false, content("fits"));
    EXPECT_EQ(small->size(), QSize(300, 200));
    // A scroll area appears only when it is needed: this content fits and sits in the window
    // without one.
    EXPECT_EQ(small->findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(contentText(small), "fits");
}

TEST(WindowFitting, AContentSizeShrinksToWhatFitsTheScreenWithItsFrame) {
    // A 1280 x 800 screen at twice the scale, less a 12-point panel.
    const QSize available(640, 388);
    // The largest content that fits, since the window frame takes its share of the available area.
    const QSize room = available - WindowManager::kFrameAllowance;
    struct Case {
        QSize wanted;
        QSize fitted;
    };
    // Width and height are limited separately: 480 x 580 keeps its width and loses height, 820 x
    // 300 the reverse. A size equal to the room is the boundary and stays as it is.
    for (const Case& c : {Case{QSize(300, 200), QSize(300, 200)}, Case{room, room},
                          Case{QSize(480, 580), QSize(480, room.height())},
                          Case{QSize(820, 300), QSize(room.width(), 300)},
                          Case{QSize(5000, 5000), room}})
        EXPECT_EQ(WindowManager::fittedContentSize(c.wanted, available), c.fitted)
            << c.wanted.width() << "x" << c.wanted.height();
    // No room at all still leaves a window to show.
    EXPECT_EQ(WindowManager::fittedContentSize(QSize(480, 580), QSize(10, 10)), QSize(1, 1));
    // On the screen windows open on: never larger than its available area less the frame.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Without an explicit area the primary screen's is used. The equality needs 5000 to exceed the
    // room in both dimensions.
    EXPECT_EQ(WindowManager::fittedContentSize(QSize(5000, 5000)),
              screen->availableGeometry().size() - WindowManager::kFrameAllowance);
}

} // namespace
} // namespace tocka
