/*
 * Encodes an image as PNG through a buffer over a local byte array; a failed write yields none,
 * never partly written bytes.
 */
#include "render/share/png_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace tocka {

std::optional<QByteArray> pngBytes(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

} // namespace tocka
