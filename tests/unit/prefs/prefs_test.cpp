/*
 * Checks the preferences record from its JSON form up to the user-defaults file it is kept in. Two
 * readers with different strictness are compared: fromJson wants every required member, while load
 * first lays the stored members over the defaults and then decodes the result. A record that fails
 * to decode gives the full defaults, with no half-read mixture, and loading from the store also
 * keeps a copy of the bad bytes and logs a line. Two fixtures change process-wide state, the
 * environment and the log sink, and put it back after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "core/prefs/prefs.h"

namespace tocka {
namespace {

using nlohmann::json;

// The default record as stored: every field but the two optional ones.
const char* const kDefaultsJson = R"({
  "enabled": true, "shareAnonymousCounters": true, "soundID": "snap/flint",
  "pressVolume": 0.8, "releaseVolume": 0.5, "scrollVolume": 0.5, "stereoPan": true, "variation": 0.6,
  "rightClickSound": true, "doubleClickFlourish": true, "longPressFlourish": true,
  "dragSound": "off", "scrollStyle": "match", "scrollPointsPerTick": 36, "scrollMomentum": true,
  "hapticsEnabled": false, "hapticsClicks": false, "hapticsScroll": true, "hapticsScrollEvery": 1,
  "hapticsFlourishes": true, "hapticsShortcuts": true, "hapticsRecording": true, "hapticsFollowQuiet": false,
  "rippleEnabled": true,
  "ripple": {"style": "ring", "size": 56, "lineWeight": 3, "opacity": 0.85, "speed": 0.45, "releaseEcho": true,
             "leftColor": "#FF5A1F", "rightColor": "#2F5BFF", "otherColor": "#19C39C"},
  "autoRecordingPreset": true, "quietRules": [], "quietOnCalls": true, "shortcuts": [],
  "recordingFolder": "", "recordMicrophone": false, "recordSystemAudio": true, "countdown": true,
  "codec": "h264", "recordingFPS": 60, "gifMaxWidth": 800, "gifFPS": 15, "cameraBubble": false,
  "zoomMode": "clicks", "zoomScale": 1.8,
  "petEnabled": false, "petCompanion": "zib", "petChatty": false, "petSize": "medium",
  "petEyesFollowCursor": true, "petReacts": true, "petDozeMinutes": 2, "petAlwaysOnTop": true,
  "onboardingDone": false, "firstOpenSent": false, "permissionGrantedSent": false
})";

// A record with every field away from its default.
Prefs everythingChanged() {
    // A new field must be given a value here that differs from its default. Otherwise the
    // round-trip test cannot notice that the field is missing from the coding, because the loaded
    // default would equal the expected value.
    Prefs p;
    p.enabled = false;
    p.hotKey = HotKeySpec{49, 6144, "⌃⌥Space"};
    p.shareAnonymousCounters = false;
    p.soundID = "custom/knock.wav";
    p.pressVolume = 0.25;
    p.releaseVolume = 1;
    p.scrollVolume = 0.125;
    p.stereoPan = false;
    p.variation = 0;
    p.rightClickSound = false;
    p.doubleClickFlourish = false;
    p.longPressFlourish = false;
    p.dragSound = "snap/flint";
    p.scrollStyle = "silent";
    p.scrollPointsPerTick = 12.5;
    p.scrollMomentum = false;
    p.hapticsEnabled = true;
    p.hapticsClicks = true;
    p.hapticsScroll = false;
    // A negative step is stored and loaded as it is: the record does no clamping.
    p.hapticsScrollEvery = -3;
    p.hapticsFlourishes = false;
    p.hapticsShortcuts = false;
    p.hapticsRecording = false;
    p.hapticsFollowQuiet = true;
    p.rippleEnabled = false;
    // The preset replaces the whole nested record, so the colour has to be set after it.
    p.ripple = settings(RipplePreset::playful);
    p.ripple.leftColor = "#000000";
    p.autoRecordingPreset = false;
    // The two rules differ, which the test of rule order relies on when it swaps them.
    p.quietRules = {{"us.zoom.Zoom", "Zoom", true, false}, {"org.gimp.GIMP", "GIMP", false, true}};
    p.quietOnCalls = false;
    p.shortcuts = {RhythmShortcut("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", MouseButton::right, 3, 600,
                                  ShortcutAction::nextSound, false)};
    p.recordingFolder = "~/Clips";
    p.recordMicrophone = true;
    p.recordSystemAudio = false;
    p.countdown = false;
    p.codec = VideoCodecChoice::hevc;
    p.recordingFPS = 30;
    p.gifMaxWidth = 640;
    p.gifFPS = 10;
    p.cameraBubble = true;
    p.zoomMode = ZoomMode::follow;
    p.zoomScale = 2.5;
    p.petEnabled = true;
    p.petCompanion = Companion::dial;
    p.petChatty = true;
    p.petSize = PetSize::large;
    p.petEyesFollowCursor = false;
    p.petReacts = false;
    p.petDozeMinutes = 0;
    p.petAlwaysOnTop = false;
    p.onboardingDone = true;
    p.lastSeenVersion = "1.4.0";
    p.firstOpenSent = true;
    p.permissionGrantedSent = true;
    return p;
}

TEST(Prefs, DefaultRecordEncodesItsFiftyOneMembers) {
    json encoded = json::parse(*Prefs{}.encode());
    EXPECT_EQ(encoded.size(), 51u);
    // An optional without a value is left out of the JSON altogether; it is not written as null.
    EXPECT_FALSE(encoded.contains("hotKey"));
    EXPECT_FALSE(encoded.contains("lastSeenVersion"));
    EXPECT_EQ(encoded, json::parse(kDefaultsJson));
    EXPECT_EQ(Prefs::fromJson(encoded), Prefs{});
}

TEST(Prefs, EveryFieldSurvivesEncodeAndLoad) {
    const Prefs changed = everythingChanged();
    json encoded = json::parse(*changed.encode());
    // The 51 members of the default record plus the two optional ones, which are both set here.
    EXPECT_EQ(encoded.size(), 53u);
    EXPECT_EQ(encoded["hotKey"], json::parse(R"({"keyCode":49,"modifiers":6144,"display":"⌃⌥Space"})"));
    EXPECT_EQ(encoded["codec"], "hevc");
    EXPECT_EQ(encoded["petCompanion"], "dial");

    PrefsLoadResult loaded = Prefs::load(*changed.encode());
    EXPECT_EQ(loaded.failure, "");
    EXPECT_EQ(loaded.prefs, changed);
    // Field by field, so a field left out of the coding shows up as unequal to the changed one.
    EXPECT_NE(loaded.prefs, Prefs{});
}

TEST(Prefs, EqualityCoversHotKeyTextAndRuleOrder) {
    Prefs a = everythingChanged();
    Prefs b = a;
    // The key code and modifiers stay equal, so only the text can make the records differ.
    b.hotKey->display = "Ctrl+Alt+Space";
    EXPECT_NE(a, b);
    b = a;
    std::swap(b.quietRules[0], b.quietRules[1]);
    EXPECT_NE(a, b);
}

TEST(Prefs, StrictDecodingFailsAsAWhole) {
    struct Case {
        const char* key;
        json value; // discarded = remove the member
    };
    // A discarded value cannot come from valid JSON text, so it can mark removal without clashing
    // with a real test value such as null.
    const json remove = json(json::value_t::discarded);
    // The rows go from missing members through wrong JSON types and unknown names to incomplete
    // nested records. Names are matched with their case, so "Zib" fails where "zib" is the
    // default. The hot key may be absent, but once present it must be complete.
    const Case cases[] = {
        {"enabled", remove},
        {"permissionGrantedSent", remove},
        {"ripple", remove},
        {"quietRules", remove},
        {"enabled", 1},
        {"pressVolume", "0.8"},
        {"hapticsScrollEvery", 1.5},
        {"hapticsScrollEvery", true},
        {"soundID", 5},
        {"codec", "av1"},
        {"zoomMode", "zoom"},
        {"petSize", "huge"},
        {"petCompanion", "Zib"},
        {"petCompanion", 0},
        {"lastSeenVersion", 3},
        {"hotKey", json::parse(R"({"keyCode":49,"modifiers":6144})")},
        {"ripple", json::parse(R"({"style":"ring"})")},
        {"quietRules", json::parse(R"([{"bundleID":"a","name":"A","muteSound":true}])")},
        {"shortcuts", json::object()},
        {"shortcuts", json::parse(R"([{"id":"x"}])")},
    };
    for (const Case& c : cases) {
        // Every row starts from a fresh valid record, so the one changed member is the sole cause
        // of the failure.
        json j = json::parse(kDefaultsJson);
        if (c.value.is_discarded()) j.erase(c.key);
        else j[c.key] = c.value;
        std::string error;
        EXPECT_EQ(Prefs::fromJson(j, &error), std::nullopt) << c.key << " = " << c.value.dump();
        // The error must quote the top-level member even when the fault lies deeper, as with a
        // ripple that has only its style.
        EXPECT_THAT(error, testing::HasSubstr(std::string("\"") + c.key + "\"")) << c.value.dump();
    }
}

TEST(Prefs, WholeNumbersWrittenAsDecimalsLoadWithEveryOtherField) {
    // As a hand edit or another tool may write them: 15.0 instead of 15, in nested records too.
    json stored = json::parse(*everythingChanged().encode());
    stored["gifFPS"] = 15.0;
    stored["hotKey"]["keyCode"] = 49.0;
    stored["shortcuts"][0]["count"] = 3.0;
    // Guards the test itself: if the library had stored 15.0 as an integer, the load below would
    // prove nothing.
    ASSERT_TRUE(stored["gifFPS"].is_number_float());

    PrefsLoadResult loaded = Prefs::load(stored.dump());
    EXPECT_EQ(loaded.failure, "");
    Prefs expected = everythingChanged();
    // The changed record has 10 here and the stored text 15.0, so a load that dropped the member
    // would be noticed.
    expected.gifFPS = 15;
    EXPECT_EQ(loaded.prefs, expected);
    // The text is compared because the JSON library treats 15 and 15.0 as equal numbers. Saving
    // must write the integer form again.
    EXPECT_EQ(json::parse(*loaded.prefs.encode())["gifFPS"].dump(), "15");
}

// The strict reader accepts both ways of having no value: lastSeenVersion and hotKey are null
// here, and both are missing from the default record in the first test.
TEST(Prefs, OptionalMembersMayBeNullOrMissing) {
    json j = json::parse(kDefaultsJson);
    j["hotKey"] = nullptr;
    j["lastSeenVersion"] = nullptr;
    auto decoded = Prefs::fromJson(j);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->hotKey, std::nullopt);
    EXPECT_EQ(decoded->lastSeenVersion, std::nullopt);
}

TEST(Prefs, LoadLaysTheStoredRecordOverTheDefaults) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool fails;
        Prefs expected;
    };
    Prefs older; // stored before hapticsScrollEvery and petAlwaysOnTop existed
    older.pressVolume = 0.3;
    older.codec = VideoCodecChoice::hevc;
    older.hotKey = HotKeySpec{49, 6144, "⌃⌥Space"};
    // Serves two rows: one with a null hot key and one with an unknown member, which must both
    // come out as the defaults with enabled turned off.
    Prefs nullHotKey;
    nullHotKey.enabled = false;

    // Failing rows expect plain defaults even where the text holds a good "enabled":false, because
    // one bad member discards the whole record. The overlay goes one level deep: a stored ripple
    // with two members replaces the default ripple entirely and then fails for those it lacks.
    // Nothing stored is a normal start, while empty bytes are a failure.
    const Case cases[] = {
        {"nothing stored", std::nullopt, false, Prefs{}},
        {"older record", R"({"pressVolume":0.3,"codec":"hevc","hotKey":{"keyCode":49,"modifiers":6144,"display":"⌃⌥Space"}})",
         false, older},
        {"empty object", "{}", false, Prefs{}},
        {"null hot key", R"({"enabled":false,"hotKey":null})", false, nullHotKey},
        {"unknown member", R"({"enabled":false,"fromTheFuture":[1,2]})", false, nullHotKey},
        {"wrong type in one member", R"({"enabled":false,"pressVolume":"loud"})", true, Prefs{}},
        {"nested record not merged", R"({"enabled":false,"ripple":{"style":"dot","size":10}})", true, Prefs{}},
        {"top level array", R"([{"enabled":false}])", true, Prefs{}},
        {"plain text", "loud and clear", true, Prefs{}},
        {"empty bytes", "", true, Prefs{}},
        {"not UTF-8", "{\"soundID\":\"\xff\"}", true, Prefs{}},
    };
    for (const Case& c : cases) {
        // The view points into the row's own string, which outlives the call. The optional type is
        // spelled out so that both branches of the conditional agree.
        PrefsLoadResult r = Prefs::load(c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt);
        EXPECT_EQ(r.prefs, c.expected) << c.name;
        EXPECT_EQ(!r.failure.empty(), c.fails) << c.name << ": " << r.failure;
    }
}

TEST(Prefs, UnknownMembersAreNotWrittenBack) {
    PrefsLoadResult r = Prefs::load(R"({"enabled":false,"fromTheFuture":1})");
    json saved = json::parse(*r.prefs.encode());
    EXPECT_FALSE(saved.contains("fromTheFuture"));
    EXPECT_EQ(saved["enabled"], false);
}

TEST(Prefs, EncodingFailsForValuesJsonCannotHold) {
    Prefs notFinite;
    // JSON has no infinity, and the JSON library would write null in its place, which could not be
    // loaded again. Encoding has to refuse instead.
    notFinite.ripple.opacity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(notFinite.encode(), std::nullopt);
    Prefs notText;
    // The byte 0xff occurs nowhere in valid UTF-8, and JSON text must be UTF-8.
    notText.soundID = "custom/\xff.wav";
    EXPECT_EQ(notText.encode(), std::nullopt);
}

TEST(Prefs, HapticSettingsCopyTheEightFields) {
    // Zero and negative steps are passed on unchanged, so whoever uses the haptic settings has to
    // cope with them.
    for (std::int64_t every : {std::int64_t{0}, std::int64_t{-4}, std::int64_t{7}}) {
        Prefs p = everythingChanged();
        p.hapticsScrollEvery = every;
        HapticSettings s = p.hapticSettings();
        // The values follow the member order of HapticSettings, and mixed true and false values
        // help to show up swapped fields.
        EXPECT_EQ(s, (HapticSettings{true, true, false, every, false, false, false, true})) << every;
    }
    // The defaults are written down in both types and must be kept in step.
    EXPECT_EQ(Prefs{}.hapticSettings(), HapticSettings{});
}

// Points HOME and the videos folder at fixed places and restores them afterwards.
class RecordingFolder : public testing::Test {
protected:
    void SetUp() override {
        // Both values are copied into strings before the first setenv, since that call may
        // invalidate pointers returned by getenv. A variable that is not set leaves no entry.
        for (const char* name : {"HOME", "XDG_VIDEOS_DIR"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        setenv("HOME", "/home/ada", 1);
        setenv("XDG_VIDEOS_DIR", "/media/films", 1);
    }
    void TearDown() override {
        // Unsetting comes first so that a variable that did not exist before the test is gone
        // again afterwards; the loop then restores those that were saved.
        unsetenv("HOME");
        unsetenv("XDG_VIDEOS_DIR");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(RecordingFolder, ExpandsHomeOrFallsBackToTheVideosFolder) {
    struct Case {
        const char* folder;
        const char* expected;
    };
    // Only an empty folder leads to the videos folder, with "tocka" added. A folder chosen by the
    // user is taken as it is, apart from the leading "~".
    const Case cases[] = {
        {"", "/media/films/tocka"},
        {"~", "/home/ada"},
        {"~/Clips/Screen", "/home/ada/Clips/Screen"},
        {"/srv/recordings", "/srv/recordings"},
        {" ", " "}, // only emptiness is tested
    };
    for (const Case& c : cases) {
        Prefs p;
        p.recordingFolder = c.folder;
        EXPECT_EQ(p.recordingFolderURL(), std::filesystem::path(c.expected)) << '"' << c.folder << '"';
    }
}

// A user-defaults file in a scratch folder, with log lines captured.
class PrefsFromDefaults : public testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not share a file.
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("prefs-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, since the tests depend on starting
        // with nothing stored.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        store_ = std::make_unique<DefaultsStore>(dir_ / "defaults.json", 60.0);
        setLogSinkForTesting([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be removed before the fixture is
        // destroyed.
        setLogSinkForTesting({});
        // The store is closed while its folder still exists.
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<DefaultsStore> store_;
    std::vector<std::string> lines_;
};

TEST_F(PrefsFromDefaults, NothingStoredGivesDefaultsAndWritesNothing) {
    EXPECT_EQ(Prefs::load(*store_), Prefs{});
    // Loading must not save the defaults as a side effect.
    EXPECT_FALSE(store_->contains(Prefs::kDefaultsKey));
    EXPECT_FALSE(store_->contains(Prefs::kUnreadableKey));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(PrefsFromDefaults, StoredRecordLoads) {
    store_->setData(Prefs::kDefaultsKey, *everythingChanged().encode());
    EXPECT_EQ(Prefs::load(*store_), everythingChanged());
    EXPECT_FALSE(store_->contains(Prefs::kUnreadableKey));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(PrefsFromDefaults, UnreadableRecordIsKeptAndReportedOnce) {
    // Valid JSON with one wrong type. The sound and the switch are readable, yet they must not
    // reach the loaded record.
    const std::string bad = R"({"enabled":false,"soundID":"snap/pop","pressVolume":"loud"})";
    store_->setData(Prefs::kDefaultsKey, bad);

    EXPECT_EQ(Prefs::load(*store_), Prefs{});
    // The copy is the stored text byte for byte, not a re-encoded form of it.
    EXPECT_EQ(store_->getData(Prefs::kUnreadableKey), bad);
    EXPECT_EQ(store_->getData(Prefs::kDefaultsKey), bad); // replaced only by the next save
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_THAT(lines_[0], testing::StartsWith("tocka: "));
    EXPECT_THAT(lines_[0], testing::HasSubstr("\"pressVolume\""));
    EXPECT_THAT(lines_[0], testing::HasSubstr("prefs.v1.unreadable"));

    // The kept copy survives the save that replaces the record with the defaults.
    store_->setData(Prefs::kDefaultsKey, *Prefs{}.encode());
    // The flush has to come before the new store is made: the right side of the assignment reads
    // the file while the old store still exists, so unwritten changes would be missing from it.
    ASSERT_TRUE(store_->flush());
    store_ = std::make_unique<DefaultsStore>(dir_ / "defaults.json", 60.0);
    // Compared as parsed JSON, so only the content has to survive the trip through the file.
    EXPECT_EQ(json::parse(*store_->getData(Prefs::kUnreadableKey)), json::parse(bad));
}

TEST_F(PrefsFromDefaults, AValueThatIsNoDataIsIgnoredSilently) {
    // The text would decode well, but it is stored as a string instead of data. Getting the
    // defaults, with enabled still true, shows that it was not decoded.
    store_->setString(Prefs::kDefaultsKey, R"({"enabled":false})");
    EXPECT_EQ(Prefs::load(*store_), Prefs{});
    EXPECT_FALSE(store_->contains(Prefs::kUnreadableKey));
    EXPECT_TRUE(lines_.empty());
}

} // namespace
} // namespace tocka
