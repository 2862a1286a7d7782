#pragma once
// What a screenshot needs to know of the X server around a grab: whether the windows this
// program hid are really off the screen yet.

#include <optional>
#include <vector>

#include <QString>

namespace tocka::X11CaptureProbe {

// How many of the windows are still mapped and viewable (a destroyed one counts as gone).
int stillShown(const std::vector<quint32>& windows, const QString& displayName = {});

} // namespace tocka::X11CaptureProbe
