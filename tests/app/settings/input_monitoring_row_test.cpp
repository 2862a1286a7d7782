/*
 * Checks the settings row that reports whether key presses can be heard and whether password
 * fields can be recognised, and the menu item for keyboard sounds. The row asks two callables for
 * availability; the test changes what they answer and calls check() to make the row read them
 * again.
 */
#include "app/settings/controls/input_monitoring_row.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/keys/keyboard_menu_item.h"
#include "app/settings/controls/card.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

// The row's texts other than the password line: the heading and the reason.
QStringList rowTexts(const InputMonitoringRow& row) {
    // The row is never shown, so isVisible() would be false for every label. isHidden() tells
    // apart the labels the row itself has put away.
    QStringList texts;
    for (const QLabel* label : row.findChildren<QLabel*>())
        if (label != row.passwordNote() && !label->text().isEmpty() && !label->isHidden()) texts << label->text();
    return texts;
}

TEST(InputMonitoringRowTest, ShowsWhatGatesKeySoundsAndNeverOffersAnAllowButton) {
    Availability keys = Availability::yes();
    Availability bus = Availability::yes();
    // Both callables capture by reference, so assigning to `keys` or `bus` changes the answer the
    // row gets at its next check().
    InputMonitoringRow row({[&] { return keys; }, [&] { return bus; }});
    EXPECT_EQ(row.findChild<QPushButton*>(), nullptr);

    struct Case {
        Availability keys;
        Availability bus;
        bool granted;
        QStringList texts;
        bool noteShown;
        NoteText::Tone noteTone;
        QString noteStart;
    };
    // Without a bus the permission still counts as granted and only the password note turns into a
    // warning. Without key presses the note disappears, and the reason is set between two fixed
    // sentences.
    const Case cases[] = {
        {Availability::yes(), Availability::yes(), true, {"Input Monitoring available"}, true, NoteText::Tone::secondary,
         "Password fields are recognised"},
        {Availability::yes(), Availability::no("The accessibility bus is gone."), true, {"Input Monitoring available"}, true,
         NoteText::Tone::warning, "The accessibility bus is gone. tocka cannot tell when you type a password"},
        {Availability::no("The X server has no XInput 2.2."), Availability::yes(), false,
         {"Input Monitoring",
          "tocka cannot hear key presses. The X server has no XInput 2.2. Lets tocka notice key presses (through XInput, "
          "as tocka already does for clicks)."},
         false, NoteText::Tone::secondary, ""},
    };
    // One row goes through all the cases in turn, so the last one also proves that a note shown
    // earlier is hidden again.
    for (const Case& c : cases) {
        keys = c.keys;
        bus = c.bus;
        row.check();
        EXPECT_EQ(row.isGranted(), c.granted);
        EXPECT_EQ(rowTexts(row), c.texts);
        EXPECT_EQ(!row.passwordNote()->isHidden(), c.noteShown);
        if (!c.noteShown) continue;
        EXPECT_EQ(row.passwordNote()->tone(), c.noteTone);
        EXPECT_TRUE(row.passwordNote()->text().startsWith(c.noteStart)) << row.passwordNote()->text().toStdString();
    }
}

TEST(KeyboardMenuItemTest, ChoosingItRunsItsHandlerOnce) {
    int runs = 0;
    KeyboardMenuItem item("Keyboard Sounds", [&] { ++runs; });
    EXPECT_EQ(item.text(), "Keyboard Sounds");
    item.trigger();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace tocka
