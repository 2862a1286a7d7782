#pragma once
// One power supply of the machine (a battery, a mains adapter, a USB port that charges) as the
// kernel describes it in its "uevent" file: lines "POWER_SUPPLY_<KEY>=<VALUE>".
//
// The kernel's units stay as they are here (µAh, µWh, tenths of a degree); readers that need
// other units convert. Nothing here touches the file system.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka {

struct PowerSupply {
    std::string name;                              // the folder's name: "BAT0", "AC", "ucsi-source-psy-USBC000:001"
    std::map<std::string, std::string> properties; // "TYPE" → "Battery", "CAPACITY" → "76"

    bool operator==(const PowerSupply&) const = default;

    // The value of KEY (without the "POWER_SUPPLY_" prefix); empty when the key is missing.
    std::string value(std::string_view key) const;
    // The value as a whole decimal integer (an optional sign, digits, nothing else, within
    // 64 bits); none when missing or anything else.
    std::optional<long long> integer(std::string_view key) const;

    // "Battery", "Mains", "USB", "UPS", ...: the TYPE property.
    std::string type() const { return value("TYPE"); }
    // A battery of the machine itself: TYPE "Battery" and not of SCOPE "Device" (a mouse's or a
    // headset's battery).
    bool isSystemBattery() const;
    // A mains or USB supply that reports ONLINE=1.
    bool isExternalOnline() const;

    // The properties of uevent TEXT. Lines without "POWER_SUPPLY_" or "=" are skipped, as are
    // keys of anything but A-Z, 0-9 and "_"; a value ends at the line's end (a carriage return
    // before it is dropped); a key given twice keeps its last value. At most kMaxUeventBytes of
    // TEXT are read.
    static std::map<std::string, std::string> parseUevent(std::string_view text);
    static constexpr std::size_t kMaxUeventBytes = 64 * 1024;

    // Whether the machine runs on its batteries, from the supplies alone: false when a mains or
    // USB supply is online; true when a system battery reports STATUS "Discharging"; none when
    // the supplies don't tell (no batteries and no mains supply, or nothing says).
    static std::optional<bool> onBatteryFrom(const std::vector<PowerSupply>& supplies);
};

} // namespace tocka
