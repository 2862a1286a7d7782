/*
 * Tests the record of a click rhythm, which says how many presses of one button within a window
 * set off an action, and the detector that finds such rhythms in a series of presses. The record's
 * constructor raises values that are too low, while decoding keeps them as stored and leaves the
 * floor to the detector. The detector takes one press at a time, keeps the recent times of a
 * single button and returns the matching shortcut or null. This history lasts from call to call,
 * so the tests pass rising times and make a new detector for each independent series.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/click/rhythm_shortcuts.h"

namespace tocka {
namespace {

using nlohmann::json;

constexpr const char* kId1 = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
constexpr const char* kId2 = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
constexpr const char* kId3 = "123E4567-E89B-12D3-A456-426614174000";

// Builds through the constructor, so a count or window below the floor is raised here; a test that
// needs such low values has to go through JSON. The action is the same throughout, because these
// tests tell shortcuts apart by id.
RhythmShortcut shortcut(const char* id, MouseButton button, std::int64_t count, std::int64_t windowMs,
                        bool enabled = true) {
    return RhythmShortcut(id, button, count, windowMs, ShortcutAction::toggleTocka, enabled);
}

// --- Buttons, actions, the record ------------------------------------------------------------

TEST(RhythmShortcut, EnumsHaveTheirRawValuesAndTitlesInOrder) {
    // The rows have to follow the order of kMouseButtonAllCases. The loop is bounded by that list
    // and not by this array, so a new button needs a row here too, or the index would run past the
    // end. The same goes for the actions below.
    const std::pair<std::string_view, std::string_view> buttons[] = {
        {"left", "Left click"}, {"right", "Right click"}, {"other", "Middle click"}};
    for (std::size_t i = 0; i < kMouseButtonAllCases.size(); ++i) {
        EXPECT_EQ(toRaw(kMouseButtonAllCases[i]), buttons[i].first);
        EXPECT_EQ(title(kMouseButtonAllCases[i]), buttons[i].second);
        EXPECT_EQ(fromRaw<MouseButton>(buttons[i].first), kMouseButtonAllCases[i]);
    }
    const std::pair<std::string_view, std::string_view> actions[] = {
        {"toggleTocka", "Turn tocka on or off"},
        {"nextSound", "Switch to the next sound"},
        {"toggleRecording", "Start or stop recording"}};
    for (std::size_t i = 0; i < kShortcutActionAllCases.size(); ++i) {
        EXPECT_EQ(toRaw(kShortcutActionAllCases[i]), actions[i].first);
        EXPECT_EQ(title(kShortcutActionAllCases[i]), actions[i].second);
        EXPECT_EQ(fromRaw<ShortcutAction>(actions[i].first), kShortcutActionAllCases[i]);
    }
    EXPECT_FALSE(fromRaw<MouseButton>("Left"));
    // The word appears only in the title; the raw value of this button is "other".
    EXPECT_FALSE(fromRaw<MouseButton>("middle"));
}

TEST(RhythmShortcut, ConstructionRaisesCountAndWindowToTheirFloor) {
    const RhythmShortcut low = shortcut(kId1, MouseButton::left, 1, 100);
    EXPECT_EQ(low.count, 2);
    EXPECT_EQ(low.windowMs, 150);
    // The smallest 64-bit number is simply raised to the floor like any other low value.
    const RhythmShortcut negative = shortcut(kId1, MouseButton::left, -7, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(negative.count, 2);
    EXPECT_EQ(negative.windowMs, 150);
    const RhythmShortcut kept = shortcut(kId1, MouseButton::left, 5, 900);
    EXPECT_EQ(kept.count, 5);
    EXPECT_EQ(kept.windowMs, 900);
}

TEST(RhythmShortcut, SummaryAndAccidentWarning) {
    EXPECT_EQ(shortcut(kId1, MouseButton::right, 3, 600).summary(), "Right click \u00D73 within 600 ms");
    EXPECT_EQ(shortcut(kId1, MouseButton::other, 2, 150).summary(), "Middle click \u00D72 within 150 ms");
    struct Case { MouseButton button; std::int64_t count; bool want; };
    // The warning depends on button and count together: the left button warns up to three presses,
    // and the other buttons don't warn even at two or three.
    const Case cases[] = {{MouseButton::left, 2, true}, {MouseButton::left, 3, true}, {MouseButton::left, 4, false},
                          {MouseButton::right, 2, false}, {MouseButton::other, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(shortcut(kId1, c.button, c.count, 400).mayFireByAccident(), c.want) << toRaw(c.button) << c.count;
}

TEST(RhythmShortcut, SuggestedWindowRoundsUpToFiftyWithinLimits) {
    using S = RhythmShortcut::Suggestion;
    struct Case { std::vector<double> times; std::optional<S> want; };
    // The time from first to last press is multiplied by the factor 1.35, rounded up to a multiple
    // of 50 ms and kept between 250 and 3000. The number of presses becomes the count. Fewer than
    // two presses have no duration, so there is no suggestion. In the last row, 1.0 s gives
    // exactly 1350, which a rounding error must not push to 1400.
    const Case cases[] = {
        {{}, std::nullopt},
        {{5.0}, std::nullopt},
        {{0.0, 0.1}, S{2, 250}},          // 135 ms -> 150 -> raised to 250
        {{0.0, 0.2, 0.4}, S{3, 550}},     // 540 ms -> 550
        {{0.0, 1.25, 2.5}, S{3, 3000}},   // 3375 ms -> 3400 -> lowered to 3000
        {{10.0, 10.25, 10.5, 10.75, 11.0}, S{5, 1350}}, // exactly 1350: not rounded further
    };
    for (const Case& c : cases) EXPECT_EQ(RhythmShortcut::suggestedWindow(c.times, 1.35), c.want);
}

TEST(RhythmShortcut, CodesItsSixFieldsByName) {
    const RhythmShortcut original(kId1, MouseButton::right, 3, 600, ShortcutAction::nextSound, false);
    const json encoded = original.toJson();
    // Comparing the whole object shows that no further field is written and that button and action
    // are stored by their raw values.
    EXPECT_EQ(encoded, json::parse(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","button":"right","count":3,
                                       "windowMs":600,"action":"nextSound","enabled":false})"));
    EXPECT_EQ(RhythmShortcut::fromJson(encoded), original);
    EXPECT_EQ(json(original).get<RhythmShortcut>(), original);

    // A lower-case UUID reads as the same identity.
    json lower = encoded;
    lower["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    EXPECT_EQ(RhythmShortcut::fromJson(lower), original);
}

TEST(RhythmShortcut, DecodingKeepsValuesBelowTheFloor) {
    // Starts from JSON text because the constructor would have raised 1 and 20 to 2 and 150.
    const json stored = json::parse(
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","button":"left","count":1,"windowMs":20,
            "action":"toggleRecording","enabled":true})");
    const auto decoded = RhythmShortcut::fromJson(stored);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->count, 1);
    EXPECT_EQ(decoded->windowMs, 20);
}

TEST(RhythmShortcut, RejectsIncompleteOrInvalidRecords) {
    const json valid = RhythmShortcut(kId2, MouseButton::left, 2, 400, ShortcutAction::toggleTocka, true).toJson();
    // The unchanged record must be accepted first; otherwise the rejections below would prove
    // nothing about the single field they change.
    ASSERT_TRUE(RhythmShortcut::fromJson(valid));
    for (const char* key : {"id", "button", "count", "windowMs", "action", "enabled"}) {
        json missing = valid;
        missing.erase(key);
        EXPECT_FALSE(RhythmShortcut::fromJson(missing)) << "without " << key;
    }
    // The UUIDs fail for their form: one has no hyphens, and one begins with G, which is no
    // hexadecimal digit. Numbers must be whole and fit a signed 64-bit value, which the unsigned
    // maximum doesn't. Booleans and numbers don't stand in for each other, so true is no window
    // and 1 is no switch.
    const std::pair<const char*, json> bad[] = {
        {"id", "not-a-uuid"},
        {"id", "E621E1F8C36C495A93FC0C247A3E6E5F"},
        {"id", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"id", 7},
        {"button", "middle"},
        {"button", "Left"},
        {"action", "toggleAll"},
        {"count", 2.5},
        {"count", "2"},
        {"count", std::numeric_limits<std::uint64_t>::max()},
        {"windowMs", true},
        {"enabled", 1},
    };
    for (const auto& [key, value] : bad) {
        // Each row starts again from the valid record, so the bad values don't add up.
        json changed = valid;
        changed[key] = value;
        EXPECT_FALSE(RhythmShortcut::fromJson(changed)) << key << " = " << value.dump();
    }
    EXPECT_THROW(json::parse(R"({"id":"x"})").get<RhythmShortcut>(), json::exception);
}

// --- RhythmDetector ----------------------------------------------------------------------------

// Presses of one button at the given times; returns the id of each match ("" for none).
std::vector<std::string> press(RhythmDetector& detector, MouseButton button, const std::vector<double>& times) {
    std::vector<std::string> matches;
    for (double t : times) {
        // The id is copied before the next press, so the helper doesn't rely on how long the
        // returned pointer stays valid.
        const RhythmShortcut* match = detector.registerClick(button, t);
        matches.push_back(match ? match->id : "");
    }
    return matches;
}

TEST(RhythmDetector, ShorterRhythmMatchesFirstAndEmptiesTheHistory) {
    // The second press comes 200 ms after the first and completes the rhythm of two, which empties
    // the history. The third press then stands alone, so the rhythm of three can't be reached
    // although all three lie within 600 ms.
    RhythmDetector both({shortcut(kId1, MouseButton::right, 2, 400), shortcut(kId2, MouseButton::right, 3, 600)});
    EXPECT_EQ(press(both, MouseButton::right, {1000.0, 1000.2, 1000.35}),
              (std::vector<std::string>{"", kId1, ""}));
    EXPECT_EQ(both.history().size(), 1u);

    // Without the shorter rhythm, the same presses span 350 ms and fit the window of 600.
    RhythmDetector three({shortcut(kId2, MouseButton::right, 3, 600)});
    EXPECT_EQ(press(three, MouseButton::right, {1000.0, 1000.2, 1000.35}), (std::vector<std::string>{"", "", kId2}));
    EXPECT_TRUE(three.history().empty());
}

TEST(RhythmDetector, LargerCountWinsThenListOrder) {
    // Both match the third press; the larger count is tried first.
    RhythmDetector detector({shortcut(kId1, MouseButton::left, 2, 150), shortcut(kId2, MouseButton::left, 3, 1000)});
    // The second press comes after 500 ms, too late for the window of 150. At the third, the last
    // two presses are 125 ms apart and all three span 625 ms, so both shortcuts fit, and the count
    // of 3 wins although it is listed second.
    EXPECT_EQ(press(detector, MouseButton::left, {1000.0, 1000.5, 1000.625}),
              (std::vector<std::string>{"", "", kId2}));

    // With equal counts the list order decides, but only among shortcuts whose window fits.
    // Presses 500 ms apart fit just the window of 800, so the second shortcut matches; presses 250
    // ms apart fit both, and the first one wins.
    const std::vector<RhythmShortcut> sameCount{shortcut(kId1, MouseButton::right, 2, 300),
                                                shortcut(kId2, MouseButton::right, 2, 800)};
    RhythmDetector slow(sameCount);
    EXPECT_EQ(press(slow, MouseButton::right, {1000.0, 1000.5}), (std::vector<std::string>{"", kId2}));
    RhythmDetector quick(sameCount);
    EXPECT_EQ(press(quick, MouseButton::right, {1000.0, 1000.25}), (std::vector<std::string>{"", kId1}));
}

TEST(RhythmDetector, WindowBoundaryIsInclusive) {
    // 1/128 s steps on a base of 1000 s are exact; 500 ms is exactly 0.5 s.
    RhythmDetector exact({shortcut(kId1, MouseButton::left, 3, 500)});
    EXPECT_EQ(press(exact, MouseButton::left, {1000.0, 1000.25, 1000.5}), (std::vector<std::string>{"", "", kId1}));

    RhythmDetector late({shortcut(kId1, MouseButton::left, 3, 500)});
    // The three presses span 507.8125 ms, one step of 1/128 s more than the window allows.
    EXPECT_EQ(press(late, MouseButton::left, {1000.0, 1000.25, 1000.5078125}), (std::vector<std::string>{"", "", ""}));
    // The first press fell out of the window; the other two stay for the next attempt.
    EXPECT_EQ(late.history().size(), 2u);
    // Together with the presses at 1000.25 and 1000.5 this makes three within 375 ms, so a failed
    // attempt doesn't force the user to start again.
    EXPECT_EQ(press(late, MouseButton::left, {1000.625}), (std::vector<std::string>{kId1}));
}

TEST(RhythmDetector, AnotherButtonOrAButtonWithoutShortcutsEmptiesTheHistory) {
    RhythmDetector detector({shortcut(kId1, MouseButton::right, 2, 400), shortcut(kId2, MouseButton::left, 4, 400)});
    press(detector, MouseButton::right, {1000.0});
    press(detector, MouseButton::left, {1000.0625});
    EXPECT_EQ(detector.historyButton(), MouseButton::left);
    // The first of these presses is only 125 ms after the right press at 1000.0, well within 400
    // ms. It doesn't match because the left press in between emptied the history.
    EXPECT_EQ(press(detector, MouseButton::right, {1000.125, 1000.1875}), (std::vector<std::string>{"", kId1}));

    // No shortcut uses this button, so its presses aren't kept, but it still becomes the current
    // button and pushes out the right presses.
    press(detector, MouseButton::other, {1000.25, 1000.3125});
    EXPECT_TRUE(detector.history().empty());
    EXPECT_EQ(detector.historyButton(), MouseButton::other);
}

TEST(RhythmDetector, DisabledShortcutsNeitherMatchNorWidenTheWindow) {
    RhythmDetector detector({shortcut(kId1, MouseButton::right, 2, 2000, false),
                             shortcut(kId2, MouseButton::right, 3, 300)});
    // The second press would complete the disabled rhythm of two, so an empty result shows that it
    // isn't tried.
    EXPECT_EQ(press(detector, MouseButton::right, {1000.0, 1000.125}), (std::vector<std::string>{"", ""}));
    // One second later only the new press is left: the disabled 2000 ms window does not count.
    press(detector, MouseButton::right, {1001.125});
    EXPECT_EQ(std::vector<double>(detector.history().begin(), detector.history().end()), std::vector<double>{1001.125});

    // A button whose shortcuts are all disabled is treated like one without shortcuts: nothing is
    // kept.
    RhythmDetector onlyDisabled({shortcut(kId1, MouseButton::right, 2, 2000, false)});
    press(onlyDisabled, MouseButton::right, {1000.0, 1000.125});
    EXPECT_TRUE(onlyDisabled.history().empty());
}

TEST(RhythmDetector, MatchReturnsTheStoredRecordAndResetForgetsEverything) {
    const RhythmShortcut stored(kId3, MouseButton::other, 2, 400, ShortcutAction::toggleRecording, true);
    RhythmDetector detector({stored});
    ASSERT_EQ(detector.registerClick(MouseButton::other, 1000.0), nullptr);
    const RhythmShortcut* match = detector.registerClick(MouseButton::other, 1000.125);
    ASSERT_NE(match, nullptr);
    // Compares the complete record and not just the id, because the caller takes the action from
    // it.
    EXPECT_EQ(*match, stored);
    EXPECT_EQ(detector.shortcuts(), std::vector<RhythmShortcut>{stored});

    // Puts a press into the history so that reset has something to forget. The press after it
    // follows 62.5 ms later and would otherwise complete the pair.
    detector.registerClick(MouseButton::other, 1000.25);
    detector.reset();
    EXPECT_TRUE(detector.history().empty());
    EXPECT_EQ(detector.historyButton(), std::nullopt);
    EXPECT_EQ(detector.registerClick(MouseButton::other, 1000.3125), nullptr);
}

// Stored records are decoded without the floor; the detector applies it.
TEST(RhythmDetector, DecodedRecordsBelowTheFloorNeitherCrashNorFireOnOnePress) {
    // The extreme values are included because arithmetic on them, such as a subtraction, could
    // overflow before the floor is applied.
    for (std::int64_t count : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-5}, std::int64_t{0},
                               std::int64_t{1}}) {
        for (std::int64_t windowMs : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-100}, std::int64_t{0},
                                      std::int64_t{100}}) {
            SCOPED_TRACE(::testing::Message() << "count " << count << " window " << windowMs);
            // Goes through JSON because the constructor would raise the low values before the
            // detector saw them.
            json stored = shortcut(kId1, MouseButton::left, 2, 400).toJson();
            stored["count"] = count;
            stored["windowMs"] = windowMs;
            const auto decoded = RhythmShortcut::fromJson(stored);
            ASSERT_TRUE(decoded);
            // The presses are 250, 125 and 125 ms apart. The first pair is too slow for 150 ms and
            // the second one matches; the match empties the history, so the last press stands
            // alone and gives nothing.
            RhythmDetector detector({*decoded});
            EXPECT_EQ(detector.shortcuts().front().count, count); // kept as given, for comparing lists
            // Treated as two presses within 150 ms.
            EXPECT_EQ(press(detector, MouseButton::left, {1000.0, 1000.25, 1000.375, 1000.5}),
                      (std::vector<std::string>{"", "", kId1, ""}));
        }
    }
}

TEST(RhythmDetector, RhythmsBeyondTheHistoryNeverFire) {
    std::vector<double> times;
    // The 100 presses span 99/128 s, about 773 ms, so all of them fit the window of 3000 ms and
    // only the capacity of the history can stop a match.
    for (int i = 0; i < 100; ++i) times.push_back(1000.0 + i / 128.0);

    RhythmDetector longest({shortcut(kId1, MouseButton::left, RhythmDetector::kHistoryCapacity, 3000)});
    std::vector<std::string> want(times.size(), "");
    // The match comes when the history is just full, and then empties it. Only one match is
    // expected, so the capacity has to lie between 51 and 100: with 50 or less, a second one would
    // fall within the 100 presses.
    want[RhythmDetector::kHistoryCapacity - 1] = kId1;
    EXPECT_EQ(press(longest, MouseButton::left, times), want);

    // The history never holds enough presses for either count, not even for the one that exceeds
    // the capacity by one.
    RhythmDetector tooLong({shortcut(kId1, MouseButton::left, RhythmDetector::kHistoryCapacity + 1, 3000),
                            shortcut(kId2, MouseButton::left, std::numeric_limits<std::int64_t>::max(), 3000)});
    EXPECT_EQ(press(tooLong, MouseButton::left, times), std::vector<std::string>(times.size(), ""));
    // A full history drops its oldest press for each new one, so the newest time is still at the
    // back.
    EXPECT_EQ(tooLong.history().size(), RhythmDetector::kHistoryCapacity);
    EXPECT_EQ(tooLong.history().back(), times.back());
}

} // namespace
} // namespace tocka
