/*
 * Turns power supply readings into the figures shown to the user, in steps joined by a JSON object
 * of named properties. BatteryRaw::propertiesFrom combines the batteries and writes the
 * properties, fromProperties reads such an object into optional fields, and BatteryHealth::make
 * derives percentages, condition and charging state, or gives none without usable capacities. The
 * steps meet only in key names and units, so a key renamed on the writing side alone would
 * silently read back as a missing value.
 */
#include "core/health/battery_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tocka {

namespace {

using BatteryInt = std::int64_t;
constexpr BatteryInt kBatteryIntMax = std::numeric_limits<BatteryInt>::max();

// Rounded to the nearest whole number, halves away from zero; values beyond 64 bits are held at
// the nearest end (capacities that large are not real batteries).
BatteryInt batteryRounded(double x) {
    if (std::isnan(x)) return 0;
    // 9.2e18 lies a little below the signed 64-bit limit of about 9.223e18, so whatever reaches
    // llround fits. NaN fails both comparisons and therefore has to be caught before them.
    if (x >= 9.2e18) return kBatteryIntMax;
    if (x <= -9.2e18) return std::numeric_limits<BatteryInt>::min();
    return static_cast<BatteryInt>(std::llround(x));
}

std::optional<BatteryInt> batteryIntegerOf(const nlohmann::json& properties, const char* key) {
    auto it = properties.find(key);
    if (it == properties.end()) return std::nullopt;
    if (it->is_number_integer()) {
        // nlohmann's is_number_integer is true for signed and unsigned numbers alike, so the
        // unsigned kind is separated here and checked against the signed maximum before it is
        // converted.
        if (it->is_number_unsigned()) {
            auto u = it->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(kBatteryIntMax)) return std::nullopt;
            return static_cast<BatteryInt>(u);
        }
        return it->get<BatteryInt>();
    }
    if (it->is_number_float()) {
        double d = std::trunc(it->get<double>());
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
        return static_cast<BatteryInt>(d);
    }
    return std::nullopt;
}

// Both an absent key and an unreadable value return none; present tells the two apart, which
// fromProperties needs for BatteryInstalled.
std::optional<bool> batteryFlagOf(const nlohmann::json& properties, const char* key, bool* present) {
    auto it = properties.find(key);
    *present = it != properties.end();
    if (!*present) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_integer()) return it->is_number_unsigned() ? it->get<std::uint64_t>() != 0 : it->get<BatteryInt>() != 0;
    if (it->is_number_float()) return it->get<double>() != 0.0;
    return std::nullopt;
}

bool batteryFlag(const nlohmann::json& properties, const char* key) {
    bool present = false;
    return batteryFlagOf(properties, key, &present).value_or(false);
}

// Adds without overflowing: a sum beyond 64 bits stays at the largest value.
BatteryInt batterySum(BatteryInt a, BatteryInt b) { return a > kBatteryIntMax - b ? kBatteryIntMax : a + b; }

} // namespace

