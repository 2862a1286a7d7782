/*
 * Follows battery figures from their source to the values shown. PowerSupply::parseUevent reads
 * the kernel's text, BatteryRaw::propertiesFrom merges the supplies into one set of registry-style
 * properties, fromProperties reads those, and BatteryHealth::make works out percentages, condition
 * and charging state. The early tests start from hand-written properties and the last one from
 * uevent text. Figures that are missing or unusable become nullopt, and without a full charge and
 * a design capacity there is no health at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/health/battery_model.h"

namespace tocka {
namespace {

using nlohmann::json;

// Runs both steps, so nullopt can stem from properties that could not be read or from figures too
// few to judge.
std::optional<BatteryHealth> healthOf(const json& properties) {
    return BatteryHealth::make(BatteryRaw::fromProperties(properties));
}

TEST(BatteryModelTest, PercentAndCapacityStyles) {
    // Percent style: the full charge from the nominal capacity, the charge the registry's own.
    auto percent = healthOf({{"MaxCapacity", 100}, {"CurrentCapacity", 76}, {"AppleRawMaxCapacity", 4100},
                             {"AppleRawCurrentCapacity", 3200}, {"NominalChargeCapacity", 4200}, {"DesignCapacity", 4382}});
    // The maximum capacity is 4200 / 4382 = 95.8, rounded to 96; the raw maximum of 4100 would
    // have given 94.
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->fullChargeCapacity, 4200);
    EXPECT_EQ(percent->currentCharge, 3200);
    EXPECT_EQ(percent->chargePercent, 76);
    EXPECT_EQ(percent->maximumCapacityPercent, 96);
    EXPECT_EQ(percent->condition, BatteryCondition::normal);

    // A MaxCapacity other than 100 is taken as mAh: the charge is 2500 / 5000 = 50 percent, and
    // the capacity 5000 / 5200 = 96.2 rounds to 96.
    auto mah = healthOf({{"MaxCapacity", 5000}, {"CurrentCapacity", 2500}, {"DesignCapacity", 5200}});
    ASSERT_TRUE(mah);
    EXPECT_EQ(mah->fullChargeCapacity, 5000);
    EXPECT_EQ(mah->currentCharge, 2500);
    EXPECT_EQ(mah->chargePercent, 50);
    EXPECT_EQ(mah->maximumCapacityPercent, 96);

    // No raw current: no charge in mAh, the registry's percentage still.
    auto noRawCurrent = healthOf({{"MaxCapacity", 100}, {"CurrentCapacity", 40}, {"AppleRawMaxCapacity", 4000},
                                  {"DesignCapacity", 4000}});
    ASSERT_TRUE(noRawCurrent);
    EXPECT_EQ(noRawCurrent->currentCharge, std::nullopt);
    EXPECT_EQ(noRawCurrent->chargePercent, 40);

    // No raw maximum: the percentage comes from mAh.
    auto fromMah = healthOf({{"MaxCapacity", 100}, {"CurrentCapacity", 99}, {"NominalChargeCapacity", 4000},
                             {"AppleRawCurrentCapacity", 1000}, {"DesignCapacity", 4000}});
    // 1000 / 4000 gives 25, and the registry's 99 is passed over.
    ASSERT_TRUE(fromMah);
    EXPECT_EQ(fromMah->chargePercent, 25);
}

TEST(BatteryModelTest, NoHealthWithoutTheFigures) {
    // In the first two cases a MaxCapacity of 100 is a percentage and no usable figure in mAh
    // stands beside it; a capacity of 0 counts as missing. Others lack a design capacity or have
    // no battery installed.
    const json cases[] = {
        {{"MaxCapacity", 100}, {"DesignCapacity", 4000}},
        {{"MaxCapacity", 100}, {"DesignCapacity", 4000}, {"AppleRawMaxCapacity", 0}, {"NominalChargeCapacity", 0}},
        {{"BatteryInstalled", false}, {"MaxCapacity", 5000}, {"DesignCapacity", 5000}},
        {{"BatteryInstalled", "yes"}, {"MaxCapacity", 5000}, {"DesignCapacity", 5000}}, // present, unreadable
        {{"MaxCapacity", 5000}, {"DesignCapacity", 0}},
        {{"MaxCapacity", 5000}},
        json::object(),
        json::array(),
    };
    for (const json& c : cases) EXPECT_EQ(healthOf(c), std::nullopt) << c.dump();
    // An absent flag counts as installed, so the empty object above fails for want of figures and
    // not because of the flag.
    EXPECT_TRUE(BatteryRaw::fromProperties(json::object()).installed);
}

TEST(BatteryModelTest, ConditionTemperatureAndCharging) {
    struct Case {
        json extra;
        std::int64_t full;
        BatteryCondition condition;
    };
    // With a design capacity of 1000, 790 is 79 percent and falls below the limit of 80. Capacity
    // above the design is normal, and a failure status other than 0 calls for service even at 100
    // percent.
    const Case conditions[] = {
        {json::object(), 800, BatteryCondition::normal},
        {json::object(), 795, BatteryCondition::normal}, // 79.5 rounds to 80
        {json::object(), 790, BatteryCondition::serviceRecommended},
        {json::object(), 1030, BatteryCondition::normal},
        {{{"PermanentFailureStatus", 0}}, 1000, BatteryCondition::normal},
        {{{"PermanentFailureStatus", 2}}, 1000, BatteryCondition::serviceRecommended},
    };
    for (const Case& c : conditions) {
        json p = {{"MaxCapacity", c.full}, {"CurrentCapacity", c.full}, {"DesignCapacity", 1000}};
        // Lays the case's extra keys over the common ones.
        p.update(c.extra);
        auto h = healthOf(p);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->condition, c.condition) << p.dump();
    }

    // The registry's temperature is in hundredths of a degree, so 3071 is 30.71.
    auto warm = healthOf({{"MaxCapacity", 900}, {"DesignCapacity", 1000}, {"Temperature", 3071}});
    EXPECT_DOUBLE_EQ(*warm->temperatureCelsius, 30.71);
    EXPECT_EQ(healthOf({{"MaxCapacity", 900}, {"DesignCapacity", 1000}})->temperatureCelsius, std::nullopt);

    struct ChargingCase {
        json flags;
        std::int64_t current;
        ChargingState state;
    };
    // On external power, 1000 of 1000 counts as charged and 950 does not, unless FullyCharged says
    // so. A flag may also be the number 1. IsCharging decides even when no external power is
    // reported, and with no flags the battery is in use.
    const ChargingCase states[] = {
        {{{"ExternalConnected", true}}, 1000, ChargingState::charged},
        {{{"ExternalConnected", true}}, 950, ChargingState::pluggedInNotCharging},
        {{{"ExternalConnected", 1}, {"FullyCharged", true}}, 950, ChargingState::charged},
        {{{"ExternalConnected", false}, {"IsCharging", true}}, 950, ChargingState::charging},
        {json::object(), 950, ChargingState::onBattery},
    };
    for (const ChargingCase& c : states) {
        json p = {{"MaxCapacity", 1000}, {"CurrentCapacity", c.current}, {"DesignCapacity", 1000}};
        p.update(c.flags);
        EXPECT_EQ(healthOf(p)->charging, c.state) << p.dump();
    }
    EXPECT_EQ(ChargingStates::label(ChargingState::pluggedInNotCharging), "Plugged in, not charging");
    // fromRaw gives nullopt for a spelling it does not know.
    EXPECT_EQ(ChargingStates::fromRaw("Charging"), std::nullopt);
    EXPECT_EQ(BatteryConditions::label(BatteryCondition::serviceRecommended), "Service recommended");
}

TEST(BatteryModelTest, HugeAndOddValuesStayInRange) {
    // The capacity percentage would overflow at INT64_MAX * 100 / 1 and is held at INT64_MAX,
    // while a negative charge becomes 0 percent. Text in place of a temperature is dropped, and
    // 12.9 cycles are cut to 12.
    auto h = healthOf({{"MaxCapacity", 9223372036854775807LL}, {"DesignCapacity", 1}, {"CurrentCapacity", -5},
                       {"Temperature", "hot"}, {"CycleCount", 12.9}});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->maximumCapacityPercent, 9223372036854775807LL);
    EXPECT_EQ(h->chargePercent, 0);
    EXPECT_EQ(h->temperatureCelsius, std::nullopt);
    EXPECT_EQ(h->cycleCount, 12);
    // 2^64 - 1 does not fit a signed 64-bit count, so it is dropped rather than wrapped to -1.
    EXPECT_EQ(BatteryRaw::fromProperties({{"CycleCount", 18446744073709551615ULL}}).cycleCount, std::nullopt);
}

PowerSupply supply(std::string name, std::string uevent) {
    return PowerSupply{std::move(name), PowerSupply::parseUevent(uevent)};
}

TEST(BatteryModelTest, PropertiesFromTheKernelsSupplies) {
    // The kernel counts charge in millionths and temperature in tenths: 4200000 becomes 4200 mAh,
    // and 307 becomes 3070 hundredths.
    const PowerSupply bat0 = supply("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=1\n"
                                            "POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_CAPACITY=76\n"
                                            "POWER_SUPPLY_CHARGE_FULL=4200000\nPOWER_SUPPLY_CHARGE_NOW=3200000\n"
                                            "POWER_SUPPLY_CHARGE_FULL_DESIGN=4382000\nPOWER_SUPPLY_CYCLE_COUNT=123\n"
                                            "POWER_SUPPLY_TEMP=307\n");
    const PowerSupply ac = supply("AC", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
    // Scope Device marks the battery of a peripheral. Its 5 percent must not mix with the
    // computer's own charge.
    const PowerSupply mouse = supply("hid", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_SCOPE=Device\nPOWER_SUPPLY_CAPACITY=5\n");

    auto p = BatteryRaw::propertiesFrom({ac, bat0, mouse});
    ASSERT_TRUE(p);
    // MaxCapacity is 100 because the kernel's capacity is a percentage, which puts the result in
    // the percent style tested above. ExternalConnected comes from the mains supply being online.
    EXPECT_EQ(*p, json({{"BatteryInstalled", true}, {"CurrentCapacity", 76}, {"MaxCapacity", 100},
                        {"AppleRawMaxCapacity", 4200}, {"AppleRawCurrentCapacity", 3200}, {"DesignCapacity", 4382},
                        {"CycleCount", 123}, {"Temperature", 3070}, {"IsCharging", true}, {"FullyCharged", false},
                        {"ExternalConnected", true}, {"CapacityUnit", "mAh"}}));
    auto h = BatteryHealth::make(BatteryRaw::fromProperties(*p));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->chargePercent, 76);
    EXPECT_EQ(h->maximumCapacityPercent, 96);
    EXPECT_EQ(h->charging, ChargingState::charging);

    // A mains supply and a peripheral's battery do not make a computer with a battery, so the
    // answer is nullopt, not an empty object.
    EXPECT_EQ(BatteryRaw::propertiesFrom({ac, mouse}), std::nullopt);
    EXPECT_EQ(BatteryRaw::propertiesFrom({}), std::nullopt);

    // Energy counters, a cycle count of 0 (unknown), a dead battery, a bad figure.
    auto energy = BatteryRaw::propertiesFrom({supply("BAT1", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Full\n"
                                                             "POWER_SUPPLY_ENERGY_FULL=50000000\nPOWER_SUPPLY_ENERGY_NOW=-3\n"
                                                             "POWER_SUPPLY_ENERGY_FULL_DESIGN=57000000\n"
                                                             "POWER_SUPPLY_CYCLE_COUNT=0\nPOWER_SUPPLY_HEALTH=Dead\n"
                                                             "POWER_SUPPLY_TEMP=99999999999999999999\n")});
    ASSERT_TRUE(energy);
    // Unusable figures leave their keys out: the negative energy, the cycle count of 0 and a
    // temperature too large for 64 bits. With no capacity line there is no CurrentCapacity or
    // MaxCapacity either. Full sets FullyCharged, and Dead becomes a failure status of 1.
    EXPECT_EQ(*energy, json({{"AppleRawMaxCapacity", 50000}, {"DesignCapacity", 57000}, {"IsCharging", false},
                             {"FullyCharged", true}, {"ExternalConnected", false}, {"PermanentFailureStatus", 1},
                             {"CapacityUnit", "mWh"}}));
    // The raw maximum alone is enough for a full charge, and the unit is carried through to the
    // result.
    EXPECT_EQ(BatteryHealth::make(BatteryRaw::fromProperties(*energy))->capacityUnit, "mWh");

    // Two batteries are one: capacities summed, the charge weighted by their sizes.
    auto both = BatteryRaw::propertiesFrom(
        {supply("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=100\nPOWER_SUPPLY_CHARGE_FULL=3000000\n"
                        "POWER_SUPPLY_CHARGE_FULL_DESIGN=3000000\nPOWER_SUPPLY_STATUS=Discharging\n"),
         supply("BAT1", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=0\nPOWER_SUPPLY_CHARGE_FULL=1000000\n"
                        "POWER_SUPPLY_CHARGE_FULL_DESIGN=2000000\nPOWER_SUPPLY_STATUS=Discharging\n")});
    ASSERT_TRUE(both);
    // (100 * 3000 + 0 * 1000) / 4000 = 75. A plain mean would say 50, and weighting by design
    // capacity 60.
    EXPECT_EQ((*both)["CurrentCapacity"], 75);
    EXPECT_EQ((*both)["AppleRawMaxCapacity"], 4000);
    EXPECT_EQ((*both)["DesignCapacity"], 5000);
    // 4000 of 5000 for the pair, though the first battery alone is at 100 percent and the second
    // at 50.
    EXPECT_EQ(BatteryHealth::make(BatteryRaw::fromProperties(*both))->maximumCapacityPercent, 80);
}

} // namespace
} // namespace tocka
