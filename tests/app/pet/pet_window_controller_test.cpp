// The desktop pet's controller against fake screens, a fake pointer and a manual clock: nothing
// ticks (after show only the yawn and midnight timers wait), moods follow clicks, scrolls and
// pats, bubbles and their day flags, the saved place and its mends, the readout's bad values.

#include <cmath>
#include <limits>
#include <memory>

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QRegion>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/pet/companion_view.h"
#include "app/pet/pet_panel.h"
#include "app/pet/pet_window_controller.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_pointer_motion.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

class PetControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_shared<DefaultsStore>(std::filesystem::path(dir_.filePath("defaults.json").toStdString()));
        screens_.setScreens({ScreenInfo{QStringLiteral("main"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)}});
        make();
    }
    void make() {
        pet_.reset();
        pet_ = std::make_unique<PetWindowController>(PetWindowController::Services{
            defaults_, screens_, motion_, clock_, [this] { return readout_; }, [this] { return compositor_; },
            std::make_shared<CalendarHelper>("UTC")});
    }
    PetConfig chatty() {
        PetConfig c;
        c.chatty = true;
        return c;
    }
    QRect panelFrame() const { return QRect(pet_->panel()->pos(), pet_->panel()->size()); }

    QTemporaryDir dir_;
    std::shared_ptr<DefaultsStore> defaults_;
    FakeScreens screens_;
    FakePointerMotion motion_;
    ManualClock clock_{1000.0, 1'800'000'000.0}; // 2027-01-15 08:00 UTC
    CompanionReadout readout_;
    bool compositor_ = true;
    std::unique_ptr<PetWindowController> pet_;
};

TEST_F(PetControllerTest, AfterShowNothingTicksOnlyTheYawnAndMidnightTimersWait) {
    pet_->show();
    ASSERT_TRUE(pet_->shown());
    EXPECT_EQ(pet_->panel()->size(), QSize(211, 182));
    EXPECT_EQ(panelFrame().topLeft(), QPoint(1045, 594));
    EXPECT_EQ(defaults_->getString("pet.origin"), "{1045, 24}"); // saved after show
    processEventsUntil([] { return false; }, 300);
    const int frames = pet_->panel()->view()->frameCount();
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(pet_->panel()->view()->frameCount(), frames) << "a still pet draws no frames";
    EXPECT_FALSE(pet_->panel()->view()->animating());
    EXPECT_TRUE(pet_->moodTimer().isActive());
    EXPECT_EQ(pet_->moodTimer().interval(), 116000);
    EXPECT_TRUE(pet_->midnightTimer().isActive());
    EXPECT_EQ(pet_->midnightTimer().interval(), 16 * 3600 * 1000 + 1000);
    EXPECT_FALSE(pet_->recordingTimer().isActive());
    EXPECT_FALSE(pet_->patTimer().isActive());
    EXPECT_FALSE(pet_->bubbleTimer().isActive()); // not chatty: no bubble
    EXPECT_TRUE(motion_.watching()); // eyes follow: the pointer is listened to

    clock_.advance(116);
    pet_->moodDue();
    EXPECT_EQ(pet_->mood(), PetMood::yawn);
    EXPECT_EQ(pet_->moodTimer().interval(), 4000);
    clock_.advance(4);
    pet_->moodDue();
    EXPECT_EQ(pet_->mood(), PetMood::dozing);
    EXPECT_FALSE(pet_->moodTimer().isActive());
    pet_->hide();
    EXPECT_FALSE(motion_.watching());
    EXPECT_FALSE(pet_->midnightTimer().isActive());
}

