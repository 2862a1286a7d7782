#include "platform/ports/now_playing_reader.h"
