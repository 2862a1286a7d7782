#pragma once
// A finished picture as PNG or JPEG bytes for an export preset: resampled to the preset's size
// (on white for JPEG), the resolution written as 72 dots per inch times the output's pixels per
// point (PNG pHYs, JFIF density), JPEG quality × 100, and no text, EXIF or other metadata.

#include <optional>

#include <QByteArray>
#include <QImage>

#include "core/screenshot/export_preset.h"

namespace tocka::ScreenshotEncoder {

// `scale`: the document's pixels per point. None when the picture cannot be resampled or encoded.
std::optional<QByteArray> encode(const QImage& image, const ExportPreset& preset, double scale);
// The image redrawn at a size, on white when opaque; the image itself when nothing changes.
std::optional<QImage> resample(const QImage& image, bool opaque, int width, int height);

} // namespace tocka::ScreenshotEncoder
