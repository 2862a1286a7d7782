/*
 * Checks the weekly card from both places that offer it, the menu item and the settings pane, with
 * a fixed week of statistics and a fake clipboard. Image tests compare the size and a corner pixel
 * with the theme's background, which is enough to tell which theme was drawn. The tool reads its
 * theme from the stored settings on each copy, so a change there must reach the menu item, the
 * pane's button and the preview alike. The pane works on the tool it was opened with and has to be
 * destroyed first.
 */
#include "app/tools/weekly_card/weekly_card_tool.h"
#include "app/tools/weekly_card/weekly_card_pane.h"

#include <filesystem>
#include <memory>
#include <string>

#include <QAction>
#include <QImage>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/modal_driver.h"
#include "tests/app/stats/stats_rig.h"
#include "tests/app/unprivileged_files.h"

#include "app/settings/controls/card_preview.h"
#include "app/settings/controls/choice_picker.h"
#include "app/shell/focus_menu_item.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using ::testing::ElementsAre;

// Clicks on Monday and Tuesday of the rig's week (Tuesday 2026-12-15 is today).
StatsData weekOfClicks() {
    // Tuesday's 40 and 2 add up to the 42 listed for the app; Monday has a count but no app.
    StatsData s;
    s.days["2026-12-15"] = DayStats{40, 2, 0, 0, {{"org.mozilla.firefox", 42}}};
    s.days["2026-12-14"] = DayStats{10, 0, 0, 0, {}};
    s.appNames = {{"org.mozilla.firefox", "Firefox"}};
    return s;
}

class WeeklyCardToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rig is opened first, as the services hand out its store. The clock comes from the
        // rig and the locale is fixed, so dates and texts do not depend on the machine.
        rig.open(weekOfClicks());
        defaults = std::make_shared<DefaultsStore>(rig.folder / "defaults.json", 3600);
        tool = std::make_unique<WeeklyCardTool>(
            WeeklyCardTool::Services{[this]() -> StatsStore& { return *rig.store; },
                                     [this]() -> Clipboard& { return rig.clipboard; }, &rig.clock,
                                     QLocale(QLocale::English, QLocale::UnitedStates)},
            defaults);
    }
    void TearDown() override {
        pane.reset();
        // A test's log sink may refer to its local variables, so it must not outlive the test.
        setLogSinkForTesting({});
    }

    WeeklyCardPane& openPane() {
        pane = std::make_unique<WeeklyCardPane>(*tool);
        // The pane is never shown, so it gets its size here; the preview needs one before its
        // pixels can be read.
        pane->resize(520, 900);
        return *pane;
    }
    QPushButton* button(const QString& name) const {
        for (QPushButton* b : pane->findChildren<QPushButton*>())
            if (b->accessibleName() == name) return b;
        ADD_FAILURE() << "no button " << name.toStdString();
        return nullptr;
    }
    // The middle of the preview's left edge, inside its rounded corners: the card's background.
    QColor previewBackground() const {
        CardPreview* preview = pane->preview();
        return preview->grab().toImage().pixelColor(4, preview->height() / 2);
    }

    StatsRig rig;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<WeeklyCardTool> tool;
    std::unique_ptr<WeeklyCardPane> pane;
};

