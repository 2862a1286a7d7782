#pragma once
// A numbered step: a disc with a white inner ring and its number centred in a contrasting colour.

#include <QPainter>

#include "core/screenshot/annotation.h"

namespace tocka {

void paintMark(QPainter& painter, const StepMark& mark, const Annotation& annotation);

} // namespace tocka