TEST_F(PetControllerTest, ClicksScrollsAndAPatSetTheMood) {
    pet_->handleClick(MouseButton::left); // hidden: nothing, not even the count
    EXPECT_EQ(pet_->brain().clickCount, 0);
    pet_->show();
    pet_->handleClick(MouseButton::right);
    EXPECT_EQ(pet_->mood(), PetMood::surprised);
    EXPECT_EQ(pet_->panel()->view()->accessibleName(), QStringLiteral("Zib, the tocka companion, surprised"));
    clock_.advance(0.9);
    pet_->moodDue();
    EXPECT_EQ(pet_->mood(), PetMood::idle);
    for (int i = 0; i < 8; ++i) pet_->handleClick(MouseButton::left);
    EXPECT_EQ(pet_->mood(), PetMood::excited);
    clock_.advance(5);
    pet_->moodDue();
    for (int i = 0; i < 45; ++i) {
        pet_->handleScroll(1);
        clock_.advance(0.04);
    }
    EXPECT_EQ(pet_->mood(), PetMood::dizzy);

    clock_.advance(5);
    pet_->moodDue();
    const QPointF centre = QRectF(pet_->panel()->squareRect()).center();
    pet_->pointerOverPanel(centre);
    EXPECT_TRUE(pet_->patTimer().isActive());
    EXPECT_EQ(pet_->patTimer().interval(), 800);
    pet_->patDue();
    EXPECT_EQ(pet_->mood(), PetMood::love);
    clock_.advance(2);
    pet_->moodDue();
    pet_->pointerOverPanel(centre + QPointF(1, 0));
    EXPECT_FALSE(pet_->patTimer().isActive()); // one pat per hover
    pet_->pointerOverPanel(std::nullopt);
    pet_->pointerOverPanel(centre);
    EXPECT_TRUE(pet_->patTimer().isActive()); // back again: another

    // A flood of input keeps the lists trimmed.
    for (int i = 0; i < 1000; ++i) pet_->handleClick(MouseButton::left);
    for (int i = 0; i < 100000; ++i) pet_->handleScroll(1);
    EXPECT_LE(pet_->brain().recentClicks.size(), 1000u);
    EXPECT_LE(pet_->brain().recentScroll.size(), 40u);
}

TEST_F(PetControllerTest, BubblesSpeakOncePerDayAndEarlierDaysFlagsGo) {
    defaults_->setBool("pet.hint.welcome.2027-01-14", true);
    pet_->applyConfig(chatty());
    pet_->show();
    EXPECT_EQ(pet_->bubble(), "Hi. I hop when you click. Try it.");
    EXPECT_EQ(pet_->panel()->bubbleView()->accessibleName(), QStringLiteral("Hi. I hop when you click. Try it."));
    EXPECT_EQ(defaults_->getBool("pet.hint.welcome.2027-01-15"), true);
    EXPECT_FALSE(defaults_->contains("pet.hint.welcome.2027-01-14"));
    EXPECT_EQ(pet_->bubbleTimer().interval(), 6000);
    pet_->bubbleDue();
    EXPECT_EQ(pet_->bubble(), std::nullopt);

    pet_->hide();
    pet_->show(); // the same day: silent
    EXPECT_EQ(pet_->bubble(), std::nullopt);
    for (int i = 0; i < 45; ++i) {
        pet_->handleScroll(1);
        clock_.advance(0.04);
    }
    EXPECT_EQ(pet_->bubble(), "Whoa. Slower scrolling, please.");
    EXPECT_EQ(defaults_->getBool("pet.hint.dizzy.2027-01-15"), true);

    PetConfig thock = chatty();
    thock.companion = Companion::thock;
    pet_->applyConfig(thock); // a new companion says hello even after today's welcome
    EXPECT_EQ(pet_->bubble(), "Every click, counted. Starting now.");
    pet_->hide();
    EXPECT_EQ(pet_->bubble(), std::nullopt);
}

