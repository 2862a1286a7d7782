#pragma once
// The tray icon, drawn in code: a click ring with a pointer dot, in the panel's text colour.

#include <QColor>
#include <QImage>

namespace tocka {

enum class StatusIconState { on, off, recording };

// Draws the icon at `size` device pixels. `ink` is the panel's text colour.
QImage drawStatusIcon(StatusIconState state, int size, const QColor& ink);

} // namespace tocka
