#include "render/ripple/ripple_painter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPen>
#include <QRadialGradient>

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

void paintRipple(QPainter& painter, QPointF centre, const RippleLayers& layers, const QColor& color, double elapsed) {
    for (const RippleLayer& layer : layers) {
        const RippleLayerFrame frame = rippleLayerFrame(layer, elapsed);
        if (!frame.visible || !(frame.opacity > 0) || !(frame.scale > 0) || !(layer.diameter > 0)) continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(centre);
        painter.scale(frame.scale, frame.scale);
        painter.setOpacity(painter.opacity() * std::min(frame.opacity, 1.0));
        const double d = layer.diameter;
        switch (layer.kind) {
        case RippleLayerKind::ring: {
            if (layer.lineWidth > 0) {
                const double r = std::max(d - layer.lineWidth, 0.0) / 2;
                painter.setPen(QPen(color, layer.lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(QPointF(0, 0), r, r);
            }
            break;
        }
        case RippleLayerKind::disc:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(0, 0), d / 2, d / 2);
            break;
        case RippleLayerKind::glow: {
            QRadialGradient gradient(QPointF(0, 0), d / 2);
            QColor stop = color;
            stop.setAlphaF(0.75f);
            gradient.setColorAt(0, stop);
            stop.setAlphaF(0.25f);
            gradient.setColorAt(0.55, stop);
            stop.setAlphaF(0.0f);
            gradient.setColorAt(1, stop);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawRect(QRectF(-d / 2, -d / 2, d, d));
            break;
        }
        }
        painter.restore();
    }
}

} // namespace tocka
