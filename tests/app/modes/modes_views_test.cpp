/*
 * Operates the modes widgets as a user would and checks that they, the tool and the stored record
 * agree. Clicks and keys go into the dashboard, the pane and its editor, which call the tool; the
 * tool stores the record at once, so storedRecord() is read straight after an input. Its change
 * notice reaches the views through the event loop, which is why settle() stands between a switch
 * and a check of what a view shows. Many widgets here are never shown, so visibility is mostly
 * read with isHidden().
 */
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/focus_tile_button.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/toggle.h"
#include "app/settings/settings_navigation.h"
#include "app/settings/settings_window.h"
#include "app/tools/modes/mode_editor.h"
#include "app/tools/modes/modes_dashboard.h"
#include "app/tools/modes/modes_pane.h"
#include "tests/app/modal_driver.h"
#include "tests/app/modes/modes_rig.h"
#include "tests/app/qt_test_printers.h"

namespace tocka::testing {
namespace {

// Ctrl+Alt+C as the X server reports it: the key C (X keycode 54) with Control and Mod1 held.
constexpr std::uint8_t kKeyC = 54;
constexpr std::uint16_t kCtrlAlt = 4 | 8;

// Sends key presses instead of calling setText(), because a line edit emits textEdited only for
// user input. The key code is 0 since the field inserts the event's text, and sending straight to
// the field needs no focus or visible window.
void type(QLineEdit* field, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// Selecting everything first lets one Backspace empty the field in a single edit, which also
// counts as user input.
void erase(QLineEdit* field) {
    field->selectAll();
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(field, &backspace);
}

class ModesViewsTest : public ModesRig {
protected:
    // Returns the active tiles in dashboard order. Comparing the whole list with one expected tile
    // also proves that no other tile is lit.
    std::vector<FocusTileButton*> activeTiles(const ModesDashboard& dashboard) {
        std::vector<FocusTileButton*> active;
        for (FocusTileButton* tile : dashboard.tiles())
            if (tile->active()) active.push_back(tile);
        return active;
    }

    // A grab of `widget` at `size`, saved for a person to look at.
    static void grab(QWidget& widget, QSize size, const char* file) {
        widget.resize(size);
        widget.show();
        // Lets the layout and the first paint happen before the picture is taken. The test fails
        // only if the file cannot be saved; the picture itself is not compared.
        QApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(QString::fromLatin1(file)));
    }
};

TEST_F(ModesViewsTest, TheDashboardFollowsTheModeFromItsTilesAndFromElsewhere) {
    ModesTool& modes = makeTool();
    modes.start();
    ModesDashboard dashboard(modes);

    ASSERT_EQ(dashboard.tiles().size(), 5u);
    QStringList names;
    for (FocusTileButton* tile : dashboard.tiles()) names << tile->accessibleName();
    EXPECT_EQ(names, (QStringList{"Record mode", "Code mode", "Focus mode", "Call mode", "Quiet mode"}));
    EXPECT_EQ(dashboard.tiles()[1]->toolTip(), "Press volume 35%, Release volume 20%, Scroll volume 20%");
    EXPECT_TRUE(activeTiles(dashboard).empty());
    EXPECT_EQ(dashboard.statusLine()->fullText(), ModesDashboard::noModeText());
    // isVisible() would be false for any child of this unshown dashboard; isHidden() tells whether
    // the button itself was hidden.
    EXPECT_TRUE(dashboard.clearButton()->isHidden());

    dashboard.tiles()[1]->click();
    // The click switches the tool, but the tiles and the status line follow only when the queued
    // notice is delivered.
    settle();
    EXPECT_EQ(modes.activeID(), "code");
    EXPECT_EQ(activeTiles(dashboard), std::vector<FocusTileButton*>{dashboard.tiles()[1]});
    EXPECT_TRUE(dashboard.tiles()[1]->isChecked()) << "assistive tools read the active tile as checked";
    EXPECT_EQ(dashboard.statusLine()->fullText(), "Code: Press volume 35%, Release volume 20%, Scroll volume 20%");
    EXPECT_FALSE(dashboard.clearButton()->isHidden());

    // From elsewhere: a request on the bus.
    bus.post(QString::fromLatin1(NotificationBus::modeChanged), QStringLiteral("quiet"),
             {{QStringLiteral("source"), QStringLiteral("mcp")}});
    settle();
    EXPECT_EQ(activeTiles(dashboard), std::vector<FocusTileButton*>{dashboard.tiles()[4]});

    dashboard.tiles()[4]->click(); // the active tile clears
    settle();
    EXPECT_EQ(modes.activeID(), std::nullopt);
    EXPECT_TRUE(activeTiles(dashboard).empty());

    dashboard.tiles()[0]->click();
    settle();
    // The second way to clear: the button turns off whichever mode is on, without going through
    // its tile.
    dashboard.clearButton()->click();
    settle();
    EXPECT_EQ(modes.activeID(), std::nullopt);
    EXPECT_EQ(dashboard.statusLine()->fullText(), ModesDashboard::noModeText());
}

TEST_F(ModesViewsTest, LongTextsAreCutShortOnTilesAndTheStatusLine) {
    ModesSettings stored;
    // A mode without values, so the status line reads "Changes nothing yet" after the name. It is
    // marked active in the record, so the new dashboard shows it without a switch.
    stored.custom = {FocusMode("custom-33333333", "A name far too long for one tile", "bolt")};
    stored.state.activeID = "custom-33333333";
    ModesTool& modes = makeTool(stored);
    ModesDashboard dashboard(modes);
    dashboard.resize(388, 180);
    dashboard.show();
    // The title is cut to the tile's width, so the layout must have given the tile one first.
    ASSERT_TRUE(processEventsUntil([&] { return dashboard.tiles()[5]->width() > 0; }, kDeadlineMs));
    EXPECT_TRUE(dashboard.tiles()[5]->shownTitle().endsWith(QChar(0x2026)));
    // Only the painted title is shortened; assistive tools still get the whole name.
    EXPECT_EQ(dashboard.tiles()[5]->accessibleName(), "A name far too long for one tile mode");
    EXPECT_EQ(dashboard.statusLine()->fullText(), "A name far too long for one tile: Changes nothing yet");

    const QFont font = dashboard.statusLine()->font();
    // 441 characters cannot fit on two lines of 120 pixels, so the result must hold exactly one
    // line break and end in an ellipsis. A text that fits comes back unchanged.
    const QString shown = LineLimitedLabel::limitedText(QString(40, QLatin1Char('w')) + " " + QString(400, 'w'), font,
                                                        120, 2);
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(LineLimitedLabel::limitedText("Quiet: short", font, 300, 2), "Quiet: short");
}

TEST_F(ModesViewsTest, TheDashboardWindowOpensOnceAndComesForwardAgain) {
    ModesTool& modes = makeTool();
    modes.openDashboard();
    QWidget* window = windows->window(QString::fromLatin1(ModesTool::kDashboardWindowID));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Modes");
    EXPECT_EQ(window->size(), QSize(420, 210));
    ASSERT_EQ(window->findChildren<ModesDashboard*>().size(), 1);
    modes.openDashboard();
    // The same pointer shows that the second call found the open window instead of building
    // another.
    EXPECT_EQ(windows->window(QString::fromLatin1(ModesTool::kDashboardWindowID)), window);
    EXPECT_EQ(windows->identifiers(), QStringList{"focus.modes"});

    // Switched on so that the saved picture shows an active tile and a filled status line.
    modes.toggleMode("focus");
    settle();
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QStringLiteral("/tmp/modes-dashboard.png")));