TEST_F(WeeklyCardToolTest, TheMenuItemAndTheButtonCopyOnlyASquarePngInTheStoredTheme) {
    const QList<QAction*> items = tool->menuItems();
    ASSERT_EQ(items.size(), 1);
    // The caller owns the actions that menuItems() returns.
    std::unique_ptr<QAction> item(items.first());
    EXPECT_EQ(item->text(), "Copy Weekly Card");
    EXPECT_FALSE(item->isCheckable());
    EXPECT_TRUE(item->shortcut().isEmpty());
    openPane();

    for (WeeklyCardTheme theme : kWeeklyCardThemeAllCases) {
        SCOPED_TRACE(toRaw(theme));
        tool->settings.update([&](WeeklyCardSettings& s) { s.theme = theme; });
        const QColor background = weeklyCardColors(theme).background;

        // Other content goes on the clipboard before each copy, so an image left from the previous
        // copy cannot pass for a new one.
        rig.clipboard.copyFromElsewhere({{"text/plain", "earlier"}});
        item->trigger();
        QImage copied = rig.clipboardImage();
        EXPECT_EQ(copied.size(), QSize(1080, 1080));
        EXPECT_EQ(copied.pixelColor(3, 3).rgb(), background.rgb());

        rig.clipboard.copyFromElsewhere({{"text/plain", "earlier"}});
        // The same checks as for the menu item, plus the message: the button has a place to answer
        // in and the menu item has none.
        button(WeeklyCardPane::copyTitle())->click();
        copied = rig.clipboardImage();
        EXPECT_EQ(copied.size(), QSize(1080, 1080));
        EXPECT_EQ(copied.pixelColor(3, 3).rgb(), background.rgb());
        EXPECT_EQ(pane->message(), "Copied to the clipboard.");
        // The preview follows the setting.
        EXPECT_TRUE(processEventsUntil([&] { return previewBackground().rgb() == background.rgb(); }, 10'000));
    }
}

TEST_F(WeeklyCardToolTest, ACopyThatCannotTakeTheClipboardSaysSo) {
    rig.clipboard.setRefusesWrites(true);
    std::vector<std::string> logged;
    setLogSinkForTesting([&](std::string_view line) { logged.emplace_back(line); });
    // With no pane open, a failed copy from the menu can only be reported in the log, in exactly
    // one line.
    std::unique_ptr<QAction> item(tool->menuItems().first());
    item->trigger();
    EXPECT_THAT(logged, ElementsAre("tocka: the weekly card could not be put on the clipboard"));
    EXPECT_TRUE(rig.clipboard.writes().empty());

    openPane();
    button(WeeklyCardPane::copyTitle())->click();
    EXPECT_EQ(pane->message(), "Could not copy the image: the clipboard could not be taken.");
}

TEST_F(WeeklyCardToolTest, ThePaneStoresTheStyleAndSavesWhereTheUserTyped) {
    openPane();
    for (ChoicePicker* picker : pane->findChildren<ChoicePicker*>()) {
        ASSERT_EQ(picker->accessibleName(), "Theme");
        EXPECT_EQ(picker->choices(), (QStringList{"Cream", "Midnight", "Cobalt", "Mint"}));
        EXPECT_EQ(picker->selectedIndex(), 0);
        // Index 2 is "Cobalt", counted from 0 in the list above. The click stores it at once;
        // there is no separate step to apply it.
        picker->segments().at(2)->click();
    }
    EXPECT_EQ(tool->settings.value(), (WeeklyCardSettings{WeeklyCardTheme::cobalt, true}));
    // A missing record is read as JSON null and fails the comparison instead of throwing.
    // Comparing parsed values keeps spacing and key order out of it.
    EXPECT_EQ(nlohmann::json::parse(defaults->getData("tool.weekly-card").value_or("null")),
              nlohmann::json::parse(R"({"theme":"cobalt","showMark":true})"));

    // The name is typed without an ending, and the image is then read from "week.png": the ending
    // has to be added on saving.
    const SaveDialogSeen seen = answerSaveDialog([&] { button(WeeklyCardPane::saveTitle())->click(); },
                                                 QString::fromStdString((rig.pictures / "week").string()));
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.proposedName, "tocka week 2026-12-15.png");
    EXPECT_EQ(seen.folder.toStdString(), rig.pictures.string());
    const QImage saved(QString::fromStdString((rig.pictures / "week.png").string()), "PNG");
    EXPECT_EQ(saved.size(), QSize(1080, 1080));
    EXPECT_EQ(saved.pixelColor(3, 3).rgb(), weeklyCardColors(WeeklyCardTheme::cobalt).background.rgb());
    EXPECT_EQ(pane->message(), "Saved.");

    // A failed write says why; a cancelled dialog clears the message.
    const fs::path locked = rig.pictures / "locked";
    fs::create_directories(locked);
    // Read and enter but not write, for everyone.
    fs::permissions(locked, fs::perms(0555));
    {
        // Root would be able to write here all the same. The guard lasts only for the save, so the
        // checks after it run with the usual rights.
        UnprivilegedFiles asAUser;
        answerSaveDialog([&] { button(WeeklyCardPane::saveTitle())->click(); },
                         QString::fromStdString((locked / "week.png").string()));
    }
    EXPECT_EQ(pane->message(),
              "Could not save the image: cannot create a temporary file (Permission denied).");
    // The image goes to a temporary file first, and a failure there leaves nothing behind in the
    // folder.
    EXPECT_TRUE(fs::is_empty(locked));
    // No answer stands for a cancelled dialog. The message of the failed save is still showing, so
    // an empty one proves that it was cleared.
    answerSaveDialog([&] { button(WeeklyCardPane::saveTitle())->click(); }, std::nullopt);
    EXPECT_EQ(pane->message(), "");
}

} // namespace
} // namespace tocka
