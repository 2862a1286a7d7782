#pragma once
// Draws click ripples, one frame at a time. A ripple is one or two layers (a
// ring, a filled disc or a radial glow), each growing or shrinking from a start scale to an
// end scale with an ease-out curve while its opacity goes from its peak through 90 % of it
// (at 35 % of the animation) to 0. The overlay and anything that bakes ripples into images
// share these numbers.

#include <array>
#include <cstddef>

#include <QColor>
#include <QPointF>

#include "core/click/ripple_look.h"

class QImage;
class QRect;

namespace tocka {

enum class RippleLayerKind {
    ring, // a stroked circle inscribed in the layer, inset by half the line width
    disc, // a filled circle of the layer's diameter
    glow, // a radial gradient of the colour at 0.75, 0.25 and 0 alpha (at 0, 0.55 and 1 of the radius)
};

struct RippleLayer {
    RippleLayerKind kind = RippleLayerKind::ring;
    double diameter = 0;  // points, before scaling
    double lineWidth = 0; // rings only
    double fromScale = 1;
    double toScale = 1;
    double opacity = 1;   // peak opacity
    double duration = 0;  // seconds the animation runs
    double delay = 0;     // seconds from the ripple's start until this layer's animation starts

    bool operator==(const RippleLayer&) const = default;
};

// The layers of one ripple, in drawing order (at most two; a fixed-size value).
struct RippleLayers {
    std::array<RippleLayer, 2> items{};
    std::size_t count = 0;

    const RippleLayer* begin() const { return items.data(); }
    const RippleLayer* end() const { return items.data() + count; }
    std::size_t size() const { return count; }
    const RippleLayer& operator[](std::size_t i) const { return items[i]; }
};

// The layers for the settings' style, or the release echo (one ring, whatever the style).
RippleLayers rippleLayers(const RippleSettings& settings, bool echo);
// Seconds from the ripple's start until its last layer's animation has ended.
double rippleLifetime(const RippleLayers& layers);
// The largest distance from the centre that any frame of the ripple paints, in points
// (antialiasing not included).
double rippleRadius(const RippleLayers& layers);

// One layer at a moment of the ripple.
struct RippleLayerFrame {
    bool visible = false; // false once the layer's animation has ended (or for a broken duration)
    double scale = 1;
    double opacity = 0;

    bool operator==(const RippleLayerFrame&) const = default;
};
// The layer `elapsed` seconds after the ripple started. Before its delay a layer shows its
// first frame (start scale at peak opacity).
RippleLayerFrame rippleLayerFrame(const RippleLayer& layer, double elapsed);

// The ease-out timing curve (cubic Bézier 0, 0, 0.58, 1): progress 0...1 in, eased 0...1 out.
double rippleEaseOut(double progress);

// The colour of a button's ripple: its colour text parsed as hex, alpha included; text that
// does not parse gives the fallback orange (1.0, 0.35, 0.12).
QColor rippleColor(const RippleSettings& settings, MouseButton button);

// Composites the ripple centred on `centre` as it looks `elapsed` seconds after it started over
// what `image` holds (source over). Every layer is round, so each pixel's coverage follows from
// its centre's distance to the ripple's centre, box-filtered over one pixel at the edges; no
// QPainter fill is involved. `image` must be Format_ARGB32_Premultiplied (other formats are left
// alone) and should not be shared (writing detaches it). `centre` is in the image's pixels and
// `pixelRatio` image pixels make one point of the layers' sizes. Only pixels within the ripple's
// reach change; nothing once the ripple has ended. Allocates nothing.
void compositeRipple(QImage& image, QPointF centre, const RippleLayers& layers, const QColor& color, double elapsed,
                     double pixelRatio = 1.0);
// The same, changing only the pixels inside `area` (image pixels; an empty area changes none).
void compositeRipple(QImage& image, const QRect& area, QPointF centre, const RippleLayers& layers, const QColor& color,
                     double elapsed, double pixelRatio = 1.0);

} // namespace tocka
