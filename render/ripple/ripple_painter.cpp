#include "render/ripple/ripple_painter.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QRect>

namespace tocka {

namespace {

RippleLayer ringLayer(double diameter, double lineWidth, double fromScale, double opacity, double duration,
                      double delay) {
    return {RippleLayerKind::ring, diameter, lineWidth, fromScale, 1.0, opacity, duration, delay};
}

// One coordinate of the cubic Bézier from 0 to 1 with inner control values c1 and c2.
double bezier(double t, double c1, double c2) {
    const double u = 1 - t;
    return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
}

double bezierSlope(double t, double c1, double c2) {
    const double u = 1 - t;
    return 3 * u * u * c1 + 6 * u * t * (c2 - c1) + 3 * t * t * (1 - c2);
}

// Each byte of the premultiplied pixel `x` times a / 255, rounded.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// `colour` (premultiplied) at `weight` (0...255) over the pixel.
inline void blendOver(quint32& pixel, quint32 colour, int weight) {
    if (weight <= 0) return;
    const quint32 source = weight >= 255 ? colour : byteMul(colour, quint32(weight));
    const quint32 alpha = source >> 24;
    pixel = alpha == 255 || pixel == 0 ? source : source + byteMul(pixel, 255 - alpha);
}

inline int toWeight(double fraction) { return int(fraction * 255 + 0.5); }

// The glow's alpha at `t` of its radius: 0.75, 0.25 and 0 at 0, 0.55 and 1, linear between.
inline double glowAlpha(double t) {
    if (t < 0.55) return 0.75 - 0.5 * (t / 0.55);
    if (t < 1) return 0.25 * (1 - t) / 0.45;
    return 0;
}

// Where a layer draws: the image's rows, and the pixels of them it may change.
struct Target {
    uchar* bits;
    qsizetype bytesPerLine;
    QRect area;

    quint32* row(int y) const { return reinterpret_cast<quint32*>(bits + y * bytesPerLine); }
};

// The pixels lo...hi whose centres (i + 0.5) lie within [from, to], as first...last; false when
// none do. Worked out in doubles, so that far-off or huge values never overflow an int.
bool span(double from, double to, int lo, int hi, int& first, int& last) {
    const double a = std::ceil(from - 0.5), b = std::floor(to - 0.5);
    if (!(a <= b) || a > hi || b < lo) return false;
    first = a < lo ? lo : int(a);
    last = b > hi ? hi : int(b);
    return true;
}

// Beyond this distance from an edge a pixel is wholly on one side of it, at any angle.
constexpr double kFringe = 0.7072; // just over half the diagonal of a pixel

// How a straight edge crosses a pixel, its normal being (nx, ny): a = max(|nx|, |ny|) and
// b = min(|nx|, |ny|) of the unit normal, with 1 / a and 1 / (2ab) taken ahead (the latter 0 for
// an edge along a pixel row or column).
struct EdgeSlant {
    double a, b, invA, invTwoAB;
};

// How much of a pixel lies inside a straight edge `s` pixels beyond the pixel's centre (negative:
// the centre is outside): the area of the unit square on the inner side.
inline double edgeCoverage(double s, const EdgeSlant& e) {
    const double outerHalf = (e.a + e.b) / 2, innerHalf = (e.a - e.b) / 2;
    if (s >= outerHalf) return 1;
    if (s <= -outerHalf) return 0;
    if (std::abs(s) <= innerHalf) return 0.5 + s * e.invA;
    const double corner = outerHalf - std::abs(s); // a triangle cut off (or left) at a corner
    const double triangle = corner * corner * e.invTwoAB;
    return s > 0 ? 1 - triangle : triangle;
}

// The slant of the circle's edges at a pixel (dx, dy) from the centre, d = |(dx, dy)| > 0 away:
// they run across it at right angles to the line from the centre.
inline EdgeSlant slantAt(double dx, double dy, double d) {
    const double big = std::max(std::abs(dx), std::abs(dy)), small = std::min(std::abs(dx), std::abs(dy));
    if (small < 1e-6 * big) return {1, 0, d / big, 0};
    const double inv = 1 / (big * small); // one division for 1/a = d / big and 1/2ab = d² / (2 big small)
    return {big / d, small / d, d * small * inv, d * d * inv / 2};
}

// Calls `rowFn(row, dy, dy2, x0, x1)` for every row of the target that pixels of the circle of
// `radius` around (cx, cy) reach, with the row's pixels x0...x1 inside it and the target's area.
template <typename RowFn>
void forEachRowOfCircle(const Target& target, double cx, double cy, double radius, RowFn rowFn) {
    const double radius2 = radius * radius;
    int y0, y1;
    if (!span(cy - radius, cy + radius, target.area.top(), target.area.bottom(), y0, y1)) return;
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy, dy2 = dy * dy;
        if (dy2 >= radius2) continue;
        const double half = std::sqrt(radius2 - dy2);
        int x0, x1;
        if (!span(cx - half, cx + half, target.area.left(), target.area.right(), x0, x1)) continue;
        rowFn(target.row(y), dy, dy2, x0, x1);
    }
}

// A ring between radii `inner` and `outer` (a disc when `inner` is not above 0). A pixel's
// coverage is the area of it between the two edges, each taken as a straight line across the
// pixel (the box filter of the shape); so a ring thinner than a pixel fades to its width instead
// of breaking up.
void compositeAnnulus(const Target& target, double cx, double cy, double inner, double outer, quint32 colour) {
    const bool hollow = inner > 0;
    const double reach = outer + kFringe, reach2 = reach * reach;
    const double hole = inner - kFringe, hole2 = hole > 0 ? hole * hole : -1; // untouched within
    // Between these (squared) distances a pixel is fully covered, without a square root.
    const double solidFrom = hollow ? inner + kFringe : 0, solidTo = outer - kFringe;
    const double solidFrom2 = solidFrom * solidFrom;
    const double solidTo2 = solidTo > solidFrom ? solidTo * solidTo : -1;
    forEachRowOfCircle(target, cx, cy, reach, [&](quint32* row, double dy, double dy2, int x0, int x1) {
        const auto draw = [&](int from, int to) {
            for (int x = from; x <= to; ++x) {
                const double dx = x + 0.5 - cx, d2 = dx * dx + dy2;
                if (d2 >= reach2 || d2 <= hole2) continue;
                double coverage = 1;
                if (d2 < solidFrom2 || d2 > solidTo2) {
                    const double d = std::sqrt(d2);
                    const EdgeSlant slant = d > 1e-9 ? slantAt(dx, dy, d) : EdgeSlant{1, 0, 1, 0};
                    coverage = edgeCoverage(outer - d, slant);
                    if (hollow) coverage -= edgeCoverage(inner - d, slant);
                }
                blendOver(row[x], colour, toWeight(coverage));
            }
        };
        // The row's stretch well inside the hole (kept a pixel clear of its edge) is skipped.
        const double holeHalf = dy2 < hole2 ? std::sqrt(hole2 - dy2) : 0;
        if (holeHalf > 2) {
            const int skipFrom = int(std::clamp(std::ceil(cx - holeHalf + 1), double(x0), double(x1) + 1));
            const int skipTo = int(std::clamp(std::floor(cx + holeHalf - 2), double(x0) - 1, double(x1)));
            if (skipFrom <= skipTo) {
                draw(x0, skipFrom - 1);
                draw(skipTo + 1, x1);
                return;
            }
        }
        draw(x0, x1);
    });
}

// A radial gradient of `colour` (opaque, premultiplied) at `opacity`, sampled at pixel centres.
void compositeGlow(const Target& target, double cx, double cy, double radius, quint32 colour, double opacity) {
    const double scale = 1 / radius;
    forEachRowOfCircle(target, cx, cy, radius, [&](quint32* row, double, double dy2, int x0, int x1) {
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx;
            blendOver(row[x], colour, toWeight(glowAlpha(std::sqrt(dx * dx + dy2) * scale) * opacity));
        }
    });
}

