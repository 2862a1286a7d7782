/*
 * Builds a new list of recent colours with the latest pick first, leaving the list passed in
 * unchanged.
 */
#include "core/color_picker/color_history.h"

namespace tocka::ColorHistory {

std::vector<PickedColor> insert(const std::vector<PickedColor>& history, const PickedColor& color, int limit) {
    if (limit <= 0) return {};
    const std::string key = color.hex();
    std::vector<PickedColor> result{color};
    for (const PickedColor& entry : history) {
        // The new colour already takes one of the places.
        if (result.size() >= std::size_t(limit)) break;
        if (entry.hex() != key) result.push_back(entry);
    }
    return result;
}

} // namespace tocka::ColorHistory
