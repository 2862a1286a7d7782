/*
 * Works the colour picker's settings pane as a user would, with clicks, typed keys and menu
 * choices, then checks the stored settings, the clipboard, saved files and the widgets. The
 * fixture's open builds the tool from stored settings and the pane on top of that tool. An edit
 * reaches the tool's settings at once, but the pane redraws from the event loop, so tests call
 * settle before they read redrawn widgets. The save dialog and the error message are static hooks
 * that a test may replace and the fixture puts back.
 */
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/tools/color_picker/color_picker_pane.h"
#include "core/color_picker/palette_export.h"
#include "core/foundation/atomic_file.h"
#include "tests/app/color_picker/color_picker_rig.h"

namespace tocka::testing {
namespace {

const PickedColor kOrange(1, 0.5, 0, 1);

// Types `text` into `field` key by key, as the keyboard would.
void type(QWidget* field, const QString& text) {
    for (QChar c : text) {
        // The key code is 0 because a line edit inserts the event's text, not its code.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}
// The alpha of 0.5 shows in the copied texts: hex gets two more digits, #0000FF80, and CSS turns
// from rgb() into rgba().
const PickedColor kHalfBlue(0, 0, 1, 0.5);

class ColorPickerPaneTest : public ColorPickerRig {
protected:
    // The hooks are static and outlive the test. A replacement left in place would reach later
    // tests and refer to local variables that no longer exist.
    ~ColorPickerPaneTest() override {
        PaletteEditor::chooseSaveFile = savedChooser_;
        PaletteEditor::showSaveError = savedError_;
    }

    // The pane is not shown here, so isVisible would be false for every child. Tests ask
    // isVisibleTo(&p) instead, which tells whether a widget would appear if the pane did.
    ColorPickerPane& open(const ColorPickerSettings& stored = {}) {
        makeTool(stored);
        pane = std::make_unique<ColorPickerPane>(*tool);
        pane->resize(520, 900);
        return *pane;
    }
    // Waits until the pane shows the stored settings (it redraws from the event loop).
    void settle() { QCoreApplication::processEvents(); }
    std::vector<ColorPalette> palettes() const { return tool->settings.value().palettes; }
    QStringList menuTexts(QMenu* menu) const {
        QStringList texts;
        // A separator has no text of its own, so it is written as a dash to let tests check its
        // place.
        for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return texts;
    }
    // The whole text must match, including a doubled "&"; null when no item has it.
    QAction* action(QMenu* menu, const QString& text) const {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    // Belongs to the derived fixture, so it is destroyed before the rig's tool, to which it holds
    // a reference.
    std::unique_ptr<ColorPickerPane> pane;

private:
    // Both hooks are saved while the fixture is built, before a test body can replace them.
    PaletteEditor::ChooseFile savedChooser_ = PaletteEditor::chooseSaveFile;
    PaletteEditor::ShowError savedError_ = PaletteEditor::showSaveError;
};

TEST_F(ColorPickerPaneTest, AnEmptyHistoryShowsOnlyWhatCanBeUsed) {
    ColorPickerPane& p = open();
    EXPECT_FALSE(p.copyAgainButton()->isVisibleTo(&p));
    EXPECT_FALSE(p.lastHex()->isVisibleTo(&p));
    EXPECT_FALSE(p.sample()->isVisibleTo(&p));
    EXPECT_TRUE(p.historyEmptyText()->isVisibleTo(&p));
    EXPECT_EQ(p.historyEmptyText()->text(), QStringLiteral("Colours you pick appear here (the last 20)."));
    EXPECT_TRUE(p.historySwatches().isEmpty());

    // With no pick to start from, the new palette is stored empty, so there is nothing to export
    // and no last pick to offer.
    p.newPaletteButton()->click();
    settle();
    ASSERT_EQ(palettes().size(), 1u);
    EXPECT_EQ(palettes()[0].name, "Palette 1");
    EXPECT_TRUE(palettes()[0].colors.empty());
    ASSERT_EQ(p.paletteEditors().size(), 1);
    PaletteEditor* editor = p.paletteEditors()[0];
    EXPECT_FALSE(editor->exportButton()->isEnabled()) << "nothing to export yet";
    EXPECT_FALSE(editor->addLastPickButton()->isVisibleTo(&p));
}

TEST_F(ColorPickerPaneTest, APickShowsEverywhereAndTheFormatChangesEveryText) {
    ColorPickerPane& p = open();
    pickPixel(QPoint(5, 5), qRgb(255, 128, 0));
    settle();
    EXPECT_TRUE(p.copyAgainButton()->isVisibleTo(&p));
    EXPECT_EQ(p.lastHex()->text(), QStringLiteral("#FF8000"));
    EXPECT_EQ(p.sample()->text(), QStringLiteral("#FF8000"));
    ASSERT_EQ(p.historySwatches().size(), 1);
    EXPECT_EQ(p.historySwatches()[0]->toolTip(), QStringLiteral("#FF8000 – click to copy as HEX"));
    EXPECT_TRUE(p.explanation()->text().contains(QStringLiteral("copied as HEX.")));

    // The picker writes the format; every text follows.
    emit p.formatPicker()->comboBox()->activated(3);
    // A combo box sends activated for a user's choice, not for an index set from code, so the
    // signal is sent by hand. Index 3 is the fourth format, CSS rgb().
    settle();
    EXPECT_EQ(tool->settings.value().format.format, ColorFormat::cssRGB);
    EXPECT_EQ(p.sample()->text(), QStringLiteral("rgb(255, 128, 0)"));
    // The tip still names the colour in hex; only the format it promises to copy follows the
    // setting.
    EXPECT_EQ(p.historySwatches()[0]->toolTip(), QStringLiteral("#FF8000 – click to copy as CSS rgb()"));
    EXPECT_TRUE(p.explanation()->text().contains(QStringLiteral("copied as CSS rgb().")));
}

TEST_F(ColorPickerPaneTest, CopyingFromThePaneLeavesTheHistoryOrder) {
    ColorPickerSettings stored;
    stored.format = ColorFormat::cssRGB;
    stored.history = {kOrange, kHalfBlue};
    ColorPickerPane& p = open(stored);
    ASSERT_EQ(p.historySwatches().size(), 2);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string copied;
    };
    // Each step copies a different text, so a clipboard left over from the step before cannot pass
    // for a new copy. The first step uses the older colour, which a real pick would move to the
    // top.
    const Step steps[] = {
        {"history swatch", [&] { p.historySwatches()[1]->click(); }, "rgba(0, 0, 255, 0.5)"},
        {"Copy Again", [&] { p.copyAgainButton()->click(); }, "rgb(255, 128, 0)"},
        {"menu item in its own format", [&] {
             // historyMenu hands over a new menu, which the caller has to delete.
             std::unique_ptr<QMenu> menu(p.historyMenu(1));
             action(menu.get(), QStringLiteral("Copy HEX: #0000FF80"))->trigger();
         }, "#0000FF80"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(clipboardText(), s.copied) << s.what;
        EXPECT_EQ(tool->settings.value().history, stored.history) << s.what;
        // Copying as HEX from the menu is for that one copy; the stored format stays CSS rgb().
        EXPECT_EQ(tool->settings.value().format.format, ColorFormat::cssRGB) << s.what;
        ASSERT_NE(tool->toast(), nullptr);
        EXPECT_EQ(tool->toast()->text().toStdString(), s.copied) << s.what;
    }
}

TEST_F(ColorPickerPaneTest, TheHistoryMenuOffersFormatsThenPalettes) {
    ColorPickerSettings stored;
    stored.history = {kOrange};
    ColorPickerPane& p = open(stored);
    std::unique_ptr<QMenu> menu(p.historyMenu(0));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{"Copy HEX: #FF8000", "Copy RGB: 255, 128, 0", "Copy HSL: 30, 100%, 50%",
                           "Copy CSS rgb(): rgb(255, 128, 0)", "Copy CSS hsl(): hsl(30, 100%, 50%)",
                           "Copy SwiftUI Color: Color(red: 1, green: 0.502, blue: 0)",
                           "Copy NSColor: NSColor(srgbRed: 1, green: 0.502, blue: 0, alpha: 1)", "—",
                           "Add to New Palette"}));
    action(menu.get(), QStringLiteral("Add to New Palette"))->trigger();
    ASSERT_EQ(palettes().size(), 1u);
    EXPECT_EQ(palettes()[0].name, "Palette 1");
    ASSERT_EQ(palettes()[0].colors.size(), 1u);
    EXPECT_EQ(palettes()[0].colors[0], (PaletteColor{"", kOrange}));

    // With palettes, each is offered by its name, shown as typed ("&" too).
    tool->settings.update([](ColorPickerSettings& s) { s.palettes[0].name = "Sea & Sky"; });
    // A menu lists the palettes that existed when it was built, so it is built again after the
    // change.
    menu.reset(p.historyMenu(0));
    const QStringList texts = menuTexts(menu.get());
    // Seven formats fill 0 to 6, the separator is at 7 and the only palette at 8, followed by two
    // more entries.
    ASSERT_EQ(texts.size(), 11);
    EXPECT_EQ(texts[7], QStringLiteral("—"));
    // In a menu a single "&" marks the next character as a shortcut, so the name has it doubled to
    // show one.
    EXPECT_EQ(texts[8], QStringLiteral("Add to “Sea && Sky”"));
    menu->actions()[8]->trigger();
    menu->actions()[8]->trigger();
    // One colour came with the palette and each of the two triggers added another, 1 + 2 = 3.
    EXPECT_EQ(palettes()[0].colors.size(), 3u) << "the same colour may be added twice";
    // The history holds one colour, so there is no entry 5 and no menu.
    EXPECT_EQ(p.historyMenu(5), nullptr);
}

TEST_F(ColorPickerPaneTest, NewPalettesAreNumberedByTheirCount) {
    ColorPickerSettings stored;
    stored.history = {kHalfBlue};
    ColorPickerPane& p = open(stored);
    p.newPalette();
    p.newPalette();
    // Read without settling: the palettes are in the settings as soon as newPalette returns, only
    // the editors come later.
    EXPECT_EQ(palettes()[1].name, "Palette 2");
    ASSERT_EQ(palettes()[0].colors.size(), 1u) << "a new palette starts with the last pick";
    EXPECT_EQ(palettes()[0].colors[0].color, kHalfBlue);
    settle();
    ASSERT_EQ(p.paletteEditors().size(), 2);
    // Deleting "Palette 1" with its trash button, then a new one: a second "Palette 2".
    p.paletteEditors()[0]->deleteButton()->click();
    settle();
    ASSERT_EQ(palettes().size(), 1u);
    EXPECT_EQ(palettes()[0].name, "Palette 2");
    p.newPalette();
    // The number is the count of palettes plus one. One was left, so the name is "Palette 2"
    // again, and names cannot be used to tell palettes apart.
    EXPECT_EQ(palettes()[1].name, "Palette 2");
    settle();
    EXPECT_EQ(p.paletteEditors().size(), 2);
    // Adding to a palette that is gone changes nothing.
    const auto before = palettes();
    p.addToPalette("00000000-0000-4000-8000-000000000000", kOrange);
    EXPECT_EQ(palettes(), before);
}

TEST_F(ColorPickerPaneTest, TypingRenamesAtEachKeystrokeAndKeepsTheField) {
    ColorPickerSettings stored;
    stored.history = {kOrange};
    stored.palettes = {ColorPalette{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "Palette 1",
                                    {PaletteColor{"", kOrange}, PaletteColor{"", kOrange}}}};
    ColorPickerPane& p = open(stored);
    // Shown for real, because this test sets the focus and later asks isVisible, which is true
    // only inside a shown window.
    pane->show();
    PaletteEditor* editor = p.paletteEditors()[0];
    QLineEdit* name = editor->nameField();
    name->setFocus();
    // With the old name selected, the first typed letter replaces it; otherwise "Brand" would be
    // added to "Palette 1".
    name->selectAll();
    type(name, QStringLiteral("Brand"));
    settle();
    EXPECT_EQ(palettes()[0].name, "Brand");
    // Compares the widget itself, not its text. A new field after each stored change would lose
    // the focus and the cursor while the user types.
    EXPECT_EQ(p.paletteEditors()[0]->nameField(), name) << "the field was not rebuilt under the typing";

    type(editor->colorNameField(1), QStringLiteral("Primary"));
    settle();
    EXPECT_EQ(palettes()[0].colors[1].name, "Primary");
    EXPECT_EQ(editor->colorName(1), "Primary");
    // There is no row 7, which gives an empty name rather than a failure.
    EXPECT_EQ(editor->colorName(7), "");
    EXPECT_EQ(editor->colorNameField(0)->placeholderText(), QStringLiteral("Name (e.g. Primary)"));

    // Removing the first of two equal rows leaves the named one.
    editor->removeButton(0)->click();
    settle();
    ASSERT_EQ(palettes()[0].colors.size(), 1u);
    EXPECT_EQ(palettes()[0].colors[0].name, "Primary");
    EXPECT_EQ(editor->rowCount(), 1);
    // Only row 0 is left, so removing or naming row 4 must do nothing.
    editor->removeColor(4);
    editor->setColorName(4, "x");
    EXPECT_EQ(palettes()[0].colors.size(), 1u);

    // Add Last Pick, then the export menu is usable.
    ASSERT_TRUE(editor->addLastPickButton()->isVisible());
    EXPECT_EQ(editor->addLastPickButton()->accessibleName(), QStringLiteral("Add Last Pick (#FF8000)"));
    editor->addLastPickButton()->click();
    // The row that was kept plus the last pick, which comes without a name.
    EXPECT_EQ(palettes()[0].colors.size(), 2u);
    EXPECT_EQ(palettes()[0].colors[1].name, "");
}

TEST_F(ColorPickerPaneTest, ExportsGoToTheClipboardOrAFile) {
    ColorPickerSettings stored;
    // The palette has no name, which decides the file names proposed below.
    const ColorPalette palette{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "",
                               {PaletteColor{"Orange", kOrange}, PaletteColor{"", kHalfBlue}}};
    stored.palettes = {palette};
    ColorPickerPane& p = open(stored);
    PaletteEditor* editor = p.paletteEditors()[0];
    EXPECT_TRUE(editor->exportButton()->isEnabled());
    QMenu* menu = editor->exportMenu();
    EXPECT_EQ(menuTexts(menu), (QStringList{"Save as JSON…", "Save as CSS Variables…", "—", "Copy CSS Variables", "Copy JSON"}));

    action(menu, QStringLiteral("Copy CSS Variables"))->trigger();
    // The expected text comes from the exporter itself, so this checks that the right export
    // reaches the clipboard, not how it is written.
    EXPECT_EQ(clipboardText(), PaletteExport::css(palette));
    action(menu, QStringLiteral("Copy JSON"))->trigger();
    EXPECT_EQ(clipboardText(), PaletteExport::json(palette));

    QStringList proposed;
    QString target;
    QStringList errors;
    // The target is captured by reference, so each save below goes to the path set just before it;
    // an empty path acts as a cancelled dialog.
    PaletteEditor::chooseSaveFile = [&](QWidget*, const QString& name, const QString&) {
        proposed << name;
        return target;
    };
    PaletteEditor::showSaveError = [&](QWidget*, const QString& message) { errors << message; };

    target = dir.filePath("out.json");
    action(menu, QStringLiteral("Save as JSON…"))->trigger();
    target = dir.filePath("out.css");
    action(menu, QStringLiteral("Save as CSS Variables…"))->trigger();
    // With no palette name to build on, the proposal falls back to "palette" and the ending of the
    // format.
    EXPECT_EQ(proposed, (QStringList{"palette.json", "palette.css"}));
    EXPECT_EQ(AtomicFile::read(dir.filePath("out.json").toStdString()).text, PaletteExport::json(palette));
    EXPECT_EQ(AtomicFile::read(dir.filePath("out.css").toStdString()).text, PaletteExport::css(palette));
    EXPECT_TRUE(errors.isEmpty());

    // Cancelled: nothing written. A folder that is not there: told, nothing else changes.
    target.clear();
    action(menu, QStringLiteral("Save as JSON…"))->trigger();
    target = dir.filePath("missing/out.json");
    action(menu, QStringLiteral("Save as JSON…"))->trigger();
    // Two saves ran since the last check, but only the missing folder is reported; cancelling
    // stays silent.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_EQ(palettes(), stored.palettes);
}

TEST_F(ColorPickerPaneTest, ControlsHaveNamesAndTheRecorderShowsARefusal) {
    const HotKeySpec key{8, 6144, "Ctrl+Alt+C"};
    // The key has to be taken before the tool asks for it, or the request would succeed and there
    // would be no refusal to show.
    grabber.markTaken(*HotKeyCenter::combinationFor(key), QStringLiteral("Ctrl+Alt+C is already used by another program."));
    ColorPickerSettings stored;
    stored.history = {kOrange};
    stored.palettes = {ColorPalette{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "Brand", {PaletteColor{"", kOrange}}}};
    ColorPickerPane& p = open(stored);
    tool->start();
    tool->settings.update([&](ColorPickerSettings& s) { s.hotKey = key; });
    ASSERT_TRUE(processEventsUntil([&] { return p.recorder()->refusalText()->isVisibleTo(&p); }, kDeadlineMs));
    EXPECT_EQ(p.recorder()->refusalText()->text(), QStringLiteral("Ctrl+Alt+C is already used by another program."));

    for (QWidget* w : p.findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w)) continue;
        if (!w->isVisibleTo(&p)) continue;
        // A button passes with either a visible text or an accessible name. A line edit needs the
        // accessible name, since its text is the user's content and not a label.
        EXPECT_FALSE(w->accessibleName().isEmpty() && (!qobject_cast<QAbstractButton*>(w) ||
                                                       qobject_cast<QAbstractButton*>(w)->text().isEmpty()))
            << w->metaObject()->className() << " " << w->toolTip().toStdString();
    }
    // The name of the palette or the colour is part of the label, so that repeated buttons can be
    // told apart without seeing them.
    EXPECT_EQ(p.paletteEditors()[0]->deleteButton()->accessibleName(), QStringLiteral("Delete palette Brand"));
    EXPECT_EQ(p.paletteEditors()[0]->removeButton(0)->accessibleName(), QStringLiteral("Remove #FF8000"));
}

TEST_F(ColorPickerPaneTest, AFailedPickIsShownInThePane) {
    ColorPickerPane& p = open();
    sampler.setGrabRefusal(QStringLiteral("Another program is holding the keyboard."));
    p.pickButton()->click();
    EXPECT_TRUE(p.pickError()->isVisibleTo(&p));
    EXPECT_EQ(p.pickError()->text(), QStringLiteral("Another program is holding the keyboard."));
    sampler.setGrabRefusal({});
    p.pickButton()->click();
    EXPECT_TRUE(sampler.active());
    // The earlier reason must go as soon as a pick starts, or it would stand beside a running
    // pick.
    EXPECT_FALSE(p.pickError()->isVisibleTo(&p));
}

} // namespace
} // namespace tocka::testing
