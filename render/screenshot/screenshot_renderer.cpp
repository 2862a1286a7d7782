#include "render/screenshot/screenshot_renderer.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainterPath>

#include "core/click/ripple_look.h"
#include "render/screenshot/image_filters.h"
#include "render/screenshot/marks/arrow_painter.h"
#include "render/screenshot/marks/box_painter.h"
#include "render/screenshot/marks/redact_painter.h"
#include "render/screenshot/marks/ripple_mark_painter.h"
#include "render/screenshot/marks/spotlight_painter.h"
#include "render/screenshot/marks/step_painter.h"
#include "render/screenshot/marks/text_painter.h"
#include "render/screenshot/shadow.h"

namespace tocka {

namespace {

// The frame's look around the image: its path, and how the shadow falls.
constexpr double kFrameShadowAlpha = 0.38;
constexpr double kFrameShadowDrop = 0.35; // × the shadow's blur radius, downward

double imageCornerRadius(const QRectF& rect, double cornerRadius) {
    return std::max(0.0, std::min(0.5 * std::min(rect.width(), rect.height()), cornerRadius));
}

QPainterPath imagePathOf(const QRectF& rect, double cornerRadius) {
    const double radius = imageCornerRadius(rect, cornerRadius);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

std::vector<const Annotation*> visibleMarks(const ScreenshotDocument& document, const HiddenMarks& hidden) {
    std::vector<const Annotation*> marks;
    marks.reserve(document.annotations.size());
    for (const Annotation& mark : document.annotations)
        if (!hidden.count(mark.id)) marks.push_back(&mark);
    return marks;
}

// Everything of the image's surroundings outside the rounded image path is cut away from what
// `painter` holds (antialiased at the corners); `toDevice` maps canvas pixels into it.
void cutOutsideCorners(QPainter& painter, const QTransform& toDevice, const QRectF& imageRect,
                       const QPainterPath& imagePath) {
    painter.save();
    painter.setTransform(toDevice);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(imageRect.adjusted(-2, -2, 2, 2));
    painter.fillPath(outside.subtracted(imagePath), Qt::black);
    painter.restore();
}

// The finished picture with smooth rounded corners, painted straight onto the painter's image
// when the captured image is opaque: the image covers everything inside its rounded path, so
// the frame is painted only where it can show (around the image and under its corners), the
// image and its marks go straight onto the canvas, and only the corners and edges, where the
// rounded path cuts pixels, are blended with the frame underneath them. The same pixels as a
// layer cut to the path and laid over the frame, without the layer's two passes over the whole
// image. False (nothing painted) when this does not apply.
template <typename Frame, typename Content>
bool paintOpaqueWithSmoothCorners(QPainter& painter, const QImage& image, const QRectF& imageRect, double cornerRadius,
                                  const QPainterPath& imagePath, const Frame& paintFrame, const Content& paintContent) {
    QPaintDevice* device = painter.device();
    if (image.hasAlphaChannel() || !device || device->devType() != QInternal::Image) return false;
    auto* canvas = static_cast<QImage*>(device);
    if (canvas->format() != QImage::Format_ARGB32_Premultiplied || canvas->devicePixelRatio() != 1) return false;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale) return false;
    const QRect layerRect = toDevice.mapRect(imageRect).intersected(QRectF(canvas->rect())).toAlignedRect();
    if (layerRect.isEmpty()) return false;

    // Where the rounded path may cut pixels: a square at each corner as wide as the rounding
    // (plus the antialiasing), and the one-pixel rim along each side between them.
    const double zoom = std::hypot(toDevice.m11(), toDevice.m12());
    const int reach = std::min({int(std::ceil(imageCornerRadius(imageRect, cornerRadius) * zoom)) + 2,
                                layerRect.width() / 2, layerRect.height() / 2});
    const QRect& l = layerRect;
    std::vector<QRect> edges;
    if (reach > 0) {
        edges = {QRect(l.left(), l.top(), reach, reach), QRect(l.right() - reach + 1, l.top(), reach, reach),
                 QRect(l.left(), l.bottom() - reach + 1, reach, reach),
                 QRect(l.right() - reach + 1, l.bottom() - reach + 1, reach, reach)};
    }
    const int along = l.width() - 2 * reach, down = l.height() - 2 * reach;
    if (along > 0) {
        edges.emplace_back(l.left() + reach, l.top(), along, 1);
        edges.emplace_back(l.left() + reach, l.bottom(), along, 1);
    }
    if (down > 0) {
        edges.emplace_back(l.left(), l.top() + reach, 1, down);
        edges.emplace_back(l.right(), l.top() + reach, 1, down);
    }
    QRegion covered(l);
    for (const QRect& edge : edges) covered -= edge;

    // The frame (background and shadow) where the image does not cover it.
    painter.save();
    const QTransform logical = painter.worldTransform();
    painter.resetTransform();
    painter.setClipRegion(QRegion(canvas->rect()) - covered, Qt::IntersectClip);
    painter.setWorldTransform(logical);
    paintFrame();
    painter.restore();
    // The frame under the corners and edges, kept to blend with them.
    std::vector<QImage> under;
    under.reserve(edges.size());
    for (const QRect& edge : edges) under.push_back(canvas->copy(edge));

    // The image and its marks, inside the image's rectangle.
    painter.save();
    painter.resetTransform();
    painter.setClipRect(l, Qt::IntersectClip);
    painter.setWorldTransform(QTransform::fromTranslate(imageRect.x(), imageRect.y()) * logical);
    paintContent(painter);
    painter.restore();

    // Each corner and edge cut to the rounded path, laid over the frame kept from under it.
    painter.save();
    painter.resetTransform();
    for (std::size_t i = 0; i < edges.size(); ++i) {
        QImage cut = canvas->copy(edges[i]);
        {
            QPainter cp(&cut);
            cutOutsideCorners(cp, toDevice * QTransform::fromTranslate(-edges[i].x(), -edges[i].y()), imageRect,
                              imagePath);
        }
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(edges[i].topLeft(), under[i]);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(edges[i].topLeft(), cut);
    }
    painter.restore();
    return true;
}

// Steps 4 to 6 shared by render and draw: frame, image, marks.
void paintPicture(QPainter& painter, const QImage& image, const ScreenshotDocument& document,
                  const RedactionImages* images, const HiddenMarks& hidden, bool smoothCorners) {
    const FrameLayout layout = document.layout(true);
    const QRectF imageRect(layout.imageRect.x, layout.imageRect.y, layout.imageRect.width, layout.imageRect.height);
    const std::vector<const Annotation*> marks = visibleMarks(document, hidden);
    const QRectF local(0, 0, double(document.pixelWidth), double(document.pixelHeight));
    auto paintContent = [&](QPainter& p) {
        p.drawImage(local, image);
        ScreenshotRenderer::drawAnnotations(p, marks, images, local, document.scale);
    };

    if (!document.frame) {
        painter.save();
        paintContent(painter);
        painter.restore();
        return;
    }
    const BackgroundFrame& frame = *document.frame;
    const QPainterPath imagePath = imagePathOf(imageRect, frame.cornerRadius);
    auto paintFrame = [&] {
        ScreenshotRenderer::drawBackground(painter, frame, layout.canvasSize.width, layout.canvasSize.height);
        if (frame.shadow > 0)
            ScreenshotShadow::draw(painter, imageRect, kFrameShadowDrop * frame.shadow, frame.shadow, kFrameShadowAlpha,
                                   [&](QPainter& p) { p.fillPath(imagePath, Qt::black); });
    };

    if (!smoothCorners) {
        // On screen the rounded corners are a plain clip.
        paintFrame();
        painter.save();
        painter.setClipPath(imagePath, Qt::IntersectClip);
        painter.translate(imageRect.topLeft());
        paintContent(painter);
        painter.restore();
        return;
    }
    if (paintOpaqueWithSmoothCorners(painter, image, imageRect, frame.cornerRadius, imagePath, paintFrame,
                                     paintContent)) return;
    // The rounded clip is drawn as a smooth mask: the image and its marks go into a layer at the
    // painter's device resolution, which is then cut to the rounded image path.
    paintFrame();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform toDevice = painter.deviceTransform();
    QRectF deviceRect = toDevice.mapRect(imageRect);
    if (painter.device())
        deviceRect = deviceRect.intersected(
            QRectF(0, 0, painter.device()->width() * ratio, painter.device()->height() * ratio));
    const QRect layerRect = deviceRect.toAlignedRect();
    if (layerRect.isEmpty()) return;
    QImage layer(layerRect.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        const QTransform base = toDevice * QTransform::fromTranslate(-layerRect.x(), -layerRect.y());
        lp.setTransform(QTransform::fromTranslate(imageRect.x(), imageRect.y()) * base);
        paintContent(lp);
        cutOutsideCorners(lp, base, imageRect, imagePath);
    }
    painter.drawImage(toDevice.inverted().mapRect(QRectF(layerRect)), layer);
}

bool needsRedaction(const std::vector<const Annotation*>& marks) {
    return std::any_of(marks.begin(), marks.end(), [](const Annotation* m) { return m->is<RedactMark>(); });
}

bool hasCopiesFor(const std::vector<const Annotation*>& marks, const RedactionImages& images) {
    for (const Annotation* mark : marks)
        if (const auto* redact = std::get_if<RedactMark>(&mark->shape)) {
            const std::optional<QImage>& copy = redact->pixelate ? images.pixelated : images.blurred;
            if (!copy || copy->isNull()) return false;
        }
    return true;
}

} // namespace

RedactionImages RedactionImages::make(const QImage& image, double scale) {
    RedactionImages out;
    if (image.isNull()) return out;
    const double s = scale >= 1 ? scale : 1.0;
    // A blur this wide keeps no detail finer than a few pixels, so it is made on a copy shrunk by
    // about a quarter of its radius and painted back enlarged (smoothly): the same look for a
    // fiftieth of the work.
    const double sigma = std::max(14 * s, 10.0);
    const int factor = std::max(1, int(sigma / 4));
    QImage blurred = ImageFilters::gaussianBlur(ImageFilters::shrink(image, factor), sigma / factor);
    if (!blurred.isNull()) out.blurred = std::move(blurred);
    QImage cells = ImageFilters::pixelate(image, int(std::lround(std::max(12 * s, 8.0))));
    if (!cells.isNull()) out.pixelated = std::move(cells);
    return out;
}

namespace ScreenshotRenderer {

QColor color(std::string_view hex, double factor) {
    if (const std::optional<RGBA> rgba = RGBA::fromHex(hex))
        return QColor::fromRgbF(float(rgba->r), float(rgba->g), float(rgba->b),
                                float(std::clamp(rgba->a * factor, 0.0, 1.0)));
    return QColor::fromRgbF(1.0f, 0.35f, 0.12f, float(std::clamp(factor, 0.0, 1.0)));
}

QColor contrastColor(std::string_view hex) {
    if (const std::optional<RGBA> rgba = RGBA::fromHex(hex))
        if (0.2126 * rgba->r + 0.7152 * rgba->g + 0.0722 * rgba->b > 0.62) return color(Brand::midnight);
    return Qt::white;
}

void drawBackground(QPainter& painter, const BackgroundFrame& frame, double width, double height) {
    const QRectF area(0, 0, width, height);
    if (frame.fill == BackgroundFrame::Fill::gradient) {
        QLinearGradient gradient(QPointF(0, 0), QPointF(width, height));
        gradient.setColorAt(0, color(frame.color1));
        gradient.setColorAt(1, color(frame.color2));
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(area, gradient);
    } else {
        painter.fillRect(area, color(frame.color1));
    }
}

void drawAnnotations(QPainter& painter, const std::vector<const Annotation*>& marks, const RedactionImages* images,
                     const QRectF& imageRect, double scale) {
    if (images)
        for (const Annotation* mark : marks)
            if (const auto* redact = std::get_if<RedactMark>(&mark->shape))
                paintRedaction(painter, *redact, *images, imageRect);

    std::vector<const SpotlightMark*> spotlights;
    for (const Annotation* mark : marks)
        if (const auto* spot = std::get_if<SpotlightMark>(&mark->shape)) spotlights.push_back(spot);
    paintSpotlights(painter, spotlights, imageRect, scale);

    painter.save();
    painter.translate(imageRect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Annotation* mark : marks)
        std::visit(
            [&](const auto& shape) {
                using Shape = std::decay_t<decltype(shape)>;
                if constexpr (!std::is_same_v<Shape, RedactMark> && !std::is_same_v<Shape, SpotlightMark>)
                    paintMark(painter, shape, *mark);
            },
            mark->shape);
    painter.restore();
}

void drawMarks(QPainter& painter, const ScreenshotDocument& document, const std::vector<const Annotation*>& marks,
               const RedactionImages* images) {
    if (marks.empty()) return;
    const FrameLayout layout = document.layout(true);
    const QRectF imageRect(layout.imageRect.x, layout.imageRect.y, layout.imageRect.width, layout.imageRect.height);
    const QRectF local(0, 0, double(document.pixelWidth), double(document.pixelHeight));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (document.frame) {
        painter.setClipPath(imagePathOf(imageRect, document.frame->cornerRadius), Qt::IntersectClip);
        painter.translate(imageRect.topLeft());
    }
    drawAnnotations(painter, marks, images, local, document.scale);
    painter.restore();
}

std::optional<QImage> render(const QImage& image, const ScreenshotDocument& document, const RedactionImages* images,
                             const HiddenMarks& hidden) {
    const FrameLayout layout = document.layout(true);
    const double width = std::round(layout.canvasSize.width);
    const double height = std::round(layout.canvasSize.height);
    if (!(width > 0) || !(height > 0) || width * height > 512.0 * 1024 * 1024) return std::nullopt;
    QImage canvas(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return std::nullopt;
    canvas.fill(Qt::transparent);

    const std::vector<const Annotation*> marks = visibleMarks(document, hidden);
    std::optional<RedactionImages> made;
    if (!images && needsRedaction(marks)) images = &made.emplace(RedactionImages::make(image, document.scale));
    if (images && !hasCopiesFor(marks, *images)) return std::nullopt;

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPicture(painter, image, document, images, hidden, true);
    painter.end();
    return canvas;
}

void draw(QPainter& painter, const QImage& image, const ScreenshotDocument& document, const RedactionImages* images,
          const HiddenMarks& hidden) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPicture(painter, image, document, images, hidden, false);
    painter.restore();
}

} // namespace ScreenshotRenderer

} // namespace tocka
