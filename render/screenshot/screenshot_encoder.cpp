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

namespace {

// Whether every pixel of an ARGB32 (premultiplied or not) picture has alpha 255; then its bytes
// read as RGB32 show the same colours.
bool everyPixelOpaque(const QImage& image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32) return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xFF000000u;
        for (int x = 0; x < image.width(); ++x) all &= row[x];
        if ((all & 0xFF000000u) != 0xFF000000u) return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> encode(const QImage& image, const ExportPreset& preset, double scale) {
    if (image.isNull()) return std::nullopt;
    const ExportPreset::PixelSize size = preset.pixelSize(image.width(), image.height(), scale);
    if (size.width > std::numeric_limits<int>::max() || size.height > std::numeric_limits<int>::max())
        return std::nullopt;
    const bool opaque = preset.format == screenshot::ExportFormat::jpeg;
    std::optional<QImage> resampled = resample(image, opaque, int(size.width), int(size.height));
    if (!resampled) return std::nullopt;

    // A fresh copy carries no text keys or colour space of its source: nothing but pixels and
    // the resolution goes into the file. A picture opaque everywhere (any capture without a
    // translucent frame) is written without an alpha channel: a quarter fewer bytes to pack.
    const QImage::Format format = !opaque && resampled->hasAlphaChannel() && everyPixelOpaque(*resampled)
                                      ? QImage::Format_RGB32
                                      : resampled->format();
    QImage clean(resampled->size(), format);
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
