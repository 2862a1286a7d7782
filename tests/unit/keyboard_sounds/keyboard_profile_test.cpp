/*
 * Checks the table of built-in keyboard profiles, the lookup by id and the arithmetic that derives
 * the other voices from a profile's key voice. A profile stores its four voices, and both the
 * table and the voice lookup hand out references to stored objects, which the tests confirm by
 * comparing addresses. Products are compared exactly, since a change in the last bit of a duration
 * can already change the length of a rendered sound.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/keyboard_sounds/keyboard_profile.h"

namespace tocka {
namespace {

TEST(KeyboardProfiles, SixBuiltInProfilesInPaneOrder) {
    struct Row {
        const char* id;
        const char* name;
        const char* blurb;
    };
    const Row rows[] = {
        {"soft-tactile", "Soft Tactile", "A quiet, rounded bump. Easy to type on all day."},
        {"clicky-blue", "Clicky Blue", "A sharp click jacket on every press. Loud and proud."},
        {"thock", "Deep Thock", "Lubed linears in a heavy case. A low, satisfying thock."},
        {"typewriter", "Typewriter", "A typebar striking the platen, with a little ring."},
        {"laptop", "Laptop", "Short, shallow scissor keys. Barely there."},
        {"bubble", "Bubble", "Rubber domes that pop like tiny bubbles."},
    };
    const auto& all = KeyboardProfiles::all();
    // The loop below indexes both lists together, so their sizes must match first.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(all[i].id, rows[i].id);
        EXPECT_EQ(all[i].name, rows[i].name);
        EXPECT_EQ(all[i].blurb, rows[i].blurb);
        // Every profile is its key voice plus the derived voices.
        EXPECT_EQ(all[i], KeyboardProfile::fromKeyVoice(rows[i].id, rows[i].name, rows[i].blurb, all[i].key));
    }
    EXPECT_EQ(KeyboardProfiles::defaultID, "soft-tactile");
    EXPECT_EQ(&KeyboardProfiles::all(), &all); // built once
}

// Ids are matched exactly: another case, a trailing space or an empty id leads to the default
// profile and not to an error.
TEST(KeyboardProfiles, LookupByExactIdFallsBackToSoftTactile) {
    struct Case {
        std::string id;
        const char* expected;
    };
    const Case cases[] = {
        {"thock", "Deep Thock"},   {"bubble", "Bubble"},           {"clicky-blue", "Clicky Blue"},
        {"Thock", "Soft Tactile"}, {"", "Soft Tactile"},            {"thock ", "Soft Tactile"},
        {"unknown", "Soft Tactile"}, {"soft-tactile", "Soft Tactile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(KeyboardProfiles::profile(c.id).name, c.expected);
    }
    // Comparing addresses shows that the fallback is the first table entry itself and not a copy
    // with the same name.
    EXPECT_EQ(&KeyboardProfiles::profile("nope"), &KeyboardProfiles::all().front());
}

TEST(KeyboardProfile, VoicesForKindsAreDerivedFromTheKeyVoice) {
    const auto& soft = KeyboardProfiles::profile("soft-tactile");
    EXPECT_EQ(&soft.voice(KeySoundKind::key), &soft.key);
    EXPECT_EQ(&soft.voice(KeySoundKind::space), &soft.space);
    EXPECT_EQ(&soft.voice(KeySoundKind::enter), &soft.enter);
    EXPECT_EQ(&soft.voice(KeySoundKind::delete_), &soft.delete_);

    // Each product is one double multiplication of the key voice's value.
    EXPECT_EQ(soft.enter.duration, 0.11249999999999999);
    EXPECT_EQ(soft.space.duration, 0.09 * 1.5);
    EXPECT_EQ(soft.delete_.duration, 0.09 * 0.85);
    // One pitch factor per kind scales the click, the modes and the brightness alike: 0.72 for
    // space, 0.84 for enter and 1.1 for delete.
    EXPECT_EQ(soft.space.clickFreq, 2600 * 0.72);
    EXPECT_EQ(soft.enter.modes[1].freq, 1450 * 0.84);
    EXPECT_EQ(soft.delete_.brightness, 6500 * 1.1);
    EXPECT_EQ(soft.space.bottomGain, 0.45 * 1.3);
    EXPECT_EQ(soft.enter.bottomGain, 0.45 * 1.2);
    EXPECT_EQ(soft.delete_.bottomGain, 0.45);
    EXPECT_EQ(soft.space.level, 0.8 * 1.05);
    EXPECT_EQ(soft.enter.level, 0.8 * 1.1);
    EXPECT_EQ(soft.delete_.level, 0.8 * 0.95);
    // What is not scaled stays.
    EXPECT_EQ(soft.space.clickQ, 1.1);
    EXPECT_EQ(soft.space.clickGain, 0.7);
    EXPECT_EQ(soft.space.toneGain, 0.35);
    EXPECT_EQ(soft.space.bodyMix, 0.55);
    EXPECT_EQ(soft.space.modes[0].q, 7);
    EXPECT_EQ(soft.space.modes[0].gain, 0.6);
}

// The arguments are the factors for pitch, time, level and bottom-out gain, in that order. Pitch
// scales every frequency, time scales the duration, the decays and the bottom-out delay, and the Q
// values and remaining gains stay as they are.
TEST(KeyVoice, ScaledCapsTheLevelAndKeepsTheRest) {
    const KeyVoice v{.duration = 0.1, .clickFreq = 1000, .clickQ = 2, .clickDecay = 0.004, .clickGain = 0.5,
                     .toneFreq = 400, .toneEnd = 300, .toneDecay = 0.02, .toneGain = 0.3,
                     .modes = {{500, 6, 0.7}, {900, 8, 0.2}},
                     .bodyMix = 0.4, .bottomDelay = 0.01, .bottomGain = 0.5, .brightness = 8000, .level = 0.9};
    const KeyVoice s = v.scaled(2, 0.5, 1.5, 3);
    KeyVoice expected = v;
    expected.duration = 0.05;
    expected.clickDecay = 0.002;
    expected.toneDecay = 0.01;
    expected.bottomDelay = 0.005;
    expected.clickFreq = 2000;
    expected.toneFreq = 800;
    expected.toneEnd = 600;
    // Only the first number of a mode, its frequency, follows the pitch.
    expected.modes = {{1000, 6, 0.7}, {1800, 8, 0.2}};
    expected.brightness = 16000;
    // 0.5 × 3 is kept at 1.5, as the cap at 1 applies to the level alone.
    expected.bottomGain = 1.5;
    expected.level = 1; // 1.35 capped
    EXPECT_EQ(s, expected);

    EXPECT_EQ(v.scaled(1, 1, 0.5, 1).level, 0.45);
    // Factors of 1 must give back an equal voice, so scaling adds no offset or rounding of its
    // own.
    EXPECT_EQ(v.scaled(1, 1, 1, 1), v);
    // Voices differ when one mode differs.
    KeyVoice other = v;
    // Equality has to look inside the list of modes, because the two voices agree in everything
    // else.
    other.modes[1].gain = 0.25;
    EXPECT_NE(other, v);
}

} // namespace
} // namespace tocka
