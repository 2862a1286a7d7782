/*
 * Exercises the keyboard sounds tool from its switch down to the played sample, with a fixture
 * that supplies the tap, the gate, the defaults, the cache root and a record of plays. Switching
 * on or changing a setting makes the tool check its cached WAV takes, render what is needed and
 * publish a snapshot; a key press then picks a take from that snapshot. That work may finish later
 * than the change that asked for it, so tests wait before they look at files or press keys. The
 * last test replaces the recording player with a real sound engine over a fake audio device.
 */
#include "app/tools/keyboard_sounds/keyboard_sounds_tool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <QAction>

#include <gtest/gtest.h>

#include "app/sound/sound_engine.h"
#include "core/foundation/clock.h"
#include "core/keyboard_sounds/key_synthesizer.h"
#include "platform/fake/fake_audio_output.h"
#include "tests/app/keyboard_sounds/keyboard_sounds_rig.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using testing::KeyboardSoundsRig;
using testing::kDeadlineMs;

constexpr int kEvdevA = 30;
constexpr int kEvdevSpace = 57;
constexpr int kEvdevEnter = 28;
constexpr int kEvdevKeypadEnter = 96;
constexpr int kEvdevBackspace = 14;
constexpr int kEvdevDelete = 111;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Expected bytes of one take, made with the synthesizer itself and the take number as the seed.
// The comparison works only while equal voice, seed and sample rate give equal bytes.
std::string rendered(const std::string& profileID, KeySoundKind kind, int seed) {
    const KeyVoice& voice = KeyboardProfiles::profile(profileID).voice(kind);
    return KeySynth::wav(KeySynth::render(voice, std::uint64_t(seed), KeySynth::sampleRate), KeySynth::sampleRate);
}

// Lists names only, so a folder named like a take counts too. A missing folder makes the iterator
// throw, which fails the test instead of giving an empty set.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Four sound kinds times four seeds, 0 to 3. Tests compare the whole set, so a leftover file in
// the folder fails them just like a missing take.
const std::set<std::string> kAllTakeNames{
    "key-0.wav",   "key-1.wav",   "key-2.wav",   "key-3.wav",   "space-0.wav",  "space-1.wav",
    "space-2.wav", "space-3.wav", "enter-0.wav", "enter-1.wav", "enter-2.wav",  "enter-3.wav",
    "delete-0.wav", "delete-1.wav", "delete-2.wav", "delete-3.wav"};

using KeyboardSoundsToolTest = KeyboardSoundsRig;

// Starting while switched off must touch nothing: no tap handler, no running events, no cache
// folder. Only the switch brings the files, the preloads and the subscription.
TEST_F(KeyboardSoundsToolTest, FirstSwitchOnRendersSixteenTakesPreloadsAndInstallsThem) {
    tool = makeTool();
    tool->start();
    // The predicate is never true, so the event loop runs for the full 50 ms and gives unwanted
    // work time to show up.
    processEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(tool->subscribed());
    EXPECT_FALSE(events.running());
    EXPECT_FALSE(fs::exists(folder("soft-tactile")));

    switchOn();
    const fs::path soft = folder("soft-tactile");
    EXPECT_EQ(tool->cacheFolder(), soft.parent_path());
    ASSERT_EQ(fileNames(soft), kAllTakeNames);
    EXPECT_EQ(fs::file_size(soft / "key-0.wav"), 8684u);
    for (const auto& [kind, seed] : {std::pair{KeySoundKind::key, 0}, {KeySoundKind::space, 2}, {KeySoundKind::enter, 3},
                                     {KeySoundKind::delete_, 1}}) {
        const std::string name = std::string(toRaw(kind)) + "-" + std::to_string(seed) + ".wav";
        SCOPED_TRACE(name);
        EXPECT_EQ(readAll(soft / name), rendered("soft-tactile", kind, seed));
    }

    const auto snapshot = tool->snapshot();
    ASSERT_EQ(snapshot->takes.size(), 4u);
    for (KeySoundKind kind : kKeySoundKindAllCases) {
        KeyboardSoundsTool::TakeList expected;
        for (int seed = 0; seed < 4; ++seed)
            expected.push_back((soft / (std::string(toRaw(kind)) + "-" + std::to_string(seed) + ".wav")).string());
        EXPECT_EQ(snapshot->takes.at(kind), expected) << toRaw(kind);
    }
    EXPECT_EQ(snapshot->volume, 0.5);
    EXPECT_EQ(snapshot->variation, 0.5);
    EXPECT_TRUE(snapshot->distinct);

    std::vector<std::string> preloads = preloaded();
    // Preload order is left open, so the calls are sorted. The expected paths need no sort: they
    // share one folder and the set already iterates by name.
    std::sort(preloads.begin(), preloads.end());
    std::vector<std::string> files;
    for (const std::string& name : kAllTakeNames) files.push_back((soft / name).string());
    EXPECT_EQ(preloads, files);

    EXPECT_TRUE(tool->subscribed());
    EXPECT_TRUE(tap.hasHandlers());
    EXPECT_TRUE(events.running());
    EXPECT_TRUE(gate.observing());
    EXPECT_TRUE(tool->prepareError().empty());
    EXPECT_TRUE(logged().empty());
}

