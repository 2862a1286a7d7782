/*
 * Tests the keyboard sounds settings page over a running tool, with the rig's fakes below it and a
 * recording player in place of the sound engine. A click on the page changes the stored settings,
 * which the tool acts on. Changes made elsewhere, such as from the menu, reach the page through
 * the event loop. Stored values are therefore checked right after a click, while effects on the
 * tool, the player or the page are waited for with a deadline.
 */
#include "app/tools/keyboard_sounds/keyboard_sounds_pane.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QLayout>
#include <QSlider>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/keyboard_privacy_note.h"
#include "app/settings/controls/slider_row.h"
#include "tests/app/keyboard_sounds/keyboard_sounds_rig.h"
#include "tests/app/qt_test_printers.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using testing::kDeadlineMs;

// The page is built over the rig's tool, so whenever both are replaced or destroyed, the page has
// to go first.
class KeyboardSoundsPaneTest : public testing::KeyboardSoundsRig {
protected:
    // The pane over the tool, started, with `stored` as the stored record (none: nothing stored).
    KeyboardSoundsPane& open(const char* stored = nullptr) {
        // Stored before the tool is made, so that the tool starts with this record instead of
        // picking it up as a later change.
        if (stored) defaults->setData("tool.keyboard-sounds", stored);
        tool = makeTool();
        tool->start();
        // The desktop is never asked: XInput is there, the accessibility bus is not.
        pane = std::make_unique<KeyboardSoundsPane>(
            *tool, InputMonitoringRow::Checks{[] { return Availability::yes(); },
                                              [] { return Availability::no(QStringLiteral("No accessibility bus.")); }});
        pane->resize(520, 900);
        pane->show();
        return *pane;
    }
    // Runs before the rig's destructor resets the tool, so the page never outlives the tool it
    // refers to.
    void TearDown() override { pane.reset(); }

    template <typename T>
    T* named(const QString& name) const {
        // Searches by accessible name, so each lookup also checks that the control is labelled.
        // Without a match the test is marked as failed but goes on with a null pointer; callers
        // that use the result directly rely on the widget being there.
        for (T* widget : pane->findChildren<T*>())
            if (widget->accessibleName() == name) return widget;
        ADD_FAILURE() << "no widget named " << name.toStdString();
        return nullptr;
    }
    // The slider row whose slider is named `name`.
    SliderRow* sliderRow(const QString& name) const {
        QSlider* slider = named<QSlider>(name);
        // Null when the slider is missing, or when its direct parent is not a SliderRow.
        return slider ? qobject_cast<SliderRow*>(slider->parentWidget()) : nullptr;
    }
    QList<KeyboardTile*> tiles() const { return pane->findChildren<KeyboardTile*>(); }
    // Returns a list rather than one name, so that no checked tile, or two at once, makes a
    // comparison fail.
    QStringList chosen() const {
        QStringList names;
        for (KeyboardTile* tile : tiles())
            if (tile->isChecked()) names << tile->name();
        return names;
    }
    // Reads the store itself and not the tool's settings, so it shows what was saved. An absent
    // key gives nullopt; malformed JSON makes parse throw.
    std::optional<KeyboardSoundsSettings> stored() const {
        const auto bytes = defaults->getData("tool.keyboard-sounds");
        if (!bytes) return std::nullopt;
        return KeyboardSoundsSettings::fromJson(nlohmann::json::parse(*bytes));
    }

    std::unique_ptr<KeyboardSoundsPane> pane;
};

TEST_F(KeyboardSoundsPaneTest, WithNothingStoredShowsTheDefaults) {
    open();
    EXPECT_FALSE(named<QCheckBox>("Play a sound when I type")->isChecked());
    EXPECT_TRUE(named<QCheckBox>("Distinct Space, Return and Delete sounds")->isChecked());
    EXPECT_EQ(sliderRow("Volume")->valueText(), "50%");
    EXPECT_EQ(sliderRow("Per-key variation")->valueText(), "50%");
    // While the tool has not been switched on, the row is not merely hidden: it has not been
    // created.
    EXPECT_EQ(pane->inputMonitoringRow(), nullptr);
    EXPECT_TRUE(pane->prepareErrorLine()->isHidden());
    EXPECT_TRUE(named<KeyboardPrivacyNote>(KeyboardSoundsPane::privacyText()));

    QStringList names;
    for (KeyboardTile* tile : tiles()) {
        names << tile->name();
        EXPECT_EQ(tile->toolTip(), "Click to use and hear it.");
        EXPECT_EQ(tile->accessibleName(), tile->name());
        EXPECT_FALSE(tile->blurb().isEmpty());
    }
    EXPECT_EQ(names, (QStringList{"Soft Tactile", "Clicky Blue", "Deep Thock", "Typewriter", "Laptop", "Bubble"}));
    EXPECT_EQ(chosen(), QStringList{"Soft Tactile"});
    EXPECT_FALSE(stored()); // showing writes nothing
}