// A line fades in (ease-out 0.2 s) and out (ease-in 0.25 s) with the panel translucent; on an
// opaque, shaped panel it comes and goes at once. The frames stop when it settles.
TEST_F(PetControllerTest, TheBubbleFadesInAndOut) {
    for (const bool compositor : {true, false}) {
        SCOPED_TRACE(compositor ? "translucent" : "opaque");
        compositor_ = compositor;
        make();
        defaults_->remove("pet.hint.welcome.2027-01-15");
        pet_->applyConfig(chatty());
        pet_->show();
        PetBubbleView* bubble = pet_->panel()->bubbleView();
        ASSERT_EQ(pet_->bubble(), "Hi. I hop when you click. Try it.");
        EXPECT_FALSE(bubble->isHidden());
        if (compositor) {
            EXPECT_DOUBLE_EQ(bubble->shown(), 0);
            EXPECT_TRUE(bubble->animating());
            clock_.advance(0.1);
            EXPECT_NEAR(bubble->shown(), 0.75, 1e-9); // ease-out halfway
            clock_.advance(0.1);
        }
        EXPECT_DOUBLE_EQ(bubble->shown(), 1);
        ASSERT_TRUE(processEventsUntil([&] { return !bubble->animating(); }, 5000));

        pet_->bubbleDue();
        EXPECT_EQ(pet_->bubble(), std::nullopt);
        EXPECT_EQ(bubble->accessibleName(), QString()); // gone for assistive tools at once
        if (compositor) {
            EXPECT_FALSE(bubble->isHidden()) << "still fading out";
            clock_.advance(0.125);
            EXPECT_NEAR(bubble->shown(), 0.75, 1e-9); // ease-in halfway
            clock_.advance(0.125);
            ASSERT_TRUE(processEventsUntil([&] { return bubble->isHidden(); }, 5000));
        }
        EXPECT_TRUE(bubble->isHidden());
        EXPECT_DOUBLE_EQ(bubble->shown(), 0);
        EXPECT_FALSE(bubble->animating());
    }
}

TEST_F(PetControllerTest, TheSavedPlaceIsReadCheckedAndKeptOnAScreen) {
    struct Case {
        const char* stored;
        QPoint expected;
    };
    for (const Case& c : {Case{"{100, 300}", QPoint(100, 318)}, Case{"{1e999, nan}", QPoint(1045, 594)},
                          Case{"garbage", QPoint(1045, 594)}, Case{"{5000, -4000}", QPoint(1126, 618)}}) {
        defaults_->setString("pet.origin", c.stored);
        pet_->show();
        EXPECT_EQ(panelFrame().topLeft(), c.expected) << c.stored;
        pet_->hide();
    }
    defaults_->setInteger("pet.origin", 7); // another type: the corner
    pet_->show();
    EXPECT_EQ(panelFrame().topLeft(), QPoint(1045, 594));

    // Two screens; the pet moved onto the right one, which then goes away.
    screens_.setScreens({ScreenInfo{QStringLiteral("L"), QRect(0, 0, 640, 800), QRect(0, 0, 640, 800)},
                         ScreenInfo{QStringLiteral("R"), QRect(640, 0, 640, 800), QRect(640, 0, 640, 800)}});
    pet_->panel()->move(900, 300);
    pet_->panelMoved();
    EXPECT_EQ(panelFrame().topLeft(), QPoint(900, 300)); // a drag stays where it was left
    EXPECT_EQ(defaults_->getString("pet.origin"), "{900, 318}");
    screens_.setScreens({ScreenInfo{QStringLiteral("L"), QRect(0, 0, 640, 800), QRect(0, 0, 640, 800)}});
    const QRect square = pet_->panel()->squareRect().translated(pet_->panel()->pos());
    EXPECT_TRUE(QRect(0, 0, 640, 800).contains(square)) << square.x();
    // A drag that leaves none of the square on any screen comes back.
    pet_->panel()->move(3000, 3000);
    pet_->panelMoved();
    EXPECT_TRUE(QRect(0, 0, 640, 800).contains(pet_->panel()->squareRect().translated(pet_->panel()->pos())));

    pet_->resetPosition();
    EXPECT_EQ(defaults_->getString("pet.origin"), "{405, 24}");
}

TEST_F(PetControllerTest, ThePupilsLookTowardsThePointerInEachCornerAndRestWhenNotFollowing) {
    pet_->show();
    struct Corner {
        QPointF at;
        int sx, sy;
    };
    for (const Corner& c : {Corner{{0, 0}, -1, -1}, Corner{{1279, 0}, 1, -1}, Corner{{0, 799}, -1, 1}, Corner{{1279, 799}, 1, 1}}) {
        motion_.moveTo(c.at);
        ASSERT_TRUE(processEventsUntil(
            [&] { return pet_->gaze().x() * c.sx > 0 && pet_->gaze().y() * c.sy > 0; }, 2000))
            << c.at.x() << "," << c.at.y() << " gives " << pet_->gaze().x() << "," << pet_->gaze().y();
        EXPECT_EQ(pet_->panel()->view()->gaze(), pet_->gaze());
    }
    PetConfig still;
    still.eyesFollow = false;
    pet_->applyConfig(still);
    EXPECT_EQ(pet_->gaze(), QPointF());
    EXPECT_FALSE(motion_.watching());
    motion_.moveTo({0, 0});
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(pet_->gaze(), QPointF());
}

