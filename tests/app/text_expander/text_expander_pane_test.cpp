/*
 * Runs the text expander's settings pane on a real tool over the rig's fakes. open() starts the
 * tool with given snippets and shows the pane; the tests then click, type and answer dialogs, and
 * compare the pane's rows with the tool's stored settings. Data goes both ways: an edit in a row
 * is stored at once, and a change to the settings shows up in its row. Whether the tool listens
 * for keys is decided later, from the event loop, so those checks wait for it first.
 */
#include "app/tools/text_expander/text_expander_pane.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/permission_row.h"
#include "tests/app/modal_driver.h"
#include "tests/app/qt_test_printers.h"
#include "tests/app/text_expander/text_expander_rig.h"

namespace tocka {
namespace {

using testing::snippet;

// Types `text` into the widget as key presses, as a person would.
void typeInto(QWidget* widget, const QString& text) {
    widget->setFocus();
    for (const QChar c : text) {
        // The key code is 0 because text widgets insert the event's text, not its key. sendEvent()
        // returns once the widget has handled the press, so no waiting is needed after typing.
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &up);
    }
}

class TextExpanderPaneTest : public testing::TextExpanderRig {
protected:
    // The tool is started and settled before the pane is built, so the first rows come from
    // settings already in place. Both input monitoring checks answer yes, whatever the machine
    // running the tests allows. The pane is really shown because the tests ask isVisible(), which
    // is false in a window that is not.
    TextExpanderPane& open(bool enabled = false, std::vector<Snippet> snippets = {}) {
        startWith(enabled, std::move(snippets));
        pane = std::make_unique<TextExpanderPane>(
            *tool, InputMonitoringRow::Checks{[] { return Availability::yes(); }, [] { return Availability::yes(); }});
        pane->resize(520, 900);
        pane->show();
        return *pane;
    }
    // The pane was built on *tool, so it goes before the rig lets go of the tool.
    void TearDown() override { pane.reset(); }

    // Found by accessible name, since the pane has other check boxes to tell it from or may gain
    // them; null if there is none.
    QCheckBox* toggle() const {
        for (QCheckBox* box : pane->findChildren<QCheckBox*>())
            if (box->accessibleName() == TextExpanderPane::toggleText()) return box;
        return nullptr;
    }
    // Returns a copy, so a list taken before an action can be compared with the one after it.
    std::vector<Snippet> stored() const { return tool->settings.value().snippets; }

    std::unique_ptr<TextExpanderPane> pane;
};

TEST_F(TextExpanderPaneTest, AFreshInstallShowsTheSwitchOffTheHintAndThePlaceholders) {
    open();
    ASSERT_NE(toggle(), nullptr);
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_EQ(pane->accessibilityRow(), nullptr);
    EXPECT_TRUE(pane->emptyHint()->isVisible());
    EXPECT_TRUE(pane->editors().empty());
    EXPECT_TRUE(pane->addButton()->isEnabled());
    EXPECT_TRUE(pane->importButton()->isEnabled());
    EXPECT_FALSE(pane->exportButton()->isEnabled());

    QStringList titles;
    for (Card* card : pane->findChildren<Card*>())
        if (card->titleLabel() && !card->titleLabel()->isHidden()) titles << card->titleLabel()->text();
    EXPECT_EQ(titles, (QStringList{"Snippets", "Placeholders"}));
    for (const char* text : {"{date}", "{time}", "{clipboard}", "{cursor}", "where the caret ends up after expanding"}) {
        bool found = false;
        for (QLabel* label : pane->findChildren<QLabel*>()) found = found || label->text() == QString::fromUtf8(text);
        EXPECT_TRUE(found) << text;
    }
    // Every control a person can reach has a name.
    for (QWidget* widget : pane->findChildren<QWidget*>()) {
        // Scroll bars are left out: Qt makes them itself inside scrolling widgets.
        if (widget->focusPolicy() != Qt::NoFocus && widget->isVisible() && !widget->inherits("QScrollBar")) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
        }
    }
}

TEST_F(TextExpanderPaneTest, TheSwitchShowsTheAccessibilityRowWhileOn) {
    open();
    toggle()->click();
    EXPECT_TRUE(tool->settings.value().enabled);
    ASSERT_NE(pane->accessibilityRow(), nullptr);
    EXPECT_TRUE(pane->accessibilityRow()->isVisible());
    EXPECT_TRUE(pane->accessibilityRow()->isGranted());

    keys.setAvailability(Availability::no(QStringLiteral("The X server does not offer XTest.")));
    // Has the row look again at once, so the test need not wait for it to notice the change.
    pane->accessibilityRow()->check();
    EXPECT_FALSE(pane->accessibilityRow()->isGranted());

    toggle()->click();
    // Once made, the row is only hidden: it is null before the first switch-on and a hidden widget
    // after the switch goes off.
    EXPECT_FALSE(pane->accessibilityRow()->isVisible());
}