    window->close();
    // The registry drops a closed window from the event loop, so its absence is awaited.
    ASSERT_TRUE(processEventsUntil([&] { return windows->identifiers().isEmpty(); }, kDeadlineMs));
}

TEST_F(ModesViewsTest, TheEditorAddsRenamesKeysAndDeletesAModeInTheStoredRecord) {
    // A fixed id source lets the checks below name the new mode; the first argument means that
    // nothing is stored.
    ModesTool& modes = makeTool({}, [] { return std::string("custom-0badcafe"); });
    modes.start();
    ModesPane pane(modes);
    // Adding also opens the new mode's editor, ready without a turn of the event loop.
    pane.addButton()->click();
    EXPECT_EQ(pane.editingID(), "custom-0badcafe");
    ModeEditor* editor = pane.openEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->nameField(), nullptr);
    // A custom mode has no built-in definition to return to, so it offers deletion and no reset.
    EXPECT_EQ(editor->resetButton(), nullptr);
    EXPECT_EQ(editor->nameField()->text(), "My mode");

    erase(editor->nameField());
    type(editor->nameField(), "Deep & quiet");
    // Setting the index from code does not emit activated(), so the next line sends it. Index 2 is
    // "book" in the record below.
    editor->iconPicker()->setCurrentIndex(2);
    emit editor->iconPicker()->activated(2); // what a choice in the pop-up sends
    // The switch decides whether the mode sets the field at all; the picker then chooses the
    // value. "Off" must therefore be stored as false, which differs from the field being absent.
    editor->fieldSwitch(ModeField::petEnabled)->click();
    auto* petPicker = qobject_cast<ChoicePicker*>(editor->fieldControl(ModeField::petEnabled));
    ASSERT_NE(petPicker, nullptr);
    petPicker->segments()[1]->click(); // Off
    editor->hotKeyRecorder()->handleKey(kKeyC, kCtrlAlt);

    const ModesSettings stored = storedRecord();
    ASSERT_EQ(stored.custom.size(), 1u);
    EXPECT_EQ(stored.custom[0].name, "Deep & quiet");
    EXPECT_EQ(stored.custom[0].symbol, "book");
    EXPECT_EQ(stored.custom[0].value(ModeField::petEnabled), ModeValue::boolean(false));
    // The 0.4 that addMode() gave the mode has to survive edits to its other parts.
    EXPECT_EQ(stored.custom[0].value(ModeField::pressVolume), ModeValue::number(0.4));
    EXPECT_EQ(stored.hotKeys.at("custom-0badcafe"), HotKeySpec::fromEvent(kKeyC, kCtrlAlt));
    EXPECT_EQ(grabber.registered().size(), 1u);

    // The record was current already, but the row header and the dashboard tile take the new name
    // only after the notice.
    settle();
    ASSERT_EQ(pane.rowHeaders().size(), 6u);
    EXPECT_EQ(pane.rowHeaders()[5]->accessibleName(), "Deep & quiet");
    EXPECT_EQ(pane.dashboard()->tiles()[5]->accessibleName(), "Deep & quiet mode");
    grab(pane, QSize(520, 1000), "/tmp/modes-pane.png");

    // An emptied name is stored as it is.
    erase(editor->nameField());
    EXPECT_EQ(storedRecord().custom[0].name, "");

    modes.toggleMode("custom-0badcafe");
    settle();
    // Looks no further up than the editor, so the answer does not depend on whether the pane is on
    // screen.
    EXPECT_TRUE(editor->activeNote()->isVisibleTo(editor));
    ASSERT_NE(editor->deleteButton(), nullptr);
    // "Delete mode" asks first; Cancel keeps the mode, its hot key and its being on.
    const MessageBoxSeen asked = answerMessageBox([&] { editor->deleteButton()->click(); }, "Cancel");
    EXPECT_EQ(asked.title, "Delete Mode");
    EXPECT_EQ(asked.text, "Delete this mode?"); // its name was emptied above
    EXPECT_TRUE(asked.informative.contains(QStringLiteral("cannot be undone"))) << asked.informative.toStdString();
    settle();
    // Cancelling must undo nothing, so the id, the record and the hot key are each checked.
    EXPECT_EQ(modes.activeID(), std::optional<std::string>("custom-0badcafe"));
    EXPECT_EQ(storedRecord().custom.size(), 1u);
    EXPECT_EQ(storedRecord().hotKeys.size(), 1u);
    answerMessageBox([&] { editor->deleteButton()->click(); }, "Delete mode");
    settle();
    EXPECT_EQ(modes.activeID(), std::nullopt);
    EXPECT_TRUE(storedRecord().custom.empty());
    EXPECT_TRUE(storedRecord().hotKeys.empty());
    // The row is gone and nothing is being edited, so `editor` is not used past this point.
    EXPECT_EQ(pane.rowHeaders().size(), 5u);
    EXPECT_EQ(pane.editingID(), std::nullopt);
}

