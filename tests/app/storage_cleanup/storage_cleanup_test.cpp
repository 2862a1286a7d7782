/*
 * Runs the storage cleanup pane and its scanner against a scratch home folder filled with files of
 * known size. A test builds the pane on the fixture's tool, clicks its buttons or calls the
 * scanner directly, then spins the event loop until the scanner's flags settle, because results
 * arrive later. Only then does it read the item list, the status texts or the disk. The last test
 * needs no pane and checks how the stored threshold is decoded.
 */
#include "app/tools/storage_cleanup/storage_cleanup_pane.h"
#include "app/tools/storage_cleanup/storage_cleanup_tool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/settings/controls/choice_picker.h"
#include "core/foundation/defaults_store.h"
#include "tests/app/event_loop.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void fillFile(const fs::path& p, std::size_t bytes) {
    fs::create_directories(p.parent_path());
    testing::writeFile(p, std::string(bytes, 'x'));
}

QPushButton* buttonNamed(QWidget* root, const QString& text) {
    // isVisibleTo(root) asks whether the button would show once root is shown. The tests never
    // call show() on the pane, so plain isVisible() would not do here. Null means no such button
    // is on offer right now.
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root)) return b;
    return nullptr;
}

struct StorageCleanupFixture : ::testing::Test {
    TempDir dir;
    // Member order matters from here on: home needs dir, and the environment, the defaults file
    // and the tool need home or dir.
    std::string home = dir.path().string();
    // Agrees with the Trash path handed to the scanner below, so code that goes by either one
    // lands in the scratch home.
    testing::ScopedEnv dataHome{"XDG_DATA_HOME", home + "/.local/share"};
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir / "defaults.json", 3600);
    StorageCleanupTool tool{StorageCleanupTool::Services{
                                StorageScanner::Services{[this] {
                                                             return CleanupPlaces{home, home + "/.cache",
                                                                                  home + "/Downloads",
                                                                                  home + "/.local/share/Trash"};
                                                         },
                                                         nullptr, nullptr},
                                nullptr, nullptr},
                            defaults};
};

TEST_F(StorageCleanupFixture, ScanSelectAllConfirmAndMove) {
    fillFile(dir / ".cache/one/blob", 2'000'000);
    fillFile(dir / ".cache/two/blob", 1'500'000);
    auto pane = std::make_unique<StorageCleanupPane>(tool);
    // Building the pane must not start a scan by itself.
    EXPECT_FALSE(tool.scanner.lastScan);
    ASSERT_TRUE(buttonNamed(pane.get(), "Scan"));
    buttonNamed(pane.get(), "Scan")->click();
    // Both halves are needed: scanning is also false before a scan begins, and lastScan is what
    // shows that one has finished.
    ASSERT_TRUE(processEventsUntil([&] { return !tool.scanner.scanning && tool.scanner.lastScan; }, 20000));
    ASSERT_EQ(tool.scanner.items.size(), 2u);
    // An empty optional does not equal 0, so this also shows that the Trash was measured.
    EXPECT_EQ(tool.scanner.trashBytes, 0);
    processEventsUntil([&] { return buttonNamed(pane.get(), "Select All") != nullptr; });
    // The wait above drops its result, so this check is what stops the test before a click on a
    // null button.
    ASSERT_TRUE(buttonNamed(pane.get(), "Select All"));
    buttonNamed(pane.get(), "Select All")->click();
    EXPECT_EQ(pane->selected().size(), 2u);
    processEventsUntil([&] { return buttonNamed(pane.get(), "Select None") != nullptr; });
    ASSERT_TRUE(buttonNamed(pane.get(), "Select None"));

    // A moved item leaves the list and the selection; the Trash grows by it.
    const auto items = tool.scanner.items;
    bool done = false;
    // Takes the copy, since the scanner's own list is emptied by the move.
    tool.scanner.moveToTrash(items, [&] { done = true; });
    tool.scanner.moveToTrash(items, [] { FAIL() << "a second move while one runs must be ignored"; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }, 20000));
    EXPECT_TRUE(tool.scanner.items.empty());
    ASSERT_TRUE(tool.scanner.message);
    EXPECT_TRUE(tool.scanner.message->startsWith("Moved 2 items ("));
    // The two blobs alone are 2,000,000 + 1,500,000 = 3,500,000 bytes; the strict comparison wants
    // the Trash to count something on top of them.
    EXPECT_GT(*tool.scanner.trashBytes, 3'500'000);
    // The item moved is the folder "one", not the blob inside it, so the folder arrives whole
    // under files/.
    EXPECT_TRUE(fs::exists(dir / ".local/share/Trash/files/one/blob"));
}

TEST_F(StorageCleanupFixture, LargeFilesThresholdPickerAndStop) {
    // 2,000,000 bytes is over 1 MB, counted as 1,000,000 or as 1,048,576, yet far below the
    // picker's smallest choice.
    fillFile(dir / "Videos/film.mkv", 2'000'000);
    auto pane = std::make_unique<StorageCleanupPane>(tool);
    auto* picker = pane->findChild<ChoicePicker*>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->choices(), (QStringList{"100 MB", "250 MB", "500 MB", "1.0 GB", "2.0 GB", "5.0 GB"}));
    EXPECT_EQ(picker->selectedIndex(), 2); // 500 MB by default

    // A threshold of 1 MB (stored by hand) is used as it is, though the picker shows none.
    tool.settings.update([](StorageCleanupSettings& s) { s.largeFileThresholdMB = 1; });
    processEventsUntil([&] { return picker->selectedIndex() == -1; }, 2000);
    EXPECT_EQ(picker->selectedIndex(), -1);
    buttonNamed(pane.get(), "Find Large Files")->click();
    ASSERT_TRUE(processEventsUntil([&] { return tool.scanner.largeScanned && !tool.scanner.largeScanning; }, 20000));
    ASSERT_EQ(tool.scanner.largeFiles.size(), 1u);
    EXPECT_EQ(tool.scanner.largeFiles[0].name, "film.mkv");
    EXPECT_EQ(tool.scanner.largeStatus, "Looked at 1 files.");

    // Stop asked before the walk looks at anything ends it with "Stopped after".
    tool.scanner.findLargeFiles(1);
    tool.scanner.cancelLargeFiles();
    // largeScanned is still true from the first search, so only largeScanning can tell when this
    // one ends.
    ASSERT_TRUE(processEventsUntil([&] { return !tool.scanner.largeScanning; }, 20000));
    EXPECT_TRUE(tool.scanner.largeStatus.startsWith("Stopped after ")) << tool.scanner.largeStatus.toStdString();

    // An overflowing threshold finds nothing and does not stop tocka.
    tool.scanner.findLargeFiles(INT64_MAX);
    ASSERT_TRUE(processEventsUntil([&] { return !tool.scanner.largeScanning; }, 20000));
    EXPECT_TRUE(tool.scanner.largeFiles.empty());
}

TEST(StorageCleanupSettingsTest, DecodesTheThresholdOrFails) {
    EXPECT_EQ(StorageCleanupSettings::fromJson({{"largeFileThresholdMB", 2000}})->largeFileThresholdMB, 2000);
    // A missing key fails the decode instead of giving a default. So do a number in quotes and a
    // fraction, which is not cut down to 1.
    EXPECT_FALSE(StorageCleanupSettings::fromJson(nlohmann::json::object()));
    EXPECT_FALSE(StorageCleanupSettings::fromJson({{"largeFileThresholdMB", "500"}}));
    EXPECT_FALSE(StorageCleanupSettings::fromJson({{"largeFileThresholdMB", 1.5}}));
}

} // namespace
} // namespace tocka