// The watch hands the pet only the positions that change its look; a move of the panel judges
// where the pointer is again, so the look follows the panel while the pointer stays still.
TEST_F(PetControllerTest, OnlyPositionsThatChangeTheLookReachThePet) {
    pet_->show();
    int delivered = 0;
    QObject counter;
    QObject::connect(&motion_, &PointerMotion::moved, &counter, [&] { ++delivered; });
    motion_.moveTo({640, 100});
    ASSERT_TRUE(processEventsUntil([&] { return delivered == 1; }, 2000));
    const QPointF look = pet_->gaze();
    EXPECT_LT(look.x(), 0) << "up and to the left of the pet in its corner";
    EXPECT_LT(look.y(), 0);
    for (int i = 1; i <= 20; ++i) {
        motion_.moveTo({640 + i * 0.25, 100}); // five pixels along, far away
        QCoreApplication::processEvents();
    }
    processEventsUntil([] { return false; }, 100);
    EXPECT_LE(delivered, 2) << "positions that leave the look as it was still woke the pet";
    EXPECT_EQ(pet_->gaze(), look);

    pet_->panel()->move(0, 400); // dragged to the left edge, below the pointer
    pet_->panelMoved();
    ASSERT_TRUE(processEventsUntil([&] { return pet_->gaze().x() > 0; }, 2000))
        << "the look stayed " << pet_->gaze().x() << "," << pet_->gaze().y();
    EXPECT_LT(pet_->gaze().y(), 0);
    EXPECT_EQ(pet_->panel()->view()->gaze(), pet_->gaze());
}

// Without a compositor the panel is shaped to the figure; a still pet then draws nothing either.
TEST_F(PetControllerTest, WithoutACompositorTheShapeFollowsTheFigureAndAStillPetDrawsNothing) {
    compositor_ = false;
    make();
    pet_->show();
    CompanionView* view = pet_->panel()->view();
    ASSERT_TRUE(processEventsUntil([&] { return !pet_->panel()->mask().isEmpty(); }, 5000));
    clock_.advance(1);
    processEventsUntil([] { return false; }, 300);
    const int frames = view->frameCount();
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(view->frameCount(), frames) << "a still pet draws no frames";
    const QRect shape = pet_->panel()->mask().boundingRect();
    EXPECT_TRUE(shape.intersects(pet_->panel()->squareRect()))
        << shape.x() << "," << shape.y() << " " << shape.width() << "x" << shape.height() << " square "
        << pet_->panel()->squareRect().y();
    EXPECT_LT(shape.width() * shape.height(), pet_->panel()->width() * pet_->panel()->height());
}

// The eyes follow at the display's rate at most, however often the look changes between frames.
TEST_F(PetControllerTest, AGazeChangingBetweenFramesDrawsNoExtraFrames) {
    pet_->show();
    CompanionView* view = pet_->panel()->view();
    ASSERT_TRUE(processEventsUntil([&] { return view->frameCount() > 0; }, 5000));
    clock_.advance(3); // the reaction to being shown ends
    ASSERT_TRUE(processEventsUntil([&] { return !view->animating(); }, 5000));
    const int before = view->frameCount();
    const double start = clock_.uptime();
    for (int i = 0; i < 60; ++i) {
        // Far each time: the pupils cross several pixels on every change.
        view->setGaze(QPointF(i % 2 ? 1 : -1, i % 3 ? 1 : -1));
        clock_.advance(0.004);
        processEventsUntil([] { return false; }, 4);
    }
    clock_.advance(0.2);
    ASSERT_TRUE(processEventsUntil([&] { return !view->animating(); }, 5000)) << "frames run on after the eyes came to rest";
    const int frames = view->frameCount() - before;
    EXPECT_GE(frames, 3);
    // One frame per refresh (60 a second here) and one to start with; a frame per change would
    // be about 60.
    const double elapsed = clock_.uptime() - start;
    EXPECT_LE(frames, elapsed * 60 + 2) << frames << " frames in " << elapsed << " s";
}