TEST_F(ModesViewsTest, ARefusedModeHotKeyShowsTheReasonUnderTheField) {
    ModesTool& modes = makeTool();
    ModesPane pane(modes);
    const HotKeySpec key = *HotKeySpec::fromEvent(kKeyC, kCtrlAlt);
    // Marked before the key is recorded, because the refusal comes back from that registration.
    grabber.markTaken(*HotKeyCenter::combinationFor(key),
                      QStringLiteral("Ctrl+Alt+C is already used by another program."));
    pane.setEditingID("code");
    HotKeyRecorder* recorder = pane.openEditor()->hotKeyRecorder();
    EXPECT_TRUE(recorder->refusalText()->isHidden());

    recorder->handleKey(kKeyC, kCtrlAlt);
    // The field keeps the refused key next to its reason, just as the record keeps it, so the user
    // sees which choice failed.
    EXPECT_EQ(recorder->button()->text(), "Ctrl+Alt+C");
    EXPECT_FALSE(recorder->refusalText()->isHidden());
    EXPECT_EQ(recorder->refusalText()->text(), "Ctrl+Alt+C is already used by another program.");
    EXPECT_EQ(storedRecord().hotKeys.at("code"), key);

    // Clearing takes away the reason along with the key, leaving the field as it was before
    // recording.
    recorder->clear();
    EXPECT_TRUE(recorder->refusalText()->isHidden());
    EXPECT_EQ(recorder->button()->text(), "Record hotkey");
}