TEST_F(KeyboardSoundsToolTest, CachedTakesOfTheRightSizeAreUsedAndOthersRenderedAgain) {
    switchOn();
    const fs::path soft = folder("soft-tactile");
    // The right size is all that is checked: such a file is used as it is.
    const std::string sameSize(fs::file_size(soft / "key-2.wav"), 'x');
    std::ofstream(soft / "key-2.wav", std::ios::binary | std::ios::trunc) << sameSize;
    // Cut short, grown, emptied, replaced by a folder: rendered again.
    const std::string head = readAll(soft / "key-1.wav").substr(0, 100);
    std::ofstream(soft / "key-1.wav", std::ios::binary | std::ios::trunc) << head;
    std::ofstream(soft / "space-0.wav", std::ios::binary | std::ios::app) << "tail";
    std::ofstream(soft / "enter-3.wav", std::ios::binary | std::ios::trunc);
    fs::remove(soft / "delete-2.wav");
    fs::create_directory(soft / "delete-2.wav");

    // The volume does not matter to the files; the change is what starts another pass over the
    // cache.
    changeAndWaitForVolume(0.8);

    EXPECT_EQ(readAll(soft / "key-2.wav"), sameSize);
    EXPECT_EQ(readAll(soft / "key-1.wav"), rendered("soft-tactile", KeySoundKind::key, 1));
    EXPECT_EQ(readAll(soft / "space-0.wav"), rendered("soft-tactile", KeySoundKind::space, 0));
    EXPECT_EQ(readAll(soft / "enter-3.wav"), rendered("soft-tactile", KeySoundKind::enter, 3));
    // A folder in a take's place cannot be replaced: that take is left out and the reason shown.
    const auto snapshot = tool->snapshot();
    EXPECT_EQ(snapshot->takes.at(KeySoundKind::delete_).size(), 3u);
    EXPECT_EQ(snapshot->takes.at(KeySoundKind::key).size(), 4u);
    EXPECT_FALSE(tool->prepareError().empty());
}