std::string_view ChargingStates::raw(ChargingState s) {
    switch (s) {
    case ChargingState::charging: return "charging";
    case ChargingState::charged: return "charged";
    case ChargingState::pluggedInNotCharging: return "pluggedInNotCharging";
    case ChargingState::onBattery: return "onBattery";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "onBattery";
}

std::optional<ChargingState> ChargingStates::fromRaw(std::string_view raw) {
    // Searching through raw() keeps both directions in agreement, but a new state must also be
    // added to this list, or its text will read back as none.
    for (ChargingState s : {ChargingState::charging, ChargingState::charged, ChargingState::pluggedInNotCharging,
                            ChargingState::onBattery})
        if (ChargingStates::raw(s) == raw) return s;
    return std::nullopt;
}

std::string_view ChargingStates::label(ChargingState s) {
    switch (s) {
    case ChargingState::charging: return "Charging";
    case ChargingState::charged: return "Fully charged";
    case ChargingState::pluggedInNotCharging: return "Plugged in, not charging";
    case ChargingState::onBattery: return "On battery";
    }
    return "On battery";
}

std::string_view BatteryConditions::raw(BatteryCondition c) {
    return c == BatteryCondition::normal ? "normal" : "serviceRecommended";
}

std::optional<BatteryCondition> BatteryConditions::fromRaw(std::string_view raw) {
    if (raw == "normal") return BatteryCondition::normal;
    if (raw == "serviceRecommended") return BatteryCondition::serviceRecommended;
    return std::nullopt;
}

std::string_view BatteryConditions::label(BatteryCondition c) {
    return c == BatteryCondition::normal ? "Normal" : "Service recommended";
}

BatteryRaw BatteryRaw::fromProperties(const nlohmann::json& p) {
    BatteryRaw raw;
    if (!p.is_object()) return raw;
    bool present = false;
    std::optional<bool> installed = batteryFlagOf(p, "BatteryInstalled", &present);
    // An absent key counts as installed, while a key holding something unusable, such as a string,
    // counts as not installed.
    raw.installed = present ? installed.value_or(false) : true;
    raw.cycleCount = batteryIntegerOf(p, "CycleCount");
    raw.designCycleCount = batteryIntegerOf(p, "DesignCycleCount9C");
    raw.designCapacity = batteryIntegerOf(p, "DesignCapacity");
    raw.maxCapacity = batteryIntegerOf(p, "MaxCapacity");
    raw.currentCapacity = batteryIntegerOf(p, "CurrentCapacity");
    raw.rawMaxCapacity = batteryIntegerOf(p, "AppleRawMaxCapacity");
    raw.rawCurrentCapacity = batteryIntegerOf(p, "AppleRawCurrentCapacity");
    raw.nominalChargeCapacity = batteryIntegerOf(p, "NominalChargeCapacity");
    raw.temperature = batteryIntegerOf(p, "Temperature");
    raw.isCharging = batteryFlag(p, "IsCharging");
    raw.externalConnected = batteryFlag(p, "ExternalConnected");
    raw.fullyCharged = batteryFlag(p, "FullyCharged");
    raw.permanentFailureStatus = batteryIntegerOf(p, "PermanentFailureStatus");
    auto unit = p.find("CapacityUnit");
    if (unit != p.end() && unit->is_string() && unit->get<std::string>() == "mWh") raw.capacityUnit = "mWh";
    return raw;
}

std::optional<nlohmann::json> BatteryRaw::propertiesFrom(const std::vector<PowerSupply>& supplies) {
    std::vector<const PowerSupply*> batteries;
    bool external = false;
    for (const PowerSupply& s : supplies) {
        if (s.isSystemBattery()) batteries.push_back(&s);
        if (s.isExternalOnline()) external = true;
    }
    if (batteries.empty()) return std::nullopt;

    // Energy counters when every battery that reports capacities reports energy; else charge.
    bool energy = false;
    // Charge and energy cannot be added together, so one unit is chosen for all batteries. A
    // single battery with a charge capacity settles it as charge; batteries reporting neither kind
    // have no say, and if none reports a capacity the choice stays at charge.
    for (const PowerSupply* b : batteries) {
        if (b->integer("CHARGE_FULL_DESIGN") || b->integer("CHARGE_FULL")) {
            energy = false;
            break;
        }
        if (b->integer("ENERGY_FULL_DESIGN") || b->integer("ENERGY_FULL")) energy = true;
    }
    const char* fullKey = energy ? "ENERGY_FULL" : "CHARGE_FULL";
    const char* nowKey = energy ? "ENERGY_NOW" : "CHARGE_NOW";
    const char* designKey = energy ? "ENERGY_FULL_DESIGN" : "CHARGE_FULL_DESIGN";

    struct Total {
        BatteryInt sum = 0;
        bool any = false;
        void add(std::optional<long long> micro) {
            if (!micro || *micro < 0) return;
            // Converts micro to milli units and drops the fraction for each battery: 4999500
            // becomes 4999. Negative readings were turned away above, which also keeps the
            // subtraction inside batterySum from overflowing.
            sum = batterySum(sum, *micro / 1000);
            any = true;
        }
    } full, now, design;
    bool anyPresent = false, present = false;
    std::optional<BatteryInt> cycles;
    std::optional<BatteryInt> temperature;
    bool charging = false, fullyCharged = true, failed = false;
    double capacityWeighted = 0, capacityWeight = 0, capacityPlain = 0;
    int capacityCount = 0;
    for (const PowerSupply* b : batteries) {
        // One present battery is enough. When no battery reports PRESENT, BatteryInstalled is left
        // out and fromProperties takes it as installed.
        if (auto p = b->integer("PRESENT")) {
            anyPresent = true;
            present = present || *p != 0;
        }
        full.add(b->integer(fullKey));
        now.add(b->integer(nowKey));
        design.add(b->integer(designKey));
        if (auto c = b->integer("CYCLE_COUNT"); c && *c > 0) cycles = batterySum(cycles.value_or(0), *c);
        // TEMP counts tenths of a degree and the property hundredths: 305 becomes 3050, which
        // make() turns into 30.5. The first battery with a reading in range supplies it, since
        // temperatures cannot be summed.
        if (auto t = b->integer("TEMP"); t && !temperature && *t > -1'000'000 && *t < 1'000'000) temperature = *t * 10;
        std::string status = b->value("STATUS");
        // One charging battery makes the whole set charging, but a single battery that is not
        // "Full" stops the set from counting as fully charged.
        if (status == "Charging") charging = true;
        if (status != "Full") fullyCharged = false;
        std::string health = b->value("HEALTH");
        if (health == "Dead" || health == "Unspecified failure") failed = true;
        if (auto c = b->integer("CAPACITY"); c && *c >= 0 && *c <= 100) {
            auto f = b->integer(fullKey);
            if (f && *f > 0) {
                capacityWeighted += double(*c) * double(*f);
                capacityWeight += double(*f);
            }
            capacityPlain += double(*c);
            ++capacityCount;
        }
    }

    nlohmann::json p = nlohmann::json::object();
    if (anyPresent) p["BatteryInstalled"] = present;
    if (capacityCount > 0) {
        // Larger batteries weigh more: 50 % of a battery holding 3000 and 100 % of one holding
        // 1000 give (150000 + 100000) / 4000 = 62.5, rounded to 63. The plain average is used when
        // a battery lacks a percentage or no weight is known.
        double percent = capacityWeight > 0 && capacityCount == int(batteries.size()) ? capacityWeighted / capacityWeight
                                                                                   : capacityPlain / capacityCount;
        p["CurrentCapacity"] = batteryRounded(percent);
        // The maximum of 100 is what tells make() that CurrentCapacity is a percentage and not an
        // amount of charge.
        p["MaxCapacity"] = 100;
    }
    if (full.any) p["AppleRawMaxCapacity"] = full.sum;
    if (now.any) p["AppleRawCurrentCapacity"] = now.sum;
    if (design.any) p["DesignCapacity"] = design.sum;
    if (cycles) p["CycleCount"] = *cycles;
    if (temperature) p["Temperature"] = *temperature;
    p["IsCharging"] = charging;
    p["FullyCharged"] = fullyCharged;
    p["ExternalConnected"] = external;
    if (failed) p["PermanentFailureStatus"] = 1;
    p["CapacityUnit"] = energy ? "mWh" : "mAh";
    return p;
}

std::optional<BatteryHealth> BatteryHealth::make(const BatteryRaw& raw) {
    if (!raw.installed) return std::nullopt;
    if (!raw.designCapacity || *raw.designCapacity < 1) return std::nullopt;
    const bool maxIsPercent = !raw.maxCapacity || *raw.maxCapacity < 101;

    std::optional<BatteryInt> full;
    // Tries the nominal capacity, then the raw maximum, and uses maxCapacity only when it is above
    // 100 and so cannot be a percentage. Values below 1 are passed over, which keeps the divisions
    // below from dividing by zero.
    if (raw.nominalChargeCapacity && *raw.nominalChargeCapacity >= 1) full = raw.nominalChargeCapacity;
    else if (raw.rawMaxCapacity && *raw.rawMaxCapacity >= 1) full = raw.rawMaxCapacity;
    else if (!maxIsPercent) full = raw.maxCapacity;
    if (!full) return std::nullopt;

    BatteryHealth h;
    h.designCapacity = *raw.designCapacity;
    h.fullChargeCapacity = *full;
    if (raw.rawCurrentCapacity) h.currentCharge = raw.rawCurrentCapacity;
    else if (raw.currentCapacity && !maxIsPercent) h.currentCharge = raw.currentCapacity;

    // A percentage that was reported directly is preferred over a computed one. Otherwise it comes
    // from the charge ratio: 2500 of 4000 is 62.5, rounded to 63. With neither source it stays 0.
    if (maxIsPercent && raw.rawMaxCapacity && raw.currentCapacity) {
        h.chargePercent = std::clamp<BatteryInt>(*raw.currentCapacity, 0, 100);
    } else if (h.currentCharge) {
        h.chargePercent = std::clamp<BatteryInt>(
            batteryRounded(double(*h.currentCharge) / double(h.fullChargeCapacity) * 100.0), 0, 100);
    }
    // Not capped at 100: a battery holding 5200 against a design of 5000 shows 104.
    h.maximumCapacityPercent = batteryRounded(double(h.fullChargeCapacity) / double(h.designCapacity) * 100.0);
    h.cycleCount = raw.cycleCount;
    h.designCycleCount = raw.designCycleCount;
    if (raw.temperature) h.temperatureCelsius = double(*raw.temperature) / 100.0;
    const bool failed = raw.permanentFailureStatus && *raw.permanentFailureStatus != 0;
    // The rounded percentage is compared, so 3980 of 5000 (79.6) counts as 80 and is normal, while
    // 3970 (79.4) counts as 79 and is not. A failure status recommends service at any capacity.
    h.condition = h.maximumCapacityPercent < kServiceThresholdPercent || failed ? BatteryCondition::serviceRecommended
                                                                              : BatteryCondition::normal;
    // The order matters: a charging battery is reported as charging even at 100 percent, and
    // fullyCharged has an effect only while external power is connected.
    if (raw.isCharging) h.charging = ChargingState::charging;
    else if (raw.externalConnected)
        h.charging = h.chargePercent >= 100 || raw.fullyCharged ? ChargingState::charged : ChargingState::pluggedInNotCharging;
    else h.charging = ChargingState::onBattery;
    h.capacityUnit = raw.capacityUnit;
    return h;
}

} // namespace tocka
