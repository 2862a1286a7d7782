#pragma once
// PNG encoding of a drawn image, in memory.

#include <optional>

#include <QByteArray>

class QImage;

namespace tocka {

// The image as PNG bytes with no extra text chunks; none for a null image or when the encoder
// fails.
std::optional<QByteArray> pngBytes(const QImage& image);

} // namespace tocka
