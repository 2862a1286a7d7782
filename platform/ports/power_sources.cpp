#include "platform/ports/power_sources.h"

// The port's signals are generated beside this file.
