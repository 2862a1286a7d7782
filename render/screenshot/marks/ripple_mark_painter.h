#pragma once
// A ripple mark in one of the click ripple's four styles.

#include <QPainter>

#include "core/screenshot/annotation.h"

namespace tocka {

void paintMark(QPainter& painter, const RippleMark& mark, const Annotation& annotation);

} // namespace tocka
