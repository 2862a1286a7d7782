#include "app/settings/general_pane.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_pointer_events.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

struct GeneralPaneTest : PaneTestOf<GeneralPane> {
    GeneralPaneTest() {
        context.loginItem = &login;
        context.eventTap = &pointer;
        context.tapRunning = [this] { return tapRunning; };
        context.showOnboarding = [this] { ++onboardingShown; };
    }

    QCheckBox* toggle() const { return pane->loginToggle(); }
    // The red line under the toggle, as a user sees it: empty while hidden.
    QString loginProblem() const { return pane->loginError()->isHidden() ? QString() : pane->loginError()->text(); }

    FakeLoginItem login;
    FakePointerEvents pointer;
    bool tapRunning = false;
    int onboardingShown = 0;
};

// The toggle always shows the login item as the desktop has it: a failed change says why in red
// and the box springs back; a change the desktop undoes springs back silently; the next success
// takes the message away.
TEST_F(GeneralPaneTest, TheLoginToggleShowsTheRealStateAndSaysWhyAChangeFailed) {
    open();
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_TRUE(toggle()->isEnabled());

    const QString reason = QStringLiteral("The folder ~/.config/autostart is not writable.");
    login.setFailure(reason);
    toggle()->click();
    EXPECT_FALSE(toggle()->isChecked()) << "the box did not spring back";
    EXPECT_EQ(loginProblem(), QStringLiteral("tocka could not change the login item: ") + reason);
    EXPECT_EQ(pane->loginError()->accessibleName(), "Login item problem");

    // The desktop takes the request but the entry stays off: back to off, nothing to say.
    login.setFailure(std::nullopt);
    login.setStateAfterChange(false);
    toggle()->click();
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_EQ(loginProblem(), "");

    login.setFailure(reason);
    toggle()->click();
    EXPECT_EQ(loginProblem(), QStringLiteral("tocka could not change the login item: ") + reason);
    login.setFailure(std::nullopt);
    login.setStateAfterChange(std::nullopt);
    toggle()->click();
    EXPECT_TRUE(toggle()->isChecked());
    EXPECT_EQ(loginProblem(), "");
    EXPECT_TRUE(login.enabled());

    // Off again: a failure keeps the box on.
    login.setFailure(reason);
    toggle()->click();
    EXPECT_TRUE(toggle()->isChecked());
    EXPECT_TRUE(login.enabled());
    EXPECT_EQ(login.requests(), (std::vector<bool>{true, true, true, true, false}));
}

TEST_F(GeneralPaneTest, ALoginItemSetElsewhereShowsWhenThePaneIsMade) {
    login.setEnabledState(true);
    open();
    EXPECT_TRUE(toggle()->isChecked());
    EXPECT_TRUE(login.requests().empty());
}

// Both listening states: the line, the reason and "Fix…", which leads to the welcome window only
// while tocka cannot hear clicks. The pane reads the state when it is made and each time it shows.
TEST_F(GeneralPaneTest, ThePermissionRowShowsBothListeningStates) {
    pointer.setAvailability(Availability::no(QStringLiteral("The X server has no XInput 2.2.")));
    open();
    pane->show();
    EXPECT_EQ(pane->permissionText()->text(), "tocka cannot hear clicks yet.");
    EXPECT_EQ(pane->permissionText()->accessibleName(), "tocka cannot hear clicks yet.");
    QPushButton* fix = pane->fixButton();
    EXPECT_FALSE(fix->isHidden());
    bool reasonShown = false;
    for (const NoteText* note : pane->findChildren<NoteText*>())
        if (!note->isHidden() && note->text() == "The X server has no XInput 2.2.") reasonShown = true;
    EXPECT_TRUE(reasonShown) << "the reason tocka cannot hear clicks is not shown";
    fix->click();
    EXPECT_EQ(onboardingShown, 1);

    // Granted while the pane is hidden: it shows the next time the pane shows.
    tapRunning = true;
    pointer.setAvailability(Availability::yes());
    pane->hide();
    pane->show();
    const QString hearing = pane->permissionText()->text();
    EXPECT_TRUE(hearing.contains("tocka is hearing clicks")) << hearing.toStdString();
    EXPECT_TRUE(fix->isHidden());
    for (const NoteText* note : pane->findChildren<NoteText*>())
        EXPECT_FALSE(!note->isHidden() && note->text() == "The X server has no XInput 2.2.");

    // Lost again, and "Fix…" clicked in a pane that still showed it: it asks again first.
    tapRunning = false;
    pane->hide();
    pane->show();
    EXPECT_EQ(pane->permissionText()->text(), "tocka cannot hear clicks yet.");
    tapRunning = true; // the listener started in the meantime
    fix->click();
    EXPECT_EQ(onboardingShown, 1) << "the welcome window opened though tocka hears clicks";
    EXPECT_TRUE(fix->isHidden());
}

} // namespace
} // namespace tocka
