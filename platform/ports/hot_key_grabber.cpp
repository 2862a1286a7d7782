// Compiled so that the build generates the meta-object code of the port's signals.
#include "platform/ports/hot_key_grabber.h"
