#pragma once
// The teleprompter's stored settings, under "tool.teleprompter":
//   {"script": "...", "fontSize": 32, "opacity": 0.92, "speed": 40, "mirror": false,
//    "autoStart": true, "showHotKey": {...} or null, "playHotKey": {...} or null}
// Strict: the six plain members must be there with their types (the settings box lays the stored
// object over the defaults first, so only a member of the wrong type loses the record). Numbers
// are kept as stored; the window and the controls clamp them where they use them. Also the
// control bar's steps and the frame the panel remembers.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/prefs/hot_key_spec.h"

namespace tocka {

struct TeleprompterSettings {
    std::string script = defaultScript();
    double fontSize = 32;
    double opacity = 0.92;
    double speed = 40;
    bool mirror = false;
    bool autoStart = true;
    std::optional<HotKeySpec> showHotKey;
    std::optional<HotKeySpec> playHotKey;

    bool operator==(const TeleprompterSettings&) const = default;

    // On Linux every X client can read the screen, tocka's own recorder too: the default script
    // says that recordings show the panel.
    static std::string defaultScript();

    // The control bar's steps: 10 points per second and 2 points, within the controls' ranges.
    static double slower(double speed);
    static double faster(double speed);
    static double smaller(double fontSize);
    static double larger(double fontSize);

    nlohmann::json toJson() const;
    static std::optional<TeleprompterSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

// A window frame as remembered: "x y width height" in logical pixels.
struct TeleprompterFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const TeleprompterFrame&) const = default;
    std::string text() const;
    // None for anything but four whole numbers with a width and height of at least 1 and every
    // value within ±1,000,000.
    static std::optional<TeleprompterFrame> parse(const std::string& text);
};

} // namespace tocka
