/*
 * Parses the kernel's description of a power supply into a key-value map and answers questions
 * from it. Properties stay text until asked for: integer() converts on each call, and the type
 * tests compare strings. onBatteryFrom() combines those tests over several supplies into one
 * answer that may stay undecided.
 */
#include "core/health/power_supply.h"

#include <charconv>

namespace tocka {

namespace {

constexpr std::string_view kUeventPrefix = "POWER_SUPPLY_";

bool powerSupplyKeyIsPlain(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

} // namespace

// A missing key and a key with an empty value look the same to the caller.
std::string PowerSupply::value(std::string_view key) const {
    auto it = properties.find(std::string(key));
    return it == properties.end() ? std::string() : it->second;
}

std::optional<long long> PowerSupply::integer(std::string_view key) const {
    auto it = properties.find(std::string(key));
    if (it == properties.end()) return std::nullopt;
    std::string_view text = it->second;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Rejects trailing text and values beyond 64 bits, so "76%" gives none.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

bool PowerSupply::isSystemBattery() const { return type() == "Battery" && value("SCOPE") != "Device"; }

bool PowerSupply::isExternalOnline() const {
    std::string t = type();
    // The prefix test also takes in longer types such as "USB_C"; a missing or unreadable ONLINE
    // counts as offline.
    return (t == "Mains" || t.rfind("USB", 0) == 0) && integer("ONLINE").value_or(0) == 1;
}

std::map<std::string, std::string> PowerSupply::parseUevent(std::string_view text) {
    // The cut may fall inside a line, whose shortened remainder is still parsed like the others.
    if (text.size() > kMaxUeventBytes) text = text.substr(0, kMaxUeventBytes);
    std::map<std::string, std::string> properties;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, kUeventPrefix.size()) != kUeventPrefix) continue;
        line.remove_prefix(kUeventPrefix.size());
        // Splits at the first "=", so further ones stay in the value.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        if (!powerSupplyKeyIsPlain(key)) continue;
        properties[std::string(key)] = std::string(line.substr(eq + 1));
    }
    return properties;
}

std::optional<bool> PowerSupply::onBatteryFrom(const std::vector<PowerSupply>& supplies) {
    bool discharging = false;
    for (const PowerSupply& supply : supplies) {
        // Returns at once, so an online supply outweighs a discharging battery whatever their
        // order; the battery's state is only remembered until the loop ends.
        if (supply.isExternalOnline()) return false;
        if (supply.isSystemBattery() && supply.value("STATUS") == "Discharging") discharging = true;
    }
    if (discharging) return true;
    // Reached, for example, with a battery that reports "Full" and no supply online.
    return std::nullopt;
}

} // namespace tocka
