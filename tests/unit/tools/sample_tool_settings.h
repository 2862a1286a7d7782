/*
 * Turns the record into a JSON object and back. Encoding writes all six members, with null for an
 * empty optional; decoding checks them one after another and stops at the first that does not fit,
 * naming it in the error text. Decoding does not fill in defaults for absent members, so a caller
 * that wants them must lay them under the stored object first.
 */
#pragma once
// A small tool settings record for the tests of the settings storage: a switch, a number, a
// level, an optional hot key with a default, an optional text without one, and a nested record.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/prefs/hot_key_spec.h"

namespace tocka::testing {

struct SampleToolSettings {
    bool enabled = false;
    std::int64_t count = 3;
    double level = 0.5;
    std::optional<HotKeySpec> hotKey = HotKeySpec{49, 2048, "Alt+Space"};
    std::optional<std::string> note;
    HotKeySpec nested{1, 256, "Super+S"};

    bool operator==(const SampleToolSettings&) const = default;

    nlohmann::json toJson() const {
        return {{"enabled", enabled},
                {"count", count},
                {"level", level},
                {"hotKey", hotKey ? hotKey->toJson() : nlohmann::json(nullptr)},
                {"note", note ? nlohmann::json(*note) : nlohmann::json(nullptr)},
                {"nested", nested.toJson()}};
    }

    static std::optional<SampleToolSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr) {
        auto fail = [&](const char* what) -> std::optional<SampleToolSettings> {
            if (error) *error = what;
            return std::nullopt;
        };
        if (!json.is_object()) return fail("not an object");
        SampleToolSettings out;
        // Reading an absent key through operator[] on a const json is undefined behaviour, so each
        // read below is guarded by this test.
        const auto has = [&](const char* key) { return json.contains(key); };
        if (!has("enabled") || !json["enabled"].is_boolean()) return fail("\"enabled\"");
        out.enabled = json["enabled"].get<bool>();
        // A fraction or a text such as "7" is refused here, whereas the level below takes an
        // integer as well as a fraction.
        if (!has("count") || !json["count"].is_number_integer()) return fail("\"count\"");
        out.count = json["count"].get<std::int64_t>();
        if (!has("level") || !json["level"].is_number()) return fail("\"level\"");
        out.level = json["level"].get<double>();
        // The new record starts with Alt+Space as its hot key. Without this reset, a stored null
        // would decode to that default instead of to no hot key.
        out.hotKey.reset();
        if (has("hotKey") && !json["hotKey"].is_null()) {
            out.hotKey = HotKeySpec::fromJson(json["hotKey"]);
            if (!out.hotKey) return fail("\"hotKey\"");
        }
        if (has("note") && !json["note"].is_null()) {
            if (!json["note"].is_string()) return fail("\"note\"");
            out.note = json["note"].get<std::string>();
        }
        if (!has("nested")) return fail("\"nested\"");
        auto nested = HotKeySpec::fromJson(json["nested"]);
        if (!nested) return fail("\"nested\"");
        out.nested = *nested;
        return out;
    }
};

} // namespace tocka::testing
