#pragma once
// Turns a screenshot document and its captured image into pixels: the optional background frame
// with its drop shadow, the image with rounded corners, and every mark. `render` makes a new
// image for copying, saving and dragging out; `draw` paints the same picture into a painter the
// canvas has set up for its zoom. Marks go in three passes: redactions, then one spotlight
// dimming with a clear hole per spotlight, then every other mark in list order.
//
// Canvas pixels, origin top-left, y down; mark geometry is relative to the image.

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include "core/screenshot/screenshot_document.h"

namespace tocka {

// Blurred and pixelated copies of the whole captured image, from which redactions are painted
// (each stretched over the image: the blurred copy is smaller than the image).
struct RedactionImages {
    std::optional<QImage> blurred;
    std::optional<QImage> pixelated;

    // Gaussian of radius max(14 × scale, 10), made at a reduced size; cells of max(12 × scale, 8) pixels.
    static RedactionImages make(const QImage& image, double scale);
};

using HiddenMarks = std::set<Uuid>;

namespace ScreenshotRenderer {

// The parsed colour with its alpha times `factor`; the orange (1, 0.35, 0.12) when it does not parse.
QColor color(std::string_view hex, double factor = 1);
// A step's number colour: "#1B1A17" on a light disc (luminance above 0.62), else white.
QColor contrastColor(std::string_view hex);

// The finished picture, ARGB32 premultiplied; none when the canvas has no pixels, is too large
// to allocate, or a redaction's filtered copy is missing (never exported uncovered). Without
// `images` the copies are made here when a redaction needs them.
std::optional<QImage> render(const QImage& image, const ScreenshotDocument& document,
                             const RedactionImages* images, const HiddenMarks& hidden);
// The same picture into a painter already set up in canvas pixels. Without `images` redactions
// are not painted.
void draw(QPainter& painter, const QImage& image, const ScreenshotDocument& document, const RedactionImages* images,
          const HiddenMarks& hidden);
// Only `marks` (each one of the document's), painted as `draw` paints them, clipped to the image
// as `draw` clips it, over whatever the painter already holds. With `draw` hiding these marks
// underneath, this gives the same picture; the canvas uses it to repaint a dragged mark alone.
void drawMarks(QPainter& painter, const ScreenshotDocument& document, const std::vector<const Annotation*>& marks,
               const RedactionImages* images);
// The three passes; `imageRect` is the image's rectangle in the painter's current coordinates.
void drawAnnotations(QPainter& painter, const std::vector<const Annotation*>& marks, const RedactionImages* images,
                     const QRectF& imageRect, double scale);
void drawBackground(QPainter& painter, const BackgroundFrame& frame, double width, double height);

} // namespace ScreenshotRenderer

} // namespace tocka
