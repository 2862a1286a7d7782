/*
 * Tests how a preferences record travels from setPrefs() through a delayed save into a
 * DefaultsStore and its JSON file, and back into a newly built store. Observers are expected to
 * hear of a change at once, while writing waits for the delay and keeps only the latest record.
 * Tests that wait for a save must run the Qt event loop; those that call save() need no waiting.
 * The file itself is checked by opening a second DefaultsStore on the same path, which cannot see
 * the first one's memory.
 */
#include "app/prefs/prefs_store.h"

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"

#include "core/foundation/defaults_store.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

class PrefsStoreTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test goes on with an
    // unusable folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    fs::path defaultsPath() const { return fs::path(dir.path().toStdString()) / "defaults.json"; }
    // A long own debounce, so only flush() (the store's save) writes the file in these tests.
    std::shared_ptr<DefaultsStore> openDefaults() { return std::make_shared<DefaultsStore>(defaultsPath(), 3600); }
    // An absent key gives nullopt, which compares unequal to any Prefs, so a missing save shows up
    // as a failed expectation. Malformed JSON makes parse throw instead.
    std::optional<Prefs> storedPrefs(DefaultsStore& defaults) {
        const auto bytes = defaults.getData("prefs.v1");
        if (!bytes) return std::nullopt;
        return Prefs::fromJson(nlohmann::json::parse(*bytes));
    }

    // Each test gets its own fixture object and so its own folder. The stores are locals of the
    // test body, so they are destroyed before this member removes the folder.
    QTemporaryDir dir;
};

TEST_F(PrefsStoreTest, StartsFromTheDefaultsAndWritesNothingUntilARealChange) {
    auto defaults = openDefaults();
    PrefsStore store(defaults, 10);
    int published = 0, changes = 0;
    QObject::connect(&store, &PrefsStore::prefsAssigned, [&](const Prefs&) { ++published; });
    store.setOnChange([&](const Prefs&) { ++changes; });

    EXPECT_EQ(store.prefs(), Prefs{});
    store.setPrefs(store.prefs()); // equal: published, but no observer call and no save
    EXPECT_EQ(published, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(store.savePending());
    QCoreApplication::processEvents();
    EXPECT_FALSE(defaults->contains("prefs.v1"));
    EXPECT_FALSE(fs::exists(defaultsPath()));
}

TEST_F(PrefsStoreTest, ReportsEachChangeAtOnceAndSavesTheLastRecordAfterTheDelay) {
    auto defaults = openDefaults();
    PrefsStore store(defaults, 150);
    std::vector<Prefs> seen;
    store.setOnChange([&](const Prefs& p) {
        EXPECT_EQ(store.prefs(), p); // already current when the observer runs
        seen.push_back(p);
    });

    Prefs first = store.prefs();
    first.pressVolume = 0.3;
    store.setPrefs(first);
    Prefs second = first;
    second.soundID = "custom/Snap.wav";
    store.setPrefs(second);

    // Two changes in a row give two observer calls in order; only the saving is merged into one.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], first);
    EXPECT_EQ(seen[1], second);
    EXPECT_TRUE(store.savePending());
    EXPECT_FALSE(defaults->contains("prefs.v1")); // nothing written before the delay

    ASSERT_TRUE(processEventsUntil([&] { return defaults->contains("prefs.v1"); }));
    EXPECT_EQ(storedPrefs(*defaults), second);
    // The save wrote the file itself, not only the store in memory.
    EXPECT_EQ(storedPrefs(*std::make_shared<DefaultsStore>(defaultsPath(), 3600)), second);
}

TEST_F(PrefsStoreTest, ANewerChangeReplacesThePendingSave) {
    auto defaults = openDefaults();
    PrefsStore store(defaults, 300);
    Prefs first = store.prefs();
    first.variation = 0.1;
    store.setPrefs(first);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    // With a 300 ms delay, changing again at about 200 ms moves the save to about 500 ms. The
    // check at 350 ms thus falls after the first change's due time of 300 ms and well before the
    // second's.
    processEventsUntil([&] { return sinceFirst.elapsed() >= 200; });
    Prefs second = first;
    second.variation = 0.2;
    store.setPrefs(second);
    QElapsedTimer sinceSecond;
    sinceSecond.start();

    // Past the first change's save time: nothing may be written while the second one's is due.
    processEventsUntil([&] { return sinceFirst.elapsed() >= 350; });
    // Normally about 150 ms have passed here. On a stalled machine the second save may already be
    // rightly done, so the check is skipped from 250 ms on.
    if (sinceSecond.elapsed() < 250) {
        EXPECT_FALSE(defaults->contains("prefs.v1"));
    }
    ASSERT_TRUE(processEventsUntil([&] { return defaults->contains("prefs.v1"); }));
    EXPECT_GE(sinceSecond.elapsed(), 250); // a coarse timer may fire a little early
    EXPECT_EQ(storedPrefs(*defaults), second);
}

TEST_F(PrefsStoreTest, SaveAtTerminationWritesAtOnceAndTheNextLaunchLoadsIt) {
    Prefs changed;
    {
        auto defaults = openDefaults();
        // The minute-long delay cannot run out during the test, so what is read below comes from
        // the explicit save().
        PrefsStore store(defaults, 60'000);
        changed = store.prefs();
        changed.shareAnonymousCounters = false;
        changed.lastSeenVersion = "1.4.0";
        store.setPrefs(changed);
        store.save();
        // Read the file before the defaults store's own exit save could write it.
        EXPECT_EQ(storedPrefs(*std::make_shared<DefaultsStore>(defaultsPath(), 3600)), changed);
    }
    PrefsStore relaunched(openDefaults(), 10);
    EXPECT_EQ(relaunched.prefs(), changed);
}

TEST_F(PrefsStoreTest, SaveDropsStoredMembersThatAreNoFields) {
    auto defaults = openDefaults();
    // Starting from a complete default record means the stored data differs only in the two
    // members set next.
    nlohmann::json stored = Prefs{}.toJson();
    stored["pressVolume"] = 0.25;
    stored["retiredSetting"] = true;
    // The record is stored before the PrefsStore is built, because the test expects it to be
    // loaded on construction.
    defaults->setData("prefs.v1", stored.dump());

    PrefsStore store(defaults, 10);
    EXPECT_EQ(store.prefs().pressVolume, 0.25);
    Prefs p = store.prefs();
    p.enabled = false;
    store.setPrefs(p);
    store.save();
    const auto bytes = defaults->getData("prefs.v1");
    ASSERT_TRUE(bytes);
    // The raw JSON is inspected because a parsed Prefs has no field that could reveal a leftover
    // member.
    const auto json = nlohmann::json::parse(*bytes);
    EXPECT_FALSE(json.contains("retiredSetting"));
    EXPECT_EQ(json["pressVolume"], 0.25);
    EXPECT_EQ(json["enabled"], false);
}

} // namespace
} // namespace tocka
