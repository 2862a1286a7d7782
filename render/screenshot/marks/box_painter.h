#pragma once
// A box: its rounded rectangle stroked in the mark's colour and width, no shadow.

#include <QPainter>

#include "core/screenshot/annotation.h"

namespace tocka {

void paintMark(QPainter& painter, const BoxMark& mark, const Annotation& annotation);

} // namespace tocka
