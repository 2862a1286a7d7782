#include "app/keys/keyboard_menu_item.h"