// Profile IDs are matched with case: "Thock" falls back to the first profile although "thock"
// exists.
TEST_F(KeyboardSoundsToolTest, AnUnknownProfileSoundsAndCachesAsTheFirstProfile) {
    switchOn([](KeyboardSoundsSettings& s) { s.profile = "Thock"; });
    EXPECT_EQ(tool->activeProfileID(), "soft-tactile");
    EXPECT_EQ(fileNames(folder("soft-tactile")), kAllTakeNames);
    EXPECT_FALSE(fs::exists(folder("Thock")));
    EXPECT_FALSE(fs::exists(folder("thock")));
    EXPECT_EQ(tool->settings.value().profile, "Thock"); // the stored text stays

    // Choosing a real profile renders into its own folder and leaves the other one.
    tool->settings.update([](KeyboardSoundsSettings& s) { s.profile = "thock"; });
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // The path of a take tells which profile the snapshot belongs to. One from before the
            // change still names the soft-tactile folder, so waiting for just any snapshot could
            // end too early.
            const auto snapshot = tool->snapshot();
            return snapshot && snapshot->takes.at(KeySoundKind::key).front()->find("/thock/") != std::string::npos;
        },
        kDeadlineMs));
    EXPECT_EQ(fileNames(folder("thock")), kAllTakeNames);
    EXPECT_EQ(fileNames(folder("soft-tactile")), kAllTakeNames);
}

struct KeyCase {
    const char* name;
    int evdevCode;
    bool distinct;
    KeySoundKind kind;
};

// With distinct keys off, Space, Return and Delete all become ordinary keys. Those rows stand
// together at the end, so the setting changes just once in the loop.
const KeyCase kKeyCases[] = {
    {"a letter", kEvdevA, true, KeySoundKind::key},
    {"Space", kEvdevSpace, true, KeySoundKind::space},
    {"Return", kEvdevEnter, true, KeySoundKind::enter},
    {"keypad Enter", kEvdevKeypadEnter, true, KeySoundKind::enter},
    {"Backspace", kEvdevBackspace, true, KeySoundKind::delete_},
    {"forward Delete", kEvdevDelete, true, KeySoundKind::delete_},
    {"a key the table lacks", 0x2ff, true, KeySoundKind::key},
    {"Space without distinct keys", kEvdevSpace, false, KeySoundKind::key},
    {"Return without distinct keys", kEvdevEnter, false, KeySoundKind::key},
    {"Delete without distinct keys", kEvdevDelete, false, KeySoundKind::key},
};

TEST_F(KeyboardSoundsToolTest, AKeyPressPlaysATakeOfItsKind) {
    switchOn();
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        // The setting is changed only when a row needs it. The volume moves with it, here from 0.5
        // to 0.4 at the first row without distinct keys, which gives the helper a visible sign
        // that the new snapshot is in.
        if (tool->snapshot()->distinct != c.distinct) {
            ASSERT_NO_FATAL_FAILURE(
                changeAndWaitForVolume(c.distinct ? 0.5 : 0.4, [&](KeyboardSoundsSettings& s) { s.distinctKeys = c.distinct; }));
        }
        clearPlayed();
        pressKey(c.evdevCode);
        const auto plays = played();
        ASSERT_EQ(plays.size(), 1u);
        const KeyboardSoundsTool::TakeList& takes = tool->snapshot()->takes.at(c.kind);
        EXPECT_NE(std::find(takes.begin(), takes.end(), plays[0].file), takes.end()) << plays[0].file;
        EXPECT_EQ(plays[0].volume, tool->snapshot()->volume);
        EXPECT_EQ(plays[0].pan, 0.0);
        EXPECT_EQ(plays[0].variation, 0.25); // half the setting
    }
}

TEST_F(KeyboardSoundsToolTest, RepeatsAndClicksAreSilentAndEveryTakeGetsPicked) {
    switchOn();
    pressKey(kEvdevA, /*isRepeat=*/true);
    pressButton();
    // The record of plays is not cleared after this, so the count of exactly 200 below also relies
    // on the repeat and the click adding nothing.
    EXPECT_TRUE(played().empty());

    // 200 presses miss one of four equally likely takes with a chance of about 4 × 0.75^200.
    for (int i = 0; i < 200; ++i) pressKey(kEvdevA);
    std::set<std::string> files;
    for (const auto& play : played()) files.insert(play.file);
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(played().size(), 200u);
}

