#pragma once
// The modifier keys the app cares about, by role (Ctrl, Alt, Shift, Super). One type serves the
// ports and the key table; stored hot keys keep their own bit format, converted by KeyCodes.

#include "core/keys/key_codes.h"
