#pragma once
// The recent picks, newest first. A colour is identified by its hex text here, so the same RGB
// at another opacity is another entry, and a pick that differs from an older one only below a
// byte's resolution replaces it.

#include <vector>

#include "core/color_picker/picked_color.h"

namespace tocka::ColorHistory {

// The number of picks kept.
inline constexpr int limit = 20;

// The new colour first (with its exact channels), then the old entries whose hex text differs
// from the new colour's, cut to `limit` entries (none for a limit of 0 or below).
std::vector<PickedColor> insert(const std::vector<PickedColor>& history, const PickedColor& color, int limit);

} // namespace tocka::ColorHistory