TEST_F(KeyboardSoundsToolTest, AKindWithoutTakesSoundsLikeTheOrdinaryKeys) {
    // Space takes cannot be written: a folder sits in each one's place.
    fs::create_directories(folder("soft-tactile"));
    for (int seed = 0; seed < 4; ++seed) fs::create_directory(folder("soft-tactile") / ("space-" + std::to_string(seed) + ".wav"));
    switchOn();
    // A kind that got no takes has no entry at all in the map, so code that reads it must use a
    // lookup that allows for absence.
    EXPECT_EQ(tool->snapshot()->takes.count(KeySoundKind::space), 0u);
    pressKey(kEvdevSpace);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_NE(played()[0].file.find("/key-"), std::string::npos) << played()[0].file;
}

TEST_F(KeyboardSoundsToolTest, LevelsOutsideTheRangeArePlayedClampedAndStoredAsTheyAre) {
    struct Case {
        double volume, variation, playedVolume, playedVariation;
    };
    switchOn();
    // Clamping comes before halving: a variation of 3.0 becomes 1.0 and is played as 0.5, while
    // halving first would give 1.5 and then 1.0. The last row lies inside the range, so its 0.6 is
    // merely halved to 0.3.
    for (const Case& c : {Case{1.7, -0.4, 1.0, 0.0}, Case{-2.0, 3.0, 0.0, 0.5}, Case{0.3, 0.6, 0.3, 0.3}}) {
        SCOPED_TRACE(c.volume);
        ASSERT_NO_FATAL_FAILURE(changeAndWaitForVolume(c.volume, [&](KeyboardSoundsSettings& s) { s.variation = c.variation; }));
        clearPlayed();
        pressKey(kEvdevA);
        ASSERT_EQ(played().size(), 1u);
        EXPECT_EQ(played()[0].volume, c.playedVolume);
        EXPECT_DOUBLE_EQ(played()[0].variation, c.playedVariation);
        const auto stored = KeyboardSoundsSettings::fromJson(nlohmann::json::parse(*defaults->getData("tool.keyboard-sounds")));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->volume, c.volume);
        EXPECT_EQ(stored->variation, c.variation);
    }
}

