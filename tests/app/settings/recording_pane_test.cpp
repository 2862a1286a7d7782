/*
 * Checks the recording settings pane: the microphone note, the folder row, the pickers, the
 * sliders and the note shown where the screen cannot be captured. Availability is put into the
 * context before the pane is built, and the folder dialog is replaced by a function. User input is
 * imitated on the controls themselves, then the store and the shown text are compared. Pickers and
 * sliders are addressed by their position in the pane.
 */
#include "app/settings/recording_pane.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/toggle.h"
#include "app/settings/controls/slider_row.h"
#include "core/foundation/xdg_dirs.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

struct RecordingPaneTest : PaneTestOf<RecordingPane> {
    // The folder label is the one whose tool tip repeats its accessible name. The tool tip is
    // returned, as it holds the full path. Empty if no label fits.
    QString shownFolder() const {
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->toolTip() == label->accessibleName() && !label->toolTip().isEmpty()) return label->toolTip();
        return {};
    }
    QList<ChoicePicker*> pickers() const { return pane->findChildren<ChoicePicker*>(); }
    // Index 0 is the zoom scale and 1 the GIF width, in the order the pane holds them. A new
    // slider placed before them would shift both.
    SliderRow* slider(int index) const { return pane->findChildren<SliderRow*>().at(index); }
};

TEST_F(RecordingPaneTest, TheVoiceCheckboxSaysWhenThereIsNoMicrophone) {
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "a microphone" : "no microphone");
        // `there` is captured by value, so the pane keeps its answer. It is set before open(),
        // which builds a new pane for each round.
        context.microphone = [there] {
            return there ? Availability::yes() : Availability::no(QStringLiteral("No microphone"));
        };
        open();
        pane->show();
        QWidget* voice = named<QWidget>(QStringLiteral("Record my voice (microphone)"));
        ASSERT_NE(voice, nullptr);
        int notes = 0;
        // Each comparison adds 0 or 1. Counting, instead of stopping at the first match, also
        // catches a note that is shown twice.
        for (QWidget* widget : pane->findChildren<QWidget*>())
            notes += widget->accessibleName() == QStringLiteral("No microphone found") && widget->isVisibleTo(pane.get());
        EXPECT_EQ(notes, there ? 0 : 1);
        EXPECT_EQ(voice->accessibleDescription(), there ? QString() : QStringLiteral("No microphone found"));
    }
}

TEST_F(RecordingPaneTest, FolderRowFollowsChooseAndReset) {
    open();
    QPushButton* reset = named<QPushButton>("Reset");
    QPushButton* choose = named<QPushButton>("Choose…");
    ASSERT_TRUE(reset && choose);
    const QString defaultFolder = QString::fromStdString((XdgDirs::videosDir() / "tocka").string());
    EXPECT_EQ(shownFolder(), defaultFolder);
    EXPECT_FALSE(reset->isEnabled());

    QString answer;
    // Stands in for the folder dialog. `answer` is captured by reference, so it is still empty at
    // the first click, which counts as a cancel, and holds a path at the second.
    pane->askFolder = [&](QWidget*) { return answer; };
    choose->click(); // cancelled
    EXPECT_TRUE(changes.empty());
    // The space and the "&" must reach both the store and the label unchanged.
    answer = dir.path() + QStringLiteral("/clips & takes");
    choose->click();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back().recordingFolder, answer.toStdString());
    EXPECT_EQ(shownFolder(), answer);
    EXPECT_TRUE(reset->isEnabled());
    reset->click();
    // Reset clears the stored folder and does not write the default path into it; the row then
    // works out the default to show.
    EXPECT_EQ(store->prefs().recordingFolder, "");
    EXPECT_EQ(shownFolder(), defaultFolder);
    EXPECT_FALSE(reset->isEnabled());

    // A leading "~" is expanded for display only. The edit comes from outside the pane, so the row
    // must follow the store.
    edit([](Prefs& p) { p.recordingFolder = "~/Clips"; });
    EXPECT_EQ(shownFolder(), QString::fromStdString((XdgDirs::home() / "Clips").string()));
}

