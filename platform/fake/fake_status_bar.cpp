#include "platform/fake/fake_status_bar.h"
