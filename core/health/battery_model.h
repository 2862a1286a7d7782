#pragma once
// The battery's figures and what is derived from them: BatteryRaw holds the battery service's
// properties as they are, BatteryHealth the condition, capacity, charge and temperature shown to
// the user. Two capacity styles are accepted: "MaxCapacity" and "CurrentCapacity" as percentages
// (maximum 100) with the capacities under "AppleRawMaxCapacity", "AppleRawCurrentCapacity" and
// "NominalChargeCapacity", or "MaxCapacity" and "CurrentCapacity" themselves in capacity units.
//
// On Linux the properties come from the kernel's power supplies (propertiesFrom): the battery
// reports its capacities in µAh (CHARGE_*) or µWh (ENERGY_*); the unit is kept beside them
// ("CapacityUnit": "mAh" or "mWh") so the texts can name it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/health/power_supply.h"

namespace tocka {

enum class ChargingState { charging, charged, pluggedInNotCharging, onBattery };
enum class BatteryCondition { normal, serviceRecommended };

namespace ChargingStates {
std::string_view raw(ChargingState s);
std::optional<ChargingState> fromRaw(std::string_view raw);
std::string_view label(ChargingState s);
} // namespace ChargingStates

namespace BatteryConditions {
std::string_view raw(BatteryCondition c);
std::optional<BatteryCondition> fromRaw(std::string_view raw);
std::string_view label(BatteryCondition c);
} // namespace BatteryConditions

struct BatteryRaw {
    bool installed = true;
    std::optional<std::int64_t> cycleCount;
    std::optional<std::int64_t> designCycleCount;
    std::optional<std::int64_t> designCapacity;
    std::optional<std::int64_t> maxCapacity;
    std::optional<std::int64_t> currentCapacity;
    std::optional<std::int64_t> rawMaxCapacity;
    std::optional<std::int64_t> rawCurrentCapacity;
    std::optional<std::int64_t> nominalChargeCapacity;
    std::optional<std::int64_t> temperature; // hundredths of a degree Celsius
    bool isCharging = false;
    bool externalConnected = false;
    bool fullyCharged = false;
    std::optional<std::int64_t> permanentFailureStatus;
    std::string capacityUnit = "mAh"; // "mAh", or "mWh" for batteries that count energy

    bool operator==(const BatteryRaw&) const = default;

    // Reads every field from its key (exact, case-sensitive). Integers from JSON numbers
    // (fractions cut toward zero, values outside 64 bits none); flags from booleans or numbers
    // (non-zero is true); anything else counts as missing. A missing "BatteryInstalled" counts
    // as installed. A dictionary that is no object gives the defaults.
    static BatteryRaw fromProperties(const nlohmann::json& properties);

    // The battery service's properties made from the kernel's power supplies; none when no
    // battery of the machine is there (batteries of SCOPE "Device" don't count). Several
    // batteries are summed. Figures that are not whole numbers, negative capacities and a cycle
    // count of 0 (unknown) are left out.
    static std::optional<nlohmann::json> propertiesFrom(const std::vector<PowerSupply>& supplies);
};

struct BatteryHealth {
    std::int64_t designCapacity = 1;
    std::int64_t fullChargeCapacity = 1;
    std::optional<std::int64_t> currentCharge;
    std::int64_t chargePercent = 0;
    std::int64_t maximumCapacityPercent = 0;
    std::optional<std::int64_t> cycleCount;
    std::optional<std::int64_t> designCycleCount;
    std::optional<double> temperatureCelsius;
    BatteryCondition condition = BatteryCondition::normal;
    ChargingState charging = ChargingState::onBattery;
    std::string capacityUnit = "mAh";

    bool operator==(const BatteryHealth&) const = default;

    // Below this maximum capacity, in percent, service is suggested.
    static constexpr std::int64_t kServiceThresholdPercent = 80;

    static std::optional<BatteryHealth> make(const BatteryRaw& raw);
};

} // namespace tocka
