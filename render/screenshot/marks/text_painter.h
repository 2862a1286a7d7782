#pragma once
// A text: each non-empty line in the bold annotation font, one line height apart, over a soft shadow.

#include <QPainter>

#include "core/screenshot/annotation.h"

namespace tocka {

void paintMark(QPainter& painter, const TextMark& mark, const Annotation& annotation);

} // namespace tocka
