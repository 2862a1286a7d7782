#pragma once
// What a small floating panel (the desktop pet) asks of the X window manager and server beyond
// what Qt's window flags say: on every desktop, out of the taskbar and pager, above other
// windows or not, and an input shape, so clicks outside the drawn parts reach the window below.
// Does nothing off X11 (offscreen tests).

#include <QRegion>

class QWindow;

namespace tocka {

// Call after the window was shown (Qt has asked for its mapping): the window manager then
// applies these in order after it took the window on.
void setX11PanelStates(QWindow* window, bool above);
// Changes only the above state of a shown panel.
void setX11PanelAbove(QWindow* window, bool above);
// The part of the window that takes pointer input, in the window's logical points (XFixes
// SetWindowShapeRegion, kind Input). An empty region restores the whole window.
void setX11InputShape(QWindow* window, const QRegion& logicalRegion);

} // namespace tocka
