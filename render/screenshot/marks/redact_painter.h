#pragma once
// The first pass: each redaction paints its filtered copy of the image (blurred or pixelated),
// lined up with the image and clipped to the redaction inside the image.

#include <QPainter>
#include <QRectF>

#include "core/screenshot/annotation.h"

namespace tocka {

struct RedactionImages;

// False when the copy the mark needs is missing (nothing is painted then).
bool paintRedaction(QPainter& painter, const RedactMark& mark, const RedactionImages& images, const QRectF& imageRect);

} // namespace tocka
