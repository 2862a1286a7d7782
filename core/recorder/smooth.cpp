#include "core/recorder/smooth.h"

namespace tocka::Smooth {

double step(double u) {
    if (!(u > 0)) return 0; // also not a number
    if (u > 1) return 1;
    return u * u * (3 - 2 * u);
}

} // namespace tocka::Smooth
