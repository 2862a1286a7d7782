#include "platform/ports/power.h"

// The port's signals live with its meta-object, made from this file.
