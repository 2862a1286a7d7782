/*
 * Checks a history that holds one battery reading per calendar day, from recording through
 * trimming to its JSON form. The fixture builds dates in a fixed time zone and small readings,
 * which go through record; days() then reduces the samples to their day keys for comparison. Other
 * tests fill samples directly, so that change, daysSpanned, toJson and decode can be tried on
 * states that record would not produce.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/health/capacity_history.h"

namespace tocka {
namespace {

class CapacityHistoryTest : public ::testing::Test {
protected:
    // The zone is fixed so that the day a moment falls on does not depend on the machine that runs
    // the tests.
    CalendarHelper calendar{"Europe/Berlin"};
    // The result is dereferenced unchecked, so the arguments must name a moment that exists in
    // Berlin. Day comes before month: on(2, 3, 23) is 2 March, 23:00.
    Date on(int day, int month = 3, int hour = 12) const { return *calendar.date(2025, month, day, hour, 0); }
    static BatteryHealth health(std::int64_t percent, std::optional<std::int64_t> cycles = std::nullopt) {
        BatteryHealth h;
        h.maximumCapacityPercent = percent;
        h.cycleCount = cycles;
        return h;
    }
    static std::vector<std::string> days(const CapacityHistory& h) {
        std::vector<std::string> out;
        for (const auto& s : h.samples) out.push_back(s.day);
        return out;
    }
};

TEST_F(CapacityHistoryTest, OneSamplePerDayInDayOrderWithinTheLimit) {
    CapacityHistory h;
    EXPECT_TRUE(h.record(health(97, 10), on(2), calendar));
    EXPECT_FALSE(h.record(health(90), on(2, 3, 23), calendar)); // the day's first stays
    EXPECT_EQ(h.samples[0], (CapacityHistory::Sample{"2025-03-02", 97, 10}));
    EXPECT_TRUE(h.record(health(98), on(1), calendar)); // an earlier day goes in order
    EXPECT_EQ(days(h), (std::vector<std::string>{"2025-03-01", "2025-03-02"}));

    // Berlin's 00:30 on the 4th is still the 3rd in UTC: the calendar's day counts.
    EXPECT_TRUE(h.record(health(96), *calendar.date(2025, 3, 4, 0, 30), calendar));
    EXPECT_EQ(h.samples.back().day, "2025-03-04");

    CapacityHistory limited;
    limited.limit = 3;
    for (int d = 1; d <= 4; ++d) limited.record(health(90 + d), on(d), calendar);
    // Four days under a limit of 3 cost the oldest, 1 March, and not the newcomer.
    EXPECT_EQ(days(limited), (std::vector<std::string>{"2025-03-02", "2025-03-03", "2025-03-04"}));
}

TEST_F(CapacityHistoryTest, ChangeAndDaysSpanned) {
    struct Case {
        std::vector<CapacityHistory::Sample> samples;
        std::optional<std::int64_t> change;
        std::optional<std::int64_t> days;
    };
    // Change is the last capacity minus the first (94 - 97 = -3). The span counts both end days: 1
    // March and 1 April are 31 days apart, which gives 32. A single sample gives neither, and a
    // day that cannot be read as a date costs the span but not the change.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{{"2025-03-01", 97, {}}}, std::nullopt, std::nullopt},
        {{{"2025-03-01", 97, {}}, {"2025-03-02", 96, {}}}, -1, 2},
        {{{"2025-03-01", 97, {}}, {"2025-03-15", 96, {}}, {"2025-04-01", 94, {}}}, -3, 32}, // not 3 samples
        {{{"2024-02-28", 95, {}}, {"2024-03-01", 96, {}}}, 1, 3},                            // a leap day between
        {{{"2024-12-31", 95, {}}, {"2025-01-01", 95, {}}}, 0, 2},
        {{{"someday", 95, {}}, {"2025-01-01", 95, {}}}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        CapacityHistory h{c.samples, CapacityHistory::kDefaultLimit};
        EXPECT_EQ(h.change(), c.change) << h.toJson().dump();
        EXPECT_EQ(h.daysSpanned(), c.days) << h.toJson().dump();
    }
}

TEST_F(CapacityHistoryTest, FileFormatIsStrict) {
    CapacityHistory h{{{"2025-03-01", 97, 12}, {"2025-03-02", 96, std::nullopt}}, 1825};
    const std::string text = h.toJson().dump();
    // Keys come out in alphabetical order, and an absent cycle count leaves its key out instead of
    // writing null.
    EXPECT_EQ(text, R"({"limit":1825,"samples":[{"cycleCount":12,"day":"2025-03-01","maximumCapacityPercent":97},)"
                    R"({"day":"2025-03-02","maximumCapacityPercent":96}]})");
    EXPECT_EQ(CapacityHistory::decode(text), h);

    struct Case {
        const char* text;
        bool loads;
    };
    // An unknown key is ignored, but both top-level keys are required with their exact types. One
    // bad sample refuses the whole text, and a null cycleCount counts as bad although a missing
    // one is fine.
    const Case cases[] = {
        {R"({"samples":[],"limit":10,"extra":1})", true},
        {R"({"samples":[]})", false},
        {R"({"limit":10})", false},
        {R"({"samples":{},"limit":10})", false},
        {R"({"samples":[],"limit":"10"})", false},
        {R"({"samples":[],"limit":1.5})", false},
        {R"({"samples":[{"day":"2025-03-01"}],"limit":10})", false},
        {R"({"samples":[{"day":5,"maximumCapacityPercent":90}],"limit":10})", false},
        {R"({"samples":[{"day":"x","maximumCapacityPercent":90,"cycleCount":null}],"limit":10})", false},
        {R"({"samples":[7],"limit":10})", false},
        {"[]", false},
        {"", false},
        {"{\"samples\":[", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CapacityHistory::decode(c.text).has_value(), c.loads) << c.text;

    // A limit below 1 would trim past empty: the default instead.
    EXPECT_EQ(CapacityHistory::decode(R"({"samples":[],"limit":0})")->limit, 1825);
    EXPECT_EQ(CapacityHistory::decode(R"({"samples":[],"limit":-7})")->limit, 1825);
    // Files over 1 MiB are not read.
    std::string big = R"({"limit":10,"samples":[)";
    while (big.size() <= CapacityHistory::kMaxFileBytes) big += R"({"day":"2025-03-01","maximumCapacityPercent":90},)";
    // The loop leaves a trailing comma, so one more sample closes the array. The text is then
    // well-formed JSON, and broken syntax cannot be the reason for the refusal.
    big += R"({"day":"2025-03-01","maximumCapacityPercent":90}]})";
    EXPECT_EQ(CapacityHistory::decode(big), std::nullopt);
}

TEST_F(CapacityHistoryTest, AStoredLimitTrimsOnTheNextRecord) {
    CapacityHistory h;
    h.limit = 10;
    // Pushing into samples directly bypasses the limit. The zero padding keeps the day keys in the
    // same form that record writes.
    for (int d = 1; d <= 20; ++d) h.samples.push_back({"2025-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d), 90, {}});
    auto loaded = CapacityHistory::decode(h.toJson().dump());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->samples.size(), 20u);
    // Decoding kept all 20 samples despite the stored limit of 10. The new day makes 21, and
    // trimming then removes the 11 oldest.
    loaded->record(health(89), on(1), calendar);
    EXPECT_EQ(loaded->samples.size(), 10u);
    EXPECT_EQ(loaded->samples.back().day, "2025-03-01");
}

} // namespace
} // namespace tocka
