#pragma once
// The one fixed, ordered list of all 24 tools. Built on first read, the same on every system and
// whatever the tools' settings say, and never changed afterwards. The app starts the tools in
// this order; the status menu, the tools overview and the settings window walk it in this order.

#include <vector>

#include "app/tools/tocka_tool.h"

namespace tocka {

// The keyboard tools, the recorder's tools, the screenshot studio, the maintenance tools, the
// system tools, the focus tools, the utilities and the AI tools, in that order. The first read
// creates every tool not yet created, in this order; later reads return the same list.
const std::vector<TockaTool*>& allTools();

} // namespace tocka