TEST_F(KeyboardSoundsToolTest, AClosedQuietGateKeepsTypingSilent) {
    switchOn();
    Prefs off = prefs.prefs();
    off.enabled = false; // tocka's own switch
    prefs.setPrefs(off);
    // The gate follows the preferences from the event loop.
    ASSERT_TRUE(processEventsUntil([&] { return !gate.allowed(); }, kDeadlineMs));
    pressKey(kEvdevA);
    EXPECT_TRUE(played().empty());

    Prefs on = prefs.prefs();
    on.enabled = true;
    prefs.setPrefs(on);
    ASSERT_TRUE(processEventsUntil([&] { return gate.allowed(); }, kDeadlineMs));
    pressKey(kEvdevA);
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(KeyboardSoundsToolTest, SwitchingOffDropsTheTakesAndLeavesTheTapToOtherTools) {
    // The round without another tool must come first: the handler added in the second round is not
    // removed, and it would keep the tap running.
    for (const bool otherTool : {false, true}) {
        SCOPED_TRACE(otherTool ? "another tool listens" : "alone");
        if (otherTool) tap.addHandler("text-expander", [](const KeyboardTap::Event&) {});
        switchOn();
        tool->settings.update([](KeyboardSoundsSettings& s) { s.enabled = false; });
        ASSERT_TRUE(processEventsUntil([&] { return !tool->subscribed(); }, kDeadlineMs));
        // There is no snapshot at all while off, unlike a switched-on tool without takes, which
        // has one with an empty map.
        EXPECT_EQ(tool->snapshot(), nullptr);
        EXPECT_FALSE(gate.observing());
        // The event source stops with the tap's last handler, so it keeps running exactly when the
        // other tool still listens.
        EXPECT_EQ(events.running(), otherTool);
        EXPECT_EQ(tap.hasHandlers(), otherTool);
        clearPlayed();
        pressKey(kEvdevA);
        EXPECT_TRUE(played().empty());
    }
}

TEST_F(KeyboardSoundsToolTest, AnUnwritableCacheLogsOncePerJobAndSaysWhy) {
    // A file where the bundle's cache folder belongs: nothing under it can be made.
    fs::create_directories(root() / "cache");
    std::ofstream(root() / "cache" / "com.tocka.app") << "in the way";
    switchOn();
    EXPECT_TRUE(tool->snapshot()->takes.empty());
    const auto lines = logged();
    // Sixteen takes fail here, but the job reports them in a single line.
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 tests for a prefix. The reason after the last colon is
    // left unchecked.
    EXPECT_EQ(lines[0].rfind("tocka: could not prepare the keyboard sounds in " + folder("soft-tactile").string() + ": ", 0),
              0u)
        << lines[0];
    EXPECT_FALSE(tool->prepareError().empty());
    pressKey(kEvdevA);
    EXPECT_TRUE(played().empty());

    // Once the folder can be made, the next pass renders, plays and clears the reason.
    fs::remove(root() / "cache" / "com.tocka.app");
    changeAndWaitForVolume(0.6);
    EXPECT_TRUE(tool->prepareError().empty()) << tool->prepareError();
    EXPECT_EQ(logged().size(), 1u) << logged().back();
    pressKey(kEvdevA);
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(KeyboardSoundsToolTest, TheMenuItemShowsAndFlipsTheSwitch) {
    tool = makeTool();
    tool->start();
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        tool->settings.update([&](KeyboardSoundsSettings& s) { s.enabled = enabled; });
        const QList<QAction*> items = tool->menuItems();
        ASSERT_EQ(items.size(), 1);
        // The caller owns the action that menuItems hands out, hence the unique_ptr; it is deleted
        // before the next round asks for a new one.
        std::unique_ptr<QAction> item(items[0]);
        EXPECT_EQ(item->text(), "Keyboard Sounds");
        EXPECT_TRUE(item->isCheckable());
        EXPECT_EQ(item->isChecked(), enabled);
        item->trigger();
        EXPECT_EQ(tool->settings.value().enabled, !enabled);
        EXPECT_EQ(KeyboardSoundsSettings::fromJson(nlohmann::json::parse(*defaults->getData("tool.keyboard-sounds")))->enabled,
                  !enabled);
    }
}

TEST_F(KeyboardSoundsToolTest, AKeyPressReachesTheSoundEngine) {
    auto output = std::make_unique<FakeAudioOutput>();
    // Taken before the move, since the engine owns the device afterwards and the test still has to
    // pull samples from it.
    FakeAudioOutput* device = output.get();
    // Held time: on a busy machine the pull below may come long after the press, and the engine
    // would place a sound that waited that long past its end.
    ManualClock clock;
    SoundEngine engine(std::move(output), 3, clock);
    engine.start();
    engine.waitUntilIdle();
    // Built by hand so that plays go to the engine, not to the fixture's record. The tap and the
    // gate are still the fixture's.
    tool = std::make_unique<KeyboardSoundsTool>(
        KeyboardSoundsTool::Services{[this]() -> KeyboardTap& { return tap; },
                                     [this]() -> KeyboardQuietGate& { return gate; }, KeySoundPlayer::of(engine),
                                     KeyboardSoundsTool::defaultCacheFolder()},
        defaults);
    switchOn([](KeyboardSoundsSettings& s) { s.volume = 1.0; });
    pressKey(kEvdevA);
    // The press only hands the sound to the engine; without this wait the pull could come before
    // it is in the mix.
    engine.waitUntilIdle();
    const std::vector<float> mix = device->pull(2048);
    float peak = 0;
    for (float sample : mix) peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.1f);
    // The tool is a fixture member and would outlive the local engine it plays through, so it has
    // to go first.
    tool.reset();
}

} // namespace
} // namespace tocka