TEST_F(ModesViewsTest, ABuiltInModeIsEditedAsACopyAndResetToItsDefinition) {
    ModesTool& modes = makeTool();
    ModesPane pane(modes);
    pane.setEditingID("focus");
    ModeEditor* editor = pane.openEditor();
    ASSERT_NE(editor, nullptr);
    // A built-in mode's name and icon are fixed and it cannot be deleted, so these controls do not
    // exist and their getters return null.
    EXPECT_EQ(editor->nameField(), nullptr);
    EXPECT_EQ(editor->iconPicker(), nullptr);
    EXPECT_EQ(editor->deleteButton(), nullptr);
    ASSERT_NE(editor->resetButton(), nullptr);
    EXPECT_TRUE(editor->activeNote()->isHidden());

    // Off: the mode leaves the press volume alone; on again: it starts from 50 %.
    Toggle* press = editor->fieldSwitch(ModeField::pressVolume);
    // "focus" sets the press volume, so this first click turns the field off. The result differs
    // from the definition, which makes the tool store an edited copy.
    press->click();
    EXPECT_FALSE(storedRecord().edited.at(0).value(ModeField::pressVolume));
    EXPECT_TRUE(editor->fieldControl(ModeField::pressVolume)->isHidden());
    press->click();
    // Switching the field on again does not bring back the mode's earlier 0.15.
    EXPECT_EQ(storedRecord().edited.at(0).value(ModeField::pressVolume), ModeValue::number(0.5));
    auto* slider = qobject_cast<SliderRow*>(editor->fieldControl(ModeField::pressVolume));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->valueText(), "50%");
    // One slider step is 5 %, so position 9 gives 9 × 0.05 = 0.45, shown as 45%.
    slider->slider()->setValue(9);
    EXPECT_EQ(storedRecord().edited.at(0).value(ModeField::pressVolume), ModeValue::number(0.45));
    EXPECT_EQ(slider->valueText(), "45%");

    editor->fieldSwitch(ModeField::ripplePreset)->click();
    // A field switched on needs a value at once; the preset starts from "default", the first
    // choice.
    EXPECT_EQ(storedRecord().edited.at(0).value(ModeField::ripplePreset), ModeValue::text("default"));
    auto* preset = qobject_cast<ChoicePicker*>(editor->fieldControl(ModeField::ripplePreset));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->choices(), (QStringList{"Default", "Subtle", "Recording", "Playful"}));
    EXPECT_EQ(preset->selectedIndex(), 0);

    modes.setHotKey(*HotKeySpec::fromEvent(kKeyC, kCtrlAlt), "focus");
    modes.toggleMode("focus");
    settle();
    EXPECT_FALSE(editor->activeNote()->isHidden());

    // Reset while the mode is on and has a hot key: the edited copy goes, the key stays. The
    // controls are refreshed in place, so `slider` is still valid and shows 15% again, and the
    // preset switch goes off because the definition does not set it.
    editor->resetButton()->click();
    EXPECT_EQ(editor->draft(), *FocusMode::builtIn("focus"));
    EXPECT_TRUE(storedRecord().edited.empty());
    EXPECT_TRUE(storedRecord().hotKeys.contains("focus")) << "the hot key stays";
    EXPECT_FALSE(editor->fieldSwitch(ModeField::ripplePreset)->isChecked());
    EXPECT_EQ(slider->valueText(), "15%");

    // Clears without naming the active mode, unlike toggleMode().
    modes.switchMode(std::nullopt);
    settle();
    EXPECT_TRUE(editor->activeNote()->isHidden());
}

