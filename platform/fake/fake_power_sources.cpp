#include "platform/fake/fake_power_sources.h"

// The fake's signals are generated beside this file.