TEST_F(TextExpanderPaneTest, RowsAddEditAndDeleteTheirOwnSnippet) {
    open(true);
    pane->addButton()->click();
    pane->addButton()->click();
    ASSERT_EQ(pane->editors().size(), 2u);
    EXPECT_FALSE(pane->emptyHint()->isVisible());
    EXPECT_TRUE(pane->exportButton()->isEnabled());
    // Two empty snippets: nothing to listen for yet.
    settle();
    // Without the settle() above this would prove little, as a subscription could still be queued.
    EXPECT_FALSE(tool->subscribed());

    // Typing stores each keystroke; a snippet with both parts makes the tool listen.
    SnippetEditor* second = pane->editors()[1];
    typeInto(second->abbreviationField(), ";sig");
    typeInto(second->textEditor(), "Best");
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[1].abbreviation, ";sig");
    EXPECT_EQ(stored()[1].text, "Best");
    EXPECT_TRUE(processEventsUntil([this] { return tool->subscribed(); }, testing::kDeadlineMs));

    // The same abbreviation twice; deleting the first removes exactly that one.
    typeInto(pane->editors()[0]->abbreviationField(), ";sig");
    // Both abbreviations are ";sig" by now, so only the id can tell which snippet was kept.
    const std::string kept = stored()[1].id;
    pane->editors()[0]->deleteButton()->click();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, kept);
    ASSERT_EQ(pane->editors().size(), 1u);
    EXPECT_EQ(pane->editors()[0]->textEditor()->toPlainText(), "Best");
    EXPECT_EQ(pane->editors()[0]->deleteButton()->accessibleName(), "Delete snippet");

    // A change made elsewhere shows in its row.
    tool->settings.update([](TextExpanderSettings& s) { s.snippets[0].text = "Kind regards"; });
    // Checked with no event loop in between, so the row has to follow inside the update itself.
    EXPECT_EQ(pane->editors()[0]->textEditor()->toPlainText(), "Kind regards");
}

TEST_F(TextExpanderPaneTest, ImportingABadFileShowsTheAlertAndAGoodOneAddsRows) {
    open(false, {snippet(";a", "A")});
    const std::vector<Snippet> before = stored();
    const std::filesystem::path bad = root() / "bad.json";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // dialog opens it.
    std::ofstream(bad) << R"({"app":"tocka","kind":"text-expander","snippets":[]})"; // no "version"

    QString alert;
    // One click brings up two dialogs, first the file dialog and then the alert, and this one
    // handler tells them apart by type.
    answerModals([&] { pane->importButton()->click(); },
                 [&](QDialog& dialog) {
                     if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                         alert = box->text() + "|" + box->informativeText();
                         box->accept();
                         return true;
                     }
                     auto* files = qobject_cast<QFileDialog*>(&dialog);
                     // fileNameEdit is the name field inside Qt's own file dialog; a native dialog
                     // would not have it.
                     auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
                     if (!name) return false;
                     name->setText(QString::fromStdString(bad.string()));
                     // accept() is protected in QFileDialog, so it is called by name. Queued, it
                     // runs after this handler has returned, so the alert that follows does not
                     // open inside it.
                     QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                     return true;
                 });
    EXPECT_EQ(alert, "Couldn't import snippets|The file isn't a tocka snippets file or a JSON list of "
                     "{\"abbreviation\", \"text\"} entries.");
    // A rejected file leaves the stored snippets as they were.
    EXPECT_EQ(stored(), before);

    const std::filesystem::path good = root() / "good.json";
    std::ofstream(good) << R"([{"abbreviation":";a","text":"new A"},{"abbreviation":";b","text":"B"}])";
    answerSaveDialog([&] { pane->importButton()->click(); }, QString::fromStdString(good.string()));
    // One row more, not two: the imported ";a" takes over the snippet that has that abbreviation,
    // and only ";b" is new.
    ASSERT_EQ(pane->editors().size(), 2u);
    EXPECT_EQ(pane->editors()[0]->textEditor()->toPlainText(), "new A");
    EXPECT_EQ(pane->editors()[1]->abbreviationField()->text(), ";b");

    // Export proposes its file name and writes the file.
    const SaveDialogSeen seen =
        answerSaveDialog([&] { pane->exportButton()->click(); }, QString::fromStdString((root() / "out").string()));
    EXPECT_EQ(seen.proposedName, "tocka snippets.json");
    // The name typed was "out"; the export adds the .json ending.
    EXPECT_TRUE(std::filesystem::exists(root() / "out.json"));
}

} // namespace
} // namespace tocka
