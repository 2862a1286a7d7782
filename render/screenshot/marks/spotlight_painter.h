#pragma once
// The second pass: the image dimmed once with black at 0.6, every spotlight a clear hole with
// rounded corners (half the shorter side at most, 12 points at most).

#include <vector>

#include <QPainter>
#include <QRectF>

#include "core/screenshot/annotation.h"

namespace tocka {

void paintSpotlights(QPainter& painter, const std::vector<const SpotlightMark*>& spotlights, const QRectF& imageRect,
                     double scale);

} // namespace tocka
