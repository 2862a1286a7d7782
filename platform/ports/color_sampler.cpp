#include "platform/ports/color_sampler.h"
// Compiled so that the build generates the meta-object code of the port's signals.