// The colour premultiplied by `alpha` (0...1), as an ARGB32 premultiplied pixel.
quint32 premultiplied(const QColor& color, double alpha) {
    const auto channel = [alpha](float value) {
        return quint32(std::clamp(double(value) * alpha, 0.0, 1.0) * 255 + 0.5);
    };
    return channel(1.0f) << 24 | channel(color.redF()) << 16 | channel(color.greenF()) << 8 | channel(color.blueF());
}

} // namespace

RippleLayers rippleLayers(const RippleSettings& s, bool echo) {
    RippleLayers layers;
    auto add = [&](const RippleLayer& layer) { layers.items[layers.count++] = layer; };
    if (echo) {
        add(ringLayer(0.7 * s.size, std::max(0.6 * s.lineWeight, 1.0), 0.4, 0.5 * s.opacity, 0.8 * s.speed, 0));
        return layers;
    }
    switch (s.style) {
    case RippleStyle::ring:
        add(ringLayer(s.size, s.lineWeight, 0.25, s.opacity, s.speed, 0));
        break;
    case RippleStyle::doubleRing:
        add(ringLayer(s.size, s.lineWeight, 0.25, s.opacity, s.speed, 0));
        add(ringLayer(0.62 * s.size, 0.75 * s.lineWeight, 0.2, 0.8 * s.opacity, s.speed, 0.18 * s.speed));
        break;
    case RippleStyle::glow:
        add({RippleLayerKind::glow, s.size, 0, 0.3, 1.0, s.opacity, s.speed, 0});
        add(ringLayer(0.8 * s.size, std::max(0.5 * s.lineWeight, 1.0), 0.3, 0.7 * s.opacity, s.speed, 0));
        break;
    case RippleStyle::dot:
        add({RippleLayerKind::disc, 0.45 * s.size, 0, 1.0, 0.55, s.opacity, s.speed, 0});
        break;
    }
    return layers;
}

