#include "platform/ports/clipboard.h"