TEST_F(KeyboardSoundsPaneTest, AStoredRecordIsShownAndAnUnknownKeyboardShowsAsTheFirst) {
    open(R"({"enabled":true,"profile":"gone-board","volume":0.125})");
    EXPECT_TRUE(named<QCheckBox>("Play a sound when I type")->isChecked());
    ASSERT_NE(pane->inputMonitoringRow(), nullptr);
    EXPECT_FALSE(pane->inputMonitoringRow()->isHidden());
    EXPECT_TRUE(pane->inputMonitoringRow()->isGranted());
    // 0.125 is 12.5 percent, which is rounded up to 13.
    EXPECT_EQ(sliderRow("Volume")->valueText(), "13%");
    EXPECT_EQ(chosen(), QStringList{"Soft Tactile"});
}

TEST_F(KeyboardSoundsPaneTest, TheSwitchFollowsTheMenuAndShowsTheInputMonitoringRow) {
    open();
    QCheckBox* toggle = named<QCheckBox>("Play a sound when I type");
    toggle->click();
    ASSERT_NE(pane->inputMonitoringRow(), nullptr);
    EXPECT_FALSE(pane->inputMonitoringRow()->isHidden());
    // Read without running the event loop: the click saves the setting at once, while the key
    // subscription checked next may come later.
    EXPECT_TRUE(stored()->enabled);
    ASSERT_TRUE(processEventsUntil([&] { return tool->subscribed(); }, kDeadlineMs));

    // Switched off elsewhere (the status menu): the page follows.
    std::unique_ptr<QAction> item(tool->menuItems().front());
    item->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return !toggle->isChecked(); }, kDeadlineMs));
    // After switching off, the row stays in place and is hidden, unlike at the start, when there
    // was none.
    EXPECT_TRUE(pane->inputMonitoringRow()->isHidden());
    ASSERT_TRUE(processEventsUntil([&] { return !tool->subscribed(); }, kDeadlineMs));

    // Any other change made elsewhere shows too.
    tool->settings.update([](KeyboardSoundsSettings& s) {
        s.volume = 0.25;
        s.distinctKeys = false;
    });
    ASSERT_TRUE(processEventsUntil([&] { return sliderRow("Volume")->valueText() == "25%"; }, kDeadlineMs));
    // Needs no wait of its own: both fields were changed in one update, and the volume has already
    // arrived.
    EXPECT_FALSE(named<QCheckBox>("Distinct Space, Return and Delete sounds")->isChecked());
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(KeyboardSoundsPaneTest, ChoosingAKeyboardWhileOffStoresItAndPlaysThePhrase) {
    struct Case {
        double volume;
        // The volume the preview is expected to use, which is the stored one kept between 0.3 and
        // 1.0. So 0.5 passes unchanged, 0.1 is raised to 0.3 and 4.0 is lowered to 1.0.
        double playedVolume;
    };
    for (const Case& c : {Case{0.5, 0.5}, Case{0.1, 0.3}, Case{4.0, 1.0}}) {
        SCOPED_TRACE(c.volume);
        pane.reset();
        // Each round needs a new tool with nothing stored, and the page over the old one is
        // already gone at this point.
        tool.reset();
        clearPlayed();
        defaults->remove("tool.keyboard-sounds");
        // Quiet everywhere: the preview does not ask.
        Prefs quiet = prefs.prefs();
        quiet.enabled = false;
        prefs.setPrefs(quiet);
        // Brings the gate up to date with the changed preferences before the tool is used.
        gate.refresh();
        open();
        tool->settings.update([&](KeyboardSoundsSettings& s) { s.volume = c.volume; });

        KeyboardTile* thock = named<KeyboardTile>("Deep Thock");
        ASSERT_NE(thock, nullptr);
        thock->click();
        EXPECT_EQ(stored()->profile, "thock");
        // Choosing a keyboard plays a preview but does not switch the tool on.
        EXPECT_FALSE(stored()->enabled);
        ASSERT_TRUE(processEventsUntil([&] { return chosen() == QStringList{"Deep Thock"}; }, kDeadlineMs));

        // Waits for at least six plays; the extra 100 ms and the exact count below then catch a
        // seventh.
        ASSERT_TRUE(processEventsUntil([&] { return played().size() >= 6; }, kDeadlineMs));
        processEventsUntil([] { return false; }, 100); // nothing more comes
        const auto plays = played();
        ASSERT_EQ(plays.size(), 6u);
        const fs::path board = folder("thock");
        const char* files[] = {"key-0.wav", "key-1.wav", "key-2.wav", "space-0.wav", "key-3.wav", "enter-0.wav"};
        // Seconds from the first play, matched by index with the files above: the first space
        // sound, for example, is due at 0.34 s.
        const double delays[] = {0, 0.11, 0.2, 0.34, 0.47, 0.62};
        for (std::size_t i = 0; i < plays.size(); ++i) {
            SCOPED_TRACE(files[i]);
            EXPECT_EQ(plays[i].file, (board / files[i]).string());
            EXPECT_EQ(plays[i].volume, c.playedVolume);
            EXPECT_EQ(plays[i].pan, 0.0);
            EXPECT_EQ(plays[i].variation, 0.2);
            // Never before its time after the first step (a busy machine may only delay it).
            const double after = std::chrono::duration<double>(plays[i].at - plays[0].at).count();
            // Only a lower limit, with 1 ms of tolerance. The last step, due at 0.62 s, may come
            // at 0.619 s or at any later time.
            EXPECT_GE(after, delays[i] - 0.001);
        }
        // Typing stays silent: the tool is off.
        pressKey(30);
        EXPECT_EQ(played().size(), 6u);
    }
}