double rippleLifetime(const RippleLayers& layers) {
    double lifetime = 0;
    for (const RippleLayer& layer : layers) {
        const double end = layer.delay + layer.duration;
        if (std::isfinite(end)) lifetime = std::max(lifetime, end);
    }
    return lifetime;
}

double rippleRadius(const RippleLayers& layers) {
    double radius = 0;
    for (const RippleLayer& layer : layers) {
        const double extent = layer.kind == RippleLayerKind::ring ? std::max(layer.diameter, layer.lineWidth)
                                                                  : layer.diameter;
        const double scale = std::max(std::abs(layer.fromScale), std::abs(layer.toScale));
        const double r = extent / 2 * scale;
        if (std::isfinite(r)) radius = std::max(radius, r);
    }
    return radius;
}

double rippleEaseOut(double progress) {
    constexpr double x1 = 0.0, x2 = 0.58, y1 = 0.0, y2 = 1.0;
    const double x = std::clamp(progress, 0.0, 1.0);
    if (!(x > 0)) return 0;
    if (!(x < 1)) return 1;
    // Find the curve parameter whose x is `x`: Newton's method, bisection when it stalls.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(t, x1, x2) - x;
        if (std::abs(error) < 1e-9) return bezier(t, y1, y2);
        const double slope = bezierSlope(t, x1, x2);
        if (std::abs(slope) < 1e-6) break;
        t = std::clamp(t - error / slope, 0.0, 1.0);
    }
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double value = bezier(t, x1, x2);
        if (std::abs(value - x) < 1e-9) break;
        (value < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bezier(t, y1, y2);
}

RippleLayerFrame rippleLayerFrame(const RippleLayer& layer, double elapsed) {
    if (!(layer.duration > 0) || !std::isfinite(layer.duration) || !std::isfinite(elapsed)) return {};
    const double local = elapsed - layer.delay;
    if (local < 0) return {true, layer.fromScale, layer.opacity}; // waiting: shows its first frame
    if (local >= layer.duration) return {};                         // ended: the layer is gone
    const double p = local / layer.duration;
    const double scale = layer.fromScale + (layer.toScale - layer.fromScale) * rippleEaseOut(p);
    // Opacity keyframes o, 0.9 o, 0 at 0, 0.35, 1, linear between them.
    const double o = layer.opacity;
    const double opacity = p < 0.35 ? o + (0.9 * o - o) * (p / 0.35) : 0.9 * o * (1 - (p - 0.35) / 0.65);
    return {true, scale, opacity};
}

QColor rippleColor(const RippleSettings& settings, MouseButton button) {
    if (auto parsed = RGBA::fromHex(settings.colorHex(button)))
        return QColor::fromRgbF(float(parsed->r), float(parsed->g), float(parsed->b), float(parsed->a));
    return QColor::fromRgbF(1.0f, 0.35f, 0.12f, 1.0f);
}

void compositeRipple(QImage& image, QPointF centre, const RippleLayers& layers, const QColor& color, double elapsed,
                     double pixelRatio) {
    compositeRipple(image, image.rect(), centre, layers, color, elapsed, pixelRatio);
}

void compositeRipple(QImage& image, const QRect& area, QPointF centre, const RippleLayers& layers, const QColor& color,
                     double elapsed, double pixelRatio) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return;
    const QRect clip = area & image.rect();
    const double cx = centre.x(), cy = centre.y();
    if (clip.isEmpty() || !std::isfinite(cx) || !std::isfinite(cy) || !(pixelRatio > 0) || !std::isfinite(pixelRatio))
        return;
    Target target{nullptr, image.bytesPerLine(), clip};
    for (const RippleLayer& layer : layers) {
        const RippleLayerFrame frame = rippleLayerFrame(layer, elapsed);
        if (!frame.visible || !(frame.opacity > 0) || !(frame.scale > 0) || !(layer.diameter > 0)) continue;
        const double scale = frame.scale * pixelRatio;
        const double opacity = std::min(frame.opacity, 1.0);
        const double d = layer.diameter;
        if (!std::isfinite(d * scale)) continue;
        if (!target.bits) target.bits = image.bits(); // only now: an ended ripple leaves a shared image shared
        switch (layer.kind) {
        case RippleLayerKind::ring: {
            // The pen of the line width strokes the circle inset by half of it.
            const double w = layer.lineWidth;
            if (!(w > 0) || !std::isfinite(w * scale)) break;
            const double r = std::max(d - w, 0.0) / 2;
            compositeAnnulus(target, cx, cy, (r - w / 2) * scale, (r + w / 2) * scale,
                             premultiplied(color, color.alphaF() * opacity));
            break;
        }
        case RippleLayerKind::disc:
            compositeAnnulus(target, cx, cy, 0, d / 2 * scale, premultiplied(color, color.alphaF() * opacity));
            break;
        case RippleLayerKind::glow:
            compositeGlow(target, cx, cy, d / 2 * scale, premultiplied(color, 1.0), opacity);
            break;
        }
    }
}

} // namespace tocka
