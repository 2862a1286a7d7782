#include "platform/fake/fake_pointer_motion.h"

// Qt's meta-object code of the fake is made from its header, which needs a source file here.
