#pragma once
// Push buttons with room around their text. The desktop's style fits a button tightly to its
// label ("Add app…" nearly touching its frame); tocka's windows give every push button with a
// text some more width and a little more height, the label staying centred.

namespace tocka {

// Wraps the application's current style once; later calls do nothing. Main thread only, after
// the QApplication exists.
void useRoomyButtons();

} // namespace tocka