TEST_F(RecordingPaneTest, PickersStoreTheirValuesAndShowNoneForUnknownOnes) {
    open([](Prefs& p) {
        // 24 is neither 30 nor 60, so picker 0 has to start with no selection, while 15 is the
        // second GIF rate and gives index 1.
        p.recordingFPS = 24; // matches no choice
        p.gifFPS = 15;
    });
    const QList<ChoicePicker*> all = pickers();
    ASSERT_EQ(all.size(), 4);
    struct Case {
        int picker;
        QStringList titles;
        int pick;
        std::function<bool(const Prefs&)> stored;
    };
    // Each case names a picker, its full list of titles, the row to pick and a test of the stored
    // result. Turning the zoom off must leave the zoom scale at 1.8, ready for when it is turned
    // on again.
    const std::vector<Case> cases = {
        {0, {"30 fps", "60 fps"}, 0, [](const Prefs& p) { return p.recordingFPS == 30; }},
        {1, {"H.264 (most compatible)", "HEVC (smaller files)"}, 1, [](const Prefs& p) { return p.codec == VideoCodecChoice::hevc; }},
        {2, {"Off", "Zoom into clicks", "Follow the cursor"}, 0,
         [](const Prefs& p) { return p.zoomMode == ZoomMode::off && p.zoomScale == 1.8; }},
        {3, {"10 fps", "15 fps", "20 fps", "25 fps"}, 3, [](const Prefs& p) { return p.gifFPS == 25; }},
    };
    EXPECT_EQ(all[0]->comboBox()->currentIndex(), -1);
    EXPECT_EQ(all[3]->comboBox()->currentIndex(), 1);
    for (const Case& c : cases) {
        QComboBox* combo = all[c.picker]->comboBox();
        QStringList titles;
        for (int i = 0; i < combo->count(); ++i) titles << combo->itemText(i);
        EXPECT_EQ(titles, c.titles);
        // Setting the index from code does not emit activated(), so the signal is sent separately,
        // as Qt does for a user's pick.
        combo->setCurrentIndex(c.pick);
        emit combo->activated(c.pick); // as a pick from the list
        EXPECT_TRUE(c.stored(store->prefs())) << c.titles.first().toStdString();
    }
}

TEST_F(RecordingPaneTest, SlidersShowTheirEndsAndStoreWholeWidths) {
    open();
    SliderRow* zoom = slider(0);
    SliderRow* width = slider(1);
    EXPECT_EQ(zoom->valueText(), QStringLiteral("1.8×"));
    EXPECT_EQ(width->valueText(), QStringLiteral("800 px"));
    // The ends are taken from the slider because its own units differ from the values shown beside
    // it.
    zoom->slider()->setValue(zoom->slider()->minimum());
    EXPECT_EQ(zoom->valueText(), QStringLiteral("1.2×"));
    zoom->slider()->setValue(zoom->slider()->maximum());
    EXPECT_EQ(zoom->valueText(), QStringLiteral("3.0×"));
    width->slider()->setValue(width->slider()->minimum());
    EXPECT_EQ(store->prefs().gifMaxWidth, 320);
    // One step of the slider is 40 px: the lowest position stores 320 and the next one 360, with
    // no widths in between.
    width->slider()->setValue(width->slider()->minimum() + 1);
    EXPECT_EQ(store->prefs().gifMaxWidth, 360);
    width->slider()->setValue(width->slider()->maximum());
    EXPECT_EQ(width->valueText(), QStringLiteral("1600 px"));
    EXPECT_EQ(store->prefs().gifMaxWidth, 1600);
}

// Where the capture cannot run, a note above the cards says so and why; the cards stay usable.
TEST_F(RecordingPaneTest, ACaptureThatCannotRunHereIsSaidAboveTheCards) {
    // The reason given by the capture check stands between two fixed sentences, so the whole text
    // is compared.
    const QString note = QStringLiteral(
        "Screen recording needs an X11 session. Cannot connect to the X display \":9\". Sounds and ripples work here, "
        "and any other screen recorder will capture them.");
    struct Case {
        const char* what;
        std::function<Availability()> available;
        QString expected;
    };
    // An empty function means that nobody can say whether capture works. That is treated like a
    // working capture: no note.
    for (const Case& c : {Case{"nothing asked", {}, {}}, Case{"capture there", [] { return Availability::yes(); }, {}},
                          Case{"no X display",
                               [] { return Availability::no(QStringLiteral("Cannot connect to the X display \":9\"")); },
                               note}}) {
        SCOPED_TRACE(c.what);
        context.screenCapture = c.available;
        open();
        EXPECT_EQ(pane->unavailableNote(), c.expected);
        int shown = 0;
        for (NoteText* text : pane->findChildren<NoteText*>())
            if (text->text() == note && text->textFormat() == Qt::PlainText) ++shown;
        EXPECT_EQ(shown, c.expected.isEmpty() ? 0 : 1);
        EXPECT_TRUE(named<QPushButton>("Choose…")->isEnabled());
        EXPECT_TRUE(pane->findChildren<Toggle*>().first()->isEnabled());
    }
}

} // namespace
} // namespace tocka
