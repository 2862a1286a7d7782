/*
 * Parses the uevent text of Linux power supplies into a property map and checks the conclusions
 * drawn from it. The same map feeds the integer reader, the tests for a system battery or an
 * external source, and the final decision whether the machine runs on battery. That decision has
 * three outcomes, because supplies that prove nothing must give nullopt and not a guess.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/health/power_supply.h"

namespace tocka {
namespace {

// Builds supplies through the real parser, so the tests for kinds and battery state depend on
// parseUevent as well.
PowerSupply supplyOf(std::string name, std::string uevent) {
    return PowerSupply{std::move(name), PowerSupply::parseUevent(uevent)};
}

TEST(PowerSupplyTest, ParseUeventKeepsPlainKeysWithoutThePrefix) {
    auto p = PowerSupply::parseUevent("POWER_SUPPLY_NAME=BAT0\n"
                                      "POWER_SUPPLY_TYPE=Battery\r\n"
                                      "POWER_SUPPLY_MODEL_NAME=5B10 W=51\n" // "=" inside a value
                                      "POWER_SUPPLY_CAPACITY=76\n"
                                      "POWER_SUPPLY_CAPACITY=77\n"          // the last one counts
                                      "DEVTYPE=power_supply\n"              // not a supply property
                                      "POWER_SUPPLY_lower=1\n"              // not a plain key
                                      "POWER_SUPPLY_NOVALUE\n"
                                      "POWER_SUPPLY_=x\n"
                                      "POWER_SUPPLY_EMPTY=\n"
                                      "POWER_SUPPLY_STATUS=Charging"); // no final newline
    // The whole map is compared, so an extra key fails too. A line is split at its first "=", and
    // the CR is removed. An empty value is kept, while a line without "=" or with nothing after
    // the prefix is dropped.
    std::map<std::string, std::string> expected{{"NAME", "BAT0"},         {"TYPE", "Battery"},
                                                {"MODEL_NAME", "5B10 W=51"}, {"CAPACITY", "77"},
                                                {"EMPTY", ""},            {"STATUS", "Charging"}};
    EXPECT_EQ(p, expected);
}

TEST(PowerSupplyTest, ParseUeventReadsNoFurtherThanItsLimit) {
    // The newlines leave room for four more bytes, so just "POWE" lies within the limit and no
    // property can be formed.
    std::string text(PowerSupply::kMaxUeventBytes - 4, '\n');
    text += "POWER_SUPPLY_CAPACITY=76\n";
    EXPECT_TRUE(PowerSupply::parseUevent(text).empty());
    // The length of 18 carries the text past the NUL, at which a plain C string would end. A NUL
    // in the value must not cost the property.
    EXPECT_TRUE(PowerSupply::parseUevent(std::string("POWER_SUPPLY_X=\0a\n", 18)).count("X"));
}

TEST(PowerSupplyTest, IntegerAcceptsOnlyWholeDecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<long long> expected;
    };
    // This mix is easy to lose when the conversion changes: std::from_chars refuses a leading
    // plus, while strtoll skips leading spaces and clamps numbers that are too large. Here the
    // plus is accepted, the space is refused, and 99999999999999999999 gives no value.
    const Case cases[] = {
        {"76", 76},           {"-5", -5},        {"+12", 12},  {"0", 0},
        {"", std::nullopt},   {"7a", std::nullopt}, {" 7", std::nullopt}, {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"9223372036854775807", 9223372036854775807LL},
    };
    for (const Case& c : cases) {
        PowerSupply s{"BAT0", {{"CAPACITY", c.text}}};
        EXPECT_EQ(s.integer("CAPACITY"), c.expected) << c.text;
    }
    // A missing property gives the same nullopt as an unreadable one.
    EXPECT_EQ(PowerSupply{}.integer("CAPACITY"), std::nullopt);
}

TEST(PowerSupplyTest, KindsOfSupplies) {
    // A battery without a scope counts as the system's own; the scope Device marks one that
    // belongs to a peripheral.
    EXPECT_TRUE(supplyOf("BAT0", "POWER_SUPPLY_TYPE=Battery\n").isSystemBattery());
    EXPECT_TRUE(supplyOf("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_SCOPE=System\n").isSystemBattery());
    EXPECT_FALSE(supplyOf("hid", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_SCOPE=Device\n").isSystemBattery());
    EXPECT_FALSE(supplyOf("AC", "POWER_SUPPLY_TYPE=Mains\n").isSystemBattery());

    // An external source needs both a fitting type and ONLINE=1. A missing ONLINE counts as not
    // online, and a UPS does not count even when it is online.
    EXPECT_TRUE(supplyOf("AC", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n").isExternalOnline());
    EXPECT_TRUE(supplyOf("usb", "POWER_SUPPLY_TYPE=USB_PD\nPOWER_SUPPLY_ONLINE=1\n").isExternalOnline());
    EXPECT_FALSE(supplyOf("AC", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=0\n").isExternalOnline());
    EXPECT_FALSE(supplyOf("AC", "POWER_SUPPLY_TYPE=Mains\n").isExternalOnline());
    EXPECT_FALSE(supplyOf("ups", "POWER_SUPPLY_TYPE=UPS\nPOWER_SUPPLY_ONLINE=1\n").isExternalOnline());
}

TEST(PowerSupplyTest, OnBatteryFromTheSuppliesAlone) {
    PowerSupply acOn = supplyOf("AC", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
    PowerSupply acOff = supplyOf("AC", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=0\n");
    PowerSupply draining = supplyOf("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n");
    PowerSupply full = supplyOf("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Full\n");
    PowerSupply mouse = supplyOf("hid", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_SCOPE=Device\n"
                                        "POWER_SUPPLY_STATUS=Discharging\n");
    struct Case {
        std::vector<PowerSupply> supplies;
        std::optional<bool> expected;
    };
    // Without a source online, a system battery must say Discharging to give true. An offline
    // adapter beside a full battery settles nothing, and a mouse that discharges says nothing
    // about the machine, so both give nullopt.
    const Case cases[] = {
        {{}, std::nullopt},
        {{acOn}, false},
        {{acOn, draining}, false}, // a supply online wins over a battery's own word
        {{acOff, draining}, true},
        {{draining}, true},
        {{acOff, full}, std::nullopt},
        {{mouse}, std::nullopt},
    };
    // The index identifies the failing case, since the cases carry no text of their own to print.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(PowerSupply::onBatteryFrom(cases[i].supplies), cases[i].expected) << "case " << i;
}

} // namespace
} // namespace tocka
