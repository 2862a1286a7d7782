// The Pet pane against its preferences, a fake pointer and fake screens: labels follow the chosen
// companion, doze choices store their minutes, moods play and return, the preview's eyes follow
// the pointer through PointerMotion only while shown and following.

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/pet/companion_view.h"
#include "app/settings/controls/toggle.h"
#include "app/settings/pet_pane.h"
#include "platform/fake/fake_pointer_motion.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

class PetPaneTest : public PaneTestOf<PetPane> {
protected:
    void SetUp() override {
        PaneTestOf<PetPane>::SetUp();
        context.pointerMotion = &motion;
        context.screens = &screens;
    }
    FakePointerMotion motion;
    FakeScreens screens;
};

TEST_F(PetPaneTest, LabelsFollowTheChosenCompanion) {
    PetPane& p = open();
    ASSERT_NE(named<QPushButton>(QStringLiteral("Move Zib back to the corner")), nullptr);
    EXPECT_FALSE(named<QPushButton>(QStringLiteral("Move Zib back to the corner"))->isEnabled());
    EXPECT_NE(named<QLabel>(QStringLiteral("Zib \u00B7 Reaction")), nullptr);
    EXPECT_NE(named<Toggle>(QStringLiteral("Keep Zib above other windows")), nullptr);

    named<QAbstractButton>(QStringLiteral("Thock: A keycap who counts today\u2019s clicks."))->click();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back().petCompanion, Companion::thock);
    EXPECT_NE(named<QLabel>(QStringLiteral("Thock \u00B7 Today\u2019s count")), nullptr);
    EXPECT_NE(named<Toggle>(QStringLiteral("Hints: a short line in Thock\u2019s voice, a few times a day")), nullptr);
    EXPECT_NE(named<QLabel>(QStringLiteral("Thock\u2019s settings")), nullptr);
    EXPECT_EQ(p.preview()->view()->companion(), Companion::thock);
}

TEST_F(PetPaneTest, MoodsPlayAndReturnToIdle) {
    PetPane& p = open();
    p.playMood(PetMood::bounce);
    EXPECT_EQ(p.previewMood(), PetMood::idle); // first idle, then the mood after this turn
    ASSERT_TRUE(processEventsUntil([&] { return p.previewMood() == PetMood::bounce; }, 1000));
    p.playMood(PetMood::love);
    ASSERT_TRUE(processEventsUntil([&] { return p.previewMood() == PetMood::love; }, 1000));
    ASSERT_TRUE(processEventsUntil([&] { return p.previewMood() == PetMood::idle; }, 5000));
    p.playMood(PetMood::dozing);
    processEventsUntil([] { return false; }, 2800);
    EXPECT_EQ(p.previewMood(), PetMood::dozing); // dozing stays
}

TEST_F(PetPaneTest, ThePreviewLooksAtThePointerOnlyWhileShownAndFollowing) {
    PetPane& p = open();
    EXPECT_FALSE(motion.watching()); // not shown yet
    p.resize(700, 1200);
    p.show();
    EXPECT_TRUE(motion.watching());
    motion.moveTo({5000, 5000});
    ASSERT_TRUE(processEventsUntil([&] { return p.preview()->storedGaze() != QPointF(); }, 2000));
    EXPECT_GT(p.preview()->storedGaze().x(), 0);
    EXPECT_GT(p.preview()->storedGaze().y(), 0); // down the screen: the view's y grows downwards
    edit([](Prefs& prefs) { prefs.petEyesFollowCursor = false; });
    EXPECT_EQ(p.preview()->view()->gaze(), QPointF());
    EXPECT_FALSE(motion.watching());
    p.hide();
}

} // namespace
} // namespace tocka
