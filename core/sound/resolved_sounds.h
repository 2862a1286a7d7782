#pragma once
// The sound files a click plays, resolved from the user's choice of sound, scroll style and drag
// sound: one optional file per moment of a click, plus the sound's own variation factor.

#include <optional>
#include <string>
#include <vector>

namespace tocka {

struct ResolvedSounds {
    std::optional<std::string> down;     // a button press
    std::optional<std::string> up;       // a button release
    // The second press of a double click (the sound's "double" variant; `double` is a C++ keyword).
    std::optional<std::string> doubleClick;
    std::optional<std::string> hold;     // a long press
    std::optional<std::string> scroll;   // one scroll tick
    std::optional<std::string> dragLoop; // looping while dragging
    // The sound's own variation factor: the catalog sound's, 0.3 for custom and unknown sounds.
    double variation = 0.3;

    bool operator==(const ResolvedSounds&) const = default;

    // The files that are present, in the order down, up, double, hold, scroll, dragLoop;
    // duplicates kept. For the sound engine's preload.
    std::vector<std::string> allURLs() const {
        std::vector<std::string> files;
        for (const auto* file : {&down, &up, &doubleClick, &hold, &scroll, &dragLoop})
            if (*file) files.push_back(**file);
        return files;
    }
};

} // namespace tocka
