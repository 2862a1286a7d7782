#pragma once
// An arrow: its seven-point outline filled and stroked in the mark's colour, over a soft shadow.

#include <QPainter>

#include "core/screenshot/annotation.h"

namespace tocka {

void paintMark(QPainter& painter, const ArrowMark& mark, const Annotation& annotation);

} // namespace tocka
