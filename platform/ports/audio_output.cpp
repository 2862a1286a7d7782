// Compiled so that the build generates the meta-object code of the port's signals.
#include "platform/ports/audio_output.h"
