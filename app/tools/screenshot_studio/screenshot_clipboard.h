#pragma once
// The one way a screenshot reaches the clipboard: the picture encoded as PNG at the preset's
// size and offered as "image/png" through the clipboard port.

#include <QImage>

#include "core/screenshot/export_preset.h"

namespace tocka {

class Clipboard;

// True when the clipboard took the picture; false when it could not be encoded or taken (the
// clipboard then holds what it held).
bool copyScreenshotToClipboard(Clipboard& clipboard, const QImage& image, const ExportPreset& preset, double scale);

} // namespace tocka
