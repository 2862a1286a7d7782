/*
 * Tests the choice of whether sound and ripple are put out, made from the main switch, the rules
 * for the front app and the state of a call. It also covers how a rule is stored as JSON, and the
 * fixed lists of recorders and call apps. The tests share no state, and callInProgress is tested
 * on its own: decide gets its call flag straight from the tables.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/click/quiet_rules.h"

namespace tocka {
namespace {

using nlohmann::json;

// --- OutputDecision::decide ------------------------------------------------------------------

enum class Flags { noRule, none, mute, hide, both };

// One row of the table. In want, the first flag stands for the sound and the second for the
// ripple. The rule value noRule leaves the app out of the list, while none adds a rule with both
// flags off; the two must give the same decision.
struct DecisionCase {
    bool enabled;
    Flags rule;
    bool quietOnCalls;
    bool inCall;
    OutputDecision want;
};

TEST(OutputDecision, FollowsTheRuleAndCallTable) {
    // Switched off, both outputs are off whatever else holds. Otherwise a call can only take the
    // sound away, and the flags of the rule come on top: in the last row, hide removes the ripple
    // and the call removes the sound, which gives {false, false}.
    const DecisionCase cases[] = {
        {false, Flags::noRule, false, false, {false, false}},
        {false, Flags::none, true, true, {false, false}},
        {false, Flags::both, true, true, {false, false}},
        {true, Flags::noRule, false, false, {true, true}},
        {true, Flags::none, false, false, {true, true}},
        {true, Flags::noRule, true, true, {false, true}},
        {true, Flags::none, true, true, {false, true}},
        // Call-quiet needs both the preference and a call.
        {true, Flags::noRule, true, false, {true, true}},
        {true, Flags::noRule, false, true, {true, true}},
        {true, Flags::mute, false, false, {false, true}},
        {true, Flags::mute, true, true, {false, true}},
        {true, Flags::both, false, false, {false, false}},
        {true, Flags::both, true, true, {false, false}},
        {true, Flags::hide, false, false, {true, false}},
        {true, Flags::hide, true, true, {false, false}},
    };
    for (const DecisionCase& c : cases) {
        // The list starts with a rule for another app that has both flags set, so a decision that
        // didn't compare identities would come out as {false, false}.
        std::vector<QuietRule> rules{{"org.other.App", "Other", true, true}};
        if (c.rule != Flags::noRule)
            rules.push_back({"org.example.App", "Example", c.rule == Flags::mute || c.rule == Flags::both,
                             c.rule == Flags::hide || c.rule == Flags::both});
        SCOPED_TRACE(::testing::Message() << "enabled " << c.enabled << " rule " << static_cast<int>(c.rule)
                                          << " quietOnCalls " << c.quietOnCalls << " inCall " << c.inCall);
        EXPECT_EQ(OutputDecision::decide(c.enabled, "org.example.App", rules, c.quietOnCalls, c.inCall), c.want);
    }
}

TEST(OutputDecision, FirstRuleForTheAppWinsEvenWithoutFlags) {
    const std::vector<QuietRule> rules{
        {"org.example.App", "Example", false, false},
        {"org.example.App", "Example", true, true},
    };
    // Going on to the second rule would give {false, false}, so the search has to end at the first
    // match even though it changes nothing.
    EXPECT_EQ(OutputDecision::decide(true, "org.example.App", rules, false, false), (OutputDecision{true, true}));
}

TEST(OutputDecision, RulesAreNotConsultedWithoutAFrontApp) {
    // A rule with an empty identity must not stand in for "no front app".
    const std::vector<QuietRule> rules{{"", "", true, true}};
    EXPECT_EQ(OutputDecision::decide(true, std::nullopt, rules, false, false), (OutputDecision{true, true}));
    // The call preference doesn't depend on the front app, so it still takes the sound away.
    EXPECT_EQ(OutputDecision::decide(true, std::nullopt, rules, true, true), (OutputDecision{false, true}));
    // An empty string is an identity like any other and matches the empty rule; only nullopt means
    // that there is no front app.
    EXPECT_EQ(OutputDecision::decide(true, "", rules, false, false), (OutputDecision{false, false}));
}

TEST(OutputDecision, BundleIdsMatchExactly) {
    const std::vector<QuietRule> rules{{"us.zoom.Zoom", "Zoom", true, true}};
    // Neither different letter case nor a longer identity that begins with the one in the rule
    // counts as a match.
    EXPECT_EQ(OutputDecision::decide(true, "us.zoom.zoom", rules, false, false), (OutputDecision{true, true}));
    EXPECT_EQ(OutputDecision::decide(true, "us.zoom.Zoom.extra", rules, false, false), (OutputDecision{true, true}));
    EXPECT_EQ(OutputDecision::decide(true, "us.zoom.Zoom", rules, false, false), (OutputDecision{false, false}));
}

TEST(OutputDecision, CallInProgressIgnoresOurOwnMicrophoneUnlessACallAppRuns) {
    struct Case { bool micInUse, ownMic, callApp, want; };
    // The microphone must be in use at all, and then either the use isn't our own or a call app is
    // running. The third row shows that the other two flags can't make a call by themselves.
    const Case cases[] = {
        {false, false, false, false},
        {false, false, true, false},
        {false, true, true, false},
        {true, false, false, true}, // another app uses the microphone: a call, even without a call app
        {true, false, true, true},
        {true, true, false, false}, // only our own recording uses it
        {true, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputDecision::callInProgress(c.micInUse, c.ownMic, c.callApp), c.want)
            << c.micInUse << c.ownMic << c.callApp;
    }
}

// --- QuietRule coding ------------------------------------------------------------------------

TEST(QuietRule, CodesExactlyItsFourKeys) {
    const QuietRule rule{"com.slack.Slack", "Slack \"work\"", true, false};
    const json encoded = rule.toJson();
    // Comparing parsed values ignores the order of the keys, but an additional key would still
    // fail. The quotes in the name check the escaping as well.
    EXPECT_EQ(encoded, json::parse(R"({"bundleID":"com.slack.Slack","name":"Slack \"work\"",
                                       "muteSound":true,"hideRipple":false})"));
    EXPECT_EQ(QuietRule::fromJson(encoded), rule);
    EXPECT_EQ(json(rule).get<QuietRule>(), rule);
}

TEST(QuietRule, RejectsMissingKeysAndWrongTypes) {
    const json valid = json::parse(R"({"bundleID":"a","name":"A","muteSound":false,"hideRipple":true})");
    // Makes sure that the base record is accepted, so that each rejection below is due to the one
    // key that was changed.
    ASSERT_TRUE(QuietRule::fromJson(valid));
    for (const char* key : {"bundleID", "name", "muteSound", "hideRipple"}) {
        json missing = valid;
        missing.erase(key);
        EXPECT_FALSE(QuietRule::fromJson(missing)) << "without " << key;
        json wrongType = valid;
        // The number 1 is wrong for the text keys and the switches alike, so it also shows that 1
        // isn't read as true.
        wrongType[key] = 1;
        EXPECT_FALSE(QuietRule::fromJson(wrongType)) << "number for " << key;
    }
    EXPECT_FALSE(QuietRule::fromJson(json::array()));
    EXPECT_FALSE(QuietRule::fromJson(json()));
    // fromJson reports a failure by an empty result, but get has to return a rule, so it throws
    // instead.
    EXPECT_THROW(json::parse(R"({"bundleID":"a"})").get<QuietRule>(), json::exception);
}

// --- KnownApps -------------------------------------------------------------------------------

TEST(KnownApps, HoldsTheMacAndLinuxIdentitiesExactly) {
    for (const char* id : {"com.obsproject.obs-studio", "com.tella.desktop", "com.obsproject.Studio", "obs",
                           "io.github.seadve.Kooha"})
        EXPECT_TRUE(KnownApps::isRecorder(id)) << id;
    for (const char* id : {"us.zoom.xos", "com.google.Chrome.app.kjgfgldnnfoeklkmfkjfagphfepbbdan", "us.zoom.Zoom",
                           "com.github.IsmaelMartinez.teams_for_linux", "org.signal.Signal", "im.riot.Riot"})
        EXPECT_TRUE(KnownApps::isCallApp(id)) << id;
    // Differs from an accepted identity only in the case of one letter.
    EXPECT_FALSE(KnownApps::isRecorder("com.obsproject.studio"));
    EXPECT_FALSE(KnownApps::isCallApp("US.ZOOM.ZOOM"));
    EXPECT_FALSE(KnownApps::isCallApp(""));
    // The lists must not overlap, or a running recorder could be taken for a call app.
    for (const std::string& id : KnownApps::recorders()) EXPECT_FALSE(KnownApps::isCallApp(id)) << id;
}

} // namespace
} // namespace tocka
