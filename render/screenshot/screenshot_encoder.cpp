#include "render/screenshot/screenshot_encoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

namespace tocka::ScreenshotEncoder {

std::optional<QImage> resample(const QImage& image, bool opaque, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return std::nullopt;
    if (width == image.width() && height == image.height() && !opaque) return image;
    QImage out(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    out.fill(opaque ? Qt::white : Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), image);
    painter.end();
    return out;
}

std::optional<QByteArray> encode(const QImage& image, const ExportPreset& preset, double scale) {
    if (image.isNull()) return std::nullopt;
    const ExportPreset::PixelSize size = preset.pixelSize(image.width(), image.height(), scale);
    if (size.width > std::numeric_limits<int>::max() || size.height > std::numeric_limits<int>::max())
        return std::nullopt;
    const bool opaque = preset.format == screenshot::ExportFormat::jpeg;
    std::optional<QImage> resampled = resample(image, opaque, int(size.width), int(size.height));
    if (!resampled) return std::nullopt;

    // A fresh copy carries no text keys or colour space of its source: nothing but pixels and
    // the resolution goes into the file.
    QImage clean(resampled->size(), resampled->format());
    if (clean.isNull()) return std::nullopt;
    for (int y = 0; y < clean.height(); ++y)
        std::copy_n(resampled->constScanLine(y), clean.bytesPerLine(), clean.scanLine(y));
    const double dpi = 72 * preset.outputPixelsPerPoint(image.width(), size.width, scale);
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    clean.setDotsPerMeterX(dotsPerMeter);
    clean.setDotsPerMeterY(dotsPerMeter);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, opaque ? "jpeg" : "png");
    if (opaque) writer.setQuality(int(std::lround(preset.quality * 100)));
    if (!writer.write(clean) || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

} // namespace tocka::ScreenshotEncoder