// The pupils are drawn on whole pixels: a look that moves them less than a pixel draws nothing,
// and no timer ticks while they wait for the next pixel.
TEST_F(PetControllerTest, TheEyesDrawOnlyWhenThePupilsMoveAPixel) {
    pet_->show();
    CompanionView* view = pet_->panel()->view();
    ASSERT_TRUE(processEventsUntil([&] { return view->frameCount() > 0; }, 5000));
    view->setGaze(QPointF(-1, 0.3));
    clock_.advance(3);
    ASSERT_TRUE(processEventsUntil([&] { return !view->animating(); }, 5000));
    processEventsUntil([] { return false; }, 50);
    const int before = view->frameCount();
    // Across the whole width in the gaze's smallest steps: 40 changes, the pupils' offset moving
    // 0.022 × 96 × 2 ≈ 4.2 pixels in all.
    for (int i = 1; i <= 40; ++i) {
        view->setGaze(QPointF(-1 + 0.05 * i, 0.3));
        clock_.advance(0.2); // each change eases out over 0.12 s
        ASSERT_TRUE(processEventsUntil([&] { return !view->animating(); }, 5000)) << "step " << i;
    }
    processEventsUntil([] { return false; }, 50);
    const int frames = view->frameCount() - before;
    EXPECT_GE(frames, 3) << "the pupils crossed four pixels";
    EXPECT_LE(frames, 6) << "a frame for each of 40 gaze steps, not for each pixel the pupils moved";
}

// While nothing but the gaze moves, frames draw the eyes' area, not the whole panel.
TEST_F(PetControllerTest, FramesOfTheGazeAloneRedrawOnlyTheEyes) {
    pet_->show();
    CompanionView* view = pet_->panel()->view();
    // Shown and drawn whole, and the reaction to being shown ends.
    ASSERT_TRUE(processEventsUntil([&] { return view->frameCount() > 0; }, 5000));
    clock_.advance(1);
    ASSERT_TRUE(processEventsUntil([&] { return !view->animating(); }, 5000));
    processEventsUntil([] { return false; }, 50);
    struct PaintedArea : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    view->installEventFilter(&painted);
    for (int i = 0; i < 20; ++i) {
        view->setGaze(QPointF(i % 2 ? 0.9 : -0.9, i % 3 ? 0.5 : -0.5));
        clock_.advance(0.05);
        processEventsUntil([] { return false; }, 20);
    }
    ASSERT_FALSE(painted.region.isEmpty());
    CompanionLook look;
    look.companion = view->companion();
    look.mood = view->mood();
    look.size = view->squareSize();
    const QRect eyes = companionEyesRect(look, {}).translated(view->squareRect().topLeft()).toAlignedRect();
    EXPECT_TRUE(eyes.adjusted(-3, -3, 3, 3).contains(painted.region.boundingRect()))
        << painted.region.boundingRect().width() << "x" << painted.region.boundingRect().height() << " of a "
        << view->width() << "x" << view->height() << " view";
}

TEST_F(PetControllerTest, HandEditedValuesStayInBounds) {
    PetConfig c;
    c.dozeAfter = static_cast<double>(std::numeric_limits<std::int64_t>::max()) * 60;
    pet_->applyConfig(c);
    pet_->show();
    EXPECT_EQ(pet_->moodTimer().interval(), static_cast<int>(PetWindowController::kLongestTimerWait * 1000));
    clock_.advance(1e7);
    pet_->moodDue();
    EXPECT_EQ(pet_->mood(), PetMood::idle);

    readout_.todayClicks = std::numeric_limits<std::int64_t>::max();
    readout_.pressVolume = -1e300;
    readout_.recordingSeconds = std::numeric_limits<double>::quiet_NaN();
    readout_.streakDays = 100000;
    pet_->setRecording(true);
    EXPECT_TRUE(pet_->recordingTimer().isActive());
    EXPECT_EQ(pet_->readout().clicksLegend(), "9999+");
    EXPECT_EQ(pet_->readout().recordingText(), "0:00");
    EXPECT_TRUE(pet_->panel()->view()->recording());
    pet_->setRecording(false);
    EXPECT_FALSE(pet_->recordingTimer().isActive());
}

} // namespace
} // namespace tocka
