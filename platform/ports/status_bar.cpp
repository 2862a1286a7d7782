#include "platform/ports/status_bar.h"