TEST_F(KeyboardSoundsPaneTest, SaysWhyTheSoundsCouldNotBePrepared) {
    fs::create_directories(root() / "cache");
    // A plain file takes the name of the folder that the profile folders lie in, so they cannot be
    // created. The cache folder has to exist first, because ofstream does not create parent
    // folders.
    std::ofstream(root() / "cache" / "com.tocka.app") << "in the way";
    open();
    named<KeyboardTile>("Laptop")->click();
    ASSERT_TRUE(processEventsUntil([&] { return !pane->prepareErrorLine()->isHidden(); }, kDeadlineMs));
    EXPECT_TRUE(pane->prepareErrorLine()->text().startsWith("tocka could not prepare the keyboard sounds: "))
        << pane->prepareErrorLine()->text().toStdString();
    EXPECT_EQ(pane->prepareErrorLine()->tone(), NoteText::Tone::error);
    // Plain text keeps characters such as < in the message from being read as markup.
    EXPECT_EQ(pane->prepareErrorLine()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(logged().size(), 1u);

    fs::remove(root() / "cache" / "com.tocka.app");
    // Laptop is already the chosen keyboard, but clicking it again repeats the preparation. With
    // the obstacle gone it succeeds, and the error line disappears.
    named<KeyboardTile>("Laptop")->click();
    ASSERT_TRUE(processEventsUntil([&] { return pane->prepareErrorLine()->isHidden(); }, kDeadlineMs));
}

TEST_F(KeyboardSoundsPaneTest, NarrowPagesShowOneKeyboardPerRow) {
    open();
    struct Case {
        int width;
        int columns;
    };
    for (const Case& c : {Case{260, 1}, Case{520, 2}, Case{760, 4}}) {
        SCOPED_TRACE(c.width);
        pane->resize(c.width, 900);
        ASSERT_TRUE(processEventsUntil([&] { return pane->width() == c.width; }, kDeadlineMs));
        // Applies the layout now instead of waiting for a queued layout event, so the tile
        // positions read below belong to the new width.
        pane->layout()->activate();
        std::set<int> lefts;
        for (KeyboardTile* tile : tiles()) {
            // Tiles in the same column share a left edge, so the number of different values is the
            // number of columns. At 520 wide, six tiles give two values.
            lefts.insert(tile->x());
            EXPECT_GE(tile->height(), KeyboardTile::kMinimumHeight);
        }
        EXPECT_EQ(int(lefts.size()), c.columns);
    }
}

} // namespace
} // namespace tocka
