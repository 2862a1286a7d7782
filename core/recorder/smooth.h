#pragma once
// The easing curve shared by zooms and glides: it rises from 0 to 1 with zero slope at both ends.

namespace tocka::Smooth {

// u clamped to [0, 1] (not a number gives 0), then u * u * (3 - 2u):
// step(0.25) == 0.15625, step(0.5) == 0.5, step(-3) == 0, step(7) == 1.
double step(double u);

} // namespace tocka::Smooth
