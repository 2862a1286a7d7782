#pragma once
// The one drop shadow of the screenshot studio: whatever `paint` draws is drawn again as a black
// shadow at `alpha`, blurred with a Gaussian of σ = blur ÷ 2 and cast `offsetDown` pixels
// downward. Only the shadow is drawn; the caller paints the shape itself afterwards. The shadow
// is made at the painter's device resolution, so it stays smooth at every zoom.

#include <functional>

#include <QPainter>
#include <QRectF>

namespace tocka::ScreenshotShadow {

// `area`: where `paint` draws, in the painter's current coordinates.
void draw(QPainter& painter, const QRectF& area, double offsetDown, double blur, double alpha,
          const std::function<void(QPainter&)>& paint);

} // namespace tocka::ScreenshotShadow