TEST_F(ModesViewsTest, OneRowIsOpenAtATime) {
    ModesTool& modes = makeTool();
    ModesPane pane(modes);
    // The header pointers are kept through the whole test, so opening rows and adding a mode must
    // leave the existing headers alive.
    const std::vector<ModeRowHeader*> headers = pane.rowHeaders();
    ASSERT_EQ(headers.size(), 5u);
    EXPECT_EQ(headers[2]->accessibleName(), "Focus");

    headers[1]->click();
    EXPECT_EQ(pane.editingID(), "code");
    EXPECT_TRUE(headers[1]->isChecked());
    headers[3]->click();
    EXPECT_EQ(pane.editingID(), "call");
    EXPECT_FALSE(headers[1]->isChecked());
    EXPECT_TRUE(headers[3]->isChecked());
    int shownEditors = 0; // the closed row's editor is hidden at once and goes from the event loop
    for (ModeEditor* e : pane.findChildren<ModeEditor*>()) shownEditors += e->isHidden() ? 0 : 1;
    EXPECT_EQ(shownEditors, 1);
    pane.addButton()->click();
    // No id source was given here, so the id is random and only its prefix can be checked.
    EXPECT_TRUE(pane.editingID()->starts_with("custom-"));
    EXPECT_FALSE(headers[3]->isChecked());
    // The first click opens the row, the second closes it again and leaves no mode in editing.
    headers[0]->click();
    headers[0]->click();
    EXPECT_EQ(pane.editingID(), std::nullopt);
}


// With an editor open, the wheel scrolls the settings page to its end, past the editor's pop-ups
// and sliders, without changing them; a focused slider still takes the wheel.
TEST_F(ModesViewsTest, TheWheelScrollsTheSettingsPagePastAnEditorsControls) {
    ModesTool& modes = makeTool();
    SettingsNavigation navigation;
    // Chosen before the window is built, so that the window opens on the modes page and its pane
    // can be found.
    navigation.setTool(modes.id());
    PaneContext context;
    context.prefs = prefs.get();
    SettingsWindow window(navigation, {&modes}, context);
    window.resize(780, 560);
    window.show();
    ModesPane* pane = window.findChild<ModesPane*>();
    ASSERT_NE(pane, nullptr);
    QScrollArea* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    pane->addButton()->click();
    ModeEditor* editor = pane->openEditor();
    ASSERT_NE(editor, nullptr);
    // The condition never holds, so this runs the event loop for the full 200 ms.
    processEventsUntil([] { return false; }, 200); // layouts settle
    QComboBox* icon = editor->findChild<QComboBox*>();
    QSlider* slider = editor->findChild<QSlider*>();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(slider, nullptr);
    const int iconIndex = icon->currentIndex(), sliderValue = slider->value();

    const auto turnOver = [](QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        // An angle of -120 is one notch towards the user. A control that ignores the event lets it
        // pass to its parents, which is how it reaches the scroll area.
        QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
    };
    QScrollBar* bar = scroll->verticalScrollBar();
    // Without anything to scroll, the loop below would not turn the wheel once and the later
    // checks would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    // Alternates between the slider on even turns and the pop-up on odd ones. The limit of 60
    // makes a page that is stuck fail at the next check instead of looping forever.
    for (int i = 0; i < 60 && bar->value() < bar->maximum(); ++i) turnOver(i % 2 ? static_cast<QWidget*>(icon) : slider);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(icon->currentIndex(), iconIndex);
    EXPECT_EQ(slider->value(), sliderValue);
    // The button's lower edge in page coordinates; subtracting the scroll position gives its place
    // in the viewport. An edge at 1400 with the bar at 900 lies at 500, which needs a viewport at
    // least that high.
    const int addBottom = pane->addButton()->mapTo(scroll->widget(), QPoint(0, pane->addButton()->height())).y();
    EXPECT_LE(addBottom - bar->value(), scroll->viewport()->height()) << "\"Add a mode\" is out of reach";

    // Focus is what tells a slider the user means to change from one the pointer merely passes
    // over.
    slider->setFocus();
    turnOver(slider);
    EXPECT_NE(slider->value(), sliderValue);
}

} // namespace
} // namespace tocka::testing
